// EQ band editing, crossover editing and the graph refresh, in the host window against
// the simulator: the graph's notifications reach the controller as the main window
// routes them, and the frames it queues are read back from the simulator's trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "EditFixture.h"
#include "frame/ModelCfg.h"
#include "kit/controls/Button.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "ui/controls/UIEqualizer.h"

namespace ctltest {
namespace {

// Splits at blanks and reads each piece as hex, so the indexes count from the leading report id:
// in "00 AA 55 0A" the length 10 is at index 3.
std::vector<int> Bytes(const std::string& frame) {
    std::vector<int> out;
    std::istringstream in(frame);
    std::string t;
    while (in >> t) out.push_back(std::stoi(t, nullptr, 16));
    return out;
}

// One EQ_Ctrl frame as the test reads it.
struct EqFrame {
    int ch, band, freq;
    double gain;
    int type;
};
// Byte 15 holds two values: the low five bits are the whole gain plus 18, the top three the band
// type. Tenths are added on top of the whole part, also below zero, so 14 and 5 read as 14 - 18 +
// 0.5 = -3.5 dB. The frame must reach at least index 16; nothing checks its size here.
EqFrame ReadEq(const std::string& frame) {
    const std::vector<int> b = Bytes(frame);  // 00 AA 55 LEN 01 06 BB scene source ch band fH fL qI qF g t
    const int g = b[15];
    return {b[9], b[10], (b[11] << 8) | b[12], (g & 0x1F) - 18 + b[16] / 10.0, g >> 5};
}

class EqEditTest : public EditTest {
protected:
    // Connect() has to come before the rest, because it creates the host that receives the hook
    // and the manager whose profile is prepared below.
    void SetUp() override {
        EditTest::SetUp();
        Connect();
        // The throttle's stamp is a global and outlives a test, while the fake clock is new for
        // each one. An old stamp could hold back the first send.
        gEqLastSendTick = 0;
        // The rows of the main window's routing table this Part owns, for the host.
        host->onNotify = [this](kit::NotifyMsg& msg) {
            const std::string name = msg.sender ? msg.sender->GetName() : std::string();
            // One notification carries three facts: the prefix tells a band from the high-pass (1)
            // and low-pass (2) handles, the "_release" suffix marks the end of a drag, and the
            // sender's user data holds the point's index. Returning true keeps the host from
            // handling the message again.
            if (name == "equalizer" && msg.type.rfind("equalizer_", 0) == 0) {
                const bool release = msg.type.size() > 8 && msg.type.ends_with("_release");
                const int kind = msg.type.rfind("equalizer_hp", 0) == 0 ? 1 : msg.type.rfind("equalizer_lp", 0) == 0 ? 2 : 0;
                M().EqualizerCallback(std::atoi(msg.sender->GetUserData().c_str()), kind, release);
                return true;
            }
            if (msg.type == "itemselect") {
                if (name == "comb_eq_type") M().SetEqType();
                else if (name == "hp_slop") M().SetHpSlope();
                else if (name == "lp_slop") M().SetLpSlope();
                else if (name == "hp_type") M().SetHpType();
                else if (name == "lp_type") M().SetLpType();
                else return false;
                return true;
            }
            return false;
        };
        Profile& p = P();
        // The tests compare exact lists of frames, so the profile starts without link groups,
        // bridges or bypass, which would add frames or change them. A test that needs a partner or
        // a group sets it up itself.
        for (int ch = 0; ch < 16; ++ch) {
            p.mChannels[ch].bypass = false;
            p.mLinkGroup[ch] = 0;
            p.mShowOutChEqualizer[ch] = true;
        }
        p.mLinkMode = false;
        for (int& b : p.mBridge) b = 0;
        p.mCurChannel = 0;
        sim::Simulator::ClearTrace();
    }
    Profile& P() { return M().mCurProfile; }
    UIEqualizer* Graph() { return dynamic_cast<UIEqualizer*>(Find("equalizer")); }
    std::vector<EqFrame> EqSent() {
        std::vector<EqFrame> out;
        for (const std::string& s : Sent(0x06)) out.push_back(ReadEq(s));
        return out;
    }
    // Draining comes first: a frame still queued would otherwise be written after the clear and be
    // counted for the next step.
    void Clear() {
        Drain();
        sim::Simulator::ClearTrace();
    }
    void Advance(std::uint64_t ms) { clock->clock.Advance(ms); }
    kit::Control* C(const char* f, int i) {
        char n[64];
        std::snprintf(n, sizeof n, f, i);
        return Find(n);
    }
};

// Band 10 is dragged with real mouse input, so the whole path is covered: the graph's hit test,
// its notification, the routing in SetUp and the throttle in the controller.
TEST_F(EqEditTest, DragSendsAtMostEvery500msAndAtTheRelease) {
    P().mEqBands[0][10] = EqBand(0.0f, 2.0f, 1000, true, 0);
    M().UpdateEqualizer(10);
    Clear();
    UIEqualizer* g = Graph();
    const kit::Point start = g->PointPos(10);
    // Replies take the link some fake milliseconds, so the moves go at fixed times.
    const std::uint64_t t0 = platform::NowMs();
    // Moves the clock to t after the start, not by a fixed amount, so time used up by replies does
    // not shift the later moves. The comparison also protects the unsigned subtraction from
    // wrapping when that time has already passed.
    auto at = [&](std::uint64_t t) {
        const std::uint64_t now = platform::NowMs();
        if (t0 + t > now) Advance(t0 + t - now);
    };
    driver->Press(start);
    int y = start.y;
    std::vector<int> sentAt;
    // A move every 100 ms for 2 s.
    for (int t = 100; t <= 2000; t += 100) {
        at(t);
        y -= 2;
        // EqSent() drains the link, so the count is final before the move and a late frame is not
        // credited to the wrong one.
        const std::size_t before = EqSent().size();
        driver->MoveTo({start.x, y}, true);
        if (EqSent().size() > before) sentAt.push_back(t);
    }
    // The gap must exceed 500 ms. After the send at 100, the move at 600 is exactly 500 later and
    // is held back, so 700 is the next; 1300 and 1900 follow in the same way. The release adds the
    // fifth frame, whatever the throttle says.
    EXPECT_EQ(sentAt, (std::vector<int>{100, 700, 1300, 1900}));
    driver->Release({start.x, y});
    const std::vector<EqFrame> all = EqSent();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.back().band, 10);
    // The wire carries tenths of a decibel, so it may differ from the record by half a tenth plus
    // float error.
    EXPECT_NEAR(all.back().gain, P().mEqBands[0][10].gain, 0.051);
    EXPECT_GT(P().mEqBands[0][10].gain, 1.0f);

    // 500 ms after a send is throttled, 501 ms is sent.
    Clear();
    const kit::Point p = g->PointPos(10);
    driver->Press(p);
    // The release above was a send too. One second puts it well behind, so the next move goes out
    // at once and sets a fresh stamp.
    Advance(1000);
    driver->MoveTo({p.x, p.y - 3}, true);
    ASSERT_EQ(EqSent().size(), 1u);
    const std::uint64_t sent = gEqLastSendTick;
    // The stamp is the base here, not the time of the move. The difference is unsigned, so this
    // needs the replies to have used less than 500 ms since the send.
    Advance(sent + 500 - platform::NowMs());
    driver->MoveTo({p.x, p.y - 6}, true);
    EXPECT_EQ(EqSent().size(), 1u);
    Advance(1);
    driver->MoveTo({p.x, p.y - 9}, true);
    EXPECT_EQ(EqSent().size(), 2u);
    driver->Release({p.x, p.y - 9});
}

// Values are rounded once, when stored, so record, table and frame agree. A gain of 5.77 becomes
// 5.8, is shown as "5.8" and travels as 23 (18 + 5) and 8; -3.04 becomes -3.0 and travels as 15
// and 0.
TEST_F(EqEditTest, ADraggedPointKeepsWhatTheTableShowsAndTheWireCarries) {
    P().mEqBands[0][10] = EqBand(0.0f, 2.0f, 1000, true, 0);
    M().UpdateEqualizer(10);
    Clear();
    // The graph's point as a drag leaves it: finer than tenths of a dB and hundredths of Q.
    struct Case {
        float gain, q;
        float storedGain, storedQ;
        const char *gainText, *qText;
        int wireGain, wireTenths, wireQ, wireQHundredths;  // gain + 18 whole, tenths; Q whole, hundredths
    } cases[] = {
        {5.77f, 1.397f, 5.8f, 1.4f, "5.8", "1.40", 23, 8, 1, 40},
        {-3.04f, 2.334f, -3.0f, 2.33f, "-3.0", "2.33", 15, 0, 2, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gainText);
        Clear();
        EqBand pts[31];
        // SetEqPoints takes the whole set, so the points are read back first and only point 10 is
        // changed.
        for (int b = 0; b < 31; ++b) pts[b] = Graph()->GetEqPoint(b);
        pts[10].gain = c.gain;
        pts[10].Q = c.q;
        Graph()->SetEqPoints(pts, 31, 10);
        gEqLastSendTick = 0;
        M().EqualizerCallback(10, 0, true);
        EXPECT_FLOAT_EQ(P().mEqBands[0][10].gain, c.storedGain);
        EXPECT_FLOAT_EQ(P().mEqBands[0][10].Q, c.storedQ);
        EXPECT_EQ(Find("eq_gain_10")->GetText(), c.gainText);
        EXPECT_EQ(Find("eq_q_10")->GetText(), c.qText);
        const std::vector<std::string> sent = Sent(0x06);
        ASSERT_EQ(sent.size(), 1u);
        const std::vector<int> b = Bytes(sent[0]);
        // The mask removes the type bits, which share the byte with the whole gain.
        EXPECT_EQ((std::vector<int>{b[13], b[14], b[15] & 0x1F, b[16]}),
                  (std::vector<int>{c.wireQ, c.wireQHundredths, c.wireGain, c.wireTenths}));
    }
}

TEST_F(EqEditTest, EditsOnABypassedChannel) {
    struct Case {
        float target;
        bool clears;
    } cases[] = {{1.0f, true}, {0.0005f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Ten bands per decade from 20 Hz: band 10 lies at 200 Hz and band 30 at 20000 Hz. Gains
        // start at 0 so that only the bands set below have anything to clear.
        for (int b = 0; b < 31; ++b)
            P().mEqBands[0][b] = EqBand(0.0f, 2.0f, static_cast<int>(20 * std::pow(10.0, b / 10.0)), true, 0);
        P().mEqBands[0][1].gain = 3.0f;
        P().mEqBands[0][2].gain = -2.0f;
        // The bypass is set before the refresh, so the graph takes on the bypassed state that a
        // user would start dragging from.
        P().mChannels[0].bypass = true;
        M().UpdateEqualizer(-1);
        Clear();
        // The graph's point 4 as a drag leaves it.
        EqBand pts[31];
        for (int b = 0; b < 31; ++b) pts[b] = Graph()->GetEqPoint(b);
        pts[4].gain = c.target;
        Graph()->SetEqPoints(pts, 31, 4);
        M().EqualizerCallback(4, 0, false);
        const std::vector<EqFrame> eq = EqSent();
        // A real change ends the bypass. Bands 1 and 2 held gains that the bypass kept out of
        // effect, so they are zeroed and sent before band 4, and the 0x12 frame with 00 switches
        // the bypass off. The other 28 bands are already at 0 and cause no frames.
        if (c.clears) {
            EXPECT_EQ(P().mEqBands[0][1].gain, 0.0f);
            EXPECT_EQ(P().mEqBands[0][2].gain, 0.0f);
            EXPECT_EQ(P().mEqBands[0][4].gain, 1.0f);
            EXPECT_FALSE(P().mChannels[0].bypass);
            ASSERT_EQ(eq.size(), 3u);  // two bands zeroed, then band 4, at once
            EXPECT_EQ(eq[0].band, 1);
            EXPECT_EQ(eq[1].band, 2);
            EXPECT_EQ(eq[2].band, 4);
            EXPECT_NEAR(eq[2].gain, 1.0, 1e-9);
            EXPECT_EQ(Sent(0x12), (std::vector<std::string>{F("01 12 BB 00 00 00 00 00")}));
        } else {
            // A move of 0.0005 dB counts as no change, so the stored gains survive and the channel
            // stays bypassed.
            EXPECT_EQ(P().mEqBands[0][1].gain, 3.0f);
            EXPECT_EQ(P().mEqBands[0][2].gain, -2.0f);
            EXPECT_TRUE(P().mChannels[0].bypass);
            EXPECT_TRUE(Sent(0x12).empty());
        }
    }

    // A hover over the points of a bypassed channel only selects: nothing stored, nothing sent.
    P().mEqBands[0][1].gain = 3.0f;
    P().mChannels[0].bypass = true;
    M().UpdateEqualizer(-1);
    Clear();
    driver->Hover(Graph()->PointPos(6));
    // Band 1 is the telling one: it has a stored gain, which would be zeroed if selecting a point
    // counted as an edit.
    driver->Hover(Graph()->PointPos(1));
    EXPECT_EQ(Graph()->mCurrentControlIndex, 1);
    EXPECT_EQ(P().mEqBands[0][1].gain, 3.0f);
    EXPECT_TRUE(P().mChannels[0].bypass);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(EqEditTest, TypedEditsAndTheirFallbacks) {
    P().mEqBands[0][3] = EqBand(2.0f, 2.0f, 1000, true, 0);
    M().UpdateEqView(0);
    struct Case {
        const char* freq;
        const char* q;
        const char* gain;
        int wantFreq;
        float wantQ, wantGain;
    } cases[] = {
        {"1k2", "2.00", "2.0", 1200, 2.0f, 2.0f},
        {"1K5", "2.00", "2.0", 1500, 2.0f, 2.0f},
        {"20001", "2.00", "2.0", 1500, 2.0f, 2.0f},  // out of range: the stored frequency
        {"1500", "abc", "2.0", 1500, 0.5f, 2.0f},    // not a number: the smallest Q
        {"1500", "0.50", "20", 1500, 0.5f, 12.0f},   // limited by the slider's range
    };
    // The cases build on each other. "20001" falls back to 1500 only because "1K5" stored that
    // just before. The gain of "20" ends at 12.0 because the slider counts tenths and stops at
    // 120.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq + std::string(" ") + c.q + " " + c.gain);
        C("eq_freq_%d", 3)->SetText(c.freq);
        C("eq_q_%d", 3)->SetText(c.q);
        C("eq_gain_%d", 3)->SetText(c.gain);
        M().SetChEqEdit(3);
        const EqBand& b = P().mEqBands[0][3];
        EXPECT_EQ(b.freq, c.wantFreq);
        EXPECT_FLOAT_EQ(b.Q, c.wantQ);
        EXPECT_FLOAT_EQ(b.gain, c.wantGain);
    }
    EXPECT_EQ(C("eq_gain_%d", 3)->GetText(), "12.0");
    EXPECT_EQ(C("eq_freq_%d", 3)->GetText(), "1500");
    // A focus pass over the row without typing sends nothing.
    Clear();
    // The edits now show the stored values in their normal form, so reading them back finds no
    // difference. Row 4 was filled by UpdateEqView.
    M().SetChEqEdit(3);
    M().SetChEqEdit(4);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(EqEditTest, FrequencyTextsAndSteps) {
    // A digit behind the K counts as hundreds, so "1K5" is 1500. A decimal fraction is lost, so
    // "1.5k" is 1000, and text that does not start with a number gives 0.
    struct { const char* text; int f; } parse[] = {
        {"1K5", 1500}, {"2k", 2000}, {"1.5k", 1000}, {"800", 800}, {"K5", 0}, {"  12", 12}, {"abc", 0}, {"1k2Hz", 1200}};
    for (auto c : parse) EXPECT_EQ(ParseEqFrequency(c.text), c.f) << c.text;
    struct { int f; bool up; int next; } steps[] = {
        {20, true, 21}, {21, true, 22}, {1000, true, 1026}, {1000, false, 957}, {20000, true, 20000}, {21, false, 20}};
    for (auto c : steps) EXPECT_EQ(StepFrequency(c.f, c.up), c.next) << c.f << " " << c.up;
    // Frequencies are whole numbers, so at the low end a small ratio could round back to the same
    // value and leave the button stuck. The sweep checks that each step really moves; the two ends
    // are left out because the steps stop there.
    for (int f = 21; f < 20000; f += 7) {
        EXPECT_GT(StepFrequency(f, true), f) << f;
        EXPECT_LT(StepFrequency(f, false), f) << f;
    }
    // At the ends the steps stop; a Q step at the largest Q does nothing.
    P().mEqBands[0][2] = EqBand(0.0f, 9.0f, 20000, true, 0);
    M().UpdateEqView(0);
    Clear();
    M().SetEqFreqUp(2, true);
    M().SetEqQUp(2, true);
    EXPECT_TRUE(Sent().empty());
    M().SetEqFreqUp(2, false);
    EXPECT_EQ(P().mEqBands[0][2].freq, StepFrequency(20000, false));
    EXPECT_EQ(EqSent().size(), 1u);
}

TEST_F(EqEditTest, OnOffKeepsTheGainAndTypeOneOnBand7) {
    P().mEqBands[0][5] = EqBand(5.0f, 2.0f, 1000, true, 0);
    M().UpdateEqView(0);
    Clear();
    // The call toggles the band. Switching off sends 0 dB but leaves 5.0 in the record, which is
    // where the second call gets the gain to send again.
    M().OnEqEnable(5);
    std::vector<EqFrame> eq = EqSent();
    ASSERT_EQ(eq.size(), 1u);
    EXPECT_EQ(eq[0].gain, 0.0);
    EXPECT_EQ(P().mEqBands[0][5].gain, 5.0f);
    EXPECT_FALSE(P().mEqBands[0][5].enable);
    Clear();
    M().OnEqEnable(5);
    eq = EqSent();
    ASSERT_EQ(eq.size(), 1u);
    EXPECT_EQ(eq[0].gain, 5.0);
    // The slider works in tenths of a decibel, so 5.0 dB stands at 50.
    EXPECT_EQ(dynamic_cast<kit::Slider*>(C("eq_slider_%d", 5))->GetValue(), 50);

    // Type 1 on band 7 with channel 1 as the bridged partner.
    P().mBridge[0] = 1;
    P().mEqBands[0][7] = EqBand(4.0f, 2.0f, 2000, true, 0);
    P().mEqBands[1][7] = EqBand(4.0f, 2.0f, 2000, true, 0);
    M().UpdateEqualizer(7);
    Clear();
    // The selection comes back as an itemselect notification, which the hook from SetUp passes to
    // SetEqType.
    dynamic_cast<kit::Combo*>(Find("comb_eq_type"))->SelectItem(1, false, true);
    EXPECT_EQ(P().mEqBands[0][7].type, 1);
    // Type 1 is the all-pass, which turns the phase and leaves the level alone. A gain has no
    // meaning for it, so it is set to 0 on both channels and its edit and slider are disabled.
    EXPECT_EQ(P().mEqBands[0][7].gain, 0.0f);
    EXPECT_EQ(P().mEqBands[1][7].type, 1);
    EXPECT_EQ(P().mEqBands[1][7].gain, 0.0f);
    EXPECT_EQ(C("eq_container_%d", 7)->GetBkColor(), 0xFF0088FFu);
    EXPECT_FALSE(C("eq_gain_%d", 7)->IsEnabled());
    EXPECT_FALSE(C("eq_slider_%d", 7)->IsEnabled());
    eq = EqSent();
    ASSERT_EQ(eq.size(), 2u);  // the partner, then the channel
    EXPECT_EQ(eq[0].ch, 1);
    EXPECT_EQ(eq[1].ch, 0);
    EXPECT_EQ(eq[1].type, 1);
    // The refresh selecting band 7 again (its own type) writes nothing.
    Clear();
    M().UpdateEqualizer(7);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(EqEditTest, BypassRestoreAndReset) {
    for (int b = 0; b < 31; ++b) P().mEqBands[0][b] = EqBand(b == 2 ? 3.0f : 0.0f, 2.0f, 1000, true, 0);
    M().UpdateEqView(0);
    Clear();
    M().SetOutputBypass();
    ASSERT_FALSE(boxes->texts.empty());
    // No language is loaded, so the text stays the bare key. BoxWatcher closes the box with code
    // 1, which lets the action go ahead.
    EXPECT_EQ(boxes->texts.back(), "${bypass_all_eq_tips}");
    EXPECT_TRUE(P().mChannels[0].bypass);
    EXPECT_EQ(Sent(0x12), (std::vector<std::string>{F("01 12 BB 00 00 00 00 01")}));
    // While the channel is bypassed the rows show 0.0, but the record keeps 3.0. Restoring
    // therefore only has to show the stored values again.
    EXPECT_EQ(C("eq_gain_%d", 2)->GetText(), "0.0");
    EXPECT_EQ(P().mEqBands[0][2].gain, 3.0f);
    Clear();
    M().SetOutputBypass();
    EXPECT_EQ(boxes->texts.back(), "${restore_all_eq_tips}");
    EXPECT_FALSE(P().mChannels[0].bypass);
    EXPECT_EQ(C("eq_gain_%d", 2)->GetText(), "3.0");

    // Reset with a partner: one reset command naming both channels.
    P().mBridge[0] = 1;
    Clear();
    M().SetOutputEqReset();
    EXPECT_EQ(boxes->texts.back(), "${reset_all_eq_tips}");
    // The data is a count followed by the channels: 02, then 00 and 01.
    EXPECT_EQ(Sent(0x11), (std::vector<std::string>{F("01 11 BB 00 00 02 00 01")}));
    EXPECT_EQ(P().mEqBands[0][2].gain, 0.0f);
    EXPECT_EQ(P().mEqBands[1][2].gain, 0.0f);
}

TEST_F(EqEditTest, CrossoverFrequenciesStayInOrder) {
    struct Case {
        bool high;
        int hp, lp;
        const char* text;
        int want;
    } cases[] = {
        {true, 100, 2000, "3k", 2000}, {true, 100, 2000, "10", 20}, {true, 100, 2000, "25000", 2000},
        {true, 100, 2000, "500", 500}, {false, 800, 5000, "500", 800}, {false, 800, 5000, "25000", 20000},
        {false, 800, 5000, "1k2", 1200},
    };
    // The two filters may meet but not cross. With the low-pass at 2000, "3k" for the high-pass
    // ends at 2000; with the high-pass at 800, "500" for the low-pass ends at 800. The outer
    // limits are 20 and 20000 Hz. The edit is rewritten with the value that was kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        P().mChannels[0].crossover = Crossover(c.hp, 1, 2, c.lp, 1, 2);
        Clear();
        Find(c.high ? "hp_freq" : "lp_freq")->SetText(c.text);
        c.high ? M().SetHpFreq() : M().SetLpFreq();
        const Crossover& x = P().mChannels[0].crossover;
        EXPECT_EQ(c.high ? x.HpFs() : x.LpFs(), c.want);
        EXPECT_EQ(Find(c.high ? "hp_freq" : "lp_freq")->GetText(), std::to_string(c.want) + "Hz");
        const std::vector<std::string> sent = Sent(0x05);
        ASSERT_EQ(sent.size(), 1u);
        // A crossover frame has the channel at index 9, the filter at 10, the type at 11, the
        // frequency at 12 and 13 and the slope at 14.
        EXPECT_EQ(Bytes(sent[0])[10], c.high ? 2 : 1);  // the filter byte
    }
    // A step up of the high-pass stops at the low-pass; a commit of the shown text does nothing.
    P().mChannels[0].crossover = Crossover(1990, 1, 2, 2000, 1, 2);
    // Writes the record into the edits, so that the commit below reads a text equal to the stored
    // value.
    M().SetFreqDivider(0);
    Clear();
    M().SetHpFreq();
    EXPECT_TRUE(Sent().empty());
    M().SetHpFreqUp(true);
    EXPECT_EQ(P().mChannels[0].crossover.HpFs(), 2000);
}

// Linkwitz-Riley filters exist only in even orders. The slope therefore goes from 3 to 4 in a
// first frame that still carries type 1, and the new type follows in a second. In the opposite
// order the device would briefly hold the new type with an odd slope.
TEST_F(EqEditTest, LinkwitzRileyMovesAnOddSlopeUpFirst) {
    P().mChannels[0].crossover = Crossover(100, 1, 3, 2000, 1, 2);
    M().SetFreqDivider(0);
    Clear();
    dynamic_cast<kit::Combo*>(Find("hp_type"))->SelectItem(2, false, true);
    const Crossover& x = P().mChannels[0].crossover;
    EXPECT_EQ(x.HpSlope(), 4);
    EXPECT_EQ(x.HpType(), 2);
    const std::vector<std::string> sent = Sent(0x05);
    ASSERT_EQ(sent.size(), 2u);
    // filter, type, frequency (2 bytes), slope
    EXPECT_EQ(Bytes(sent[0])[11], 1);
    EXPECT_EQ(Bytes(sent[0])[14], 4);
    EXPECT_EQ(Bytes(sent[1])[11], 2);
    auto* slopes = dynamic_cast<kit::Combo*>(Find("hp_slop"));
    for (int i : {1, 3, 5, 7}) EXPECT_FALSE(slopes->GetItemAt(i)->IsEnabled()) << i;
    EXPECT_TRUE(slopes->GetItemAt(4)->IsEnabled());
    // The slope already stored sends nothing.
    Clear();
    slopes->SelectItem(4, false, true);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(EqEditTest, AGroupOfThreeAndThePartner) {
    for (int ch : {0, 3, 5}) P().mLinkGroup[ch] = 2;
    P().mBridge[0] = 1;  // channel 1 is the partner
    for (int ch = 0; ch < 6; ++ch) P().mChannels[ch].crossover = Crossover(100, 1, 2, 2000, 1, 2);
    M().SetFreqDivider(0);
    Clear();
    dynamic_cast<kit::Combo*>(Find("hp_slop"))->SelectItem(4, false, true);
    std::vector<int> channels;
    for (const std::string& s : Sent(0x05)) channels.push_back(Bytes(s)[9]);
    // The three group members come first, then the channel itself and its bridge partner, so
    // channel 0 is written twice. Channel 2 is in neither set and keeps its slope.
    EXPECT_EQ(channels, (std::vector<int>{0, 3, 5, 0, 1}));
    for (int ch : {0, 1, 3, 5}) EXPECT_EQ(P().mChannels[ch].crossover.HpSlope(), 4) << ch;
    EXPECT_EQ(P().mChannels[2].crossover.HpSlope(), 2);

    // A band drag: the members are stored and sent with the channel, on the same throttle.
    P().mEqBands[0][3] = EqBand(0.0f, 2.0f, 500, true, 0);
    M().UpdateEqualizer(3);
    Clear();
    EqBand pts[31];
    for (int b = 0; b < 31; ++b) pts[b] = Graph()->GetEqPoint(b);
    pts[3].gain = 4.0f;
    Graph()->SetEqPoints(pts, 31, 3);
    M().EqualizerCallback(3, 0, false);
    std::vector<int> eqChannels;
    for (const EqFrame& f : EqSent()) eqChannels.push_back(f.ch);
    // A band edit writes each channel once: the group in ascending order, then the partner, which
    // is not a member.
    EXPECT_EQ(eqChannels, (std::vector<int>{0, 3, 5, 1}));
    EXPECT_EQ(P().mEqBands[5][3].gain, 4.0f);
    Clear();
    pts[3].gain = 5.0f;
    Graph()->SetEqPoints(pts, 31, 3);
    M().EqualizerCallback(3, 0, false);  // within 500 ms: stored, not sent
    EXPECT_TRUE(EqSent().empty());
    EXPECT_EQ(P().mEqBands[3][3].gain, 5.0f);
    // The release ignores the throttle, so the value held back above reaches all four channels.
    M().EqualizerCallback(3, 0, true);
    EXPECT_EQ(EqSent().size(), 4u);
}

TEST_F(EqEditTest, RefreshSelectsTheBandTypeAndShowsTheRows) {
    P().mEqBands[0][5] = EqBand(0.0f, 2.0f, 1000, true, EQ_BAND_ALLPASS);
    // With -1 no band is selected, so there is no type to show and the combo is disabled.
    M().UpdateEqualizer(-1);
    auto* combo = dynamic_cast<kit::Combo*>(Find("comb_eq_type"));
    EXPECT_FALSE(combo->IsEnabled());
    M().UpdateEqualizer(5);
    EXPECT_TRUE(combo->IsEnabled());
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(Graph()->mCurrentControlIndex, 5);
    // A hidden channel's row is recomputed when it is shown again.
    P().mEqBands[4][0] = EqBand(6.0f, 1.0f, 1000, true, 0);
    P().mChannels[4].crossover = Crossover();
    // SetChShow takes the new state from the option, so the option is changed first and the
    // handler is then called directly.
    dynamic_cast<kit::Option*>(C("ch_show_%d", 4))->Selected(false, false);
    M().SetChShow(4);
    EXPECT_FALSE(P().mShowOutChEqualizer[4]);
    // The gain changes while the channel is hidden and no refresh is requested. A peak of 9
    // instead of 6 therefore proves that showing the channel recomputes its row.
    P().mEqBands[4][0].gain = 9.0f;
    dynamic_cast<kit::Option*>(C("ch_show_%d", 4))->Selected(true, false);
    M().SetChShow(4);
    const CurveWork& w = P().Curves();
    double peak = -100;
    // The curve is sampled at fixed points, which need not hit 1000 Hz exactly, hence the
    // tolerance of 0.2 dB.
    for (int i = 0; i < kCurvePoints; ++i) peak = std::max(peak, w.mag[4][i]);
    EXPECT_NEAR(peak, 9.0, 0.2);
}

}  // namespace
}  // namespace ctltest
