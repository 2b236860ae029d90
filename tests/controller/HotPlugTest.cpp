// Hot plug through the simulator's plug notices and the program's hot-plug monitor.
#include <gtest/gtest.h>

#include <thread>

#include "HostWindow.h"
#include "kit/Language.h"
#include "kit/controls/Combo.h"
#include "platform/qt/HotPlugMonitor.h"
#include "sim/HotPlugSource.h"
#include "sim/Sim.h"

namespace ctltest {
namespace {


class HotPlugTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_TRUE(kit::Language::LoadFromText(
            R"(<Language><Text key="device_plugout" value="%s was unplugged"/></Language>)", "en"));
    }
    void TearDown() override {
        monitor.reset();
        ControllerTest::TearDown();
    }
    void OpenWatched() {
        OpenHost();
        monitor = std::make_unique<platform::HotPlugMonitor>();
        ASSERT_TRUE(monitor->Start(host->GetHandle(), std::make_unique<sim::HotPlugSource>()));
    }
    sim::Device& Plug(const char* path, std::uint8_t acc) {
        sim::DeviceConfig c;
        c.path = path;
        sim::Device& d = sim::Simulator::Add(c);
        d.SetSetting(sim::kCmdMcu, 0x92, {acc});
        return d;
    }
    EqualizerManager& M() { return *host->mgr; }
    bool Connected() { return Find("btnConnect")->GetText() == "${btn_connected}"; }
    // Frames written to `path` since the trace was cleared.
    static std::size_t FramesTo(const std::string& path) {
        std::size_t n = 0;
        for (const sim::TraceEntry& e : sim::Simulator::Trace())
            if (e.dir == sim::Direction::HostToDevice && e.path == path) ++n;
        return n;
    }
    std::unique_ptr<platform::HotPlugMonitor> monitor;
};

TEST_F(HotPlugTest, ArrivalConnectsWhenNoneIsAndUnplugDisconnectsWithTheName) {
    OpenWatched();
    Plug("sim:a", 11);
    Settle();
    EXPECT_TRUE(Connected());
    EXPECT_EQ(M().mCurProfile.mAccDelay, 11);
    EXPECT_EQ(gSelectedDevicePath, "sim:a");

    // A second unit changes the list only.
    Plug("sim:b", 22);
    Settle();
    EXPECT_EQ(gDevicePaths.size(), 2u);
    EXPECT_EQ(gSelectedDevicePath, "sim:a");
    EXPECT_EQ(M().mCurProfile.mAccDelay, 11);
    // Removing the unit that is not open only refreshes.
    sim::Simulator::Find("sim:b")->Unplug();
    Settle();
    EXPECT_EQ(gDevicePaths, (std::vector<std::string>{"sim:a"}));
    EXPECT_TRUE(Connected());
    EXPECT_TRUE(boxes->texts.empty());

    sim::Simulator::Find("sim:a")->Unplug();
    Settle();
    EXPECT_FALSE(M().mDeviceLink.IsDeviceOpen());
    EXPECT_EQ(M().mCurProfile.mDevModelId, -1);
    EXPECT_EQ(boxes->texts, (std::vector<std::string>{"DSP Simulator was unplugged"}));
    EXPECT_TRUE(gSelectedDevicePath.empty());
}

TEST_F(HotPlugTest, UnplugDuringTheFirmwareWindowIsSilent) {
    OpenWatched();
    Plug("sim:a", 11);
    Settle();
    ASSERT_TRUE(Connected());
    M().mUpgradeWndOpen = true;
    sim::Simulator::Find("sim:a")->Unplug();
    Settle();
    EXPECT_FALSE(M().mDeviceLink.IsDeviceOpen());
    EXPECT_TRUE(boxes->texts.empty());
}

TEST_F(HotPlugTest, NoticesDuringAFirmwareTransferAreIgnored) {
    OpenWatched();
    Plug("sim:a", 11);
    Settle();
    ASSERT_TRUE(Connected());
    M().mDeviceLink.mUpgState = 16;
    Plug("sim:b", 22);
    Settle();
    EXPECT_EQ(gDevicePaths.size(), 1u);
    sim::Simulator::Find("sim:a")->Unplug();
    Settle();
    EXPECT_EQ(gDevicePaths.size(), 1u);
    EXPECT_TRUE(boxes->texts.empty());
    M().mDeviceLink.mUpgState = 0;
}

TEST_F(HotPlugTest, SwitchingBackShowsTheRememberedProfileAfterAHandshakeOnly) {
    Plug("sim:a", 11);
    Plug("sim:b", 22);  // the same product: both are named "DSP Simulator"
    OpenWatched();
    M().UpdateDeviceList();
    M().SelectFirstDevice();
    M().Connect(false);
    Settle();
    ASSERT_EQ(M().mCurProfile.mAccDelay, 11);
    M().mCurProfile.mAccDelay = 99;  // shown, not on the device

    auto* combo = dynamic_cast<kit::Combo*>(Find("btn_devices"));
    ASSERT_NE(combo, nullptr);
    combo->SelectItem(1, false, false);
    M().SetDevice();
    Settle();
    EXPECT_TRUE(Connected());
    EXPECT_EQ(gSelectedDevicePath, "sim:b");
    EXPECT_EQ(M().mCurProfile.mAccDelay, 22);  // read in full, not the other unit's Profile

    sim::Simulator::ClearTrace();
    combo->SelectItem(0, false, false);
    M().SetDevice();
    Settle();
    EXPECT_TRUE(Connected());
    EXPECT_EQ(M().mCurProfile.mAccDelay, 99);
    EXPECT_EQ(FramesTo("sim:a"), 2u);  // the connect notice and the handshake
}

// A unit unplugged during its read-back and plugged back before the aborted read's last
// messages are handled: those messages (disconnected, connect failure) belong to the old
// connection and must leave the new one, and its read-back, alone.
TEST_F(HotPlugTest, LateMessagesOfAnAbortedReadBackLeaveTheNextConnectionAlone) {
    OpenHost();
    sim::Device& d = Plug("sim:a", 11);
    sim::FaultRule cut;
    cut.kind = sim::FaultRule::Kind::Unplug;
    cut.skip = 40;  // well into the read-back
    d.AddFault(cut);
    M().UpdateDeviceList();
    M().SelectFirstDevice();
    M().Connect(false);
    // The user-interface thread is not pumped: the read fails and its thread ends with its
    // last messages still queued.
    while (M().IsWorkerRunning()) std::this_thread::yield();
    ASSERT_FALSE(d.OnBus());
    platform::HidDeviceChange change{false, "sim:a", sim::kVendorId, sim::kProductId};
    M().DevicePlugOut(change);
    EXPECT_FALSE(M().mDeviceLink.IsDeviceOpen());

    d.SetSetting(sim::kCmdMcu, 0x92, {33});
    sim::Simulator::ClearTrace();
    d.Plug();
    change.arrival = true;
    M().DevicePlugin(change);
    Settle();
    EXPECT_TRUE(M().mDeviceLink.IsDeviceOpen());
    EXPECT_TRUE(Connected());
    EXPECT_EQ(M().mCurProfile.mAccDelay, 33);
    EXPECT_EQ(FramesTo("sim:a"), 188u);  // the connect notice, the handshake, 186 requests
    EXPECT_EQ(Events({"SHOW_LOADING", "CLOSE_LOADING", "CONNECT_FAIL", "DISCONNECTED", "CONNECTED"}),
              (std::vector<std::string>{"SHOW_LOADING", "CLOSE_LOADING", "CONNECT_FAIL", "DISCONNECTED",
                                        "SHOW_LOADING", "CONNECTED", "CLOSE_LOADING"}));
    EXPECT_EQ(boxes->texts, (std::vector<std::string>{"DSP Simulator was unplugged"}));
}

// The open unit unplugged and plugged back before its removal is handled (a busy window,
// a quick hand): the list shows it again under the same path, but the connection's handle
// is dead and fails. The removal ends the connection and the arrival makes a new one.
TEST_F(HotPlugTest, AUnitBackBeforeItsRemovalIsHandledIsConnectedAfresh) {
    OpenHost();
    sim::Device& d = Plug("sim:a", 11);
    M().UpdateDeviceList();
    M().SelectFirstDevice();
    M().Connect(false);
    Settle();
    ASSERT_TRUE(Connected());
    d.Unplug();
    d.SetSetting(sim::kCmdMcu, 0x92, {33});
    d.Plug();
    sim::Simulator::ClearTrace();
    EXPECT_FALSE(M().mDeviceLink.PC_Connect(1));  // on the dead handle
    platform::HidDeviceChange change{false, "sim:a", sim::kVendorId, sim::kProductId};
    M().DevicePlugOut(change);
    EXPECT_FALSE(M().mDeviceLink.IsDeviceOpen());
    change.arrival = true;
    M().DevicePlugin(change);
    Settle();
    EXPECT_TRUE(M().mDeviceLink.IsDeviceOpen());
    EXPECT_FALSE(M().mDeviceLink.HandleFailed());
    EXPECT_TRUE(Connected());
    EXPECT_EQ(M().mCurProfile.mAccDelay, 33);
    EXPECT_EQ(FramesTo("sim:a"), 188u);  // on the new handle: the connect notice, the handshake, 186 requests
    EXPECT_EQ(boxes->texts, (std::vector<std::string>{"DSP Simulator was unplugged"}));
}

}  // namespace
}  // namespace ctltest
