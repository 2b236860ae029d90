// The mixer against the simulated device: cells ticked, dragged and typed, bridged
// partners, clearing, input phase, cross-source feeds, the rows a source shows and the clip lamps.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "DeviceDialogFixture.h"
#include "dialogs/MixerWnd.h"
#include "kit/Control.h"
#include "kit/controls/Button.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Slider.h"
#include "model/Profile.h"
#include "sim/Sim.h"

namespace dlgtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The source most cases work on; it is the first index of the mixer arrays in the profile.
constexpr int kLow = 4;

kit::Option* OptionOf(kit::WindowBase& w, const std::string& name) {
    return dynamic_cast<kit::Option*>(w.FindControl(name));
}
// A control that doesn't exist counts as not visible.
bool Visible(kit::WindowBase& w, const std::string& name) {
    kit::Control* c = w.FindControl(name);
    return c && c->IsVisible();
}

// Control names and arrays order a cell differently: box_edit_5_2 is output 5, input 2, while its
// level is mInputMixVolume[source][2][5]. Routing is a bit mask per output, mInputs[source][5],
// where input 2 is bit 0x4.
class MixerTest : public DeviceDialogTest {
protected:
    void SetUp() override {
        DeviceDialogTest::SetUp();
        // The defaults route inputs everywhere; the cases start from an empty matrix.
        for (int s : {kLow, 5, 0}) {
            // Both parts of a cell are cleared, the route mask and the level, because either could
            // otherwise carry a default into a test.
            for (auto& v : P().mInputs[s]) v = 0;
            for (auto& row : P().mInputMixVolume[s])
                for (auto& v : row) v = 0;
        }
    }
    Profile& P() { return M().mCurProfile; }
    // Opens the mixer of `source`, runs `drive` inside it and closes it.
    void Run(int source, const std::function<void(CMixerWnd&, kit::TestDriver&)>& drive) {
        // Registered before opening, since the callback closes the window and so lets OpenMixerWnd
        // return.
        DriveNext(CMixerWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            EXPECT_EQ(g_MixerWnd, w.GetHandle());
            drive(dynamic_cast<CMixerWnd&>(w), d);
            w.Close(1);
        });
        // The result is the value given to Close. The global handle is set while the window is
        // open and must be 0 again afterwards.
        EXPECT_EQ(OpenMixerWnd(Owner(), source, M()), 1);
        EXPECT_EQ(g_MixerWnd, 0u);
    }
};

TEST_F(MixerTest, TickingACellAtStoredZeroSendsFullLevelAndItsRoute) {
    std::vector<std::string> sent;
    Run(kLow, [&](CMixerWnd& w, kit::TestDriver& d) {
        // This also makes sure that the commands read after the click come from the click alone.
        EXPECT_THAT(Sent(), IsEmpty());  // building the matrix sends nothing
        // A ticked cell at level 0 would carry nothing, so ticking raises it to 100. The level
        // goes out first and the route mask second, and the expectation below fixes that order.
        d.Click("box_enable_5_2");
        sent = Sent();
        EXPECT_EQ(Text(w, "box_edit_5_2"), "100");
        EXPECT_EQ(SliderValue(w, "box_volume_5_2"), 100);
    });
    EXPECT_THAT(sent, ElementsAre("00 AA 55 09 01 24 BB 00 04 02 05 05 64 A3", "00 AA 55 09 01 0B BB 00 04 05 05 00 04 1E"));
    EXPECT_EQ(P().mInputs[kLow][5], 0x4);
    EXPECT_EQ(P().mInputMixVolume[kLow][2][5], 100);
}

TEST_F(MixerTest, SliderToZeroUnticksWithOneTrim) {
    P().mInputs[kLow][5] = 0x4;
    P().mInputMixVolume[kLow][2][5] = 40;
    std::vector<std::string> trims, masks;
    // Starts as true, so the check for an unticked box can't pass if the callback never ran.
    bool ticked = true;
    Run(kLow, [&](CMixerWnd& w, kit::TestDriver&) {
        EXPECT_TRUE(OptionOf(w, "box_enable_5_2")->IsSelected());
        EXPECT_EQ(Text(w, "box_edit_5_2"), "40");
        // The slider is set and its handler then called by hand, with the input first and the
        // output second.
        dynamic_cast<kit::Slider*>(w.FindControl("box_volume_5_2"))->SetValue(0);
        w.OnVolSliderChanged(2, 5);
        const std::vector<std::string> all = Sent();
        // Each byte takes three characters with its space, so offset 15 is the sixth byte, the
        // command number. Whatever isn't 24 lands in masks, so an unexpected extra command fails
        // the test as well.
        for (const std::string& s : all) (s.compare(15, 2, "24") == 0 ? trims : masks).push_back(s);
        ticked = OptionOf(w, "box_enable_5_2")->IsSelected();
    });
    EXPECT_THAT(trims, ElementsAre("00 AA 55 09 01 24 BB 00 04 02 05 05 00 07"));
    EXPECT_THAT(masks, ElementsAre("00 AA 55 09 01 0B BB 00 04 05 05 00 00 22"));
    EXPECT_FALSE(ticked);
    // Level 0 also clears the route bit, so a cell's tick and its level agree.
    EXPECT_EQ(P().mInputs[kLow][5], 0);
}

// A typed level and the arrow steps, limited to the slider's range.
TEST_F(MixerTest, TypedLevelsAndSteps) {
    struct Case {
        const char* typed;
        const char* event;
        int level;
    } cases[] = {{"55", "return", 55}, {"55", "valuechangedup", 56}, {"0", "valuechangeddown", 0},
                 {"250", "return", 100}, {"100", "valuechangedup", 100}, {"-7", "killfocus", 0}};
    // The cell is output 0, input 1. Typing 55 and stepping up gives 56 without a commit in
    // between, because the step starts from the text. 250 is limited to 100 and -7 to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.event);
        // Each case starts from an unrouted cell at 0, so the level of the case before can't
        // satisfy it.
        P().mInputs[kLow][0] = 0;
        P().mInputMixVolume[kLow][1][0] = 0;
        Run(kLow, [&](CMixerWnd& w, kit::TestDriver&) {
            kit::Control* edit = w.FindControl("box_edit_0_1");
            edit->SetText(c.typed);
            kit::NotifyMsg msg;
            msg.type = c.event;
            msg.sender = edit;
            w.Notify(msg);
            EXPECT_EQ(SliderValue(w, "box_volume_0_1"), c.level);
            EXPECT_EQ(OptionOf(w, "box_enable_0_1")->IsSelected(), c.level > 0);
        });
        EXPECT_EQ(P().mInputMixVolume[kLow][1][0], c.level);
        // Input 1 is bit 1 of the output's mask, set exactly when the level is above 0.
        EXPECT_EQ((P().mInputs[kLow][0] >> 1) & 1, c.level > 0 ? 1 : 0);
    }
}

TEST_F(MixerTest, ABridgedPairTakesTheSameCell) {
    for (const bool bridged : {true, false}) {
        SCOPED_TRACE(bridged);
        // Entry 1 covers outputs 2 and 3, that is 1 * 2 and 1 * 2 + 1.
        P().mBridge[1] = bridged ? 1 : 0;
        P().mInputs[kLow][2] = P().mInputs[kLow][3] = 0;
        P().mInputMixVolume[kLow][0][2] = P().mInputMixVolume[kLow][0][3] = 0;
        std::vector<std::string> trims;
        Run(kLow, [&](CMixerWnd& w, kit::TestDriver&) {
            Sent();
            // Sets input 0 on output 2 to 30. With the bridge on, output 3 gets the same level and
            // route in its own command; with it off, output 3 stays at 0.
            w.OnVolChanged(0, 2, 30, false);
            trims = Sent(0x01, 0x24);
            EXPECT_EQ(Text(w, "box_edit_3_0"), bridged ? "30" : "0");
        });
        if (bridged) {
            EXPECT_THAT(trims, ElementsAre("00 AA 55 09 01 24 BB 00 04 00 02 02 1E F1",
                                           "00 AA 55 09 01 24 BB 00 04 00 03 03 1E EF"));
        } else {
            EXPECT_THAT(trims, ElementsAre("00 AA 55 09 01 24 BB 00 04 00 02 02 1E F1"));
        }
        EXPECT_EQ(P().mInputMixVolume[kLow][0][3], bridged ? 30 : 0);
        EXPECT_EQ(P().mInputs[kLow][3], bridged ? 1 : 0);
    }
}

TEST_F(MixerTest, ClearLeavesEveryCellOffAndSendsZeroForTheOnesThatWereOn) {
    P().mInputs[kLow][0] = 0x1;
    P().mInputMixVolume[kLow][0][0] = 70;
    // Input 7 is routed to output 7 (bit 0x80) while its level is still 0 from SetUp. It counts as
    // on, because the mask decides and not the level, so clearing sends a zero for it too.
    P().mInputs[kLow][7] = 0x80;
    P().mInputMixVolume[kLow][3][7] = 20;  // stored but routed off: no command
    std::vector<std::string> trims;
    Run(kLow, [&](CMixerWnd& w, kit::TestDriver& d) {
        d.Click("btn_reset_input");
        trims = Sent(0x01, 0x24);
        EXPECT_FALSE(OptionOf(w, "box_enable_0_0")->IsSelected());
        EXPECT_EQ(Text(w, "box_edit_7_7"), "0");
    });
    EXPECT_THAT(trims, ElementsAre("00 AA 55 09 01 24 BB 00 04 00 00 00 00 13", "00 AA 55 09 01 24 BB 00 04 07 07 07 00 FE"));
    // The masks of all outputs are cleared, and so is the level that was stored without a route.
    for (int out = 0; out < kProfileChannels; ++out) EXPECT_EQ(P().mInputs[kLow][out], 0) << out;
    EXPECT_EQ(P().mInputMixVolume[kLow][3][7], 0);
}

// One click on an input's phase box sends one command and stores 1 for that input under the
// current source.
TEST_F(MixerTest, InputPhase) {
    std::vector<std::string> sent;
    Run(kLow, [&](CMixerWnd&, kit::TestDriver& d) {
        d.Click("in_phase_3");
        sent = Sent();
    });
    EXPECT_THAT(sent, ElementsAre("00 AA 55 08 01 22 BB 00 04 03 03 01 0F"));
    EXPECT_EQ(P().mInMixPhase[kLow][3], 1);
}

TEST_F(MixerTest, AFeedMakesItsPartnerFollowOnTheSameSource) {
    std::vector<std::string> first, second;
    Run(kLow, [&](CMixerWnd& w, kit::TestDriver& d) {
        EXPECT_TRUE(Visible(w, "cmb_csm_vice_source_12"));
        auto* c0 = dynamic_cast<kit::Combo*>(w.FindControl("cmb_csm_vice_source_12"));
        auto* c1 = dynamic_cast<kit::Combo*>(w.FindControl("cmb_csm_vice_source_13"));
        // The second selector is first put on another source, so that its move to source 4
        // afterwards must come from following the first one.
        ASSERT_TRUE(w.SelectComboByTag(c1, 2, 0));  // selector 1 fed from Bluetooth L
        Sent();
        // One choice sends two commands: selector 0 takes channel 0 of source 4, and its partner
        // moves to channel 1 of the same source.
        ASSERT_TRUE(w.SelectComboByTag(c0, 4, 0));
        d.Pump();
        first = Sent(0x01, 0x4D);
        // Choosing what is already set succeeds without a command, while an entry that isn't in
        // the list returns false and keeps the old choice.
        ASSERT_TRUE(w.SelectComboByTag(c1, 4, 1));  // already there: nothing
        ASSERT_FALSE(w.SelectComboByTag(c1, 3, 7));  // not offered: kept, nothing sent
        d.Pump();
        second = Sent(0x01, 0x4D);
        EXPECT_EQ(P().mCsmViceSource[kLow][9], 4);  // by device input (8 + 1)
        EXPECT_EQ(P().mCsmViceCh[kLow][9], 1);
    });
    EXPECT_THAT(first, ElementsAre("00 AA 55 08 01 4D BB 00 04 04 00 08 DF", "00 AA 55 08 01 4D BB 00 04 04 01 09 DD"));
    EXPECT_THAT(second, IsEmpty());
}

// The device's clip flags reach the lamps: each status tick queues both requests, the
// replies land in the live Profile and the following tick paints them.
TEST_F(MixerTest, LampsShowTheClipFlagsTheDeviceReports) {
    sim::Device* dev = sim::Simulator::Find("sim:0");
    ASSERT_NE(dev, nullptr);
    // The flags lie in blocks of 64 per source: input 3 of source 4 is at 4 * 64 + 3 = 259. The
    // next line sets output 6 in the same way, at 262, under its own command number.
    dev->SetSetting(sim::kCmdDsp, 0x40, {1}, kLow * 64 + 3);
    dev->SetSetting(sim::kCmdDsp, 0x41, {1}, kLow * 64 + 6);
    // Set up before the window opens, so that the replies to the first status tick already find
    // their way into the profile.
    RouteDspRecordsToController();
    std::vector<std::string> sent;
    Run(kLow, [&](CMixerWnd& w, kit::TestDriver& d) {
        // The image names run against the flags: on.png is the lamp without clipping, off.png the
        // one for a reported clip.
        EXPECT_EQ(w.FindControl("in_distort_3")->GetBkImage(), "on.png");
        // Nothing may go out at 999; the next unit completes the 1000 of the first tick, which
        // sends both requests.
        d.Advance(clock.clock, 999);
        EXPECT_THAT(Sent(), IsEmpty());
        d.Advance(clock.clock, 1);
        sent = Sent();
        // Lets the replies arrive. The profile has the flags after this, but the lamps change with
        // the second tick below.
        d.Pump();
        EXPECT_EQ(P().mInDistort[kLow][3], 1);
        EXPECT_EQ(P().mInDistort[kLow][2], 0);
        EXPECT_EQ(P().mOutDistort[kLow][6], 1);
        EXPECT_EQ(P().mOutDistort[kLow][5], 0);
        d.Advance(clock.clock, 1000);
        Sent();
        EXPECT_EQ(w.FindControl("in_distort_3")->GetBkImage(), "off.png");
        // The neighbouring channels 2 and 5 have no flag, so a wrong offset in the block would
        // show up here.
        EXPECT_EQ(w.FindControl("in_distort_2")->GetBkImage(), "on.png");
        EXPECT_EQ(w.FindControl("out_distort_6")->GetBkImage(), "off.png");
        EXPECT_EQ(w.FindControl("out_distort_5")->GetBkImage(), "on.png");
    });
    EXPECT_THAT(sent, ElementsAre("00 AA 55 07 01 40 66 00 04 00 07 47", "00 AA 55 07 01 41 66 00 04 00 0F 3E"));
}

// A source's own rows come first, within slots 0 to 11, and the cross-source rows are 12 and 13.
// Source 4 shows rows 0 to 7, hides 8 to 11 and shows 12; source 9 shows none of them.
TEST_F(MixerTest, RowsShownBySource) {
    struct Case {
        int source;
        int ownRows;
        bool cross;
        const char* title0;
    } cases[] = {{5, 10, true, "${source_hi_0}"}, {kLow, 8, true, "${source_low_0}"}, {0, 2, true, "${source_opt_l}"},
                 {9, 0, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Run(c.source, [&](CMixerWnd& w, kit::TestDriver&) {
            EXPECT_EQ(w.InputCount(), c.ownRows);
            for (int r = 0; r < 12; ++r) EXPECT_EQ(Visible(w, "box_0_" + std::to_string(r)), r < c.ownRows) << r;
            EXPECT_EQ(Visible(w, "box_0_12"), c.cross);
            EXPECT_EQ(Visible(w, "cmb_csm_vice_source_13"), c.cross);
            // Without own rows there is no title to compare.
            if (c.ownRows > 0) {
                EXPECT_EQ(Text(w, "title_label_0"), c.title0);
            }
            if (c.ownRows == 2) {
                EXPECT_EQ(Text(w, "title_label_1"), "${source_opt_r}");
            }
        });
    }
}

// Rows map to device inputs differently by source. On source 5 the cross rows keep their own
// numbers, 12 and 13, although it shows ten rows; on source 4 row 12 follows the eight own inputs
// directly and becomes input 8.
TEST_F(MixerTest, HighLevelCrossRowsFollowTheWholeInputSet) {
    Run(5, [&](CMixerWnd& w, kit::TestDriver&) {
        EXPECT_EQ(w.MapInputIndex(9), 9);
        EXPECT_EQ(w.MapInputIndex(12), 12);
        EXPECT_EQ(w.MapInputIndex(13), 13);
    });
    Run(kLow, [&](CMixerWnd& w, kit::TestDriver&) { EXPECT_EQ(w.MapInputIndex(12), 8); });
}

// The focus runs through the outputs of a row and then on to the next row. Counting row * 16 +
// output, row 0 output 15 is cell 15, and the next is cell 16, row 1 output 0. Row 7 output 15 is
// cell 127, the last one on this source, so right of it comes cell 0. The cross rows are not part
// of the walk.
TEST_F(MixerTest, ArrowsMoveTheFocusAcrossRowsAndWrap) {
    struct Case {
        int row, out;
        bool right;
        const char* target;
    } cases[] = {{0, 3, true, "box_edit_4_0"},  {0, 15, true, "box_edit_0_1"}, {7, 15, true, "box_edit_0_0"},
                 {1, 0, false, "box_edit_15_0"}, {0, 0, false, "box_edit_15_7"}};
    Run(kLow, [&](CMixerWnd& w, kit::TestDriver&) {
        for (const Case& c : cases) {
            w.MoveEditFocus(c.row, c.out, c.right);
            kit::Control* focus = w.GetPaintManager().GetFocus();
            // An empty name stands for no focus, which fails the comparison without a crash.
            EXPECT_EQ(focus ? focus->GetName() : "", c.target) << c.row << "," << c.out;
        }
    });
}

}  // namespace
}  // namespace dlgtest
