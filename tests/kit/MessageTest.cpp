// Posting, payload ownership, the FIFO, sticky quit and timers.
#include <atomic>
#include <thread>

#include "KitTestUtil.h"
#include "platform/Clock.h"

namespace kittest {
namespace {

using kit::TestDriver;

// Counts its own destruction, so a test sees when the kit frees a payload.
struct Tracked {
    explicit Tracked(std::atomic<int>* c) : count(c) {}
    // Takes the counter away from the source, so the emptied temporary handed to MakePayload dies
    // uncounted and each payload adds exactly one.
    Tracked(Tracked&& o) noexcept : count(o.count) { o.count = nullptr; }
    ~Tracked() {
        if (count) ++*count;
    }
    std::atomic<int>* count;
};

// Adds nothing to the fixture; it gives these tests their own group name.
class MessageTest : public KitTest {};

TEST_F(MessageTest, PayloadIsFreedWhenTheTargetIsGoneAtPostOrAtDelivery) {
    std::atomic<int> freed{0};
    bool delivered = false;
    TestWindow w("XML_MSG");
    w.onMessage = [&](std::uint32_t msg, std::uintptr_t, std::intptr_t, platform::Payload*, bool& handled) {
        // Must never run in this test: if the dropped message were delivered after all, the flag
        // would show it.
        if (msg == kit::WM_USER + 1) delivered = handled = true;
        return std::intptr_t{0};
    };
    const auto h = w.Create(nullptr, "msgwnd", kit::kStylePopup);
    ASSERT_NE(h, 0u);
    // Queued while alive, the window goes before the loop runs: dropped and freed.
    EXPECT_TRUE(platform::PostMessageTo(h, kit::WM_USER + 1, 0, platform::MakePayload(Tracked(&freed))));
    // Still 0 while the message waits, so the queue holds the payload and no stray copy has been
    // counted.
    EXPECT_EQ(freed.load(), 0);
    w.DestroyWindow();
    // Destroying the window frees what is queued for it right there, before the loop is pumped.
    EXPECT_EQ(freed.load(), 1);
    TestDriver::PumpAll();
    EXPECT_FALSE(delivered);
    // Posted after it went: refused and freed at once; handles are never reused.
    EXPECT_FALSE(platform::PostMessageTo(h, kit::WM_USER + 1, 0, platform::MakePayload(Tracked(&freed))));
    EXPECT_EQ(freed.load(), 2);
    // A handle of 0 is refused in the same way. The payload belongs to PostMessageTo from the call
    // on, even when it returns false, so a caller must not free or reuse it.
    EXPECT_FALSE(platform::PostMessageTo(0, kit::WM_USER + 1, 0, platform::MakePayload(Tracked(&freed))));
    EXPECT_EQ(freed.load(), 3);
    TestWindow again("XML_MSG");
    EXPECT_NE(again.Create(nullptr, "msgwnd", kit::kStylePopup), h);
}

TEST_F(MessageTest, DeliveredPayloadIsBorrowedThenFreed) {
    std::atomic<int> freed{0};
    // -1 stands for a handler that never ran, which a starting value of 0 would hide.
    int seenWhileHandling = -1;
    TestWindow w("XML_MSG");
    w.onMessage = [&](std::uint32_t msg, std::uintptr_t, std::intptr_t, platform::Payload* p, bool& handled) {
        if (msg == kit::WM_USER + 2) {
            handled = true;
            EXPECT_NE(platform::PayloadAs<Tracked>(p), nullptr);
            // Reading the count inside the handler shows the payload is still alive there. It is
            // freed once the message is done, so a handler must not keep the pointer.
            seenWhileHandling = freed.load();
        }
        return std::intptr_t{0};
    };
    const auto h = w.Create(nullptr, "msgwnd", kit::kStylePopup);
    platform::PostMessageTo(h, kit::WM_USER + 2, 0, platform::MakePayload(Tracked(&freed)));
    TestDriver::PumpAll();
    EXPECT_EQ(seenWhileHandling, 0);
    EXPECT_EQ(freed.load(), 1);
}

TEST_F(MessageTest, OneFifoAcrossWindowsAndThreads) {
    // Needs no lock: the worker only posts, and the handlers that append here run in PumpAll on
    // this thread after the join.
    std::vector<std::pair<int, std::uintptr_t>> order;
    TestWindow a("XML_MSG"), b("XML_MSG");
    auto rec = [&](int who) {
        // The window number is captured by value because it is a parameter of rec and gone when
        // the handler runs; the shared list is captured by reference.
        return [&order, who](std::uint32_t msg, std::uintptr_t w, std::intptr_t, platform::Payload*, bool& handled) {
            if (msg == kit::WM_USER + 3) {
                order.emplace_back(who, w);
                handled = true;
            }
            return std::intptr_t{0};
        };
    };
    a.onMessage = rec(0);
    b.onMessage = rec(1);
    const auto ha = a.Create(nullptr, "a", kit::kStylePopup), hb = b.Create(nullptr, "b", kit::kStylePopup);
    std::thread worker([&] {
        // Even numbers go to the first window and odd ones to the second, with the number itself
        // as wParam. Separate queues per window would give 0, 2, 4 and so on before 1, and the
        // check below would fail.
        for (std::uintptr_t i = 0; i < 200; ++i) platform::PostMessageTo(i % 2 ? hb : ha, kit::WM_USER + 3, i);
    });
    worker.join();
    TestDriver::PumpAll();
    // Stops the test on a wrong size, as the loop below indexes up to 199.
    ASSERT_EQ(order.size(), 200u);
    for (std::uintptr_t i = 0; i < 200; ++i) {
        EXPECT_EQ(order[i].second, i);
        EXPECT_EQ(order[i].first, static_cast<int>(i % 2));
    }
}

TEST_F(MessageTest, QuitRequestedBeforeTheLoopEndsItAtOnceAndIsConsumed) {
    // No loop is running yet, so the request has to be remembered until one starts.
    kit::PostQuitMessage(3);
    EXPECT_EQ(kit::RunMessageLoop(), 3);
    EXPECT_FALSE(kit::IsQuitRequested());
    // The next loop runs until its own quit; the first request wins over later ones.
    TestWindow w("XML_MSG");
    const auto h = w.Create(nullptr, "w", kit::kStylePopup);
    // Both requests are made from inside the running loop, so the 5 returned below is the first of
    // the two.
    kit::PostCall(h, [] {
        kit::PostQuitMessage(5);
        kit::PostQuitMessage(9);
    });
    EXPECT_EQ(kit::RunMessageLoop(), 5);
}

TEST_F(MessageTest, TimersTickOnTheClockRestartAndNeverPileUp) {
    // Declared before the timers are set, so their due times are counted on the fake clock, which
    // the test moves by hand.
    platform::ScopedFakeClock clock;
    std::vector<std::uintptr_t> ticks;
    TestWindow w("XML_MSG");
    w.onMessage = [&](std::uint32_t msg, std::uintptr_t id, std::intptr_t, platform::Payload*, bool&) {
        if (msg == kit::WM_TIMER) ticks.push_back(id);
        return std::intptr_t{0};
    };
    w.Create(nullptr, "w", kit::kStylePopup);
    TestDriver d(w);
    ASSERT_TRUE(w.SetTimer(0x1012, 1000));
    ASSERT_TRUE(w.SetTimer(0x1E13, 100));
    EXPECT_FALSE(w.SetTimer(0x80000001u, 100));  // the kit's own range
    d.Advance(clock.clock, 99);
    EXPECT_TRUE(ticks.empty());
    // The 100th millisecond: the short timer is due exactly at its period, and the long one is not
    // yet.
    d.Advance(clock.clock, 1);
    EXPECT_EQ(ticks, (std::vector<std::uintptr_t>{0x1E13}));
    // Ten periods pass at once: one tick, not ten.
    ticks.clear();
    // The clock goes from 100 to 1100. The short timer passes ten due times and the long one
    // passes its first at 1000, so each is expected once.
    d.Advance(clock.clock, 1000);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 0x1E13), 1);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 0x1012), 1);
    // Setting an id again restarts it.
    ticks.clear();
    d.Advance(clock.clock, 50);
    // The clock stands at 1150 and the old schedule would tick at 1200. The restart moves that to
    // 1250, so nothing comes at 1210 and one tick comes at 1250.
    w.SetTimer(0x1E13, 100);
    d.Advance(clock.clock, 60);
    EXPECT_TRUE(ticks.empty());
    d.Advance(clock.clock, 40);
    EXPECT_EQ(ticks, (std::vector<std::uintptr_t>{0x1E13}));
    ticks.clear();
    EXPECT_TRUE(w.KillTimer(0x1E13));
    EXPECT_TRUE(w.KillTimer(0x1012));
    // Long enough for both timers to have ticked if either had survived its KillTimer.
    d.Advance(clock.clock, 5000);
    EXPECT_TRUE(ticks.empty());
    // A window's timers die with it.
    w.SetTimer(7, 10);
    w.DestroyWindow();
    d.Advance(clock.clock, 100);
    EXPECT_TRUE(ticks.empty());
}

TEST_F(MessageTest, APeriodBelowTheMinimumRunsAtTenMilliseconds) {
    platform::ScopedFakeClock clock;
    int ticks = 0;
    TestWindow w("XML_MSG");
    w.onMessage = [&](std::uint32_t msg, std::uintptr_t, std::intptr_t, platform::Payload*, bool&) {
        if (msg == kit::WM_TIMER) ++ticks;
        return std::intptr_t{0};
    };
    w.Create(nullptr, "w", kit::kStylePopup);
    TestDriver d(w);
    for (std::uint32_t period : {0u, 1u, 9u}) {
        SCOPED_TRACE(period);
        ticks = 0;
        // Reuses id 5 in each round, so the timer left from the round before is replaced rather
        // than joined by a second.
        ASSERT_TRUE(w.SetTimer(5, period));
        d.Pump();  // not due at once: a period of 0 is no busy loop
        EXPECT_EQ(kit::NextTimerDueInMs(), 10);
        d.Advance(clock.clock, 9);
        EXPECT_EQ(ticks, 0);
        d.Advance(clock.clock, 1);
        EXPECT_EQ(ticks, 1);
        // The raised period holds for repeats too: the second tick comes at 20, not 1 or 9 after
        // the first.
        d.Advance(clock.clock, 10);
        EXPECT_EQ(ticks, 2);
    }
}

TEST_F(MessageTest, ControlTimersUseKitIdsThatDoNotReachTheProgram) {
    platform::ScopedFakeClock clock;
    // Each Probe the window creates gets a pointer to this log, so it is declared before the
    // window and outlives it.
    Log log;
    std::vector<std::uintptr_t> programTicks;
    TestWindow w("XML_MAIN", &log);
    w.onMessage = [&](std::uint32_t msg, std::uintptr_t id, std::intptr_t, platform::Payload*, bool&) {
        if (msg == kit::WM_TIMER && id < 0x80000000u) programTicks.push_back(id);
        return std::intptr_t{0};
    };
    w.Create(nullptr, "w", kit::kStylePopup);
    TestDriver d(w);
    kit::Control* probe = w.FindControl("middle");
    ASSERT_NE(probe, nullptr);
    // The tick comes back to the control as a Timer event, which Probe writes to the log.
    ASSERT_TRUE(w.GetPaintManager().SetTimer(probe, 1, 100));  // same local id as the program's
    ASSERT_TRUE(w.SetTimer(1, 100));
    d.Advance(clock.clock, 100);
    EXPECT_EQ(std::count(log.begin(), log.end(), "event:middle:timer"), 1);
    // Exactly one entry: if the control's timer had also come through under its local id, there
    // would be two.
    EXPECT_EQ(programTicks, (std::vector<std::uintptr_t>{1}));
}

}  // namespace
}  // namespace kittest
