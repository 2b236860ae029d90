// Channel and device-wide edits made on the main window with the product skin, by clicks
// and typing, against the simulated device: each reaches the device with its frames, and
// once the queue has drained the simulator, the live scene and the controls agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoginCloser.h"
#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/Messages.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "platform/Clock.h"
#include "sim/HotPlugSource.h"
#include "sim/Sim.h"
#include "tests/support/TempDir.h"
#include "ui/MainWnd.h"
#include "frame/ModelCfg.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

// Runs a table of user edits on a connected main window and compares three views of each one: the
// frames written, the value the simulated device holds, and the profile and controls on the host.
// SetUp connects the device, waits for the read-back and clears the trace, so that only the edits
// are recorded. Worker and send queue run beside the test, hence two waits: Settle for the worker
// and the messages, Drain for the queue and the messages. The cases share one window, and each
// leaves its edit in place for the next.
class EditsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::TestDriver::EnsureApplication(); }
    void SetUp() override {
        kit::ResetQuit();
        testsupport::LoginCloser::Install();
        clock = std::make_unique<platform::ScopedFakeClock>();
        sim::Simulator::Reset();
        gDevicePaths.clear();
        gSelectedDevicePath.clear();
        DeviceProfileMap.clear();
        setenv("XDG_RUNTIME_DIR", tmp.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (tmp.Path() / "config").c_str(), 1);
        oldCwd = fs::current_path();
        fs::current_path(tmp.Path());
        kit::Skin::Reset();
        const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
        ASSERT_FALSE(zip.empty());
        ASSERT_TRUE(kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")));
        ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
        // Added before the window exists, so that connecting at start-up finds it. The simulator
        // owns the device; dev only points at it and is of no use after Reset.
        dev = &sim::Simulator::Add({});
        wnd = std::make_unique<CMainWnd>();
        wnd->mHotPlugSource = [] { return std::make_unique<sim::HotPlugSource>(); };
        ASSERT_NE(wnd->Create(nullptr, platform::Utf16ToUtf8(CurModelCfg().mProgramTitle), kit::kStyleOverlapped), 0u);
        driver = std::make_unique<kit::TestDriver>(*wnd);
        driver->Open(96);
        Settle();
        ASSERT_TRUE(M().GetDeviceLink()->IsDeviceOpen());
        Drain();
        sim::Simulator::ClearTrace();
    }
    void TearDown() override {
        // SetUp can stop at a failed assertion before the window is made, and TearDown still runs,
        // hence the test for null. The worker is joined while the manager it belongs to is still
        // there.
        if (wnd) wnd->Manager().JoinWorker();
        driver.reset();
        wnd.reset();
        kit::TestDriver::PumpAll();
        sim::Simulator::Reset();
        gDevicePaths.clear();
        gSelectedDevicePath.clear();
        DeviceProfileMap.clear();
        kit::Language::Clear();
        kit::Skin::Reset();
        clock.reset();
        kit::ResetQuit();
        fs::current_path(oldCwd);
    }
    void Settle() {
        for (;;) {
            kit::TestDriver::PumpAll();
            // Read before the message count on purpose: once the worker is seen to have ended,
            // whatever it posted is already counted. The other way round, a last message could
            // slip in between the two checks.
            const bool busy = wnd && wnd->IsWindow() && wnd->Manager().IsWorkerRunning();
            if (!busy && kit::PendingMessageCount() == 0) break;
            std::this_thread::yield();
        }
    }
    void Drain() {
        for (;;) {
            kit::TestDriver::PumpAll();
            if (M().mDeviceLink.mQueueIdle.load() && kit::PendingMessageCount() == 0) break;
            std::this_thread::yield();
        }
    }
    // DSP frames of one sub-command written since the last clear, from the sub-command on.
    std::vector<std::string> Sent(std::uint8_t sub) {
        Drain();
        std::vector<std::string> out;
        for (const sim::TraceEntry& e : sim::Simulator::Trace()) {
            // The size test comes first because bytes 3 and 4 are read after it; shorter entries
            // are skipped.
            if (e.dir != sim::Direction::HostToDevice || e.bytes.size() < 6 || e.bytes[3] != 1 || e.bytes[4] != sub)
                continue;
            std::string s;
            char b[4];
            for (std::size_t i = 0; i < e.bytes.size(); ++i) {
                // Four characters hold a space, two hex digits and the terminator. The whole frame
                // is written out from its first byte, so AA 55 04 becomes "AA 55 04", and the "00
                // " put before it below matches the expected strings.
                std::snprintf(b, sizeof b, i ? " %02X" : "%02X", e.bytes[i]);
                s += b;
            }
            out.push_back("00 " + s);
        }
        return out;
    }
    EqualizerManager& M() { return wnd->Manager(); }
    kit::Control* Find(const char* name) { return wnd->FindControl(name); }

    testsupport::TempDir tmp;
    fs::path oldCwd;
    std::unique_ptr<platform::ScopedFakeClock> clock;
    sim::Device* dev = nullptr;
    std::unique_ptr<CMainWnd> wnd;
    std::unique_ptr<kit::TestDriver> driver;
};

TEST_F(EditsTest, ClicksAndTypingReachTheDevice) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::uint8_t sub;
        std::vector<std::string> frames;
        std::function<void()> check;  // simulator, scene and controls
    };
    Profile& p = M().mCurProfile;
    // In each expected frame the byte after AA 55 counts the bytes between itself and the last
    // one, and the last one brings the sum from the count on to a multiple of 256. For the volume:
    // 04+01+02+BB+1A is DC hex, and 24 makes it 100.
    const Case cases[] = {
        {"mute of output 2",
         [&] { driver->Click("ch_mute_2"); },
         0x09,
         {"00 AA 55 08 01 09 BB 00 00 02 02 01 2E"},
         [&] {
             EXPECT_EQ(dev->Param(0, 0x09, 0, 2), (std::vector<std::uint8_t>{1}));
             EXPECT_TRUE(p.mChannels[2].mute);
             EXPECT_TRUE(look::IsSelected(Find("ch_mute_2")));
         }},
        {"amplifier switch",
         [&] {
             // Put into the off state first, so that the click means "on" whatever the read-back
             // left.
             look::SetSelectedState(Find("btn_amp_onoff"), false);
             driver->Click("btn_amp_onoff");
         },
         0x3F,
         {"00 AA 55 04 01 3F BB 00 01"},
         [&] {
             // The device's value runs opposite to the profile's: on is 0 there and 1 in mAmpOn.
             EXPECT_EQ(dev->Setting(sim::kCmdDsp, 0x3F), (std::vector<std::uint8_t>{0}));
             EXPECT_EQ(p.mAmpOn, 1);
             EXPECT_EQ(Find("btn_amp_onoff")->GetText(), "${amp_on}");
         }},
        {"main volume typed",
         [&] {
             driver->Click("edit_main_volume");
             driver->Key(kit::VK_END);
             // Eight are more than the five characters of a text like "-20dB", so the old value
             // goes completely before the typing.
             for (int i = 0; i < 8; ++i) driver->Key(kit::VK_BACK);
             driver->Type("-20");
             driver->Key(kit::VK_RETURN);
         },
         0x02,
         {"00 AA 55 04 01 02 BB 1A 24"},
         [&] {
             EXPECT_EQ(dev->Setting(sim::kCmdDsp, 0x02), (std::vector<std::uint8_t>{0x1A}));
             EXPECT_EQ(p.mMainVolume, -20);
             EXPECT_EQ(Find("edit_main_volume")->GetText(), "-20dB");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Simulator::ClearTrace();
        c.act();
        Settle();
        EXPECT_EQ(Sent(c.sub), c.frames);
        c.check();
    }
}

}  // namespace
