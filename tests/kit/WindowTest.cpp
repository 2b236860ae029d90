// Window lifecycle, modal loops, close codes, the owner's disabled state, system close.
#include <cstdlib>
#include <thread>

#include <QWidget>

#include "KitTestUtil.h"
#include "platform/Clock.h"

namespace kittest {
namespace {

using kit::TestDriver;

// Drives the kit's windows through creation, modal loops, closing, notification, and frameless
// moving and resizing, and checks what callers and owners see at each stage. Windows live on the
// stack; a test sets their hooks (onInit, onNotify, onMessage) and then acts through a TestDriver
// or through a call queued with PostCall. The queued call is the way into a modal loop: it is
// posted before ShowModal, runs while that loop dispatches, and usually ends it with a close code.
// Hooks and queued calls capture the test's locals by reference, so those locals have to live
// until the loop or pump that runs them has returned.
class WindowTest : public KitTest {};

// A desktop's own scale factors would multiply the kit's DPI scaling: they are cleared.
TEST_F(WindowTest, TheEnvironmentLeavesTheScalingToTheKit) {
    const char* const cleared[] = {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR"};
    // The last argument overwrites any value already there, so a null result below proves that the
    // call removed the variable, not that it was missing from the start.
    for (const char* name : cleared) ::setenv(name, "2", 1);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "1", 1);
    kit::PrepareEnvironment();
    for (const char* name : cleared) EXPECT_EQ(std::getenv(name), nullptr) << name;
    ASSERT_NE(std::getenv("QT_ENABLE_HIGHDPI_SCALING"), nullptr);
    EXPECT_STREQ(std::getenv("QT_ENABLE_HIGHDPI_SCALING"), "0");
}

TEST_F(WindowTest, CreateBuildsTheLayoutThenRunsInitWindowInside) {
    TestWindow w;
    const auto h = w.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    // Create returns the same handle that the window reports afterwards, and by then InitWindow
    // has already run, exactly once.
    EXPECT_EQ(h, w.GetHandle());
    EXPECT_EQ(w.initCalls, 1);
    EXPECT_TRUE(w.initSawControls);
    EXPECT_EQ(w.GetPaintManager().GetInitSize(), (kit::Size{300, 200}));
    EXPECT_EQ(w.FindControl("nosuch"), nullptr);
    EXPECT_EQ(kit::WindowFromHandle(w.GetHandle()), &w);
}

TEST_F(WindowTest, ObjectOutlivesItsNativeWindowAndCallsOnItDoNothing) {
    TestWindow w;
    // The handle is kept because GetHandle gives 0 once the native window is gone; the old value
    // is needed to show that the registry no longer resolves it.
    const auto h = w.Create(nullptr, "x", kit::kStylePopup);
    ASSERT_NE(w.FindControl("confirm_btn"), nullptr);
    w.DestroyWindow();
    EXPECT_EQ(w.finalCalls, 1);
    EXPECT_EQ(w.FindControl("confirm_btn"), nullptr);
    EXPECT_FALSE(w.IsWindow());
    EXPECT_EQ(w.GetHandle(), 0u);
    EXPECT_EQ(kit::WindowFromHandle(h), nullptr);
    // With no native window there is nothing to wait for: ShowModal has to come back with 0 at
    // once, because a loop entered here would have no window whose close could end it.
    EXPECT_EQ(w.ShowModal(), 0);
    EXPECT_FALSE(w.SetTimer(1, 10));
    EXPECT_FALSE(w.PostMessage(kit::WM_USER));
    w.Close(1);
    w.CenterWindow();
    w.ShowWindow(true);
    w.DestroyWindow();
    // Neither Close nor the second DestroyWindow may repeat the final call, so the count stays at
    // 1 from the first destruction.
    EXPECT_EQ(w.finalCalls, 1);
    TestDriver::PumpAll();
}

TEST_F(WindowTest, AHandlerMayDestroyItsWindowWhileTheNativeEventIsOnTheStack) {
    TestWindow w;
    // This runs inside d.Click, so the native window goes away while the code that delivered the
    // mouse event still has to return through it. Only "click" destroys; the other notifications
    // of the same press pass through.
    w.onNotify = [&](kit::NotifyMsg& m) {
        if (m.type == "click") w.DestroyWindow();
        return true;
    };
    w.Create(nullptr, "x", kit::kStylePopup);
    TestDriver d(w);
    d.Open();
    d.Click("confirm_btn");
    EXPECT_FALSE(w.IsWindow());
    EXPECT_EQ(w.finalCalls, 1);
    d.Click("confirm_btn");  // nothing left to click
    d.Key(kit::VK_RETURN);
    d.Pump();
}

TEST_F(WindowTest, ShowModalReturnsTheCloseCode) {
    struct Case {
        const char* how;
        std::intptr_t expected;
    };
    // Only an explicit Close(n) carries a code out. The system close, a plain DestroyWindow and
    // the kit's own close button all give 0, the same as Close(0).
    for (const Case& c : {Case{"close1", 1}, Case{"close2", 2}, Case{"close0", 0}, Case{"system", 0},
                          Case{"destroy", 0}, Case{"button", 0}}) {
        SCOPED_TRACE(c.how);
        TestWindow owner;
        owner.Create(nullptr, "owner", kit::kStyleOverlapped | kit::kStyleVisible);
        TestWindow dlg;
        const auto h = dlg.Create(&owner, "msgwnd", kit::kStylePopup | kit::kStyleToolWindow);
        dlg.CenterWindow();
        const std::string how = c.how;
        // Queued before ShowModal is entered, so it runs inside the modal loop. The string is
        // copied into the call, while the dialog is captured by reference and outlives the loop.
        kit::PostCall(h, [&dlg, how] {
            TestDriver d(dlg);
            if (how == "close1") dlg.Close(1);
            else if (how == "close2") dlg.Close(2);
            else if (how == "close0") dlg.Close(0);
            else if (how == "system") d.SystemClose();
            else if (how == "destroy") dlg.DestroyWindow();
            else if (how == "button") d.Click("closebtn");  // the kit's own handling
        });
        EXPECT_EQ(dlg.ShowModal(), c.expected);
        EXPECT_FALSE(dlg.IsWindow());
        // Whichever way the dialog ended, the owner must be usable again by the time ShowModal has
        // returned.
        EXPECT_TRUE(owner.IsWindowEnabled());
    }
}

TEST_F(WindowTest, NestedModalKeepsDispatchingWorkerPostsAndTimersOfOtherWindows) {
    // Timers follow this clock instead of real time, so the 1000 ms timer below fires only when
    // the test advances it.
    platform::ScopedFakeClock clock;
    std::vector<std::string> seen;
    TestWindow owner, dlg("XML_MSG");
    owner.Create(nullptr, "mainwnd", kit::kStyleOverlapped | kit::kStyleVisible);
    const auto hdlg = dlg.Create(&owner, "msgwnd", kit::kStylePopup);
    // The sequence is driven from here: the worker's post arrives, the clock jumps to the timer's
    // due time, and the timer message closes the dialog. If the nested loop dropped messages for
    // windows other than its own, neither step would happen and ShowModal would not return.
    owner.onMessage = [&](std::uint32_t msg, std::uintptr_t w, std::intptr_t, platform::Payload* p, bool& handled) {
        if (msg == kit::WM_USER + 210) {
            handled = true;
            seen.push_back("post:" + std::to_string(*platform::PayloadAs<int>(p)));
            seen.push_back(owner.IsWindowEnabled() ? "owner-enabled" : "owner-disabled");
            clock.clock.Advance(1000);  // the owner's timer becomes due inside the nested loop
        } else if (msg == kit::WM_TIMER && w == 0x1012) {
            seen.push_back("timer");
            dlg.Close(1);
        }
        return std::intptr_t{0};
    };
    owner.SetTimer(0x1012, 1000);
    std::thread worker;
    kit::PostCall(hdlg, [&] {
        // The owner's handle is read while the closure is built, on the window's own thread; the
        // worker gets only that value and does not touch the window object.
        worker = std::thread([h = owner.GetHandle()] {
            platform::PostMessageTo(h, kit::WM_USER + 210, 0, platform::MakePayload(42));
        });
    });
    EXPECT_EQ(dlg.ShowModal(), 1);
    // The thread was started inside the modal loop and must be joined before it goes out of scope,
    // since destroying a joinable std::thread terminates the program.
    worker.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"post:42", "owner-disabled", "timer"}));
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(WindowTest, OwnerStaysDisabledUntilItsLastModalChildEnds) {
    TestWindow owner, busy("XML_MSG"), box("XML_MSG");
    owner.Create(nullptr, "mainwnd", kit::kStyleOverlapped | kit::kStyleVisible);
    const auto hb = busy.Create(&owner, "loadingwnd", kit::kStylePopup);
    std::vector<std::string> seen;
    kit::PostCall(hb, [&] {
        // A message box for the same owner while the busy window runs.
        const auto hm = box.Create(&owner, "msgwnd", kit::kStylePopup);
        seen.push_back(owner.IsWindowEnabled() ? "enabled" : "disabled");
        kit::PostCall(hm, [&] { box.Close(1); });
        seen.push_back("box=" + std::to_string(box.ShowModal()));
        // The box has ended, but the busy window is still modal for the same owner, so the owner
        // has to remain disabled. Enabling it whenever any modal ends would give "enabled" here.
        seen.push_back(owner.IsWindowEnabled() ? "enabled" : "disabled");
        busy.Close(2);
    });
    EXPECT_EQ(busy.ShowModal(), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"disabled", "box=1", "disabled"}));
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(WindowTest, AModalClosedUnderANewerModalEndsItsLoopWhenControlReturns) {
    // A second busy window replaces the first: the first's close is dispatched inside the
    // second's loop, and the first's loop ends once the second returns.
    TestWindow owner, first("XML_MSG"), second("XML_MSG");
    owner.Create(nullptr, "mainwnd", kit::kStyleOverlapped | kit::kStyleVisible);
    const auto h1 = first.Create(&owner, "loadingwnd", kit::kStylePopup);
    std::vector<std::string> seen;
    kit::PostCall(h1, [&] {
        first.Close(3);
        const auto h2 = second.Create(&owner, "loadingwnd", kit::kStylePopup);
        kit::PostCall(h2, [&] {
            seen.push_back(first.IsWindow() ? "first-alive" : "first-gone");
            seen.push_back(owner.IsWindowEnabled() ? "enabled" : "disabled");
            second.Close(5);
        });
        seen.push_back("second=" + std::to_string(second.ShowModal()));
    });
    // The two loops are nested on the stack, so they unwind in reverse: "second=5" is recorded
    // before ShowModal of the first returns. The first keeps its own code 3, although its window
    // was gone long before.
    seen.push_back("first=" + std::to_string(first.ShowModal()));
    EXPECT_EQ(seen, (std::vector<std::string>{"first-gone", "disabled", "second=5", "first=3"}));
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(WindowTest, QuitInsideANestedModalEndsEveryLoopAndLeavesTheWindow) {
    TestWindow owner, dlg("XML_MSG");
    const auto ho = owner.Create(nullptr, "mainwnd", kit::kStyleOverlapped | kit::kStyleVisible);
    // Starts at -1 so that the 0 expected below can only come from ShowModal having returned.
    std::intptr_t modal = -1;
    kit::PostCall(ho, [&] {
        const auto hd = dlg.Create(&owner, "msgwnd", kit::kStylePopup);
        // The quit is raised in the inner loop but has to end both: the modal loop gives up with
        // 0, and the outer loop then still sees the request and returns its code, 4. The dialog is
        // not closed on the way, yet its owner is enabled again.
        kit::PostCall(hd, [] { kit::PostQuitMessage(4); });
        modal = dlg.ShowModal();
    });
    EXPECT_EQ(kit::RunMessageLoop(), 4);
    EXPECT_EQ(modal, 0);
    EXPECT_TRUE(dlg.IsWindow());
    EXPECT_TRUE(owner.IsWindowEnabled());
}

// A dialog whose system close ends the program instead of closing it.
class QuitOnSystemClose : public TestWindow {
public:
    QuitOnSystemClose() : TestWindow("XML_MSG") {}
    // Takes over only the close command and marks it handled, so the base class does not go on to
    // close the window. Other commands keep the kit's behaviour.
    std::intptr_t OnSysCommand(std::uintptr_t cmd, bool& handled) override {
        // The low four bits of a system command are reserved for the system's own use, so they are
        // masked off before comparing.
        if ((cmd & 0xFFF0) == kit::SC_CLOSE) {
            kit::PostQuitMessage(0);
            handled = true;
            return 0;
        }
        return TestWindow::OnSysCommand(cmd, handled);
    }
};

TEST_F(WindowTest, SystemCloseGoesThroughTheHookAndAltF4IsTheSame) {
    TestWindow owner;
    owner.Create(nullptr, "mainwnd", kit::kStyleOverlapped | kit::kStyleVisible);
    QuitOnSystemClose dlg;
    const auto h = dlg.Create(&owner, "prefwnd", kit::kStylePopup);
    kit::PostCall(h, [&] {
        TestDriver(owner).SystemClose();  // disabled under the dialog: ignored
        TestDriver(dlg).Key(kit::VK_F4, kit::kModAlt);
    });
    // The loop ends because of the quit request, not because the dialog closed: the result is 0
    // and both windows still exist.
    EXPECT_EQ(dlg.ShowModal(), 0);
    EXPECT_TRUE(owner.IsWindow());
    EXPECT_TRUE(dlg.IsWindow());
    EXPECT_TRUE(kit::IsQuitRequested());
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(WindowTest, DestroyingTheOwnerClosesItsDialogsFirst) {
    std::vector<std::string> order;
    TestWindow owner, dlg("XML_MSG");
    owner.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    dlg.Create(&owner, "msgwnd", kit::kStylePopup);
    // Builds one recorder per window, both writing to the shared list, so the order of the
    // WM_DESTROY messages can be read from it. The name is a string literal and outlives the
    // closures.
    auto onDestroy = [&order](const char* who) {
        return [&order, who](std::uint32_t msg, std::uintptr_t, std::intptr_t, platform::Payload*, bool&) {
            if (msg == kit::WM_DESTROY) order.push_back(who);
            return std::intptr_t{0};
        };
    };
    owner.onMessage = onDestroy("owner");
    dlg.onMessage = onDestroy("dialog");
    // Only the owner is told to close. The dialog has to be destroyed first, while its owner still
    // exists, and nothing is checked until the pump has dispatched the close.
    owner.Close(0);
    TestDriver::PumpAll();
    EXPECT_EQ(order, (std::vector<std::string>{"dialog", "owner"}));
}

TEST_F(WindowTest, NotifyMapPrefersNamedEntriesThenFallsBackToTheKit) {
    TestWindow w;
    const auto h = w.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    std::vector<std::string> seen;
    // An empty name matches any sender, but only when no entry names that sender. It is registered
    // first here, which shows that precedence does not depend on the order of registration.
    w.GetNotifyMap().On("click", "", [&](kit::NotifyMsg& m) { seen.push_back("any:" + m.sender->GetName()); });
    // Written in capitals on purpose: the control is called "confirm_btn", so this matches only if
    // names are compared without regard to case.
    w.GetNotifyMap().On("click", "CONFIRM_BTN", [&](kit::NotifyMsg& m) { seen.push_back("named:" + m.sender->GetName()); });
    TestDriver d(w);
    d.Open();
    d.Click("confirm_btn");
    d.Click("cancel_btn");
    EXPECT_EQ(seen, (std::vector<std::string>{"named:confirm_btn", "any:cancel_btn"}));
    // The map swallows "click", so "closebtn" does not close; without the map it does.
    d.Click("closebtn");
    d.Pump();
    EXPECT_TRUE(w.IsWindow());
    TestWindow plain;
    plain.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    TestDriver p(plain);
    p.Open();
    p.Click("closebtn");
    p.Pump();
    EXPECT_FALSE(plain.IsWindow());
    (void)h;
}

TEST_F(WindowTest, RegistryFindsLiveWindowsByCreationName) {
    TestWindow a("XML_MSG"), b("XML_MSG"), c("XML_MSG");
    a.Create(nullptr, "msgwnd", kit::kStylePopup);
    b.Create(nullptr, "MsgWnd", kit::kStylePopup);
    c.Create(nullptr, "loadingwnd", kit::kStylePopup);
    // The lookup ignores case and lists the newest window first: b was created after a, so it
    // leads. The comparison covers the order as well as the contents.
    EXPECT_EQ(kit::FindWindowsByName("MSGWND"), (std::vector<kit::WindowBase*>{&b, &a}));
    b.DestroyWindow();
    EXPECT_EQ(kit::FindWindowsByName("msgwnd"), (std::vector<kit::WindowBase*>{&a}));
}

TEST_F(WindowTest, CenterWindowKeepsTheWindowInsideTheWorkArea) {
    TestWindow owner, dlg("XML_MSG");
    owner.Create(nullptr, "mainwnd", kit::kStyleOverlapped | kit::kStyleVisible);
    // With a 300 x 200 layout the owner's centre lands at (-100, -50), so plain centring would put
    // the dialog's left and top below zero; the position has to be limited to the screen.
    owner.MoveWindow(-250, -150);  // mostly off the screen
    dlg.Create(&owner, "msgwnd", kit::kStylePopup);
    dlg.CenterWindow();
    const kit::Rect r = dlg.GetWindowRect();
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    owner.MoveWindow(100, 100);
    dlg.CenterWindow();
    const kit::Rect o = owner.GetWindowRect(), d = dlg.GetWindowRect();
    EXPECT_EQ(d.Centre().x, o.Centre().x);
    EXPECT_EQ(d.Centre().y, o.Centre().y);
}

TEST_F(WindowTest, WindowSizeIsNotifiedAfterTheNewLayoutIsApplied) {
    TestWindow w;
    std::vector<int> widths;
    // Set before Create so that the first size is not missed. The width is read inside the
    // notification: if it came before the layout, the resize would still record the old 120
    // instead of 220.
    w.onNotify = [&](kit::NotifyMsg& m) {
        if (m.type == "windowsize") widths.push_back(w.FindControl("middle")->GetWidth());
        return false;
    };
    w.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    TestDriver d(w);
    d.Open();
    w.ResizeClient(400, 200);
    d.Pump();
    // body: inset 10+10, children 80 + 60, child padding 2 x 10.
    EXPECT_EQ(widths, (std::vector<int>{300 - 180, 400 - 180}));
}

// The window manager draws no frame: the skin's caption moves the window and its size
// box resizes it, so the box shows the resize pointers, and only where resizing is allowed.
TEST_F(WindowTest, FramelessWindowsShowTheSizeBoxPointersWhereTheyMayResize) {
    for (std::uint32_t style : {kit::kStyleOverlapped, kit::kStyleOverlapped | kit::kStyleFixedSize}) {
        SCOPED_TRACE(style);
        TestWindow w;
        w.Create(nullptr, "mainwnd", style);
        EXPECT_TRUE(w.GetWidget()->windowFlags() & Qt::FramelessWindowHint);
        w.GetPaintManager().SetSizeBox({4, 4, 4, 4});
        TestDriver d(w);
        d.Open();
        // A fixed-size window has the same size box set but must show the arrow at every point,
        // edges included.
        const bool resizable = !(style & kit::kStyleFixedSize);
        struct Case { kit::Point at; Qt::CursorShape shape; };
        // In a 300 x 200 client with 4-pixel bands, x = 298 lies in the right band (296 to 299)
        // and y = 198 in the bottom one (196 to 199). A point in two bands, such as (1, 1), gets a
        // diagonal pointer; the middle is in none.
        for (const Case& c : {Case{{1, 100}, Qt::SizeHorCursor}, Case{{298, 100}, Qt::SizeHorCursor},
                              Case{{150, 198}, Qt::SizeVerCursor}, Case{{1, 1}, Qt::SizeFDiagCursor},
                              Case{{298, 1}, Qt::SizeBDiagCursor}, Case{{150, 100}, Qt::ArrowCursor}}) {
            d.Hover(c.at);
            EXPECT_EQ(w.GetWidget()->cursor().shape(), resizable ? c.shape : Qt::ArrowCursor) << c.at.x << "," << c.at.y;
        }
    }
}

// Where the system move or resize is refused (no window manager; the offscreen platform
// of the tests refuses both), the window follows the pointer's travel itself.
TEST_F(WindowTest, WithoutAWindowManagerTheCaptionMovesAndTheSizeBoxResizes) {
    struct Case {
        const char* what;
        kit::Point press, to;
        int dx, dy, dw, dh;
    };
    // Position and size change by the pointer's travel. Dragging the top-left corner by (10, 20)
    // moves the origin that far and shrinks the size equally, so the opposite corner stays put.
    // The left edge travels 199, which would leave a width of 101; the minimum of 250 stops it at
    // 50, and the left side must stop there too instead of following the pointer.
    const Case cases[] = {
        {"caption", {150, 10}, {180, 45}, 30, 35, 0, 0},
        {"right edge", {298, 100}, {318, 100}, 0, 0, 20, 0},
        {"bottom edge", {150, 198}, {150, 178}, 0, 0, 0, -20},
        {"top-left corner", {1, 1}, {11, 21}, 10, 20, -10, -20},
        {"left edge, down to the minimum width", {1, 100}, {200, 100}, 50, 0, -50, 0},
        {"a control in the caption (the close box, leftmost once the title is hidden)", {15, 15}, {60, 60}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow w;
        w.onInit = [&] { w.FindControl("title")->SetVisible(false); };
        w.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
        w.GetPaintManager().SetSizeBox({4, 4, 4, 4});
        w.GetPaintManager().SetMinInfo({250, 150});
        TestDriver d(w);
        d.Open();
        w.MoveWindow(100, 100);
        const QRect before = w.GetWidget()->geometry();
        d.Press(c.press);
        // The flag says that the button is held, which makes this move a drag.
        d.MoveTo(c.to, true);
        const QRect after = w.GetWidget()->geometry();
        EXPECT_EQ(after.left() - before.left(), c.dx);
        EXPECT_EQ(after.top() - before.top(), c.dy);
        EXPECT_EQ(after.width() - before.width(), c.dw);
        EXPECT_EQ(after.height() - before.height(), c.dh);
        // The release ends it: the pointer moves on alone.
        d.Release(c.to);
        d.MoveTo({c.to.x + 7, c.to.y + 7}, false);
        // A drag that was still active would have followed the extra 7 pixels.
        EXPECT_EQ(w.GetWidget()->geometry(), after);
    }
}

}  // namespace
}  // namespace kittest
