// The choice dialogs and the name entry: pair offers from small Profile fixtures, the
// direction switch, confirm and cancel, and the name buffer.
#include <algorithm>
#include <string>
#include <vector>

#include "DialogsTestUtil.h"
#include "dialogs/base/MsgCheckBoxWnd.h"
#include "dialogs/base/MsgLinkSelWnd.h"
#include "dialogs/base/NameMsgWnd.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "kit/Messages.h"
#include "kit/controls/Button.h"
#include "kit/controls/Edit.h"

namespace dlgtest {
namespace {

// Speaker types: front left and right tweeter, midrange; rear left and right tweeter.
constexpr int FLT = 1, FRT = 7, FLM = 2, FRM = 8, RLT = 13, RRT = 16;

// Holds one model entry and one Profile, reset before each test to 16 outputs, no speaker types,
// no link partners and link mode off.
class ChoiceTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        Model(16, 12);
        std::fill(std::begin(profile.mOutputs), std::end(profile.mOutputs), 0);
        std::fill(std::begin(profile.mLinkPartner), std::end(profile.mLinkPartner), -1);
        profile.mLinkMode = false;
    }
    // Model() builds the table on the address of cfg, so an empty table replaces it before the
    // fixture and its cfg are destroyed.
    void TearDown() override {
        DialogsTest::TearDown();
        SetModelTableForTest({});
    }
    // Starts from the first entry of gModelCfg, so fields not overridden keep its values, and
    // installs the table last, when cfg is complete. Tests call it again to switch models.
    void Model(int outputs, int stage1, bool asciiOnly = false) {
        cfg = gModelCfg[0];
        cfg.mOUT_CHANNEL_NUMBER = outputs;
        cfg.mOUT_LINK_STAGE1_NUM = stage1;
        cfg.mUNENABLE_INPUT_ZH = asciiOnly;
        SetModelTableForTest({&cfg, 1});
    }
    // Outputs count from 0 while captions count from 1, so {0, FLT} concerns CH1. Outputs not
    // listed keep their type.
    void Types(std::initializer_list<std::pair<int, int>> outputTypes) {
        for (auto [o, t] : outputTypes) profile.mOutputs[o] = t;
    }
    // The captions of the shown pair options, "*" marking a selected one.
    static std::vector<std::string> Offered(kit::WindowBase& w) {
        std::vector<std::string> out;
        for (int i = 0; i < kLinkPairOptions; ++i) {
            auto* o = dynamic_cast<kit::Option*>(w.FindControl("check_box_" + std::to_string(i)));
            if (o && o->IsVisible()) out.push_back(o->GetText() + (o->IsSelected() ? "*" : ""));
        }
        return out;
    }

    ModelCfg cfg{};
    Profile profile;
};

// A pair needs two outputs with mirrored types, such as 1 and 7 or 13 and 16, on the same link
// stage. With stage1 at 12, outputs 10 and 12 lie on different stages. The number offered is
// capped: the last case has five mirrored pairs on 16 outputs and offers four.
TEST_F(ChoiceTest, PairsOfferedFollowTypesStagesAndTheModelsOutputCount) {
    const struct {
        const char* what;
        int outputs, stage1;
        std::vector<std::pair<int, int>> types;
        std::vector<std::string> offered;
    } cases[] = {
        {"mirror types on one stage", 16, 12, {{0, FLT}, {1, FRT}}, {"CH1 -> CH2"}},
        {"left listed first whatever the order", 16, 12, {{0, FRT}, {3, FLT}}, {"CH4 -> CH1"}},
        {"partners on two link stages", 16, 12, {{10, FLT}, {12, FRT}}, {}},
        {"no mirror type", 16, 12, {{0, FLT}, {1, FRM}}, {}},
        {"first partner in ascending order", 16, 12, {{0, FLT}, {1, FRT}, {2, FRT}}, {"CH1 -> CH2"}},
        {"4 outputs: at most 2, outputs beyond the model unseen", 4, 12,
         {{0, FLT}, {1, FRT}, {2, FLM}, {3, FRM}, {4, RLT}, {5, RRT}}, {"CH1 -> CH2", "CH3 -> CH4"}},
        {"4 outputs: a partner beyond the model is none", 4, 12, {{0, FLT}, {5, FRT}}, {}},
        {"16 outputs: at most 4", 16, 16,
         {{0, FLT}, {1, FRT}, {2, FLM}, {3, FRM}, {4, RLT}, {5, RRT}, {6, 3}, {7, 9}, {8, 4}, {9, 10}},
         {"CH1 -> CH2", "CH3 -> CH4", "CH5 -> CH6", "CH7 -> CH8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model(c.outputs, c.stage1);
        std::fill(std::begin(profile.mOutputs), std::end(profile.mOutputs), 0);
        for (auto [o, t] : c.types) profile.mOutputs[o] = t;
        // Created directly instead of through ShowMsgLinkSelWnd, so the options can be read
        // without any click to close the dialog. SetInputs comes before Create because the options
        // are read straight after it.
        CMsgLinkSelWnd w;
        std::int32_t count = 0;
        LinkSelPair pairs[kMaxLinkPairs];
        w.SetInputs(&profile, &count, &pairs);
        ASSERT_NE(w.Create(owner.get(), "msgcbwnd", kit::kStylePopup | kit::kStyleToolWindow), 0u);
        EXPECT_EQ(Offered(w), c.offered);
        // Ends the window while count and pairs still exist: they are declared after w, so they
        // are destroyed before it, and the window was given their addresses.
        w.DestroyWindow();
    }
}

TEST_F(ChoiceTest, LinkedPairOpensSelectedAndKeepsItAcrossTheDirectionSwitch) {
    Types({{0, FLT}, {1, FRT}, {2, FLM}, {3, FRM}});
    // A link is recorded on both sides, 0 to 1 and 1 to 0. With mLinkMode on, that pair's option
    // opens selected.
    profile.mLinkMode = true;
    profile.mLinkPartner[0] = 1;
    profile.mLinkPartner[1] = 0;
    std::int32_t count = -1;
    LinkSelPair pairs[kMaxLinkPairs];
    std::vector<std::string> atOpen, afterRight;
    DriveNext("msgcbwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        atOpen = Offered(w);
        // Switching the direction turns the captions around and keeps the selection: CH1 -> CH2
        // becomes CH2 -> CH1, and the answer is {1, 0}, in the order of the caption.
        d.Click("check_box_right");
        afterRight = Offered(w);
        d.Click("confirm_btn");
    });
    EXPECT_EQ(ShowMsgLinkSelWnd(Owner(), profile, count, pairs), 1);
    EXPECT_EQ(atOpen, (std::vector<std::string>{"CH1 -> CH2*", "CH3 -> CH4"}));
    EXPECT_EQ(afterRight, (std::vector<std::string>{"CH2 -> CH1*", "CH4 -> CH3"}));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(pairs[0], (LinkSelPair{1, 0}));
}

// Confirm returns 1 and writes the choice; cancel and close return 0 and write nothing. The first
// case clicks the options in reverse to show that pairs come back in option order. Choosing none
// is still a valid confirm, with count 0.
TEST_F(ChoiceTest, LinkSelectionConfirmCancelAndNoPairs) {
    Types({{0, FLT}, {1, FRT}, {2, FLM}, {3, FRM}});
    const struct {
        const char* what;
        std::vector<const char*> clicks;
        int code, count;
        std::vector<LinkSelPair> pairs;
    } cases[] = {
        {"both chosen", {"check_box_1", "check_box_0", "confirm_btn"}, 1, 2, {{0, 1}, {2, 3}}},
        {"one chosen, then the other way", {"check_box_1", "check_box_right", "confirm_btn"}, 1, 1, {{3, 2}}},
        {"none chosen", {"confirm_btn"}, 1, 0, {}},
        {"cancel", {"check_box_0", "cancel_btn"}, 0, 7, {{9, 9}}},
        {"close", {"check_box_0", "closebtn"}, 0, 7, {{9, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Four typed outputs give at most two pairs, so 7 and {9, 9} cannot be real answers. They
        // show whether the arguments were written, and must survive a cancel.
        std::int32_t count = 7;
        LinkSelPair pairs[kMaxLinkPairs];
        std::fill(std::begin(pairs), std::end(pairs), LinkSelPair{9, 9});
        DriveNext("msgcbwnd", [&](kit::WindowBase&, kit::TestDriver& d) {
            for (const char* name : c.clicks) d.Click(name);
        });
        EXPECT_EQ(ShowMsgLinkSelWnd(Owner(), profile, count, pairs), c.code);
        EXPECT_EQ(count, c.count);
        for (std::size_t i = 0; i < c.pairs.size(); ++i) EXPECT_EQ(pairs[i], c.pairs[i]) << i;
    }
    // Nothing linkable: no option, and confirm asks to link no pair.
    std::fill(std::begin(profile.mOutputs), std::end(profile.mOutputs), 0);
    std::int32_t count = 7;
    LinkSelPair pairs[kMaxLinkPairs];
    // Starts non-empty, so the check for an empty list fails if the callback never ran.
    std::vector<std::string> offered{"x"};
    DriveNext("msgcbwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        offered = Offered(w);
        d.Click("confirm_btn");
    });
    EXPECT_EQ(ShowMsgLinkSelWnd(Owner(), profile, count, pairs), 1);
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(count, 0);
}

// The code is the option's position plus one, leaving 0 for cancel and close, which discard a
// choice already made.
TEST_F(ChoiceTest, CheckBoxMessageAnswersByChoiceAndStaysOpenWithoutOne) {
    const char* const captions[] = {"${copy_left_to_right}", "${copy_right_to_left}"};
    const struct {
        const char* choose;
        const char* button;
        int code;
    } cases[] = {{"check_box_0", "confirm_btn", 1}, {"check_box_1", "confirm_btn", 2},
                 {"check_box_0", "cancel_btn", 0}, {"check_box_1", "closebtn", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.choose) + " " + c.button);
        bool openWithoutChoice = false;
        std::string first, text;
        DriveNext("msgcbwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
            first = w.FindControl("check_box_0")->GetText();
            text = w.FindControl("MessageText")->GetText();
            d.Click("confirm_btn");
            // Lets a pending close take effect before IsWindow() is asked; otherwise a window
            // about to close could pass as open.
            d.Pump();
            openWithoutChoice = w.IsWindow();
            d.Click(c.choose);
            d.Click(c.button);
        });
        EXPECT_EQ(ShowMsgCheckBoxWnd(Owner(), "${tips}", "Link which way?", captions), c.code);
        EXPECT_TRUE(openWithoutChoice);
        EXPECT_EQ(first, "${copy_left_to_right}");
        EXPECT_EQ(text, "Link which way?");
    }
    // One caption missing: the layout's two stay.
    const char* const half[] = {"Only one", ""};
    std::string first;
    DriveNext("msgcbwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        first = w.FindControl("check_box_0")->GetText();
        d.Click("closebtn");
    });
    EXPECT_EQ(ShowMsgCheckBoxWnd(Owner(), "", "", half), 0);
    EXPECT_EQ(first, "${copy_left_to_right}");
}

// The buffer has eight units: seven for the name and one for the terminator. An emoji takes two
// units, a surrogate pair. After six letters it would need units 7 and 8, so the copy stops at six
// instead of keeping half of it.
TEST(NameCopy, AtMostSevenUnitsNeverHalfAPair) {
    const struct {
        std::u16string name, kept;
    } cases[] = {
        {u"Bass", u"Bass"},
        {u"abcdefgh", u"abcdefg"},
        {u"abcdef\U0001F600", u"abcdef"},    // the pair would need units 7 and 8
        {u"abcde\U0001F600", u"abcde\U0001F600"},  // the pair is units 6 and 7
        {u"", u""},
    };
    for (const auto& c : cases) {
        char16_t buffer[8];
        // The # fill makes untouched units visible: the copy has to zero the whole tail, not just
        // write one terminator.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        CopyNameUnits(c.name, buffer);
        EXPECT_EQ(std::u16string(buffer), c.kept);
        EXPECT_TRUE(std::all_of(buffer + c.kept.size(), std::end(buffer), [](char16_t u) { return u == 0; }));
    }
}

// Confirm and Enter give 1, the third button 2, cancel and close 0. Just code 1 copies the text;
// the others leave Old in the caller's buffer although the edit already says Night.
TEST_F(ChoiceTest, NameEntryConfirmsWithEnterOrButtonAndOtherwiseLeavesTheBuffer) {
    const struct {
        const char* what;
        bool enter;
        const char* button;
        int code;
        std::u16string after;
    } cases[] = {
        {"confirm", false, "confirm_btn", 1, u"Night"},
        {"enter", true, nullptr, 1, u"Night"},
        {"third", false, "third_btn", 2, u"Old"},
        {"cancel", false, "cancel_btn", 0, u"Old"},
        {"close", false, "closebtn", 0, u"Old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char16_t buffer[8] = u"Old";
        std::string shown;
        DriveNext("namemsgwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
            kit::Control* edit = w.FindControl("name_edt");
            shown = edit->GetText();
            // The edit must have the focus from the start, because the Enter case sends its key
            // without clicking first.
            EXPECT_TRUE(edit->IsFocused());
            edit->SetText("Night");
            if (kit::Control* third = w.FindControl("third_btn")) third->SetVisible(true);
            d.Pump();
            if (c.enter) d.Key(kit::VK_RETURN);
            else d.Click(c.button);
        });
        EXPECT_EQ(ShowNameMsgWnd(Owner(), buffer), c.code);
        EXPECT_EQ(shown, "Old");
        EXPECT_EQ(std::u16string(buffer), c.after);
    }
}

TEST_F(ChoiceTest, NameEntryDropsWideCharactersOnAsciiOnlyModelsAndTakesTypingBack) {
    for (bool asciiOnly : {true, false}) {
        SCOPED_TRACE(asciiOnly);
        Model(16, 12, asciiOnly);
        char16_t buffer[8] = u"";
        std::string typed, afterKey;
        bool refocused = false;
        DriveNext("namemsgwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
            // The literal is split before c because c is a hex digit and would be taken into the
            // escape \xA5. Dropping the two wide characters removes five UTF-8 bytes and leaves
            // abc.
            d.Type("ab\xC3\xA9\xE6\x97\xA5" "c");  // "ab", e-acute, a CJK character, "c"
            typed = w.FindControl("name_edt")->GetText();
            // A press elsewhere takes the focus; a key brings it back to the name.
            d.Click("MessageTitle");
            d.Key('X');
            refocused = w.FindControl("name_edt")->IsFocused();
            d.Click("cancel_btn");
        });
        EXPECT_EQ(ShowNameMsgWnd(Owner(), buffer), 0);
        EXPECT_EQ(typed, asciiOnly ? "abc" : "ab\xC3\xA9\xE6\x97\xA5" "c");
        EXPECT_TRUE(refocused);
    }
}

}  // namespace
}  // namespace dlgtest
