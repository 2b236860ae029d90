// Connection, handshake and read-back against the simulator.
#include <gtest/gtest.h>

#include "HostWindow.h"
#include "frame/ModelCfg.h"
#include "sim/Sim.h"

namespace ctltest {
namespace {

class ConnectionTest : public ControllerTest {
protected:
    EqualizerManager& M() { return *host->mgr; }
    sim::Device& Plug(const sim::DeviceConfig& cfg = {}) { return sim::Simulator::Add(cfg); }
    void ConnectFirst(bool showFail = false) {
        M().UpdateDeviceList();
        M().SelectFirstDevice();
        M().Connect(showFail);
        Settle();
    }
};

TEST_F(ConnectionTest, ConnectsReadsAndTurnsQueueingOn) {
    Plug();
    OpenHost();
    ConnectFirst();
    EXPECT_EQ(M().mCurProfile.mDevModelId, 95);
    EXPECT_EQ(M().mCurProfile.mDevMcuMainVer, 1);
    EXPECT_EQ(M().mCurProfile.mDevMcuSlaveVer, 29);
    EXPECT_TRUE(M().mDeviceLink.mCmdCtrlEnabled.load());
    EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
    EXPECT_EQ(Find("btnConnect")->GetTextColor(), 0xFFFFFFFFu);
    EXPECT_EQ(Events({"SHOW_LOADING", "CONNECTED", "CLOSE_LOADING", "DISCONNECTED", "CONNECT_FAIL"}),
              (std::vector<std::string>{"SHOW_LOADING", "CONNECTED", "CLOSE_LOADING"}));

    // A second click disconnects.
    M().Connect(true);
    Settle();
    EXPECT_FALSE(M().mDeviceLink.IsDeviceOpen());
    EXPECT_EQ(M().mCurProfile.mDevModelId, -1);
    EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
}

}  // namespace
}  // namespace ctltest
