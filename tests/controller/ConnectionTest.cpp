// Connection, handshake and read-back against the simulator.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <thread>

#include "HostWindow.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/controls/Slider.h"
#include "link/DspEncode.h"
#include "link/ReplyRecords.h"
#include "sim/Sim.h"

namespace ctltest {
namespace {

constexpr int kOutputs = 16;

// Drives the real controller in a host window against simulated devices. A usual test plugs a
// device, opens the host, connects, and then checks the profile, the controls, the posted events
// or the frames the device received.
class ConnectionTest : public ControllerTest {
protected:
    EqualizerManager& M() { return *host->mgr; }
    sim::Device& Plug(const sim::DeviceConfig& cfg = {}) { return sim::Simulator::Add(cfg); }
    // The order matters: the list must be filled before its first entry can be selected, and
    // Connect works on the selection. Settle then lets the connection's work and its posted
    // messages finish, so callers can check results at once.
    void ConnectFirst(bool showFail = false) {
        M().UpdateDeviceList();
        M().SelectFirstDevice();
        M().Connect(showFail);
        Settle();
    }
    // Frames the host wrote, as "cmd sub op data..." in hex.
    static std::vector<std::string> HostFrames() {
        std::vector<std::string> out;
        for (const sim::TraceEntry& e : sim::Simulator::Trace()) {
            if (e.dir != sim::Direction::HostToDevice) continue;
            sim::Frame f;
            // Entries that do not decode as a frame are skipped, so the result counts whole frames
            // and not raw reports.
            if (!sim::DecodeFrame(e.bytes.data(), e.bytes.size(), &f)) continue;
            out.push_back(Hex(f));
        }
        return out;
    }
    static std::string Hex(const sim::Frame& f) {
        std::string s;
        char b[4];
        for (std::uint8_t v : {f.cmd, f.sub, f.op}) {
            // Each byte becomes two digits and a space, three characters plus the terminator,
            // which just fills b. Command 1, sub 4, op 0x66 gives "01 04 66" once the last space
            // is dropped.
            std::snprintf(b, sizeof b, "%02x ", v);
            s += b;
        }
        for (std::uint8_t v : f.data) {
            std::snprintf(b, sizeof b, "%02x ", v);
            s += b;
        }
        if (!s.empty()) s.pop_back();
        return s;
    }
    // An ASSERT in a helper ends only the helper; the calling test goes on after a timeout.
    void WaitQueueIdle() { ASSERT_TRUE(M().mDeviceLink.WaitQueueIdle(60000)); }
};

// Writes distinct values into every parameter the read-back asks for, through a link of
// its own (the same encodings the program writes with).
void Seed(const std::string& path) {
    DeviceLink link;
    const ModelCfg& cfg = CurModelCfg();
    link.SetModelConfig(95, kOutputs, cfg.mMAX_INPUT_CHANNEL_NUMBER + cfg.mSPLIT_CROSS_SOURCE_MIX_CH,
                        cfg.mSUPPORT_FLOAT_TRIM, false);
    link.OpenHIDDevice(path);
    ASSERT_TRUE(link.IsDeviceOpen());
    ASSERT_TRUE(link.Hand_Connect(0));
    // The value written is a code, not an index: 86 is expected back as input source 5.
    ASSERT_TRUE(link.Source_Switch_Ctrl(86, true));  // high level
    ASSERT_TRUE(link.Main_Volume_Ctrl(18.0f, true));
    ASSERT_TRUE(link.Set_Acc(33, true));
    ASSERT_TRUE(link.Set_RemOutDelay(7, true));
    ASSERT_TRUE(link.Set_Usb_Power_Pin(0, true));
    ASSERT_TRUE(link.Mute_Ctrl(1, true));
    // Written as a mute but kept by the profile as an on flag, so 1 here is read back as mAmpOn 0.
    ASSERT_TRUE(link.Amp_Mute_Ctrl(1, true));
    ASSERT_TRUE(link.Rem_Out_Ctrl(0, 1, true));
    ASSERT_TRUE(link.Spk_Ohm_Ctrl(0, true));
    ASSERT_TRUE(link.Spk_Ohm13_21_Ctrl(1, 0, true));
    ASSERT_TRUE(link.Noise_Gate_Ctrl(1, true));
    // Raw device units: 40 is expected back as a gain of 8.0, and the 10 below as a threshold of
    // -45.0, so the conversion on reading is covered too.
    ASSERT_TRUE(link.Noise_Gate_Drc_Gain_Ctrl(40, true));
    ASSERT_TRUE(link.Noise_Gate_Threshold_Ctrl(10, true));
    std::array<float, kOutputs> delay{}, trim{};
    std::array<std::uint8_t, kOutputs> types{}, solo{}, bypass{}, mute{}, phase{};
    for (int c = 0; c < kOutputs; ++c) {
        // Steps of a half from a quarter are exact in binary. Channel 1 gets 0.75, which its edit
        // box later shows as "0.750 ms".
        delay[c] = 0.25f + 0.5f * c;
        trim[c] = static_cast<float>(c);  // attenuation: gain -c dB
        types[c] = static_cast<std::uint8_t>(c + 1);
        solo[c] = c == 3;
        bypass[c] = c == 5;
        mute[c] = c % 3 == 0;
        phase[c] = c % 2;
    }
    ASSERT_TRUE(link.Delay_Ctrl(0, 0, 0, kOutputs - 1, delay, true));
    ASSERT_TRUE(link.CH_Type_Ctrl(0, 0, 0, kOutputs - 1, types, true));
    ASSERT_TRUE(link.Solo_Ctrl(0, 0, 0, kOutputs - 1, solo, true));
    const LinkPair pairs[] = {{0, 1}};
    ASSERT_TRUE(link.CH_Link_Ctrl(0, 1, pairs, true));
    for (int c = 0; c < kOutputs; ++c) {
        ASSERT_TRUE(link.Filter_Ctrl(0, 0, c, kFilterHighPass, 2, 40 + c, 2, true));
        ASSERT_TRUE(link.Filter_Ctrl(0, 0, c, kFilterLowPass, 3, 10000 + 100 * c, 4, true));
    }
    ASSERT_TRUE(link.PEQ_Bypass_Ctrl(0, 0, 0, kOutputs - 1, bypass, true));
    for (int c = 0; c < kOutputs; ++c) {
        const int bands = cfg.mOUT_CH_EQ_BANDS[c];
        for (int b = 0; b < bands; ++b) {
            // One all-pass band among the peaking ones. It is sent with a gain of -3.0 + 4 * 0.5 =
            // -1.0 but must read back as 0, since the profile keeps no gain for that type.
            const bool allPass = c == 2 && b == 4;
            ASSERT_TRUE(link.EQ_Ctrl(0, 0, c, b, 100 + 10 * b + c, 1.5f, -3.0f + b * 0.5f, allPass ? 1 : 0, true));
        }
    }
    ASSERT_TRUE(link.Trim_Ctrl(0, 0, 0, kOutputs - 1, trim, true));
    ASSERT_TRUE(link.Mute_Ch_Ctrl(0, 0, 0, kOutputs - 1, mute, true));
    ASSERT_TRUE(link.Phase_Ctrl(0, 0, 0, kOutputs - 1, phase, true));
    for (int s = 0; s < kInputSources; ++s) {
        std::array<std::uint32_t, kOutputs> masks{};
        // Each output takes exactly one input, bit 0 or bit 1, and the pattern shifts by one with
        // the source, so a read-back that mixes up neighbouring sources is noticed. Output 2 of
        // source 4 gives 6 % 3 = 0, hence mask 1.
        for (int c = 0; c < kOutputs; ++c) masks[c] = (c + s) % 3 == 0 ? 0x1u : 0x2u;
        ASSERT_TRUE(link.Mix_Ch_Ctrl(0, s, 0, kOutputs - 1, masks, true));
    }
    // Source 4 (low level), input 0: routed to outputs where (c + 4) % 3 == 0, silent there.
    std::array<std::uint8_t, kOutputs> trims{};
    // Output 2 is the one silent trim and is routed to this input; output 3 gets 13 and is not
    // routed to it. Together they cover both outcomes checked after the read-back.
    for (int c = 0; c < kOutputs; ++c) trims[c] = static_cast<std::uint8_t>(c == 2 ? 0 : 10 + c);
    ASSERT_TRUE(link.Input_Mix_Trim_Ctrl(0, 4, 0, 0, kOutputs - 1, trims, true));
    ASSERT_TRUE(link.Cross_Source_Mix_Ctrl_CS47048(0, 4, 5, 3, 1, true));
    ASSERT_TRUE(link.Input_Ch_Threshold_Ctrl(-40, true));
    const std::uint8_t bridge[8] = {0, 1, 0, 0, 0, 0, 0, 1};
    ASSERT_TRUE(link.Output_Bridge_Ctrl(0, 0, bridge, true));
    const std::uint8_t jazz[16] = {'J', 'a', 'z', 'z', 0};
    // Fills all 16 bytes and so has no terminator; whoever reads the name must stop at the length.
    const std::uint8_t longName[16] = {'S', 'i', 'x', 't', 'e', 'e', 'n', 'C', 'h', 'a', 'r', 's', 'N', 'a', 'm', 'e'};
    ASSERT_TRUE(link.SetSceneName(3, jazz, 16));
    ASSERT_TRUE(link.SetSceneName(4, longName, 16));
    // Only scene 3 is saved. Scene 4 has a name but must stay out of the valid mask, so having a
    // name does not make a scene valid.
    ASSERT_TRUE(link.SaveScene(3, 0));
    // Closed before the host opens the same device through its own link.
    link.CloseHIDDevice(false);
}

TEST_F(ConnectionTest, ReadsEveryParameterIntoTheLiveProfile) {
    sim::Device& dev = Plug();
    Seed(dev.Path());
    OpenHost();
    ConnectFirst();

    const Profile& p = M().mCurProfile;
    EXPECT_EQ(p.mDevModelId, 95);
    EXPECT_EQ(p.mInputSource, 5);
    EXPECT_EQ(p.mMainVolume, 6 - 18);  // the device reports the shown value
    EXPECT_EQ(p.mAccDelay, 33);
    EXPECT_EQ(p.mRemOutDelay, 7);
    EXPECT_TRUE(M().mUsbUdpOrScp);
    EXPECT_TRUE(p.mMainMute);
    EXPECT_EQ(p.mAmpOn, 0);
    EXPECT_EQ(p.mRemOut1On, 0);
    EXPECT_EQ(p.mRemOut2On, 1);
    EXPECT_EQ(p.mSpk2Ohm, 0);
    EXPECT_EQ(p.mSpk2Ohm13, 1);
    EXPECT_EQ(p.mSpk2Ohm21, 0);
    EXPECT_EQ(p.mNoiseGateOn, 1);
    EXPECT_FLOAT_EQ(p.mNoiseGateDrcGain, 8.0f);
    EXPECT_FLOAT_EQ(p.mNoiseGateThreshold, -45.0f);
    EXPECT_EQ(p.mInputThreshold, -40);
    // The device numbers scenes from 1 and the program from 0, so saved scene 3 sets bit 2 and its
    // name lands at index 2.
    EXPECT_EQ(M().mValidSceneMask, 1 << 2);
    EXPECT_EQ(std::u16string(M().mSceneNames[2]), u"Jazz");
    EXPECT_EQ(std::u16string(M().mSceneNames[3]), u"Sixteen");  // 7 characters kept
    for (int c = 0; c < kOutputs; ++c) {
        const OutputChannel& ch = p.mChannels[c];
        EXPECT_NEAR(ch.delay, 0.25f + 0.5f * c, 1e-3) << c;
        EXPECT_EQ(p.mOutputs[c], c + 1) << c;
        EXPECT_EQ(ch.solo, c == 3 ? 1 : 0) << c;
        EXPECT_EQ(ch.bypass, c == 5) << c;
        EXPECT_FLOAT_EQ(ch.gain, -static_cast<float>(c)) << c;
        EXPECT_EQ(ch.mute, c % 3 == 0) << c;
        EXPECT_EQ(ch.phase, c % 2 == 1) << c;
        EXPECT_EQ(ch.crossover.HpFs(), 40 + c) << c;
        EXPECT_EQ(ch.crossover.LpFs(), 10000 + 100 * c) << c;
        EXPECT_EQ(ch.crossover.HpSlope(), 2) << c;
        EXPECT_EQ(ch.crossover.LpType(), 3) << c;
        for (int s = 0; s < kInputSources; ++s) EXPECT_EQ(p.mInputs[s][c], (c + s) % 3 == 0 ? 1 : 2) << s << "/" << c;
        const int bands = CurModelCfg().mOUT_CH_EQ_BANDS[c];
        for (int b = 0; b < bands; ++b) {
            const EqBand& band = p.mEqBands[c][b];
            const bool allPass = c == 2 && b == 4;
            EXPECT_EQ(band.freq, 100 + 10 * b + c);
            EXPECT_NEAR(band.Q, 1.5f, 1e-3);
            // The all-pass band is the exception: -1.0 was written and 0 is expected.
            EXPECT_NEAR(band.gain, allPass ? 0.0f : -3.0f + b * 0.5f, 1e-3) << c << "/" << b;
            EXPECT_EQ(band.type, allPass ? 1 : 0);
            EXPECT_TRUE(band.enable);
        }
    }
    // The one pair written must be entered from both sides, each channel naming the other.
    EXPECT_EQ(p.mLinkPartner[0], 1);
    EXPECT_EQ(p.mLinkPartner[1], 0);
    EXPECT_TRUE(p.mLinkMode);
    EXPECT_EQ(p.mBridge[1], 1);
    EXPECT_EQ(p.mBridge[7], 1);
    EXPECT_EQ(p.mBridge[0], 0);
    // A routed input read as silent plays at full level; the others keep their trim.
    EXPECT_EQ(p.mInputMixVolume[4][0][2], 100);
    EXPECT_EQ(p.mInputMixVolume[4][0][3], 13);
    EXPECT_EQ(p.mCsmViceSource[4][1], 5);
    EXPECT_EQ(p.mCsmViceCh[4][1], 3);

    // Connected look, queueing on; the current channel's controls show it.
    EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
    EXPECT_TRUE(M().mDeviceLink.mCmdCtrlEnabled.load());
    // The slider counts in tenths of a dB: channel 4 has a gain of -4, shown as -40.
    EXPECT_EQ(dynamic_cast<kit::Slider*>(Find("slider_ch_volume_4"))->GetValue(), -40);
    EXPECT_EQ(Find("edit_ch_delay_1")->GetText(), "0.750 ms");
    // Band 3 of channel 0, the current one: 100 + 10 * 3 + 0 = 130.
    EXPECT_EQ(Find("eq_freq_3")->GetText(), "130");

    // A queued edit reaches the device.
    ASSERT_TRUE(M().mDeviceLink.Mute_Ctrl(0, false));
    WaitQueueIdle();
    EXPECT_EQ(dev.Setting(sim::kCmdDsp, 0x04), std::vector<std::uint8_t>{0});
}

// The read-back as the device sees it: the connect notice, the handshake and one request
// per row of the read-back order, written out here row by row.
std::vector<std::string> ExpectedConnectionTrace() {
    std::vector<std::string> t;
    char b[64];
    auto add = [&](const char* format, int x = 0, int y = 0, int z = 0) {
        std::snprintf(b, sizeof b, format, x, y, z);
        t.push_back(b);
    };
    // Frames read as command, sub, op and data. Op 66 asks for a value and bb sets one; command 01
    // is the DSP and 03 the MCU. Only the first two rows set anything.
    add("03 1f bb 01");
    add("03 08 bb 00 00 00 00 00");
    add("01 01 66");
    add("01 02 66");
    add("03 92 66");
    add("03 97 66");
    add("03 95 66");
    add("01 03 66");
    add("01 04 66");
    add("01 3f 66");
    add("01 45 66");
    add("01 4b 66");
    add("01 51 66");
    add("01 4e 66");
    add("01 4f 66");
    add("01 50 66");
    add("01 35 66");
    add("02 0f 66");
    add("01 07 66 00 00 00 0f");
    add("01 0d 66 00 00 00 0f");
    add("01 34 66 00 00 00 0f");
    add("01 0e 66 00");
    add("01 0f 66 00");
    // Filters are asked for four channels at a time: 00 to 03, 04 to 07, 08 to 0b, 0c to 0f.
    for (int k = 0; k < 16; k += 4) add("01 05 66 00 00 %02x %02x", k, k + 3);
    add("01 12 66 00 00 00 0f");
    for (int c = 0; c < 16; ++c) {
        // The last four channels have 11 bands and the others 31. Bands are asked for in runs of
        // up to seven, the last run cut at the final band: 31 gives five requests ending in 1c to
        // 1e, and 11 gives two, 00 to 06 and 07 to 0a.
        const int m = c >= 12 ? 11 : 31;
        for (int band = 0; band < m; band += 7) {
            std::snprintf(b, sizeof b, "01 06 66 00 00 %02x %02x %02x", c, band, std::min(band + 6, m - 1));
            t.push_back(b);
        }
    }
    add("01 08 66 00 00 00 0f");
    add("01 09 66 00 00 00 0f");
    add("01 0a 66 00 00 00 0f");
    // The same request as one further up. The read-back does send it twice, and the lists are
    // compared by position, so neither row may be dropped as a duplicate.
    add("01 34 66 00 00 00 0f");
    for (int s = 0; s < 10; ++s) add("01 0b 66 00 %02x 00 0f", s);
    // Each source is asked for two inputs more than listed here. Source 5 gives 12 + 2 = 14
    // requests, 00 to 0d, and a source listed with 0 still gives two; all ten together make 26 +
    // 20 = 46.
    const int inputs[10] = {2, 0, 2, 0, 8, 12, 2, 0, 0, 0};
    for (int s = 0; s < 10; ++s)
        for (int i = 0; i < inputs[s] + 2; ++i) add("01 24 66 00 %02x %02x 00 0f", s, i);
    for (int s = 0; s < 10; ++s)
        for (int i = 0; i < 2; ++i) add("01 4d 66 00 %02x 00 00 %02x", s, i);
    add("01 26 66 00 00");
    // Counted from 1 on the device, so the last row ends in 0a.
    for (int s = 1; s <= 10; ++s) add("02 0b 66 %02x", s);
    add("01 4c 66 00 00 08");
    return t;
}

TEST_F(ConnectionTest, TraceIsTheHandshakeAnd186RequestsInOrder) {
    Plug();
    OpenHost();
    // Cleared after the host is open, so the first frame recorded is the connect notice.
    sim::Simulator::ClearTrace();
    ConnectFirst();
    std::vector<std::string> frames = HostFrames();
    const std::vector<std::string> expected = ExpectedConnectionTrace();
    // Checks the list itself first: two opening frames plus 186 requests.
    ASSERT_EQ(expected.size(), 188u);
    // Frames may follow the read-back, so only the first 188 are compared. At least that many must
    // exist, or resize would pad the list with empty strings.
    ASSERT_GE(frames.size(), 188u);
    frames.resize(188);
    EXPECT_EQ(frames, expected);
}

TEST_F(ConnectionTest, RecordsAppliedWithQueueingOnSendNothing) {
    Plug();
    OpenHost();
    ConnectFirst();
    ASSERT_TRUE(M().mDeviceLink.mCmdCtrlEnabled.load());
    const std::size_t before = HostFrames().size();
    // Posts a record the way the connection thread delivers one, as a message payload to the host
    // window, so the normal handler applies it.
    auto post = [&](std::uint32_t id, auto record) {
        ASSERT_TRUE(platform::PostMessageTo(host->GetHandle(), WM_READ_DSP_VALUE, id, platform::MakePayload(record)));
    };
    DspChannelValueRecord trim{0, 3, 0};
    trim.SetFloat(-7.5f);
    post(0x08, trim);
    post(0x09, DspChannelValueRecord{0, 4, 1});
    post(0x0A, DspChannelValueRecord{0, 5, 1});
    post(0x34, DspChannelValueRecord{0, 6, 1});
    // One pair packed in a byte, a channel in each half: 0x21 links channels 2 and 1.
    DspLinkRecord link{0, 1, {0x21}};
    post(0x0E, link);
    post(0x05, DspFilterRecord{0, 0, 1, 80, 2, 1, 5000, 2});
    Settle();
    // Handling the records comes first, then the wait. A frame wrongly queued by a handler would
    // be sent by now and would show in the count.
    WaitQueueIdle();
    EXPECT_EQ(HostFrames().size(), before);
    EXPECT_FLOAT_EQ(M().mCurProfile.mChannels[3].gain, -7.5f);
    EXPECT_TRUE(M().mCurProfile.mChannels[4].mute);
    EXPECT_FALSE(M().mCurProfile.mChannels[5].mute);  // a mute sets its own channel only
    // A phase read back shows as a click shows it: selected, with the inverted text.
    EXPECT_TRUE(M().mCurProfile.mChannels[5].phase);
    EXPECT_NE(Find("ch_phase_5")->GetState() & kit::kStateSelected, 0u);
    EXPECT_EQ(Find("ch_phase_5")->GetText(), "${reverse_phase}");
    EXPECT_EQ(M().mCurProfile.mLinkPartner[2], 1);
}

TEST_F(ConnectionTest, OpenFailureAndTransferStateAndTheToggle) {
    OpenHost();
    // No device: the box only when asked, the disconnected look either way.
    M().UpdateDeviceList();
    M().Connect(false);
    Settle();
    EXPECT_TRUE(boxes->texts.empty());
    M().Connect(true);
    Settle();
    EXPECT_EQ(boxes->texts, (std::vector<std::string>{"${device_connect_fail}"}));
    EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
    // Loading is announced only after the device has opened, so a failed open leaves no loading
    // box to close.
    EXPECT_TRUE(Events({"SHOW_LOADING"}).empty());
    // During a firmware transfer Connect does nothing at all.
    Plug();
    M().UpdateDeviceList();
    M().SelectFirstDevice();
    // A non-zero transfer state makes Connect return before it opens the device.
    M().mDeviceLink.mUpgState = 32;
    M().Connect(true);
    Settle();
    EXPECT_FALSE(M().mDeviceLink.IsDeviceOpen());
    M().mDeviceLink.mUpgState = 0;
}

TEST_F(ConnectionTest, RememberedProfileIsUsedOnlyForItsModelWithForcedUpdates) {
    struct Case {
        bool forceUpdate;
        std::int32_t rememberedModel;
        // The read-back is skipped only if forced updates are on and the remembered model is the
        // device's own, 95. The other two cases each break one of these conditions.
        bool fullRead;
    } cases[] = {{true, 95, false}, {true, 94, true}, {false, 95, true}};
    for (const Case& c : cases) {
        ModelCfg table[1] = {gModelCfg[0]};
        table[0].mENABLE_FORCE_UPDATE = c.forceUpdate;
        SetModelTableForTest(table);
        sim::Simulator::Reset();
        ClearDeviceState();
        Plug();
        OpenHost();
        M().UpdateDeviceList();
        M().SelectFirstDevice();
        // The map is keyed by the selected path, so the entry can be planted only after the
        // selection and has to be there before Connect.
        RememberedDevice& r = DeviceProfileMap[gSelectedDevicePath];
        r.profile.mDevModelId = c.rememberedModel;
        // A marker the device does not hold: 99 survives only if the remembered profile is used,
        // since a full read replaces it.
        r.profile.mAccDelay = 99;
        sim::Simulator::ClearTrace();
        M().Connect(false);
        Settle();
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
        // Notice and handshake make two frames; anything beyond them is read-back.
        EXPECT_EQ(HostFrames().size() > 2, c.fullRead) << c.forceUpdate << " " << c.rememberedModel;
        EXPECT_EQ(M().mCurProfile.mAccDelay == 99, !c.fullRead);
        host.reset();
    }
    SetModelTableForTest({});
}

// ---- handshake outcomes ----

TEST_F(ConnectionTest, SilentHandshakeDisconnectsAndTellsOnlyWhenAsked) {
    for (bool showFail : {false, true}) {
        sim::Simulator::Reset();
        sim::DeviceConfig cfg;
        // Drops the reply to each handshake, without limit: -1 as the op matches any op, and -1 as
        // the last field means the fault does not wear out.
        cfg.faults.push_back({sim::FaultRule::Kind::Drop, sim::kCmdMcu, 0x08, -1, 0, -1});
        Plug(cfg);
        OpenHost();
        sim::Simulator::ClearTrace();
        ConnectFirst(showFail);
        EXPECT_FALSE(M().mDeviceLink.IsDeviceOpen());
        EXPECT_EQ(M().mCurProfile.mDevModelId, -1);
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
        std::vector<std::string> want = {"SHOW_LOADING", "CLOSE_LOADING"};
        if (showFail) want.push_back("CONNECT_FAIL");
        want.push_back("DISCONNECTED");
        // CONNECTED is in the filter though not in the wanted list, so the comparison also proves
        // that it was not posted.
        EXPECT_EQ(Events({"SHOW_LOADING", "CLOSE_LOADING", "CONNECT_FAIL", "DISCONNECTED", "CONNECTED"}), want);
        // Nothing is asked after the handshake went unanswered twice (the goodbye aside).
        std::vector<std::string> frames = HostFrames();
        // Frame 0 is the connect notice, followed by the handshake and its one repeat.
        ASSERT_GE(frames.size(), 3u);
        EXPECT_EQ(frames[1], "03 08 bb 00 00 00 00 00");
        EXPECT_EQ(frames[2], "03 08 bb 00 00 00 00 00");
        for (std::size_t i = 3; i < frames.size(); ++i) EXPECT_EQ(frames[i], "03 1f bb 00");
        host.reset();
    }
}

TEST_F(ConnectionTest, AbnormalStatusKeepsTheDeviceOpenAndConnecting) {
    sim::DeviceConfig cfg;
    cfg.loaderMode = true;
    Plug(cfg);
    OpenHost();
    ConnectFirst();
    EXPECT_TRUE(M().mDeviceLink.IsDeviceOpen());
    EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connecting}");
    // An abnormal status is its own outcome: one notice, and neither a failure nor a disconnect.
    EXPECT_EQ(Events({"MCU_UNNORMAL", "CONNECT_FAIL", "DISCONNECTED"}), (std::vector<std::string>{"MCU_UNNORMAL"}));
}

TEST_F(ConnectionTest, LockedLoginTakesOnlyTheRightValue) {
    const std::uint32_t right = sim::Device::LoginValue("user", "pass");
    struct Case {
        std::uint32_t remembered;
        // The accepted value, one just beside it, and zero. A refusal leaves the device open and
        // the button on connecting, with a single AUTH_FAIL.
        bool connected;
    } cases[] = {{right, true}, {right + 1, false}, {0, false}};
    for (const Case& c : cases) {
        sim::Simulator::Reset();
        sim::DeviceConfig cfg;
        cfg.loginLocked = true;
        cfg.loginValue = right;
        Plug(cfg);
        OpenHost();
        // Captures the value by copy, since the controller keeps the callback beyond this
        // statement.
        M().mGetRememberedAuthValue = [v = c.remembered] { return v; };
        ConnectFirst();
        EXPECT_TRUE(M().mDeviceLink.IsDeviceOpen()) << c.remembered;
        EXPECT_EQ(Find("btnConnect")->GetText(), c.connected ? "${btn_connected}" : "${btn_connecting}");
        EXPECT_EQ(Events({"AUTH_FAIL"}).size(), c.connected ? 0u : 1u);
        host.reset();
    }
}

TEST_F(ConnectionTest, UnknownModelIsToldAndDisconnected) {
    sim::DeviceConfig cfg;
    cfg.modelId = 77;
    Plug(cfg);
    OpenHost();
    sim::Simulator::ClearTrace();
    ConnectFirst();
    EXPECT_FALSE(M().mDeviceLink.IsDeviceOpen());
    EXPECT_EQ(M().mCurProfile.mDevModelId, -1);
    EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
    EXPECT_EQ(boxes->texts, (std::vector<std::string>{"${device_not_match} 77"}));
    EXPECT_LE(HostFrames().size(), 3u);  // notice, handshake, goodbye
}

TEST_F(ConnectionTest, ModelOfAnotherSkinClosesTheWindowAndAsksNothingMore) {
    ModelCfg table[2] = {gModelCfg[0], gModelCfg[0]};
    table[1].mFwModelID = 77;
    // Twelve is the eleven characters of the path plus its terminator, which ends the string even
    // if a longer old path remains behind it.
    std::char_traits<char16_t>::copy(table[1].mSkinPath, u"skin\\Other\\", 12);
    SetModelTableForTest(table);
    sim::DeviceConfig cfg;
    cfg.modelId = 77;
    Plug(cfg);
    OpenHost();
    sim::Simulator::ClearTrace();
    M().UpdateDeviceList();
    M().SelectFirstDevice();
    // Called directly and not through ConnectFirst, whose Settle would run on past the close with
    // the controller still in place.
    M().Connect(false);
    // The window goes away on its close, and its controller with it, while the thread may
    // still be posting.
    while (host->closeCode < 0) kit::PumpOnce();
    host->mgr.reset();
    // Handles what the connection thread posted for a controller that no longer exists; it must
    // pass without effect.
    Settle();
    EXPECT_EQ(host->closeCode, 1);
    EXPECT_EQ(modelIndex.load(), 1);
    EXPECT_TRUE(gNeedReload.load());
    const std::vector<std::string> frames = HostFrames();
    ASSERT_GE(frames.size(), 2u);
    // After notice and handshake only the goodbye may follow: the profile is not read for a window
    // that is closing.
    for (std::size_t i = 2; i < frames.size(); ++i) EXPECT_EQ(frames[i], "03 1f bb 00");
    SetModelTableForTest({});
}

// ---- a device that stops answering ----

TEST_F(ConnectionTest, TwoUnansweredReadsEndTheReadBack) {
    sim::DeviceConfig cfg;
    // Leaves the handshake alone and drops the reply to each DSP read, so the connection gets as
    // far as the read-back and fails there.
    cfg.faults.push_back({sim::FaultRule::Kind::Drop, sim::kCmdDsp, -1, sim::kOpGet, 0, -1});
    Plug(cfg);
    OpenHost();
    sim::Simulator::ClearTrace();
    ConnectFirst();
    int dspReads = 0;
    for (const std::string& f : HostFrames())
        if (f.rfind("01 ", 0) == 0) ++dspReads;
    EXPECT_EQ(dspReads, 2);
    EXPECT_FALSE(M().mDeviceLink.IsDeviceOpen());
    EXPECT_EQ(Events({"CLOSE_LOADING", "CONNECT_FAIL", "DISCONNECTED", "CONNECTED"}),
              (std::vector<std::string>{"CLOSE_LOADING", "CONNECT_FAIL", "DISCONNECTED"}));
}

// A reply lost once, or corrupted once, is asked for again: the device connects, and the
// value shown is the device's, never the one from before the read-back.
TEST_F(ConnectionTest, AReplyLostOrCorruptedOnceIsAskedAgain) {
    struct Case {
        const char* what;
        sim::FaultRule::Kind kind;
        std::uint8_t cmd, sub, op;
        const char* asked;  // the frame asked twice
    } cases[] = {
        {"main mute read lost", sim::FaultRule::Kind::Drop, sim::kCmdDsp, 0x04, sim::kOpGet, "01 04 66"},
        {"main mute read corrupted", sim::FaultRule::Kind::BadChecksum, sim::kCmdDsp, 0x04, sim::kOpGet, "01 04 66"},
        {"handshake lost", sim::FaultRule::Kind::Drop, sim::kCmdMcu, 0x08, sim::kOpSet, "03 08 bb"},
        {"handshake corrupted", sim::FaultRule::Kind::BadChecksum, sim::kCmdMcu, 0x08, sim::kOpSet, "03 08 bb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Simulator::Reset();
        ClearDeviceState();
        sim::DeviceConfig cfg;
        // The final 1 lets the fault strike once, so the repeated request gets a good reply.
        cfg.faults.push_back({c.kind, c.cmd, c.sub, c.op, 0, 1});
        sim::Device& dev = Plug(cfg);
        // Set on the device before connecting, so a profile showing mute must have taken it from
        // the second reply.
        dev.SetSetting(sim::kCmdDsp, 0x04, {1});
        OpenHost();
        sim::Simulator::ClearTrace();
        ConnectFirst();
        EXPECT_TRUE(M().mCurProfile.mMainMute);
        int asked = 0;
        for (const std::string& f : HostFrames())
            if (f.rfind(c.asked, 0) == 0) ++asked;
        // The first request and one repeat: fewer means the loss went unnoticed, more means a good
        // reply was not accepted.
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(M().mCurProfile.mDevModelId, 95);
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
        EXPECT_TRUE(boxes->texts.empty());
        host.reset();
    }
}

TEST_F(ConnectionTest, QueueFallingSilentDisconnects) {
    sim::Device& dev = Plug();
    OpenHost();
    ConnectFirst();
    ASSERT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
    // Added only after the connection stands, and for writes alone, so what fails is the queue and
    // not the read-back.
    dev.AddFault({sim::FaultRule::Kind::Drop, sim::kCmdDsp, -1, sim::kOpSet, 0, -1});
    ASSERT_TRUE(M().mDeviceLink.Mute_Ctrl(1, false));
    ASSERT_TRUE(M().mDeviceLink.Mute_Ctrl(0, false));
    ASSERT_TRUE(M().mDeviceLink.Mute_Ctrl(1, false));
    // The queue must give up first; Settle then handles the notices it posted, and only after that
    // do the button and profile show the disconnect.
    WaitQueueIdle();
    Settle();
    EXPECT_FALSE(M().mDeviceLink.IsDeviceOpen());
    EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
    EXPECT_EQ(M().mCurProfile.mDevModelId, -1);
}

// ---- the firmware version verdict ----

TEST_F(ConnectionTest, VersionVerdicts) {
    struct Case {
        std::uint8_t main, sub;
        bool flagFile;
        const char* posted;  // nullptr: nothing
    } cases[] = {
        {1, 29, false, nullptr},           {1, 28, false, "NEED_FORCE_UPDATE"}, {1, 28, true, nullptr},
        {1, 31, false, "FW_NEW"},          {2, 0, false, "FW_NEW"},             {2, 0, true, "FW_NEW"},
    };
    for (const Case& c : cases) {
        sim::Simulator::Reset();
        // The temporary stream closes at the end of the statement, so the empty file is on disk
        // before the connection looks for it.
        if (c.flagFile) std::ofstream("noForceUpdate.ini") << "";
        sim::DeviceConfig cfg;
        cfg.mainVersion = c.main;
        cfg.subVersion = c.sub;
        Plug(cfg);
        OpenHost();
        ConnectFirst();
        const auto posted = Events({"NEED_FORCE_UPDATE", "FW_NEW"});
        EXPECT_EQ(posted, c.posted ? std::vector<std::string>{c.posted} : std::vector<std::string>{})
            << int(c.main) << "." << int(c.sub) << " flag " << c.flagFile;
        host.reset();
        // Removed after each case, or the next one would run with the flag still set. If there is
        // no file the call just fails, and its result is ignored.
        std::remove("noForceUpdate.ini");
    }
}

}  // namespace
}  // namespace ctltest
