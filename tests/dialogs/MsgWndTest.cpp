// The dialog frame through the message box: close codes, keys, buttons, texts, the
// system close, and closing every open box at once.
#include <string>
#include <vector>

#include "DialogsTestUtil.h"
#include "dialogs/base/MsgWnd.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Messages.h"
#include "kit/Render.h"

namespace dlgtest {
namespace {

// Adds nothing to the shared fixture but a suite name. The tests follow one pattern: DriveNext
// takes a script for the next window named "msgwnd", the blocking show call opens the box and runs
// that script, and the code it returns tells which button ended it. A script that left the box
// open would keep the show call from returning.
class MsgWndTest : public DialogsTest {};

// The first two captions equal what the layout shows without any captions, so only "Third" proves
// that a caption was really applied.
const char* const kThree[] = {"${confirm}", "${cancel}", "Third"};

// The whole name has to match, so "confirm" gives -1 just like a button that does not close the
// dialog. closebtn and cancel_btn share code 0, so a caller cannot tell them apart.
TEST(DialogFrameClickCode, NamesWithoutRegardToCase) {
    const struct {
        const char* name;
        int code;
    } cases[] = {{"closebtn", 0}, {"CloseBtn", 0}, {"confirm_btn", 1}, {"CONFIRM_BTN", 1},
                 {"cancel_btn", 0}, {"third_btn", 2}, {"Third_Btn", 2}, {"read_btn", -1},
                 {"confirm", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(DialogFrame::ClickCode(c.name), c.code) << c.name;
}

TEST_F(MsgWndTest, EachButtonClosesWithItsCode) {
    const struct {
        const char* button;
        int code;
    } cases[] = {{"closebtn", 0}, {"confirm_btn", 1}, {"cancel_btn", 0}, {"third_btn", 2}};
    for (const auto& c : cases) {
        // The script has to be in place before the box opens, since the next call does not return
        // until the box is closed.
        DriveNext("msgwnd", [&](kit::WindowBase&, kit::TestDriver& d) { d.Click(c.button); });
        EXPECT_EQ(ShowMsgWndButtons(Owner(), "${tips}", "Question?", 3, kThree), c.code) << c.button;
        EXPECT_EQ(FindDialog("msgwnd"), nullptr) << c.button;
    }
}

TEST_F(MsgWndTest, EnterAndEscapeLeaveTheBoxOpen) {
    bool openAfterKeys = false;
    DriveNext("msgwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        d.Key(kit::VK_RETURN);
        d.Key(kit::VK_ESCAPE);
        // Lets a close that was merely posted by one of the keys take effect, so the check below
        // cannot pass too early.
        d.Pump();
        openAfterKeys = w.IsWindow();
        // Ends the box with code 1, which also differs from the 0 that a cancelling Escape would
        // have given.
        d.Click("confirm_btn");
    });
    EXPECT_EQ(ShowMsgWnd(Owner(), "${tips}", "Text"), 1);
    EXPECT_TRUE(openAfterKeys);
}

TEST_F(MsgWndTest, ButtonsFollowTheCount) {
    // A null entry keeps the layout's own caption for that button, while its neighbours still get
    // theirs.
    const char* const withNull[] = {"Yes", nullptr, "Maybe"};
    const struct {
        int count;
        const char* const* captions;
        bool cancelShown, thirdShown;
        const char *confirmText, *cancelText, *thirdText;
    } cases[] = {
        {0, nullptr, false, false, "${confirm}", "${cancel}", "${dlg_third}"},
        {1, kThree, false, false, "${confirm}", "${cancel}", "${dlg_third}"},
        {2, kThree, true, false, "${confirm}", "${cancel}", "${dlg_third}"},
        {3, kThree, true, true, "${confirm}", "${cancel}", "Third"},
        {3, withNull, true, true, "Yes", "${cancel}", "Maybe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        DriveNext("msgwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
            kit::Control* confirm = w.FindControl("confirm_btn");
            kit::Control* cancel = w.FindControl("cancel_btn");
            kit::Control* third = w.FindControl("third_btn");
            // All three controls exist whatever the count is; unused ones are merely hidden, so
            // they can be looked up before the visibility checks.
            ASSERT_TRUE(confirm && cancel && third);
            EXPECT_TRUE(confirm->IsVisible());
            EXPECT_EQ(cancel->IsVisible(), c.cancelShown);
            EXPECT_EQ(third->IsVisible(), c.thirdShown);
            EXPECT_EQ(confirm->GetText(), c.confirmText);
            EXPECT_EQ(cancel->GetText(), c.cancelText);
            EXPECT_EQ(third->GetText(), c.thirdText);
            // A hidden button takes no click: the box stays open until confirmed.
            d.Click(third);
            // With three buttons the click on the third has already chosen code 2, and this second
            // click must not replace it with 0.
            d.Click(cancel);
            d.Pump();
            // The box may be gone after the pump, so confirm is clicked only if neither earlier
            // click closed it.
            if (w.IsWindow()) d.Click(confirm);
        });
        // Follows the click order in the script: with count 3 the third button answers 2, with
        // count 2 it is hidden and cancel answers 0, and with count 0 or 1 only confirm is left to
        // answer 1.
        const int expected = c.thirdShown ? 2 : (c.cancelShown ? 0 : 1);
        EXPECT_EQ(ShowMsgWndButtons(Owner(), "", "Text", c.count, c.captions), expected);
    }
}

TEST_F(MsgWndTest, EmptyTitleOrTextKeepsTheLayouts) {
    const struct {
        const char *title, *text, *shownTitle, *shownText;
    } cases[] = {{"", "", "${tips}", ""}, {"Saved", "", "Saved", ""}, {"", "Done.", "${tips}", "Done."}};
    for (const auto& c : cases) {
        std::string title, text;
        DriveNext("msgwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
            // GetText returns the unresolved key, so the layout's title reads "${tips}" in
            // whatever language is selected.
            title = w.FindControl("MessageTitle")->GetText();
            text = w.FindControl("MessageText")->GetText();
            d.Click("closebtn");
        });
        EXPECT_EQ(ShowMsgWnd(Owner(), c.title, c.text), 0);
        EXPECT_EQ(title, c.shownTitle);
        EXPECT_EQ(text, c.shownText);
    }
}

TEST_F(MsgWndTest, SystemCloseAnswersZeroAndTheProgramRunsOn) {
    DriveNext("msgwnd", [](kit::WindowBase&, kit::TestDriver& d) { d.Key(kit::VK_F4, kit::kModAlt); });
    EXPECT_EQ(ShowMsgWnd(Owner(), "${tips}", "Text"), 0);
    EXPECT_FALSE(kit::IsQuitRequested());
    // The owner must accept input again after the box has gone; a modal box that left it disabled
    // would lock up the program.
    EXPECT_TRUE(owner->IsWindowEnabled());
}

// A long text wraps at the box's width and makes the box taller; nothing is cut, in any
// language, at 96 and 144 DPI.
TEST_F(MsgWndTest, ALongTextMakesTheBoxTallerAndIsNotCut) {
    const std::string longText(
        "Die Ausgänge werden auf die Werkseinstellungen zurückgesetzt. Alle Entzerrer, Frequenzweichen, "
        "Verzögerungen und Pegel dieser Szene gehen dabei verloren. Möchten Sie wirklich fortfahren?");
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        // Created directly instead of through ShowMsgWnd, so nothing blocks and the test can
        // measure the box before and after the text changes.
        CMsgWnd box;
        ASSERT_NE(box.Create(owner.get(), "msgwnd", kit::kStylePopup | kit::kStyleToolWindow), 0u);
        kit::TestDriver d(box);
        d.Open(dpi);
        // Measured anew in each pass, because the short box's height depends on the DPI as well.
        const int shortHeight = box.GetPaintManager().GetClientSize().cy;
        box.SetMessageText(longText);
        d.Pump();
        kit::Control* label = box.FindControl("MessageText");
        // Uses the label's own font, style and current width, so need.cy is the height of the text
        // as it wraps in this very label.
        const kit::Size need = kit::MeasureText(&box.GetPaintManager(), label->GetResolvedText(), label->GetFont(),
                                                label->GetTextStyle(), label->GetWidth());
        EXPECT_GE(label->GetHeight(), need.cy);
        EXPECT_GT(box.GetPaintManager().GetClientSize().cy, shortHeight);
        // The minimum of 360 is scaled to the DPI of this pass, since the client size is in
        // pixels.
        EXPECT_GE(box.GetPaintManager().GetClientSize().cx, box.GetPaintManager().Scale(360));
        box.DestroyWindow();
    }
}

// Opened under the name "msgwnd" but with a window class name of its own. Closing all boxes by
// window name alone would take this one down too.
class OtherMsgNamedDialog : public DialogFrame {
public:
    std::string GetWindowClassName() const override { return "OtherDialog"; }
    std::string GetSkinFile() override { return "XML_MSG"; }
};

TEST_F(MsgWndTest, CloseOpenMessageBoxesClosesEveryBoxInnermostFirstAndNothingElse) {
    OtherMsgNamedDialog other;
    ASSERT_NE(other.Create(owner.get(), "msgwnd", kit::kStylePopup | kit::kStyleToolWindow), 0u);
    std::vector<std::string> returned;
    DriveNext("msgwnd", [&](kit::WindowBase& outer, kit::TestDriver&) {
        // Posted, not called: it runs from the message loop of the inner box opened on the next
        // line, when both boxes are up. A direct call would find only the outer one.
        ASSERT_TRUE(kit::PostCall(outer.GetHandle(), [&] { CloseOpenMessageBoxes(); }));
        const int inner = ShowMsgWnd(outer.GetHandle(), "${tips}", "Inner");
        // Recorded as each show call returns, so the vector also proves the order. The inner call
        // has to unwind before the outer one can.
        returned.push_back("inner " + std::to_string(inner));
    });
    const int outer = ShowMsgWnd(Owner(), "${tips}", "Outer");
    returned.push_back("outer " + std::to_string(outer));
    EXPECT_EQ(returned, (std::vector<std::string>{"inner 0", "outer 0"}));
    EXPECT_TRUE(other.IsWindow());
    // The one window left under this name is the other dialog.
    EXPECT_EQ(kit::FindWindowsByName("msgwnd").size(), 1u);
}

}  // namespace
}  // namespace dlgtest
