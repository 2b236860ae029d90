// Channel volume (throttle, ties) and channel delay, against the simulator.
#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include "EditFixture.h"
#include "frame/ModelCfg.h"
#include "controller/ControlLook.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Slider.h"

namespace ctltest {
namespace {

// Changes channel volume and delay through the sliders, edit fields and arrow steps, then checks
// the profile, the controls, the frames sent and what the simulated device holds. Volume sends are
// throttled, so the tests move a fake clock relative to the last send and let the driver run the
// tick. Tests that compare frames connect first, and clear the trace where earlier traffic would
// get in the way; the others just open the window, or call the unit functions directly.
class ChannelEditTest : public EditTest {
protected:
    // Builds a name such as slider_ch_volume_3 from a format with one %d. The name must fit in 47
    // characters, or snprintf cuts it and the lookup misses.
    kit::Slider* Slider(const char* format, int ch) {
        char name[48];
        std::snprintf(name, sizeof name, format, ch);
        return dynamic_cast<kit::Slider*>(Find(name));
    }
    kit::Control* Ctl(const char* format, int ch) {
        char name[48];
        std::snprintf(name, sizeof name, format, ch);
        return Find(name);
    }
    // The user drags channel ch's volume slider to v tenths.
    void Drag(int ch, int v) {
        // The slider is set first because SetChVolumeSlider gets the channel but no level.
        Slider("slider_ch_volume_%d", ch)->SetValue(v);
        M().SetChVolumeSlider(ch, true, false, false);
    }
    std::uint64_t Now() { return clock->clock.NowMs(); }
    // Moves the clock to `ms` after the last volume send (nothing is queued meanwhile).
    void AtSendPlus(std::uint64_t ms) { clock->clock.Advance(M().mChVolumeLastSendTick + ms - Now()); }
    // Unit 0 is milliseconds, 1 centimetres and 2 inches. The change handler is called directly
    // after the selection and redraws the delay texts in the new unit.
    void SetUnit(int unit) {
        dynamic_cast<kit::Combo*>(Find("comb_ch_unit"))->SelectItem(unit, false, false);
        M().OnChDelayUnitChanged();
    }
};

TEST_F(ChannelEditTest, VolumeOfABridgedChannelReachesItsTwin) {
    Connect();
    // mBridge is indexed by pair, so entry 1 ties channels 2 and 3.
    M().mCurProfile.mBridge[1] = 1;
    Drag(3, -125);
    // The dragged channel goes first and its twin second, even when the dragged one is the higher
    // of the pair. The device gets whole decibels with the fraction dropped, 0C for -12.5 dB,
    // while the profile and the slider keep the tenths.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"00 AA 55 08 01 08 BB 00 00 03 03 0C 22",
                                                "00 AA 55 08 01 08 BB 00 00 02 02 0C 24"}));
    for (int ch : {2, 3}) {
        EXPECT_EQ(Dev().Param(0, 0x08, 0, ch), (std::vector<std::uint8_t>{0x0C})) << ch;
        EXPECT_FLOAT_EQ(M().mCurProfile.mChannels[ch].gain, -12.5f) << ch;
        EXPECT_EQ(Ctl("edit_ch_volume_%d", ch)->GetText(), "-12dB") << ch;
        EXPECT_EQ(Slider("slider_ch_volume_%d", ch)->GetValue(), -125) << ch;
    }
    // The twin was written last, yet the current channel stays the one the user touched.
    EXPECT_EQ(M().mCurProfile.mCurChannel, 3);
}

TEST_F(ChannelEditTest, ThrottleSendsAtMostEvery200MsAndFlushesEveryPendingChannel) {
    struct Step {
        std::uint64_t atMs;  // after the first send
        int ch;
        int value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> beforeTick;  // trims sent by the changes themselves
        std::vector<std::string> byTick;      // and by the tick 100 ms after the last one
    };
    // F takes the frame from its 01 byte on. The last byte is the level without its sign: 0A for
    // -100 tenths, 14 for -200 and 1E for -300.
    const std::string first = F("01 08 BB 00 00 00 00 0A");
    // In the last case channel 0 goes out at -10 dB. The tick then sends 5 at -20 dB and 0 at -30
    // dB, so a waiting change survives a later one on another channel.
    const Case cases[] = {
        {"50 ms apart: the second waits for the tick",
         {{0, 0, -100}, {50, 0, -200}},
         {first},
         {F("01 08 BB 00 00 00 00 14")}},
        {"exactly 200 ms is still throttled", {{0, 0, -100}, {200, 0, -200}}, {first}, {F("01 08 BB 00 00 00 00 14")}},
        {"201 ms goes out at once", {{0, 0, -100}, {201, 0, -200}}, {first, F("01 08 BB 00 00 00 00 14")}, {}},
        {"two channels within 200 ms: both flushed, the current one last",
         {{0, 0, -100}, {50, 5, -200}, {100, 0, -300}},
         {first},
         {F("01 08 BB 00 00 05 05 14"), F("01 08 BB 00 00 00 00 1E")}},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->clock.Advance(1000);  // far from any earlier send
        sim::Simulator::ClearTrace();
        for (const Step& s : c.steps) {
            // The clock is moved by an unsigned difference, so the times in a case must rise and
            // must not lie before the time already reached.
            if (s.atMs > 0) AtSendPlus(s.atMs);
            Drag(s.ch, s.value);
            // The link's own reads pass fake time; let them finish before timing the next step.
            if (s.atMs == 0) Drain();
        }
        const int current = M().mCurProfile.mCurChannel;
        EXPECT_EQ(Sent(0x08), c.beforeTick);
        // Stopping one millisecond short shows that the tick does not fire early; the next
        // millisecond completes the 100.
        driver->Advance(clock->clock, 99);
        EXPECT_EQ(Sent(0x08), c.beforeTick);
        driver->Advance(clock->clock, 1);
        std::vector<std::string> all = c.beforeTick;
        all.insert(all.end(), c.byTick.begin(), c.byTick.end());
        EXPECT_EQ(Sent(0x08), all);
        EXPECT_FALSE(M().HasPendingChVolume());
        EXPECT_EQ(M().mCurProfile.mCurChannel, current);  // a flush never moves it
    }
}

TEST_F(ChannelEditTest, OnlyASentUserChangeUnmutes) {
    Connect();
    Profile& p = M().mCurProfile;
    p.mChannels[4].mute = true;
    Drag(4, -50);  // sent at once: unmutes
    EXPECT_EQ(Sent(0x09), (std::vector<std::string>{F("01 09 BB 00 00 04 04 00")}));
    EXPECT_FALSE(p.mChannels[4].mute);

    p.mChannels[4].mute = true;
    AtSendPlus(50);
    // Removes the first drag's unmute frame, so that an empty 0x09 list proves the throttled drag
    // sent none.
    sim::Simulator::ClearTrace();
    Drag(4, -60);  // throttled: still muted until the tick sends it
    EXPECT_TRUE(Sent(0x09).empty());
    EXPECT_TRUE(p.mChannels[4].mute);
    driver->Advance(clock->clock, 100);
    EXPECT_EQ(Sent(0x09), (std::vector<std::string>{F("01 09 BB 00 00 04 04 00")}));
    EXPECT_FALSE(p.mChannels[4].mute);
    EXPECT_FALSE(look::IsSelected(Find("ch_mute_4")));
}

// The ties over delta and value models: the link group (with a bridged member's twin),
// the partner, and the clamp at the slider's end.
TEST_F(ChannelEditTest, TiesFollowTheGroupAndThePartner) {
    struct Case {
        const char* name;
        bool delta;
        float startGain[8];   // outputs 0..7 before
        int drag;             // channel 0 to this many tenths
        float endGain[8];     // after
    };
    // Channel 0 goes from -10 to -15 dB. With delta, 2, 4 and twin 5 each move 5 dB from their own
    // gain, so -20 becomes -25; by value they all take -15. In the clamp case channel 2 would
    // reach -63 and stops at -60. Channels 3, 6 and 7 have no tie and stay put.
    const Case cases[] = {
        // Group 1 = {0, 2, 4}, output 4 bridged with 5, output 0's partner 1 (pair 0 bridged).
        {"delta", true, {-10, -10, -20, 0, -50, -50, -3, -3}, -150, {-15, -15, -25, 0, -55, -55, -3, -3}},
        {"value", false, {-10, -10, -20, 0, -50, -50, -3, -3}, -150, {-15, -15, -15, 0, -15, -15, -3, -3}},
        {"clamp at -60 dB", true, {-10, -10, -58, 0, -50, -50, -3, -3}, -150, {-15, -15, -60, 0, -55, -55, -3, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelCfg model = CurModelCfg();
        model.mLINK_CH_VOL_WITH_DELTA = c.delta;
        // The span points at the local model, so the table is emptied again at the end of the
        // pass, before the model goes out of scope.
        SetModelTableForTest(std::span<const ModelCfg>(&model, 1));
        // The window is built anew after the table changes, so that it starts with this case's
        // model.
        host.reset();
        OpenHost();
        Profile& p = M().mCurProfile;
        p.mBridge[0] = 1;
        p.mBridge[2] = 1;
        for (int ch : {0, 2, 4}) p.mLinkGroup[ch] = 1;
        for (int ch = 0; ch < 8; ++ch) {
            p.mChannels[ch].gain = c.startGain[ch];
            // Gains written straight into the profile do not move the sliders, so both are set to
            // the same start. Rounding keeps a float product just below a whole tenth from losing
            // one.
            Slider("slider_ch_volume_%d", ch)->SetValue(static_cast<int>(std::lround(c.startGain[ch] * 10)));
        }
        Drag(0, c.drag);
        for (int ch = 0; ch < 8; ++ch) {
            EXPECT_FLOAT_EQ(p.mChannels[ch].gain, c.endGain[ch]) << ch;
            EXPECT_EQ(Slider("slider_ch_volume_%d", ch)->GetValue(), std::lround(c.endGain[ch] * 10)) << ch;
        }
        SetModelTableForTest({});
    }
}

TEST_F(ChannelEditTest, VolumeTextsAndTheOffText) {
    OpenHost();
    // Tenths are cut toward zero, so -599 shows -59 and -5 shows 0 without a sign. The bottom
    // value, -600, shows the off text instead of a number.
    const struct {
        int v;
        const char* text;
    } shown[] = {{-125, "-12dB"}, {-5, "0dB"}, {0, "0dB"}, {-599, "-59dB"}, {-600, "${off}"}};
    for (const auto& s : shown) {
        M().SetChVolumeEditText(2, s.v);
        EXPECT_EQ(Find("edit_ch_volume_2")->GetText(), s.text) << s.v;
    }
    Find("edit_ch_volume_2")->SetText("${off}");
    EXPECT_DOUBLE_EQ(M().GetChVolumeFromEdit(2), -60.0);
    // Text that is no number reads as 0 dB, not as off.
    Find("edit_ch_volume_2")->SetText("abc");
    EXPECT_DOUBLE_EQ(M().GetChVolumeFromEdit(2), 0.0);
}

TEST_F(ChannelEditTest, ACommitOfTheShownTextChangesNothing) {
    Connect();
    Profile& p = M().mCurProfile;
    p.mBridge[0] = 1;
    Drag(0, -123);  // shows "-12dB"
    Drain();
    sim::Simulator::ClearTrace();
    // Reading "-12dB" back as a number would turn -12.3 into -12 on both bridged channels. Text
    // that still matches the shown value must therefore not be applied.
    M().SetChVolumeFromEdit(0, false);  // a focus pass
    M().mCurProfile.mChannels[0].delay = 1.0f;
    // 1 ms is 34.6 cm and shows as 35, which would convert back to about 1.012 ms.
    SetUnit(1);                         // shows "35 cm"
    M().SetChDelayEdit(0);              // a focus pass
    EXPECT_TRUE(Sent().empty());
    EXPECT_FLOAT_EQ(p.mChannels[0].gain, -12.3f);
    EXPECT_FLOAT_EQ(p.mChannels[1].gain, -12.3f);
    EXPECT_FLOAT_EQ(p.mChannels[0].delay, 1.0f);
    Find("edit_ch_volume_0")->SetText("-20");  // typed
    M().SetChVolumeFromEdit(0, false);
    EXPECT_FLOAT_EQ(p.mChannels[1].gain, -20.0f);
}

TEST_F(ChannelEditTest, DelayTypedInEachUnit) {
    struct Case {
        int unit;
        const char* typed;
        float ms;
        const char* shown;
    };
    // 519 cm and 204 inches both stand for the 15 ms limit. So 100 cm is 100 * 15 / 519 = 2.890
    // ms, and 600 cm is held at 519. Negative input and text without a number become 0.
    const Case cases[] = {
        {1, "100", 2.8901734f, "100 cm"}, {1, "600", 15.0f, "519 cm"}, {1, "-5", 0.0f, "0 cm"},
        {0, "20", 15.0f, "15.000 ms"},    {0, "-3", 0.0f, "0.000 ms"}, {0, "x", 0.0f, "0.000 ms"},
        {2, "10", 10 * 15.0f / 204, "10 in"},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetUnit(c.unit);
        // 7 ms matches none of the expected results, so a commit that did nothing would be
        // noticed, also where 0 is expected.
        M().mCurProfile.mChannels[2].delay = 7.0f;
        Find("edit_ch_delay_2")->SetText(c.typed);
        M().SetChDelayEdit(2);
        EXPECT_FLOAT_EQ(M().mCurProfile.mChannels[2].delay, c.ms);
        EXPECT_EQ(Find("edit_ch_delay_2")->GetText(), c.shown);
        // The slider counts thousandths of a millisecond: 2.890 ms is 2890.
        EXPECT_EQ(Slider("slider_ch_delay_%d", 2)->GetValue(), std::lround(c.ms * 1000.0));
    }
    Drain();
    sim::Simulator::ClearTrace();
    SetUnit(1);
    Find("edit_ch_delay_2")->SetText("100");
    M().SetChDelayEdit(2);
    // The delay travels as whole milliseconds and then thousandths in two bytes, high first: 02,
    // then 037A, which is 890.
    EXPECT_EQ(Sent(0x07), (std::vector<std::string>{"00 AA 55 0A 01 07 BB 00 00 02 02 02 03 7A B0"}));
    EXPECT_EQ(Dev().Param(0, 0x07, 0, 2), (std::vector<std::uint8_t>{0x02, 0x03, 0x7A}));
}

TEST(DelayUnits, EveryWholeUnitSnapsAndFormatsBackToItself) {
    const ModelCfg& cfg = CurModelCfg();
    for (int unit : {1, 2}) {
        const long max = std::lround(unit == 1 ? cfg.mMAX_DELAY_CM : cfg.mMAX_DELAY_INCH);
        const char* word = unit == 1 ? " cm" : " in";
        for (long n = 0; n <= max; ++n) {
            std::string text;
            // The profile stores delays as float, so the round trip is checked after that
            // narrowing. If snapping changed a stored whole unit, repeated commits could make it
            // drift.
            const float stored = static_cast<float>(DelayUnitValueToMs(unit, static_cast<double>(n), &text));
            ASSERT_EQ(text, std::to_string(n) + word);
            ASSERT_EQ(static_cast<float>(SnapDelayToUnit(unit, stored)), stored) << n;
            ASSERT_EQ(FormatDelayText(unit, stored), std::to_string(n) + word) << n;
        }
    }
    EXPECT_EQ(FormatDelayText(1, 1.0), "35 cm");
    EXPECT_EQ(FormatDelayText(0, 99.0), "15.000 ms");
}

TEST_F(ChannelEditTest, ArrowStepsMoveOneUnit) {
    struct Case {
        int unit;
        float from;
        bool up;
        float to;
    };
    // A millisecond step is 0.021, while the other units move by one whole centimetre or inch.
    // Steps stop at both ends: 0.01 ms down gives 0, and 15 ms up stays at 15.
    const Case cases[] = {
        {0, 1.0f, true, 1.021f},
        {0, 0.01f, false, 0.0f},
        {1, 100 * 15.0f / 519, true, 101 * 15.0f / 519},
        {2, 10 * 15.0f / 204, true, 11 * 15.0f / 204},
        {2, 10 * 15.0f / 204, false, 9 * 15.0f / 204},
        {2, 15.0f, true, 15.0f},
    };
    OpenHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.from);
        SetUnit(c.unit);
        M().SetChDelay(6, c.from);
        M().SetChDelayUp(6, c.up);
        EXPECT_NEAR(M().mCurProfile.mChannels[6].delay, c.to, 1e-4);
    }
}

TEST_F(ChannelEditTest, DelayTiesThePartnerByDelta) {
    Connect();
    Profile& p = M().mCurProfile;
    p.mBridge[3] = 1;  // 6 and 7
    p.mChannels[6].delay = 1.0f;
    p.mChannels[7].delay = 14.8f;
    M().SetChDelay(6, 1.0);
    Drain();
    sim::Simulator::ClearTrace();
    // Channel 6 rises by 0.5 ms, and its partner adds that to its own 14.8. The sum of 15.3 is
    // held at 15, so the partner neither copies 1.5 nor passes the limit.
    Find("edit_ch_delay_6")->SetText("1.5");
    M().SetChDelayEdit(6);
    EXPECT_FLOAT_EQ(p.mChannels[6].delay, 1.5f);
    EXPECT_FLOAT_EQ(p.mChannels[7].delay, 15.0f);  // +0.5 from its own, clamped
    EXPECT_EQ(Sent(0x07), (std::vector<std::string>{F("01 07 BB 00 00 06 06 01 01 F4"), F("01 07 BB 00 00 07 07 0F 00 00")}));
}

}  // namespace
}  // namespace ctltest
