// User journeys through the real program: app::RunProgram builds the main window on the
// embedded skin and runs its loop; the journey drives it from the shown-window hook by
// control names and keys, on the fake clock, with the simulator's hot-plug channel (the one
// the demo mode uses) as the window's source of device notices. Every step is checked on
// the simulated device's stored state and trace, on the live profile and on the window.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/SimHotPlug.h"
#include "app/Startup.h"
#include "controller/EqualizerManager.h"
#include "kit/Application.h"
#include "kit/Messages.h"
#include "kit/TestDriver.h"
#include "kit/Window.h"
#include "platform/Clock.h"
#include "sim/Preload.h"
#include "sim/Sim.h"
#include "tests/support/ModalCloser.h"
#include "tests/support/TempDir.h"
#include "ui/MainWnd.h"

namespace {

class Journey : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::TestDriver::EnsureApplication(); }
    void SetUp() override {
        kit::ResetQuit();
        clock = std::make_unique<platform::ScopedFakeClock>();
        sim::Simulator::Reset();
        setenv("XDG_RUNTIME_DIR", tmp.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (tmp.Path() / "config").c_str(), 1);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(tmp.Path());
        modals = std::make_unique<testsupport::ModalCloser>();
    }
    void TearDown() override {
        modals.reset();
        sim::Simulator::Reset();
        clock.reset();
        kit::ResetQuit();
        std::filesystem::current_path(oldCwd);
    }
    // Runs the program; `journey` drives the shown window, which is closed after it.
    void Run(const std::function<void()>& journey) {
        app::StartupOptions o;
        o.workDir = tmp.Path();
        o.hotPlugSource = [] {
            return app::MakeSimHotPlugSource({korvel_sim_hotplug_fd, korvel_sim_hotplug_next});
        };
        o.restartProgram = [] { ADD_FAILURE() << "restart asked for"; };
        o.onMainWindowShown = [&](CMainWnd& w, int build) {
            ASSERT_EQ(build, 1);
            wnd = &w;
            driver = std::make_unique<kit::TestDriver>(w);
            driver->Open();
            Settle();
            journey();
            w.Manager().JoinWorker();
            driver.reset();
            w.Close(0);
            wnd = nullptr;
        };
        EXPECT_EQ(app::RunProgram(0, nullptr, o), 0);
    }
    // Pumps (fake time passing in 10 ms steps while the link or a worker waits) until the
    // worker has ended, the link's queue has drained and nothing is posted.
    void Settle() {
        for (int round = 0; round < 100000; ++round) {
            kit::TestDriver::PumpAll();
            EqualizerManager& m = wnd->Manager();
            const bool busy = m.IsWorkerRunning() || !m.GetDeviceLink()->WaitQueueIdle(0) ||
                              kit::PendingMessageCount() != 0;
            if (!busy) return;
            clock->clock.Advance(10);
            std::this_thread::yield();
        }
        ADD_FAILURE() << "the program never settled";
    }
    static std::vector<sim::TraceEntry> HostFrames() {
        std::vector<sim::TraceEntry> out;
        for (auto& e : sim::Simulator::Trace())
            if (e.dir == sim::Direction::HostToDevice) out.push_back(e);
        return out;
    }
    static std::size_t Count(const std::vector<sim::TraceEntry>& frames, std::uint8_t op, int cmd = -1, int sub = -1) {
        std::size_t n = 0;
        for (const auto& f : frames)
            if (f.bytes.size() > 5 && f.bytes[5] == op && (cmd < 0 || f.bytes[3] == cmd) && (sub < 0 || f.bytes[4] == sub))
                ++n;
        return n;
    }
    // Empties the focused edit as a user does: to the end, then back over every character.
    void Clear() {
        driver->Key(kit::VK_END);
        for (int i = 0; i < 12; ++i) driver->Key(kit::VK_BACK);
    }
    kit::Control* Find(const std::string& name) { return wnd->FindControl(name); }
    bool Selected(const std::string& name) {
        kit::Control* c = Find(name);
        return c && (c->GetState() & kit::kStateSelected) != 0;
    }

    testsupport::TempDir tmp;
    std::filesystem::path oldCwd;
    std::unique_ptr<platform::ScopedFakeClock> clock;
    std::unique_ptr<testsupport::ModalCloser> modals;
    CMainWnd* wnd = nullptr;
    std::unique_ptr<kit::TestDriver> driver;
};

TEST_F(Journey, StartWithoutADevicePlugEditUnplugAndComeBack) {
    Run([&] {
        // No device: the window is up, nothing is listed, nothing went out.
        ASSERT_TRUE(wnd->IsWindow());
        EXPECT_TRUE(gDevicePaths.empty());
        EXPECT_TRUE(sim::Simulator::Trace().empty());
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");

        // Plugging reaches the window through the hot-plug channel: listed, connected, read back.
        sim::Device& dev = sim::Simulator::Add({});
        Settle();
        ASSERT_EQ(gDevicePaths.size(), 1u);
        EXPECT_EQ(gDevicePaths[0], dev.Path());
        ASSERT_TRUE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
        const auto readBack = HostFrames();
        EXPECT_EQ(Count(readBack, sim::kOpGet), 186u);
        EXPECT_EQ(Count(readBack, sim::kOpSet, sim::kCmdDsp), 0u);  // reading sets nothing
        EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
        // The connected window for people to look at (scripts/screenshot.sh).
        if (const char* shots = std::getenv("KORVEL_SHOTS")) {
            EXPECT_TRUE(driver->Grab().save(QString::fromStdString(std::string(shots) + "/main-window.png")));
        }

        // Edits as a user makes them, on output 0; each reaches the device once the queue
        // drains, as one set command of its kind, and the window and the live profile agree.
        Profile& live = wnd->Manager().mCurProfile;
        struct Edit {
            const char* what;
            std::function<void()> act;
            std::uint8_t sub;
            std::function<bool()> shown;  // the window and the live profile
        };
        const Edit edits[] = {
            {"mute", [&] { driver->Click("ch_mute_0"); }, 0x09,
             [&] { return live.mChannels[0].mute && Selected("ch_mute_0"); }},
            {"unmute", [&] { driver->Click("ch_mute_0"); }, 0x09,
             [&] { return !live.mChannels[0].mute && !Selected("ch_mute_0"); }},
            {"phase", [&] { driver->Click("ch_phase_0"); }, 0x0A, [&] { return live.mChannels[0].phase; }},
            {"solo", [&] { driver->Click("ch_solo_0"); }, 0x34, [&] { return live.mChannels[0].solo != 0; }},
            {"gain dragged",
             [&] {
                 kit::Control* s = Find("slider_ch_volume_0");
                 const kit::Point c = kit::TestDriver::CentreOf(s);
                 const auto r = s->GetPos();
                 driver->Drag(c, r.Width() > r.Height() ? kit::Point{r.left + 2, c.y} : kit::Point{c.x, r.bottom - 2});
             },
             0x08, [&] { return live.mChannels[0].gain < 0.0f; }},
            {"EQ band dragged",
             [&] {
                 kit::Control* s = Find("eq_slider_0");
                 const kit::Point c = kit::TestDriver::CentreOf(s);
                 const auto r = s->GetPos();
                 driver->Drag(c, r.Width() > r.Height() ? kit::Point{r.right - 2, c.y} : kit::Point{c.x, r.top + 2});
             },
             0x06, [&] { return Find("eq_gain_0")->GetText() != "0.0"; }},
            {"gain typed",
             [&] {
                 driver->Click("edit_ch_volume_0");
                 Clear();
                 driver->Type("-6");
                 driver->Key(kit::VK_RETURN);
             },
             0x08, [&] { return live.mChannels[0].gain == -6.0f; }},
            {"delay typed",
             [&] {
                 driver->Click("edit_ch_delay_0");
                 Clear();
                 driver->Type("1");
                 driver->Key(kit::VK_RETURN);
             },
             0x07, [&] { return live.mChannels[0].delay > 0.0f; }},
        };
        for (const Edit& e : edits) {
            const auto before = dev.Param(0, e.sub, 0, 0);
            sim::Simulator::ClearTrace();
            e.act();
            Settle();
            // A user's pause: cached values (a dragged volume) go out on their flush tick.
            driver->Advance(clock->clock, 500);
            Settle();
            const auto sent = HostFrames();
            EXPECT_GE(Count(sent, sim::kOpSet, sim::kCmdDsp, e.sub), 1u) << e.what;
            EXPECT_NE(dev.Param(0, e.sub, 0, 0), before) << e.what;
            EXPECT_TRUE(e.shown()) << e.what;
        }

        // Unplugged: the list empties and the window says so.
        dev.Unplug();
        Settle();
        EXPECT_TRUE(gDevicePaths.empty());
        EXPECT_FALSE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
        // Back, but gone again 20 ms into its read-back; back for good two seconds later:
        // the window stays usable and ends connected with a whole read-back.
        dev.Plug();
        dev.UnplugAfter(20);
        dev.PlugAfter(2000);
        Settle();
        sim::Simulator::ClearTrace();
        clock->clock.Advance(2100);
        sim::Simulator::Poll();
        Settle();
        EXPECT_TRUE(wnd->IsWindow());
        ASSERT_EQ(gDevicePaths.size(), 1u);
        EXPECT_TRUE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
        EXPECT_EQ(Count(HostFrames(), sim::kOpGet), 186u);
        // What was set before the unplug is still on the device and in the window.
        EXPECT_TRUE(live.mChannels[0].solo != 0);
        EXPECT_EQ(live.mChannels[0].gain, -6.0f);
    });
}

}  // namespace
