// Device-wide controls, channel switches and bridge, output-wide operations and the
// speaker map, against the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "EditFixture.h"
#include "controller/ControlLook.h"
#include "frame/ModelCfg.h"
#include "kit/Language.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Slider.h"

namespace ctltest {
namespace {

// Runs the edits that concern the whole device or several outputs at once, and checks the profile,
// the controls and the simulated device after them. Question boxes are replaced by callbacks that
// answer immediately. Bridge and reset do their work on an edit worker, so their results are read
// after the user-interface thread has been pumped and the worker joined. The mute, phase, solo and
// routing handlers are called directly, once the test has put the button into the state a click
// would leave.
class DeviceEditTest : public EditTest {
protected:
    kit::Control* Ctl(const char* format, int a) {
        char name[48];
        std::snprintf(name, sizeof name, format, a);
        return Find(name);
    }
    // Answers every question box with `answer`, and records the texts asked.
    void Answer(int answer) {
        // Returns the button index without showing a box, so an edit that asks runs straight on.
        // The text is kept so that a test can tell which question came up.
        M().mAskButtons = [this, answer](const std::string& text, int, const char* const*) {
            asked.push_back(text);
            return answer;
        };
    }
    // Runs the user-interface thread until the busy window would close.
    void WaitForBusyWindow() {
        // The worker's window events need this thread to pump, so it must not simply block until
        // the worker ends.
        while (M().IsEditWorkerRunning()) {
            kit::PumpOnce();
            std::this_thread::yield();
        }
        // Joining comes before Drain, so that whatever the worker queued last is drained too.
        M().JoinEditWorker();
        Drain();
    }
    // Sets all outputs to type 0 before assigning the listed ones, so no type is left from an
    // earlier case. It writes the profile alone: nothing is sent and no control is redrawn.
    void SetTypes(std::initializer_list<std::pair<int, int>> types) {
        Profile& p = M().mCurProfile;
        std::fill(std::begin(p.mOutputs), std::end(p.mOutputs), 0);
        for (auto [o, t] : types) p.mOutputs[o] = t;
    }
    // Grows with each question; a test that reuses it has to clear it.
    std::vector<std::string> asked;
};

TEST_F(DeviceEditTest, MainVolumeSourceRoutingAndAmplifier) {
    Connect();
    Profile& p = M().mCurProfile;
    p.mMainMute = true;
    dynamic_cast<kit::Slider*>(Find("slider_main_volume"))->SetValue(-20);
    M().SetMainVolumeSlider();
    // The level goes out before the unmute frame.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"00 AA 55 04 01 02 BB 1A 24", F("01 04 BB 00")}));
    EXPECT_EQ(Dev().Setting(sim::kCmdDsp, 0x02), (std::vector<std::uint8_t>{0x1A}));
    EXPECT_EQ(p.mMainVolume, -20);
    EXPECT_FALSE(p.mMainMute);  // any main-volume change unmutes
    EXPECT_EQ(Find("edit_main_volume")->GetText(), "-20dB");

    sim::Simulator::ClearTrace();
    ASSERT_TRUE(look::IsSelected(Find("btnConnect")));
    // The single frame expected below proves that the refused source sent nothing.
    M().SetInputSourceTo(12);  // no such source: ignored
    M().SetInputSourceTo(5);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"00 AA 55 04 01 01 BB 56 E9"}));
    EXPECT_EQ(p.mInputSource, 5);

    sim::Simulator::ClearTrace();
    p.mInputs[5][5] = 0;
    p.mInputMixVolume[5][2][5] = 0;
    look::SetSelectedState(Find("option_ch_in3_5"), true);
    // The call names input 3 and output 5 but no source, so it acts on source 5 chosen above.
    // Input 3 is bit 2 of the routing mask, hence 4, and index 2 of the mix table, whose level
    // goes from 0 to 100.
    M().SetInputIn(3, 5);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"00 AA 55 09 01 0B BB 00 05 05 05 00 04 1D",
                                                "00 AA 55 09 01 24 BB 00 05 02 05 05 64 A2"}));
    EXPECT_EQ(p.mInputs[5][5], 4);
    EXPECT_EQ(p.mInputMixVolume[5][2][5], 100);
    EXPECT_EQ(Dev().Param(0, 0x24, 5, 2, 5), (std::vector<std::uint8_t>{100}));

    sim::Simulator::ClearTrace();
    // Starting from off, the first toggle gives on with white text and the second gives off with
    // red text.
    look::SetSelectedState(Find("btn_amp_onoff"), false);
    M().ToggleAmp();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"00 AA 55 04 01 3F BB 00 01"}));
    EXPECT_EQ(p.mAmpOn, 1);
    EXPECT_EQ(Find("btn_amp_onoff")->GetText(), "${amp_on}");
    EXPECT_EQ(Find("btn_amp_onoff")->GetTextColor(), 0xFFFFFFFFu);
    M().ToggleAmp();
    EXPECT_EQ(Find("btn_amp_onoff")->GetTextColor(), 0xFFFF0000u);
}

TEST_F(DeviceEditTest, RoutingViewFollowsTheSource) {
    OpenHost();
    Profile& p = M().mCurProfile;
    p.mInputs[4][0] = 0b101;  // low level: inputs 1 and 3
    // Each source has its own mask for an output. Here inputs 1 and 2 are on, so the view has to
    // change although output 0 is the same.
    p.mInputs[2][0] = 0b011;
    M().SetInputSourceTo(4);
    EXPECT_TRUE(look::IsSelected(Find("option_ch_in1_0")));
    EXPECT_FALSE(look::IsSelected(Find("option_ch_in2_0")));
    M().SetInputSourceTo(2);  // Bluetooth: two inputs; a clear bit deselects
    EXPECT_TRUE(look::IsSelected(Find("option_ch_in2_0")));
    // Source 4 had input 3 selected on this output, so the option really has to be cleared, not
    // just left in its first state. It is also hidden and disabled, because this source has no
    // third input.
    EXPECT_FALSE(look::IsSelected(Find("option_ch_in3_0")));
    EXPECT_FALSE(Find("option_ch_in3_0")->IsVisible());
    EXPECT_FALSE(Find("option_ch_in3_0")->IsEnabled());
}

TEST_F(DeviceEditTest, SourceButtonFollowsALanguageSwitch) {
    ASSERT_TRUE(kit::Language::LoadFromText(R"(<Language><Text key="source_low" value="Low level"/></Language>)", "en"));
    ASSERT_TRUE(kit::Language::LoadFromText(R"(<Language><Text key="source_low" value="Cinch"/></Language>)", "de"));
    ASSERT_TRUE(kit::Language::Select("en"));
    OpenHost();
    M().SetInputSourceTo(4);
    EXPECT_EQ(Find("btn_source")->GetResolvedText(), "Low level");
    // The source is not set again after the switch. The button can follow only if it holds the
    // text key and resolves it when read.
    ASSERT_TRUE(kit::Language::Select("de"));
    EXPECT_EQ(Find("btn_source")->GetResolvedText(), "Cinch");
}

TEST_F(DeviceEditTest, MuteAndPhaseSpreadToTheTwinAndTheGroup) {
    Connect();
    Profile& p = M().mCurProfile;
    M().mLinkMute = true;
    p.mBridge[1] = 1;  // 2 and 3
    // Channel 3 is both the bridge twin of 2 and a member of its group. It must get one frame, not
    // two.
    for (int ch : {0, 2, 4, 3}) p.mLinkGroup[ch] = 1;
    look::SetSelectedState(Find("ch_mute_2"), true);
    p.mChannels[2].mute = true;
    M().SetChMuteOption(2);
    // Twin first; then the group without the partner (3, the twin itself).
    EXPECT_EQ(Sent(0x09), (std::vector<std::string>{F("01 09 BB 00 00 02 02 01"), F("01 09 BB 00 00 03 03 01"),
                                                    F("01 09 BB 00 00 00 00 01"), F("01 09 BB 00 00 04 04 01")}));
    for (int ch : {0, 2, 3, 4}) EXPECT_TRUE(look::IsSelected(Ctl("ch_mute_%d", ch))) << ch;
    EXPECT_FALSE(p.mChannels[1].mute);

    sim::Simulator::ClearTrace();
    look::SetSelectedState(Find("ch_phase_2"), true);
    // With the phase link off the group stays out, but the bridge twin still follows, since the
    // bridge does not depend on that switch.
    M().mLinkPhase = false;
    M().OnChPhaseClick(2);
    EXPECT_EQ(Sent(0x0A), (std::vector<std::string>{F("01 0A BB 00 00 02 02 01"), F("01 0A BB 00 00 03 03 01")}));
    EXPECT_EQ(Find("ch_phase_2")->GetText(), "${reverse_phase}");
}

TEST_F(DeviceEditTest, SoloMovesAndSwitchingOffLeavesTheOthers) {
    Connect();
    Profile& p = M().mCurProfile;
    const auto solo = [&](int ch, bool on) {
        look::SetSelectedState(Ctl("ch_solo_%d", ch), on);
        M().OnChSoloClick(ch);
    };
    solo(5, true);
    solo(3, true);
    // Switching a solo on clears the one that was on before.
    EXPECT_EQ(p.mChannels[5].solo, 0);
    EXPECT_EQ(p.mChannels[3].solo, 1);
    EXPECT_FALSE(look::IsSelected(Find("ch_solo_5")));
    const std::vector<std::string> frames = Sent(0x34);
    ASSERT_EQ(frames.size(), 2u);  // one command per click, for all outputs
    // After the 0F come sixteen states, output 0 first. The 01 in fourth place is output 3, and
    // the same frame clears output 5.
    EXPECT_EQ(frames[1], F("01 34 BB 00 00 00 0F 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00"));
    // Written by hand, because clicks would not leave two solos on. Switching 3 off must then
    // clear 3 alone.
    p.mChannels[7].solo = 1;
    solo(3, false);
    EXPECT_EQ(p.mChannels[3].solo, 0);
    EXPECT_EQ(p.mChannels[7].solo, 1);
    // This holds the channel last clicked and keeps it after its solo went off, so it does not
    // tell whether a solo is active.
    EXPECT_EQ(p.mSoloChannel, 3);
}

TEST_F(DeviceEditTest, BridgeOnCopiesTheMasterAndOffEmptiesBoth) {
    Connect();
    Profile& p = M().mCurProfile;
    p.mOutputs[4] = 3;
    // Differs from the type being copied, so that an overwritten backup would show.
    p.mOutputsBk[5] = 9;
    p.mChannels[4].crossover = Crossover(80, PASS_LINKWITZ_RILEY, 4, 5000, PASS_BUTTERWORTH, 2);
    p.mChannels[4].gain = -6.0f;
    p.mChannels[4].delay = 2.0f;
    p.mChannels[4].phase = true;
    p.mInputs[4][4] = 0b11;
    p.mInputMixVolume[4][1][4] = 77;
    // The argument is the pair: 2 means outputs 4 and 5, with 4 as the master.
    M().ToggleChBridge(2);
    WaitForBusyWindow();
    EXPECT_EQ(host->events.end()[-1], "CLOSE_LOADING");
    EXPECT_EQ(p.mBridge[2], 1);
    EXPECT_EQ(p.mOutputs[5], 3);
    EXPECT_EQ(p.mOutputsBk[5], 9);  // the backup type survives the bridge
    EXPECT_EQ(p.mChannels[5].crossover, p.mChannels[4].crossover);  // not the type's default
    EXPECT_FLOAT_EQ(p.mChannels[5].gain, -6.0f);
    EXPECT_FLOAT_EQ(p.mChannels[5].delay, 2.0f);
    EXPECT_TRUE(p.mChannels[5].phase);
    EXPECT_TRUE(look::IsSelected(Find("ch_bridge_2")));
    // The device has what the Profile has.
    EXPECT_EQ(Dev().Param(0, 0x4C, 0), (std::vector<std::uint8_t>{8, 0, 0, 1, 0, 0, 0, 0, 0}));
    // HP Linkwitz-Riley 80 Hz order 4, LP Butterworth 5000 Hz order 2.
    EXPECT_EQ(Dev().Param(0, 0x05, 0, 5), (std::vector<std::uint8_t>{2, 0, 80, 4, 1, 0x13, 0x88, 2}));
    // The routing of source 4 was copied as well: mask 0b11 as two bytes, high first, followed by
    // input 2's mix level, held under index 1.
    EXPECT_EQ(Dev().Param(0, 0x0B, 4, 5), (std::vector<std::uint8_t>{0x00, 0x03}));
    EXPECT_EQ(Dev().Param(0, 0x24, 4, 1, 5), (std::vector<std::uint8_t>{77}));
    // Gain is stored without its sign, so -6 dB reads 6.
    EXPECT_EQ(Dev().Param(0, 0x08, 0, 5), (std::vector<std::uint8_t>{6}));

    // Switching off does not bring back what output 5 had before. Both outputs drop to type 0, and
    // the routing, mix level and phase that the bridge had carried are cleared on the device or in
    // the profile.
    M().ToggleChBridge(2);
    WaitForBusyWindow();
    EXPECT_EQ(p.mBridge[2], 0);
    EXPECT_EQ(p.mOutputs[4], 0);
    EXPECT_EQ(p.mOutputs[5], 0);
    EXPECT_FALSE(p.mChannels[4].phase);
    EXPECT_EQ(p.mInputs[4][4], 0);
    EXPECT_EQ(Dev().Param(0, 0x0B, 4, 4), (std::vector<std::uint8_t>{0x00, 0x00}));
    EXPECT_EQ(Dev().Param(0, 0x24, 4, 1, 5), (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(Dev().Param(0, 0x0D, 0, 4), (std::vector<std::uint8_t>{0}));
    EXPECT_FALSE(look::IsSelected(Find("bridge_checkbox_2")));
}

TEST_F(DeviceEditTest, LinkLeftToRight) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> types;
        bool linked;
        // A pair is entered from both sides, so each output names the other. An empty list means
        // the case makes no claim about partners.
        std::vector<std::pair<int, int>> partners;  // output, partner
    };
    // The types are 1 and 7 in all three cases and just the outputs carrying them change, so the
    // outcome depends on the output numbers too. Link mode can be on without a partner, as for 7
    // and 12.
    const Case cases[] = {
        {"0 and 1", {{0, 1}, {1, 7}}, true, {{0, 1}, {1, 0}}},
        {"0 and 13: refused", {{0, 1}, {13, 7}}, false, {}},
        {"7 and 12: linked without a pair", {{7, 1}, {12, 7}}, true, {}},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile& p = M().mCurProfile;
        // The profile lives on between cases, so the link has to be undone by hand; -1 means no
        // partner.
        p.mLinkMode = false;
        p.mLockMode = false;
        std::fill(std::begin(p.mLinkPartner), std::end(p.mLinkPartner), -1);
        SetTypes(c.types);
        Answer(1);  // "${copy_left_to_right}"
        asked.clear();
        // Draining before the trace is cleared keeps late frames of the previous case out of this
        // one.
        Drain();
        sim::Simulator::ClearTrace();
        M().SetOutputLink();
        EXPECT_EQ(p.mLinkMode, c.linked);
        EXPECT_EQ(p.mLockMode, c.linked);
        EXPECT_EQ(look::IsSelected(Find("btn_link_output")), c.linked);
        for (auto [o, partner] : c.partners) EXPECT_EQ(p.mLinkPartner[o], partner) << o;
        if (!c.linked) {
            EXPECT_EQ(asked, (std::vector<std::string>{"${not_linkable_tips}"}));
        }
        const std::vector<std::string> sent = Sent();
        ASSERT_FALSE(sent.empty());
        // The 0F lock frame opens the exchange and the 0E pairing, naming outputs 0 and 1, closes
        // it.
        if (std::string(c.name) == "0 and 1") {
            EXPECT_EQ(sent.front(), "00 AA 55 05 01 0F BB 00 01 2F");
            EXPECT_EQ(sent.back(), "00 AA 55 08 01 0E BB 00 01 01 00 01 2B");
        }
        // A refusal still sends one frame: the pairing with no pair in it, and no lock.
        if (!c.linked) {
            EXPECT_EQ(sent, (std::vector<std::string>{F("01 0E BB 00 00 00")}));
        }
    }
}

TEST_F(DeviceEditTest, ALinkedOutputTakesTheEqAndCrossoverOnTheDeviceToo) {
    // Both ways of linking: the two-choice box (left to right) and the pair selection.
    struct Case {
        const char* name;
        bool bySelection;
    } cases[] = {{"left to right", false}, {"selected pair", true}};
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile& p = M().mCurProfile;
        p.mLinkMode = false;
        p.mLockMode = false;
        std::fill(std::begin(p.mLinkPartner), std::end(p.mLinkPartner), -1);
        SetTypes({{0, 1}, {1, 7}});
        // The two outputs start with different bands, crossovers and bypass, so that equal values
        // afterwards can only come from the link.
        p.mEqBands[0][4] = EqBand(4.5f, 2.5f, 800, true, 0);
        p.mEqBands[1][4] = EqBand(-3.0f, 1.0f, 300, true, 0);
        p.mChannels[0].crossover = Crossover(120, 2, 4, 9000, 3, 2);
        p.mChannels[1].crossover = Crossover(20, 1, 0, 20000, 1, 0);
        p.mChannels[0].bypass = false;
        p.mChannels[1].bypass = true;
        p.mChannels[1].gain = -6.0f;
        // The device is given the differing values first. A link that changed just the profile
        // would then leave the device's outputs unequal.
        M().SendChEqAll(0);
        M().SendChEqAll(1);
        M().SendChVolume(1, true);
        Answer(1);
        // Stands in for the pair selection: it hands back one pair, 0 with 1, and confirms with 1.
        M().mAskLinkPairs = [](int& count, LinkSelPair (&pairs)[kMaxLinkPairs]) {
            count = 1;
            pairs[0] = {0, 1};
            return 1;
        };
        Drain();
        sim::Simulator::ClearTrace();
        if (c.bySelection) M().SetOutputLinkBySelection();
        else M().SetOutputLink();
        Drain();
        ASSERT_TRUE(p.mLinkMode);
        EXPECT_EQ(p.mEqBands[1][4], p.mEqBands[0][4]);
        EXPECT_EQ(Dev().Param(0, 0x06, 0, 1, 4), Dev().Param(0, 0x06, 0, 0, 4));
        EXPECT_EQ(Dev().Param(0, 0x05, 0, 1), Dev().Param(0, 0x05, 0, 0));
        EXPECT_EQ(Dev().Param(0, 0x12, 0, 1), (std::vector<std::uint8_t>{0}));
        // This model links gains with their difference: output 1 keeps -6 dB.
        EXPECT_EQ(p.mChannels[1].gain, -6.0f);
        EXPECT_EQ(Dev().Param(0, 0x08, 0, 1), (std::vector<std::uint8_t>{6}));
        // The pairing (and, chosen by pairs, the lock after it) goes once the outputs hold
        // what it pairs.
        const std::vector<std::string> sent = Sent();
        ASSERT_FALSE(sent.empty());
        // Seventeen characters cover the first six bytes, enough to tell the frame kind apart
        // without fixing its payload.
        EXPECT_EQ(sent.back().substr(0, 17), c.bySelection ? "00 AA 55 05 01 0F" : "00 AA 55 08 01 0E");
    }
    M().mAskLinkPairs = nullptr;
}

TEST_F(DeviceEditTest, ResetGivesTheDefaultTypesAndUnlinks) {
    Connect();
    Profile& p = M().mCurProfile;
    p.mLinkMode = true;
    p.mLockMode = true;
    p.mLinkGroup[3] = 2;
    p.mBridge[1] = 1;
    p.mInputs[4][6] = 0b1;  // an unbridged pair keeps its routing
    Answer(1);              // "${default}"
    M().SetOutputReset();
    WaitForBusyWindow();
    // Indexed by output. The backup types take the same defaults, so the loop compares both tables
    // and the device against it.
    const int expected[16] = {1, 7, 2, 8, 13, 16, 25, 26, 19, 20, 3, 9, 14, 17, 22, 23};
    for (int o = 0; o < 16; ++o) {
        EXPECT_EQ(p.mOutputs[o], expected[o]) << o;
        EXPECT_EQ(p.mOutputsBk[o], expected[o]) << o;
        EXPECT_EQ(Dev().Param(0, 0x0D, 0, o), (std::vector<std::uint8_t>{static_cast<std::uint8_t>(expected[o])})) << o;
    }
    EXPECT_FALSE(p.mLinkMode);
    EXPECT_FALSE(p.mLockMode);
    EXPECT_EQ(p.mLinkGroup[3], 0);
    EXPECT_EQ(p.mBridge[1], 0);
    EXPECT_EQ(p.mInputs[4][6], 1);
    EXPECT_EQ(p.mCurChannel, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"${empty_output_tips}"}));

    Answer(0);  // "${cancel}": nothing
    sim::Simulator::ClearTrace();
    M().SetOutputReset();
    EXPECT_TRUE(Sent().empty());
}

// Every busy window the reset opens is closed by its worker, also when resets follow each
// other at once: a start refused while the worker ran used to leave a busy window open.
TEST_F(DeviceEditTest, ResetsInARowEachCloseTheirBusyWindow) {
    Connect();
    Answer(1);
    auto count = [this](const char* name) { return std::count(host->events.begin(), host->events.end(), name); };
    // Drops the events from connecting, so that the counts below cover the resets alone.
    host->events.clear();
    M().SetOutputReset();
    M().SetOutputReset();  // the first still runs: refused, and no busy window for it
    // WaitForBusyWindow would join the worker and hide its state at this moment, so the loop stops
    // at the first close event instead.
    while (count("CLOSE_LOADING") == 0) {
        kit::PumpOnce();
        std::this_thread::yield();
    }
    // The moment the busy window closes the next edit may start a worker.
    EXPECT_FALSE(M().IsEditWorkerRunning());
    // Set after the first reset has ended, so only the next one can clear it, which shows that it
    // was not refused.
    M().mCurProfile.mBridge[2] = 1;
    M().SetOutputReset();
    WaitForBusyWindow();
    EXPECT_EQ(M().mCurProfile.mBridge[2], 0);  // the second reset ran
    EXPECT_EQ(count("SHOW_LOADING"), 2);
    EXPECT_EQ(count("CLOSE_LOADING"), 2);
    // The refused reset still asks its question, which makes three questions for two busy windows.
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(DeviceEditTest, SpeakerDelayStepsAndEdits) {
    Connect();
    Profile& p = M().mCurProfile;
    // Two outputs share type 5. The speaker controls act on the first, output 2, and output 3 must
    // keep its 0 ms.
    SetTypes({{2, 5}, {3, 5}});
    // SetTypes wrote just the profile, so the speaker map has to be refreshed before its
    // visibility means anything.
    for (int o = 0; o < 16; ++o) M().UpdateSpeaker(o);
    EXPECT_TRUE(Find("speaker_5")->IsVisible());
    EXPECT_FALSE(Find("speaker_6")->IsVisible());
    struct Case {
        float from;
        bool up;
        float to;
    };
    // The step is 0.021 ms, held between 0 and 15: 14.99 would reach 15.011 and 0.01 would fall
    // below 0. The last case leaves 1.021 for the text checks.
    for (const Case& c : {Case{14.99f, true, 15.0f}, Case{0.01f, false, 0.0f}, Case{1.0f, true, 1.021f}}) {
        p.mChannels[2].delay = c.from;
        M().SetSpeakerDelayUp(5, c.up);
        EXPECT_NEAR(p.mChannels[2].delay, c.to, 1e-5) << c.from;
        EXPECT_FLOAT_EQ(p.mChannels[3].delay, 0.0f);
    }
    EXPECT_EQ(Find("spk_delay_5")->GetText(), "1.021");
    EXPECT_EQ(Find("edit_ch_delay_2")->GetText(), "1.021 ms");  // the strip follows
    Drain();
    sim::Simulator::ClearTrace();
    M().SetSpeakerDelayUp(5, true);
    M().SetSpeakerDelayUp(6, true);  // no output of that type: nothing
    // 1.021 plus a step is 1.042 ms: 01, then 002A, which is 42 thousandths.
    EXPECT_EQ(Sent(0x07), (std::vector<std::string>{F("01 07 BB 00 00 02 02 01 00 2A")}));

    // The speaker field shares the channels' unit. The change handler is not called here, so the
    // commit itself has to read the unit from the combo.
    dynamic_cast<kit::Combo*>(Find("comb_ch_unit"))->SelectItem(1, false, false);
    // In centimetres 600 is held at 519, which is 15 ms, and -5 at 0. The field is rewritten with
    // the value held, without a unit.
    for (auto [typed, shown, ms] : {std::tuple{"600", "519", 15.0f}, std::tuple{"-5", "0", 0.0f}}) {
        Find("spk_delay_5")->SetText(typed);
        M().SetSpeakerDelayEdit(5);
        EXPECT_EQ(Find("spk_delay_5")->GetText(), shown);
        EXPECT_FLOAT_EQ(p.mChannels[2].delay, ms);
    }
}

}  // namespace
}  // namespace ctltest
