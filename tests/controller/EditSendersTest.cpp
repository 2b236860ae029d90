// The per-channel senders and the partner channel, against the simulator.
#include <gtest/gtest.h>

#include "EditFixture.h"
#include "frame/ModelCfg.h"

#include <span>

namespace ctltest {
namespace {

using SendersTest = EditTest;

// The literal frames pin the encoding down without help from F(). A volume of -12.5 travels as 0C,
// whole decibels below zero with the half dropped. The delay of 2.8901734 travels as 02 03 7A: 2
// whole, then 0x037A = 890 thousandths. The length byte is part of the checksum: the volume frame
// sums to 0xDE, so it ends in 0x22.
TEST_F(SendersTest, EachSenderWritesOneQueuedFrameForTheChannel) {
    Connect();
    M().SendChVolume(3, -12.5f, true);
    M().SendChMute(3, true, true);
    M().SendChPhase(2, false, true);
    M().SendChDelay(2, 2.8901734f, true);
    M().SendChType(5, 7, true);
    M().SendChEqBypass(1, true, true);
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "00 AA 55 08 01 08 BB 00 00 03 03 0C 22",
                          F("01 09 BB 00 00 03 03 01"),
                          F("01 0A BB 00 00 02 02 00"),
                          "00 AA 55 0A 01 07 BB 00 00 02 02 02 03 7A B0",
                          F("01 0D BB 00 00 05 05 07"),
                          F("01 12 BB 00 00 01 01 01"),
                      }));
}

TEST_F(SendersTest, EqBandTravelsClampedAndTheRecordKeepsItsValue) {
    Connect();
    // Both bands differ from what the device is sent: one lies above the limit, the other has a
    // gain but is switched off.
    M().mCurProfile.mEqBands[0][4] = EqBand(15.0f, 2.0f, 1000, true, EQ_BAND_PEAKING);
    M().mCurProfile.mEqBands[0][5] = EqBand(-3.5f, 2.0f, 1000, false, EQ_BAND_PEAKING);
    M().SendChEqBand(0, 4, true);
    M().SendChEqBand(0, 5, true);
    // +12 dB for the band at +15, 0 dB for the band that is off (gain byte 18 + dB).
    EXPECT_EQ(Sent(0x06), (std::vector<std::string>{F("01 06 BB 00 00 00 04 03 E8 02 00 1E 00"),
                                                    F("01 06 BB 00 00 00 05 03 E8 02 00 12 00")}));
    // Clamping and the off state shape only the frame. If a sender wrote them back, switching a
    // band on again could not restore its gain.
    EXPECT_EQ(M().mCurProfile.mEqBands[0][4].gain, 15.0f);
    EXPECT_EQ(M().mCurProfile.mEqBands[0][5].gain, -3.5f);
}

TEST_F(SendersTest, BridgesAndInputTrims) {
    Connect();
    // Entry 2 stands for channels 4 and 5. The frame carries a count of 8 and then one byte per
    // pair, so the 01 is the third byte behind the count.
    M().mCurProfile.mBridge[2] = 1;
    M().SendOutputBridges();
    EXPECT_EQ(Sent(), (std::vector<std::string>{F("01 4C BB 00 00 08 00 00 01 00 00 00 00 00")}));
    sim::Simulator::ClearTrace();
    M().mCurProfile.mInputMixVolume[4][1][6] = 100;
    M().SendChInputTrims(6);
    const ModelCfg& cfg = CurModelCfg();
    // Sent() drains the link first, so by the time Param() is read the device has taken every trim
    // frame.
    const std::vector<std::string> trims = Sent(0x24);
    EXPECT_EQ(trims.size(), static_cast<std::size_t>(10 * (cfg.mMIXER_MAX_INPUT_CH + cfg.mSPLIT_CROSS_SOURCE_MIX_CH)));
    EXPECT_EQ(Dev().Param(0, 0x24, 4, 1, 6), (std::vector<std::uint8_t>{100}));
}

// A model whose inputs partly run on a second DSP: one monitor slot.
class MonitorModelTest : public EditTest {
protected:
    // The model must be in place before the base SetUp, because the host layout is generated from
    // CurModelCfg() there. The copy is taken first so that all other fields keep the values of the
    // current model.
    void SetUp() override {
        mModel = CurModelCfg();
        mModel.mFIRST_IN_CH_RUN_ON_DSP2 = 4;
        mModel.mOUT_CHANNEL_MONITOR_NUMBER = 1;
        SetModelTableForTest(std::span<const ModelCfg>(&mModel, 1));
        EditTest::SetUp();
    }
    // The window goes first, while its model is still installed. Then the table lets go of the
    // span over mModel, which would dangle once the fixture is destroyed.
    void TearDown() override {
        EditTest::TearDown();
        SetModelTableForTest({});
    }
    ModelCfg mModel{};
};

TEST_F(MonitorModelTest, RepeatStoresAndSendsForTheMappedMonitorChannelOnce) {
    Connect();
    Profile& p = M().mCurProfile;
    const int monitor = mModel.mOUT_CHANNEL_NUMBER;  // the first record behind the outputs
    // The map is indexed by input source first, so the entry counts only for the source that is
    // current when the sender runs.
    p.mMonitorMap[p.mInputSource][0][3] = monitor;
    p.mMonitorMap[p.mInputSource][0][4] = 3;  // not a monitor channel: never repeated to
    M().SendChVolume(3, -6.0f, true);
    M().SendChVolume(4, -1.0f, true);
    M().SendChMute(3, true, false);  // no repeat asked
    // F() reads two hex digits per byte, so the channel number has to be written in hex: 10
    // becomes 0A.
    char mon[4];
    std::snprintf(mon, sizeof mon, "%02X", monitor);
    EXPECT_EQ(Sent(), (std::vector<std::string>{F("01 08 BB 00 00 03 03 06"),
                                                F(std::string("01 08 BB 00 00 ") + mon + " " + mon + " 06"),
                                                F("01 08 BB 00 00 04 04 01"), F("01 09 BB 00 00 03 03 01")}));
    // Repeating also writes the monitor's own record. The mute was sent without repeat, so that
    // record stays unmuted.
    EXPECT_EQ(p.mChannels[monitor].gain, -6.0f);
    EXPECT_FALSE(p.mChannels[monitor].mute);
}

struct PartnerCase {
    const char* name;
    bool linkMode;
    int linkPartner;  // of channel 4
    bool bridged;     // pair 2
    int partner;      // expected, -1 none
};

TEST_F(SendersTest, PartnerChannel) {
    // Link mode with a partner in range comes first, then the bridge twin, then none. Channel 4
    // belongs to pair 4 / 2 = 2, so its twin is 5; a partner of 9 counts only while link mode is
    // on.
    const PartnerCase cases[] = {
        {"none", false, -1, false, -1},
        {"bridged twin", false, -1, true, 5},
        {"link partner wins over the twin", true, 9, true, 9},
        {"link partner without link mode", false, 9, false, -1},
        {"link mode without partner falls back to the twin", true, -1, true, 5},
        {"partner out of range ties nothing", true, 40, false, -1},
    };
    // No device is needed, since the partner is worked out from the profile alone.
    OpenHost();
    for (const PartnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Profile& p = M().mCurProfile;
        // Each case sets all three inputs, so nothing is carried over from the case before.
        p.mLinkMode = c.linkMode;
        p.mLinkPartner[4] = c.linkPartner;
        p.mBridge[2] = c.bridged ? 1 : 0;
        M().UpdatePartnerChannel(4);
        EXPECT_EQ(M().mPartnerCh, c.partner);
        EXPECT_EQ(M().mPartnerValid, c.partner >= 0);
    }
}

}  // namespace
}  // namespace ctltest
