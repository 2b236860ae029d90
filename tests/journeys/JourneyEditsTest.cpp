// Journey: a connected device edited as a user edits it -- strips dragged and typed, a delay
// in centimetres, an EQ point and its Q handle dragged on the graph, the crossover chosen in
// its drop lists, the switches, a bridged pair, two linked outputs and a reset. After each
// edit, once the queue has drained, the device's stored bytes (decoded), the live profile
// and the window tell the same value.
#include "tests/journeys/Journey.h"

#include <QWidget>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "frame/ModelCfg.h"
#include "kit/controls/Combo.h"
#include "link/DspEncode.h"
#include "ui/controls/UIEqualizer.h"

namespace {

using journeys::Journey;
using Bytes = std::vector<std::uint8_t>;

// ---- what the device stores, decoded (the encodings of the DSP writes) ----

// Channel gain: one byte of attenuation in whole dB.
int StoredGainDb(const Bytes& b) { return b.empty() ? 999 : -static_cast<int>(b[0]); }
// Delay: whole ms, then the µs in 16 bits.
double StoredDelayMs(const Bytes& b) { return b.size() < 3 ? -1.0 : b[0] + ((b[1] << 8) | b[2]) / 1000.0; }

// Fields stand in the order DecodeBand fills them by position, so a reordering here must be
// matched in its two brace lists.
struct StoredBand {
    int freq = 0;
    double q = 0, gain = 0;
    int type = 0;
};
// EQ band: frequency (16 bits), Q whole and hundredths, then type (3 bits) with
// gain + 18 dB whole (5 bits), and the gain's tenths.
StoredBand DecodeBand(const Bytes& b) {
    // Fewer than six bytes means the device holds no full band. The result is then outside what a
    // real band decodes to (a stored gain starts at -18), so an equality check fails with a
    // readable value instead of reading past the end.
    if (b.size() < 6) return {-1, -1, -99, -1};
    // The tenths are added on top of the whole part, also below zero. Bytes 03 E8 01 29 2F 05 give
    // 0x03E8 = 1000 Hz, Q 1 + 41/100 = 1.41, gain 15 - 18 + 0.5 = -2.5 dB and type 0x2F >> 5 = 1.
    return {(b[0] << 8) | b[1], b[2] + b[3] / 100.0, (b[4] & 0x1F) - 18 + b[5] / 10.0, b[4] >> 5};
}

// One half of a crossover; DecodeFilter picks which half fills it.
struct StoredFilter {
    int type = 0, freq = 0, slope = 0;
};
// The crossover: high-pass type, frequency (16 bits), slope, then the same of the low-pass.
StoredFilter DecodeFilter(const Bytes& b, bool highPass) {
    // Each half takes four bytes, so the high-pass lies at 0 to 3 and the low-pass at 4 to 7.
    const std::size_t at = highPass ? 0 : 4;
    // All eight bytes are required even when just the first half is wanted, because the crossover
    // is stored as one value.
    if (b.size() < 8) return {-1, -1, -1};
    // The frequency has its high byte first: 4E 20 is 0x4E20 = 20000 Hz.
    return {b[at], (b[at + 1] << 8) | b[at + 2], b[at + 3]};
}

std::string Format(const char* format, double v) {
    // snprintf cuts longer output to fit and still ends the string. The format must consume
    // exactly one double.
    char t[48];
    std::snprintf(t, sizeof t, format, v);
    return t;
}

// Helpers in three groups: gestures that act on the window (Choose, TypeInto, DragSlider), readers
// of frames and controls (SetsFor, ChosenValue, Text), and comparisons of device, profile and
// window (the Expect methods). The comparisons read the device through sim_, so the test has to
// set it first.
class EditsJourney : public Journey {
protected:
    EqualizerManager& M() { return wnd->Manager(); }
    // Returned by reference, so a caller that keeps it sees later edits without asking again.
    Profile& Live() { return M().mCurProfile; }
    // Gives null when the control is missing or is of another type; the test asserts on it before
    // the first use.
    UIEqualizer* Graph() { return dynamic_cast<UIEqualizer*>(Find("equalizer")); }

    // Opens a combo's drop list with a click and clicks one of its items there.
    void Choose(const std::string& combo, int item) {
        // Find's result is used unchecked here, so the name must exist in the window; the check
        // below covers just a control that is no combo.
        auto* c = static_cast<kit::Combo*>(Find(combo)->GetInterface("Combo"));
        ASSERT_NE(c, nullptr) << combo;
        driver->Click(c);
        // A failed ASSERT leaves this method, not the test, so the step's frame count and
        // agreement checks still run afterwards.
        ASSERT_TRUE(c->IsDropOpen()) << combo;
        // The item is a position in the list, whereas ChosenValue reads the item's user data. The
        // list has to be open for this click to reach the item.
        driver->Click(c->GetItemAt(item));
        EXPECT_FALSE(c->IsDropOpen()) << combo;
    }
    // The old text has to be cleared first, or the digits would join a text such as "0dB". Return
    // ends the entry, and the steps that type then count the frames it caused.
    void TypeInto(const std::string& edit, const std::string& text) {
        driver->Click(edit);
        Clear();
        driver->Type(text);
        driver->Key(kit::VK_RETURN);
    }
    // Drags from the middle of the control to a fraction of its length, measured from the left end
    // or, on an upright slider, from the bottom.
    void DragSlider(const std::string& name, double fraction) {
        kit::Control* s = Find(name);
        const kit::Point c = kit::TestDriver::CentreOf(s);
        const auto r = s->GetPos();
        // Screen y grows downwards, so an upright slider subtracts from its bottom edge: with top
        // 100, bottom 300 and fraction 0.25 the drag goes from y = 200 to 300 - 50 = 250. A square
        // control counts as upright.
        const kit::Point to = r.Width() > r.Height()
                                  ? kit::Point{r.left + static_cast<int>(r.Width() * fraction), c.y}
                                  : kit::Point{c.x, r.bottom - static_cast<int>(r.Height() * fraction)};
        driver->Drag(c, to);
    }
    // The DSP set frames of `sub` for channel `ch` (the byte after scene and source; -1: any).
    static std::size_t SetsFor(std::uint8_t sub, int ch) {
        std::size_t n = 0;
        // The length test comes first, since byte 8, the channel, is read after it. Shorter frames
        // are never counted. The trace holds what was sent since the last ClearTrace, so the count
        // belongs to one step.
        for (const auto& f : HostFrames())
            if (f.bytes.size() > 8 && f.bytes[3] == sim::kCmdDsp && f.bytes[4] == sub && f.bytes[5] == sim::kOpSet &&
                (ch < 0 || f.bytes[8] == ch))
                ++n;
        return n;
    }
    // The combo's chosen item as its user data says it.
    int ChosenValue(const std::string& combo) {
        // A control that is no combo and a combo without a chosen item both end as -1, which no
        // stored type or slope byte can equal.
        auto* c = static_cast<kit::Combo*>(Find(combo)->GetInterface("Combo"));
        kit::Control* item = c ? c->GetItemAt(c->GetCurSel()) : nullptr;
        return item ? std::atoi(item->GetUserData().c_str()) : -1;
    }
    // A missing control gives a marker text with its name, so a comparison fails and says which
    // control was absent instead of using a null pointer.
    std::string Text(const std::string& name) {
        kit::Control* c = Find(name);
        return c ? c->GetText() : "<no " + name + ">";
    }

    // The device holds the band as the live profile has it.
    void ExpectBandStored(int ch, int b) {
        const EqBand& l = Live().mEqBands[ch][b];
        // Builds the expected bytes with the encoder for EQ writes and drops the first four
        // (scene, source, channel, band), leaving the value alone. The band's enable switch is not
        // passed on, so this suits a band that is on; the step that switches band 11 off checks
        // the flat gain directly.
        const Bytes want = dspwire::Eq(DspWireConfig{}, 0, 0, ch, b, l.freq, l.Q, l.gain, l.type);
        EXPECT_EQ(sim_->Param(0, 0x06, 0, ch, b), Bytes(want.begin() + 4, want.end())) << "band " << b;
    }
    // The band as the device, the live profile and the band table hold it.
    void ExpectBandAgrees(int ch, int b, const char* what) {
        // Carries the label into ExpectBandStored, whose own message names just the band.
        SCOPED_TRACE(what);
        const StoredBand d = DecodeBand(sim_->Param(0, 0x06, 0, ch, b));
        ExpectBandStored(ch, b);
        // The table is compared with the decoded device value and the device with the profile, so
        // all three must match. Two decimals for Q and one for gain are the resolution of the
        // stored bytes. These cells carry a band number but no channel, so ch must be the channel
        // on show.
        EXPECT_EQ(Text("eq_freq_" + std::to_string(b)), std::to_string(d.freq)) << what;
        EXPECT_EQ(Text("eq_q_" + std::to_string(b)), Format("%.2f", d.q)) << what;
        EXPECT_EQ(Text("eq_gain_" + std::to_string(b)), Format("%.1f", d.gain)) << what;
    }
    void ExpectFilterAgrees(int ch, bool highPass, const char* what) {
        const StoredFilter d = DecodeFilter(sim_->Param(0, 0x05, 0, ch), highPass);
        // The device's half is compared with the profile and then with the drop lists and the
        // frequency text. Those controls have no channel in their names, so ch must be the chosen
        // output; for others use ExpectFilterStored.
        const Crossover& x = Live().mChannels[ch].crossover;
        EXPECT_EQ(d.type, highPass ? x.HpType() : x.LpType()) << what;
        EXPECT_EQ(d.freq, highPass ? x.HpFs() : x.LpFs()) << what;
        EXPECT_EQ(d.slope, highPass ? x.HpSlope() : x.LpSlope()) << what;
        const std::string side = highPass ? "hp" : "lp";
        EXPECT_EQ(ChosenValue(side + "_type"), d.type) << what;
        EXPECT_EQ(ChosenValue(side + "_slop"), d.slope) << what;
        EXPECT_EQ(Text(side + "_freq"), std::to_string(d.freq) + "Hz") << what;
    }

    // The crossover the device holds for `ch` is the live one.
    void ExpectFilterStored(int ch) {
        // Compares all eight bytes at once and leaves the window out, so it works for outputs that
        // are not on show. Casting a frequency to one byte keeps its low part: 20000 Hz becomes
        // 4E, then 20.
        const Crossover& x = Live().mChannels[ch].crossover;
        EXPECT_EQ(sim_->Param(0, 0x05, 0, ch),
                  (Bytes{static_cast<std::uint8_t>(x.HpType()), static_cast<std::uint8_t>(x.HpFs() >> 8),
                         static_cast<std::uint8_t>(x.HpFs()), static_cast<std::uint8_t>(x.HpSlope()),
                         static_cast<std::uint8_t>(x.LpType()), static_cast<std::uint8_t>(x.LpFs() >> 8),
                         static_cast<std::uint8_t>(x.LpFs()), static_cast<std::uint8_t>(x.LpSlope())}));
    }

    // The simulated device the Expect methods read; null until the test has added it, and not
    // owned here.
    sim::Device* sim_ = nullptr;
};

TEST_F(EditsJourney, EveryEditReachesTheDeviceAndTheWindowTheProfileAndTheDeviceAgree) {
    // The steps share one device and one profile and run in order, each starting from what the
    // earlier ones left. Moving or removing a step can therefore break later ones that rely on its
    // mode, its selected band or its values.
    Run([&] {
        sim::Device& dev = sim::Simulator::Add({});
        sim_ = &dev;
        // Lets the connection and the first read-back finish; the checks below compare values that
        // come from that read.
        Settle();
        ASSERT_TRUE(M().GetDeviceLink()->IsDeviceOpen());
        ASSERT_EQ(Text("btnConnect"), "${btn_connected}");
        Profile& live = Live();
        const ModelCfg& cfg = CurModelCfg();
        UIEqualizer* graph = Graph();
        ASSERT_NE(graph, nullptr);
        // Counted from zero, like the control names: the step texts call it band 11 and its cells
        // end in _10.
        constexpr int kBand = 10;
        // Read back: the strips and the crossover of output 1 as the device holds them, the
        // delays in the unit the unit box shows.
        EXPECT_EQ(Text("edit_ch_volume_1"), "0dB");
        EXPECT_EQ(Text("comb_ch_unit"), "${unit_ms}");
        EXPECT_EQ(Text("edit_ch_delay_1"), "0.000 ms");
        ExpectFilterAgrees(0, true, "read back hp");
        ExpectFilterAgrees(0, false, "read back lp");
        EXPECT_EQ(Text("hp_slop"), "${slope_off}");

        // One step: act makes the edit, sub, ch and once say which set frames it must cause, and
        // agree compares the end state. A once of 0 demands silence on that command, as for a
        // change that concerns the display alone.
        struct Edit {
            const char* what;
            std::function<void()> act;
            std::uint8_t sub;  // the set command the edit makes
            int ch;            // for the channel (-1: a frame for every channel)
            int once;          // how many of them (-1: a drag, sent as it goes)
            std::function<void()> agree;
        };
        const Edit edits[] = {
            {"gain dragged", [&] { DragSlider("slider_ch_volume_1", 0.25); }, 0x08, 1, -1,
             [&] {
                 // The drag's landing value depends on the slider's size, so the step asks for
                 // some attenuation and then for agreement, not for a fixed number.
                 const int d = StoredGainDb(dev.Param(0, 0x08, 0, 1));
                 EXPECT_LT(d, 0);
                 // The cast cuts towards zero, so a live gain of -7.5 is compared as -7.
                 EXPECT_EQ(d, static_cast<int>(live.mChannels[1].gain));  // whole dB on the wire
                 EXPECT_EQ(Text("edit_ch_volume_1"), std::to_string(d) + "dB");
             }},
            {"gain typed", [&] { TypeInto("edit_ch_volume_1", "-6"); }, 0x08, 1, 1,
             [&] {
                 EXPECT_EQ(StoredGainDb(dev.Param(0, 0x08, 0, 1)), -6);
                 EXPECT_EQ(live.mChannels[1].gain, -6.0f);
                 EXPECT_EQ(Text("edit_ch_volume_1"), "-6dB");
             }},
            {"delay unit set to cm", [&] { Choose("comb_ch_unit", 1); }, 0x07, 1, 0,
             [&] { EXPECT_EQ(Text("edit_ch_delay_1"), "0 cm"); }},
            {"delay typed in cm", [&] { TypeInto("edit_ch_delay_1", "34"); }, 0x07, 1, 1,
             [&] {
                 const double ms = StoredDelayMs(dev.Param(0, 0x07, 0, 1));
                 // The two limits of the model give the ratio between centimetres and
                 // milliseconds. With limits of 20 ms and 680 cm, 34 cm would be 34 * 20 / 680 = 1
                 // ms. The tolerance is one stored step, 1 µs.
                 EXPECT_NEAR(ms, 34.0 * cfg.mMAX_DELAY_MS / cfg.mMAX_DELAY_CM, 0.001);
                 Bytes want;
                 // Encoding the live delay and comparing bytes is stricter than the tolerance
                 // above: it also catches a last-digit difference between profile and device.
                 dspwire::PutDelay(want, live.mChannels[1].delay);
                 EXPECT_EQ(dev.Param(0, 0x07, 0, 1), want);
                 EXPECT_EQ(Text("edit_ch_delay_1"), "34 cm");
                 // The way back has to give the typed number again, so rounding to whole µs must
                 // not turn 34 cm into 33.
                 EXPECT_EQ(std::lround(ms * cfg.mMAX_DELAY_CM / cfg.mMAX_DELAY_MS), 34);
             }},
            {"delay unit set to inches", [&] { Choose("comb_ch_unit", 2); }, 0x07, 1, 0,
             [&] { EXPECT_EQ(Text("edit_ch_delay_1"), "13 in"); }},  // 34 cm, stored as it was
            {"delay typed in inches", [&] { TypeInto("edit_ch_delay_1", "10"); }, 0x07, 1, 1,
             [&] {
                 // The unit change before this sent nothing, so the device still held the 34 cm
                 // delay (about 13.4 in, shown as 13). Only the typed 10 replaces it.
                 const double ms = StoredDelayMs(dev.Param(0, 0x07, 0, 1));
                 EXPECT_NEAR(ms, 10.0 * cfg.mMAX_DELAY_MS / cfg.mMAX_DELAY_INCH, 0.001);
                 Bytes want;
                 dspwire::PutDelay(want, live.mChannels[1].delay);
                 EXPECT_EQ(dev.Param(0, 0x07, 0, 1), want);
                 EXPECT_EQ(Text("edit_ch_delay_1"), "10 in");
             }},
            {"output 0 chosen", [&] { driver->Click("ch_enable_0"); }, 0x06, 0, 0,
             [&] {
                 // The crossover and EQ controls show one output at a time, so this choice is what
                 // makes the following steps act on channel 0.
                 EXPECT_EQ(live.mCurChannel, 0);
                 EXPECT_EQ(graph->CurrentChannel(), 0);
             }},
            {"PEQ mode (confirmed)", [&] { driver->Click("btn_arg_eq"); }, 0x06, 0, 0,
             [&] {
                 // The next drag moves the point sideways as well as up, which needs this mode,
                 // and the frequency cell must accept input too.
                 EXPECT_TRUE(graph->GetDragAllDirection());
                 EXPECT_TRUE(Find("eq_freq_10")->IsEnabled());
             }},
            {"EQ point dragged up and right",
             [&] {
                 // The position is asked for inside the action, when the step runs, since earlier
                 // steps can move the point. Subtracting from y moves it up, towards more gain.
                 const kit::Point at = graph->PointPos(kBand);
                 driver->Drag(at, {at.x + 40, at.y - 25});
             },
             0x06, 0, -1,
             [&] {
                 const StoredBand d = DecodeBand(dev.Param(0, 0x06, 0, 0, kBand));
                 // Where a drag lands depends on the graph's scale, so the limits show the
                 // direction alone; ExpectBandAgrees then demands exact agreement.
                 EXPECT_GT(d.freq, 200);
                 EXPECT_GT(d.gain, 1.0);
                 EXPECT_FALSE(live.mChannels[0].bypass);
                 EXPECT_EQ(dev.Param(0, 0x12, 0, 0), Bytes{0});  // the EQ is in force
                 ExpectBandAgrees(0, kBand, "point");
             }},
            {"Q handle dragged outward",
             [&] {
                 // The handles belong to the band just dragged, so this step has to follow the one
                 // before it. Pulling this one to the right widens the bell, and a wider bell is a
                 // lower Q.
                 const kit::Point at = graph->QHandleRect(1).Centre();
                 driver->Drag(at, {at.x + 30, at.y});
             },
             0x06, 0, -1,
             [&] {
                 const StoredBand d = DecodeBand(dev.Param(0, 0x06, 0, 0, kBand));
                 EXPECT_LT(d.q, 5.0);
                 ExpectBandAgrees(0, kBand, "Q");
             }},
            {"high-pass type", [&] { Choose("hp_type", 2); }, 0x05, 0, 1,
             [&] {
                 // A choice in a list is one event and must give exactly one frame, unlike a drag.
                 // That frame carries the whole crossover, not just the type.
                 EXPECT_EQ(live.mChannels[0].crossover.HpType(), 2);
                 ExpectFilterAgrees(0, true, "hp type");
             }},
            {"high-pass slope", [&] { Choose("hp_slop", 4); }, 0x05, 0, 1,
             [&] {
                 EXPECT_EQ(live.mChannels[0].crossover.HpSlope(), 4);
                 // The list shows the slope in dB while the device stores a code: 4 reads as 24 dB
                 // and, in the low-pass step, 2 as 12 dB.
                 EXPECT_EQ(Text("hp_slop"), "24 dB");
                 ExpectFilterAgrees(0, true, "hp slope");
             }},
            {"low-pass type", [&] { Choose("lp_type", 3); }, 0x05, 0, 1,
             [&] {
                 EXPECT_EQ(live.mChannels[0].crossover.LpType(), 3);
                 ExpectFilterAgrees(0, false, "lp type");
             }},
            {"low-pass slope", [&] { Choose("lp_slop", 2); }, 0x05, 0, 1,
             [&] {
                 EXPECT_EQ(live.mChannels[0].crossover.LpSlope(), 2);
                 EXPECT_EQ(Text("lp_slop"), "12 dB");
                 ExpectFilterAgrees(0, false, "lp slope");
                 // Both halves travel in one value, so a low-pass edit built from stale data would
                 // overwrite the high-pass settings made above.
                 ExpectFilterAgrees(0, true, "hp kept");
             }},
            {"high-pass flag dragged right",
             [&] {
                 const kit::Point at = graph->HpRect().Centre();
                 driver->Drag(at, {at.x + 60, at.y});
             },
             0x05, 0, -1,
             [&] {
                 EXPECT_GT(live.mChannels[0].crossover.HpFs(), 20);
                 ExpectFilterAgrees(0, true, "hp flag");
                 // The graph keeps its own idea of where the flag stands, so it is compared with
                 // the profile as well.
                 EXPECT_EQ(graph->GetHpFreq(), live.mChannels[0].crossover.HpFs());
             }},
            {"low-pass flag dragged left",
             [&] {
                 const kit::Point at = graph->LpRect().Centre();
                 driver->Drag(at, {at.x - 60, at.y});
             },
             0x05, 0, -1,
             [&] {
                 EXPECT_LT(live.mChannels[0].crossover.LpFs(), 20000);
                 ExpectFilterAgrees(0, false, "lp flag");
                 EXPECT_EQ(graph->GetLpFreq(), live.mChannels[0].crossover.LpFs());
             }},
            {"GEQ mode again (confirmed)", [&] { driver->Click("btn_arg_eq"); }, 0x06, 0, 0,
             [&] { EXPECT_FALSE(graph->GetDragAllDirection()); }},
            {"EQ point of band 6 dragged down in GEQ mode",
             [&] {
                 // Index 5 is band 6. Adding to y moves the point down, towards less gain.
                 const kit::Point at = graph->PointPos(5);
                 driver->Drag(at, {at.x + 30, at.y + 20});
             },
             0x06, 0, -1,
             [&] {
                 const StoredBand d = DecodeBand(dev.Param(0, 0x06, 0, 0, 5));
                 EXPECT_EQ(d.freq, live.mEqBands[0][5].freq);
                 EXPECT_LT(d.gain, -1.0);
                 ExpectBandAgrees(0, 5, "GEQ point");
                 // Neither the return to GEQ mode nor the edit of another band may disturb what
                 // was set in PEQ mode.
                 ExpectBandAgrees(0, kBand, "band 11 kept");
             }},
            {"band 6 made an all-pass in the type box", [&] { Choose("comb_eq_type", 1); }, 0x06, 0, 1,
             [&] {
                 // The type box works on the selected band, here the one dragged in the step
                 // before.
                 EXPECT_EQ(live.mEqBands[0][5].type, 1);
                 EXPECT_EQ(DecodeBand(dev.Param(0, 0x06, 0, 0, 5)).type, 1);
                 EXPECT_EQ(ChosenValue("comb_eq_type"), 1);
                 // An all-pass filter changes phase and not level, so its gain cell is locked.
                 EXPECT_FALSE(Find("eq_gain_5")->IsEnabled());
                 ExpectBandStored(0, 5);
             }},
            {"band 6 a peaking band again", [&] { Choose("comb_eq_type", 0); }, 0x06, 0, 1,
             [&] {
                 EXPECT_EQ(DecodeBand(dev.Param(0, 0x06, 0, 0, 5)).type, 0);
                 ExpectBandAgrees(0, 5, "peaking again");
             }},
            {"band 11 switched off", [&] { driver->Click("pt_enable_10"); }, 0x06, 0, 1,
             [&] {
                 // The stored band has no on/off bit, so off is expressed as a gain of 0 dB while
                 // its enable flag lives in the profile.
                 EXPECT_FALSE(live.mEqBands[0][kBand].enable);
                 EXPECT_FALSE(Selected("pt_enable_10"));
                 EXPECT_EQ(DecodeBand(dev.Param(0, 0x06, 0, 0, kBand)).gain, 0.0);  // off plays flat
                 EXPECT_EQ(Text("eq_gain_10"), "0.0");
             }},
            {"band 11 switched on", [&] { driver->Click("pt_enable_10"); }, 0x06, 0, 1,
             [&] {
                 EXPECT_TRUE(live.mEqBands[0][kBand].enable);
                 // The device was holding 0 dB, so a gain above 1 shows that the dragged value was
                 // kept and sent again.
                 EXPECT_GT(DecodeBand(dev.Param(0, 0x06, 0, 0, kBand)).gain, 1.0);
                 ExpectBandAgrees(0, kBand, "on again");
             }},
            {"EQ bypassed (confirmed)", [&] { driver->Click("btn_bypass"); }, 0x12, -1, 1,
             [&] {
                 EXPECT_TRUE(live.mChannels[0].bypass);
                 // Bypass is a value of its own, one byte per channel; the bands are not flattened
                 // for it, which the agreement check after the next step confirms.
                 EXPECT_EQ(dev.Param(0, 0x12, 0, 0), Bytes{1});
             }},
            {"EQ in force again (confirmed)", [&] { driver->Click("btn_bypass"); }, 0x12, -1, 1,
             [&] {
                 EXPECT_FALSE(live.mChannels[0].bypass);
                 EXPECT_EQ(dev.Param(0, 0x12, 0, 0), Bytes{0});
                 ExpectBandAgrees(0, kBand, "after bypass");
             }},
            {"EQ reset (confirmed)", [&] { driver->Click("btn_reset_eq"); }, 0x11, -1, 1,
             [&] {
                 // Only the reset frame is counted for this step, so each band is compared to show
                 // that the device and the profile arrive at the same defaults.
                 for (int b = 0; b < live.BandCount(0); ++b) {
                     SCOPED_TRACE(b);
                     EXPECT_EQ(live.mEqBands[0][b].gain, 0.0f);
                     ExpectBandStored(0, b);
                 }
                 ExpectBandAgrees(0, 5, "reset");
                 ExpectBandAgrees(0, kBand, "reset");
             }},
            {"EQ point of band 11 dragged up after the reset",
             [&] {
                 // Starts from the point's place after the reset and goes straight up, so gain
                 // must again travel from graph to device.
                 const kit::Point at = graph->PointPos(kBand);
                 driver->Drag(at, {at.x, at.y - 17});
             },
             0x06, 0, -1,
             [&] {
                 EXPECT_GT(DecodeBand(dev.Param(0, 0x06, 0, 0, kBand)).gain, 1.0);
                 ExpectBandAgrees(0, kBand, "dragged after the reset");
             }},
            {"mute", [&] { driver->Click("ch_mute_3"); }, 0x09, 3, 1,
             [&] {
                 EXPECT_EQ(dev.Param(0, 0x09, 0, 3), Bytes{1});
                 EXPECT_TRUE(live.mChannels[3].mute);
                 EXPECT_TRUE(Selected("ch_mute_3"));
             }},
            {"phase", [&] { driver->Click("ch_phase_3"); }, 0x0A, 3, 1,
             [&] {
                 EXPECT_EQ(dev.Param(0, 0x0A, 0, 3), Bytes{1});
                 EXPECT_TRUE(live.mChannels[3].phase);
                 EXPECT_EQ(Text("ch_phase_3"), "${reverse_phase}");
             }},
            {"solo", [&] { driver->Click("ch_solo_3"); }, 0x34, -1, 1,
             [&] {
                 EXPECT_EQ(dev.Param(0, 0x34, 0, 3), Bytes{1});
                 EXPECT_NE(live.mChannels[3].solo, 0);
                 EXPECT_TRUE(Selected("ch_solo_3"));
             }},
            {"pair 2 bridged", [&] { driver->Click("ch_bridge_2"); }, 0x4C, -1, 1,
             [&] {
                 // Count of pairs, then one flag per pair.
                 const Bytes b = dev.Param(0, 0x4C, 0);
                 // One count byte and three flags are needed before the flag of pair index 2 can
                 // be read.
                 ASSERT_GE(b.size(), 4u);
                 // Pair index 2 covers outputs 4 and 5 (2 * 2 and 2 * 2 + 1), the two compared
                 // below.
                 EXPECT_EQ(b[1 + 2], 1);
                 EXPECT_EQ(b[1 + 0], 0);
                 EXPECT_NE(live.mBridge[2], 0);
                 EXPECT_TRUE(Selected("ch_bridge_2"));
                 // The bridged half takes the master's settings, on the device too.
                 EXPECT_EQ(dev.Param(0, 0x08, 0, 5), dev.Param(0, 0x08, 0, 4));
                 EXPECT_EQ(dev.Param(0, 0x05, 0, 5), dev.Param(0, 0x05, 0, 4));
                 // Zero means that no busy window is left standing once the writes are through.
                 EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
             }},
            {"pair 3 unbridged", [&] { driver->Click("ch_bridge_2"); }, 0x4C, -1, 1,
             [&] {
                 const Bytes b = dev.Param(0, 0x4C, 0);
                 ASSERT_GE(b.size(), 4u);
                 EXPECT_EQ(b[1 + 2], 0);
                 EXPECT_EQ(live.mBridge[2], 0);
                 EXPECT_FALSE(Selected("ch_bridge_2"));
                 // Undoing the bridge must leave both halves with the routing and crossover the
                 // profile has for them, not just the master.
                 for (int ch : {4, 5}) {
                     SCOPED_TRACE(ch);
                     EXPECT_EQ(dev.Param(0, 0x0D, 0, ch), Bytes{static_cast<std::uint8_t>(live.mOutputs[ch])});
                     ExpectFilterStored(ch);
                 }
                 EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
             }},
            {"pair 3 bridged again", [&] { driver->Click("ch_bridge_2"); }, 0x4C, -1, 1,
             [&] { EXPECT_NE(live.mBridge[2], 0); }},
            {"outputs 1 and 2 linked in the link dialog", [&] { driver->Click("btn_link_select"); }, 0x0E, -1, 1,
             [&] {
                 // Link flag, pair count, then the pairs.
                 const Bytes b = dev.Param(0, 0x0E, 0);
                 // Flag on, one pair, and that pair written as 1 then 0. The partner table is
                 // checked in both directions, so neither output is left pointing elsewhere.
                 EXPECT_EQ(b, (Bytes{1, 1, 1, 0}));
                 EXPECT_EQ(dev.Param(0, 0x0F, 0), Bytes{1});  // and locked
                 EXPECT_TRUE(live.mLinkMode);
                 EXPECT_EQ(live.mLinkPartner[0], 1);
                 EXPECT_EQ(live.mLinkPartner[1], 0);
                 EXPECT_TRUE(Selected("btn_link_output"));
                 EXPECT_TRUE(Selected("btn_lock_output"));
                 // Output 2 takes output 1's EQ and crossover, on the device too; gain and
                 // delay keep their difference (this model links them with their delta).
                 EXPECT_EQ(live.mEqBands[1][kBand], live.mEqBands[0][kBand]);
                 EXPECT_EQ(live.mChannels[1].crossover.HpType(), live.mChannels[0].crossover.HpType());
                 ExpectFilterStored(1);
                 ExpectBandStored(1, kBand);
                 // The gain typed much earlier has to survive the linking; a plain copy of output
                 // 0 would overwrite it.
                 EXPECT_EQ(live.mChannels[1].gain, -6.0f);
                 EXPECT_EQ(StoredGainDb(dev.Param(0, 0x08, 0, 1)), -6);
                 EXPECT_EQ(Text("edit_ch_volume_1"), "-6dB");
                 EXPECT_EQ(Text("edit_ch_delay_1"), "10 in");
             }},
            {"outputs reset to their defaults (confirmed)", [&] { driver->Click("btn_reset_output"); }, 0x0E, -1, 1,
             [&] {
                 // back() on an empty list is undefined, so the step stops here if no message was
                 // shown.
                 ASSERT_FALSE(modals->Texts().empty());
                 EXPECT_EQ(modals->Texts().back(), "${empty_output_tips}");
                 // Flag off and no pairs. The steps before left a link and a bridge in place, so
                 // this reset has something to clear.
                 EXPECT_EQ(dev.Param(0, 0x0E, 0), (Bytes{0, 0}));
                 EXPECT_EQ(dev.Param(0, 0x0F, 0), Bytes{0});
                 const Bytes bridge = dev.Param(0, 0x4C, 0);
                 ASSERT_GE(bridge.size(), 4u);
                 EXPECT_EQ(bridge[1 + 2], 0);
                 EXPECT_FALSE(live.mLinkMode);
                 EXPECT_EQ(live.mBridge[2], 0);
                 EXPECT_FALSE(Selected("btn_link_output"));
                 EXPECT_FALSE(Selected("ch_bridge_2"));
                 // Each output is compared, not just those edited, since the reset covers them
                 // all.
                 for (int ch = 0; ch < cfg.mOUT_CHANNEL_NUMBER; ++ch) {
                     SCOPED_TRACE(ch);
                     EXPECT_EQ(dev.Param(0, 0x0D, 0, ch), Bytes{static_cast<std::uint8_t>(live.mOutputs[ch])});
                     ExpectFilterStored(ch);
                 }
                 ExpectFilterAgrees(0, true, "reset hp");
                 ExpectFilterAgrees(0, false, "reset lp");
                 EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
             }},
            {"every left output linked to its right one (two-choice box)", [&] { driver->Click("btn_link_output"); },
             0x0E, -1, 1,
             [&] {
                 EXPECT_TRUE(live.mLinkMode);
                 EXPECT_TRUE(Selected("btn_link_output"));
                 const Bytes b = dev.Param(0, 0x0E, 0);
                 ASSERT_GE(b.size(), 2u);
                 EXPECT_EQ(b[0], 1);
                 ASSERT_GE(b[1], 1);
                 // Each pair takes two bytes after the flag and the count: four pairs make 2 + 2 *
                 // 4 = 10. The loop below relies on this for its indices.
                 ASSERT_EQ(b.size(), 2u + 2u * b[1]);
                 // The checks hold both ways round, so they do not depend on which output of a
                 // pair comes first.
                 for (int k = 0; k < b[1]; ++k) {
                     const int from = b[2 + 2 * k], to = b[3 + 2 * k];
                     SCOPED_TRACE(from);
                     EXPECT_EQ(live.mLinkPartner[from], to);
                     EXPECT_EQ(live.mLinkPartner[to], from);
                     ExpectFilterStored(to);
                     EXPECT_EQ(dev.Param(0, 0x05, 0, to), dev.Param(0, 0x05, 0, from));
                     for (int band : {5, kBand}) {
                         ExpectBandStored(to, band);
                         EXPECT_EQ(dev.Param(0, 0x06, 0, to, band), dev.Param(0, 0x06, 0, from, band));
                     }
                 }
             }},
            {"gain typed on a linked output: its partner keeps the difference",
             [&] { TypeInto("edit_ch_volume_0", "-3"); }, 0x08, -1, 2,
             [&] {
                 // The numbers below have a meaning just when outputs 0 and 1 are partners.
                 ASSERT_EQ(live.mLinkPartner[0], 1);
                 EXPECT_EQ(StoredGainDb(dev.Param(0, 0x08, 0, 0)), -3);
                 // Output 1 was 6 dB below output 0 and stays so: -3 - 6 = -9. Each of the two
                 // outputs gets its own frame, hence the expected count of two.
                 EXPECT_EQ(StoredGainDb(dev.Param(0, 0x08, 0, 1)), -9);
                 EXPECT_EQ(live.mChannels[1].gain, -9.0f);
                 EXPECT_EQ(Text("edit_ch_volume_0"), "-3dB");
                 EXPECT_EQ(Text("edit_ch_volume_1"), "-9dB");
             }},
        };
        // The link dialog is answered as a user does: the first pair ticked, then confirm.
        std::set<kit::WindowHandle> answered;
        // Called for the modal windows of the steps. All but the link dialog are answered with 1,
        // which is what lets the confirmed steps go through.
        modals->code = [&](kit::WindowBase& w) {
            if (w.GetWindowClassName() != "CMsgLinkSelWnd") return 1;
            // The handle is noted before any click, so a further call for the same dialog, even
            // one during the clicks, does not tick the box a second time.
            if (!answered.insert(w.GetHandle()).second) return -1;
            kit::TestDriver d(w);
            d.Click("check_box_0");
            d.Click("confirm_btn");
            return -1;
        };
        for (const Edit& e : edits) {
            SCOPED_TRACE(e.what);
            // Without this the frames of earlier steps would be counted again.
            sim::Simulator::ClearTrace();
            e.act();
            Settle();
            // A user's pause: cached values (a dragged volume) go out on their flush tick.
            driver->Advance(clock->clock, 600);
            // The pause can queue further writes, which must be drained before frames are counted
            // and bytes compared.
            Settle();
            // An exact count catches a doubled write as well as a missing one. A drag sends as it
            // moves, so its number of frames is not fixed and one is enough.
            if (e.once >= 0) EXPECT_EQ(SetsFor(e.sub, e.ch), static_cast<std::size_t>(e.once));
            else EXPECT_GE(SetsFor(e.sub, e.ch), 1u);
            e.agree();
        }
        EXPECT_EQ(answered.size(), 1u);  // the link dialog opened once

        // Unplugged and back: the read-back shows what was shown before, so every value
        // above reached the device as the window showed it.
        std::vector<std::string> watched = {"hp_type", "hp_slop", "hp_freq", "lp_type", "lp_slop", "lp_freq",
                                            "eq_freq_10", "eq_q_10", "eq_gain_10", "ch_phase_3"};
        for (int ch = 0; ch < cfg.mOUT_CHANNEL_NUMBER; ++ch) {
            watched.push_back("edit_ch_volume_" + std::to_string(ch));
            watched.push_back("edit_ch_delay_" + std::to_string(ch));
            watched.push_back("ch_output_btn_" + std::to_string(ch));
        }
        // Taken before the unplugging, so the later comparison is with what the user last saw.
        std::map<std::string, std::string> before;
        for (const std::string& name : watched) before[name] = Text(name);
        // The mute shows as a selected state and not as text, so it is kept apart from the map.
        const bool muted = Selected("ch_mute_3");
        // The watched crossover and EQ controls follow the chosen output; the comparison is fair
        // only if it is the same before and after.
        ASSERT_EQ(live.mCurChannel, 0);
        dev.Unplug();
        Settle();
        ASSERT_FALSE(M().GetDeviceLink()->IsDeviceOpen());
        // Limits the two counts below to the frames of the reconnection.
        sim::Simulator::ClearTrace();
        dev.Plug();
        Settle();
        ASSERT_TRUE(M().GetDeviceLink()->IsDeviceOpen());
        // An exact number, so any change in what is read on connecting has to be followed here.
        EXPECT_EQ(Count(HostFrames(), sim::kOpGet), 186u);  // read back, not sent from memory
        // Had the program sent its own values to the device, equal texts would prove nothing about
        // what the device had stored.
        EXPECT_EQ(Count(HostFrames(), sim::kOpSet, sim::kCmdDsp), 0u);
        ASSERT_EQ(live.mCurChannel, 0);
        for (const std::string& name : watched) EXPECT_EQ(Text(name), before[name]) << name;
        EXPECT_EQ(Selected("ch_mute_3"), muted);
        // The comparison above would also pass with mute off both times, so the state itself is
        // checked too.
        EXPECT_TRUE(muted);
        ExpectBandAgrees(0, kBand, "read back");
        ExpectFilterAgrees(0, true, "read back hp");
        ExpectFilterAgrees(0, false, "read back lp");
    });
}

}  // namespace
