// The journeys' fixture: app::RunProgram builds the main window on the embedded skin and
// runs its loop; a journey drives it from the shown-window hook by control names and keys,
// on the fake clock, with the simulator's hot-plug channel (the one the demo mode uses) as
// the window's source of device notices. Each journey file adds its own test cases.
#pragma once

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

namespace journeys {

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
        if (tweakOptions) tweakOptions(o);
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

    // A journey's own changes to the start-up options (set before Run).
    std::function<void(app::StartupOptions&)> tweakOptions;
    testsupport::TempDir tmp;
    std::filesystem::path oldCwd;
    std::unique_ptr<platform::ScopedFakeClock> clock;
    std::unique_ptr<testsupport::ModalCloser> modals;
    CMainWnd* wnd = nullptr;
    std::unique_ptr<kit::TestDriver> driver;
};

}  // namespace journeys
