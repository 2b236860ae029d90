// Buttons, options and check boxes: activation and the order of their notifications.
#include "ControlsTestUtil.h"
#include "kit/Messages.h"
#include "kit/controls/Button.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Label.h"

namespace kctest {
namespace {

// Checks how buttons, options and check boxes turn clicks, keys and program calls into
// notifications, and in which order. The fixture supplies a window that logs each notification as
// "name:type" and a driver that plays the user; tests clear the log between steps and compare it
// whole or filtered with Only. Where the moment matters, an onNotify hook samples the control's
// state during the notification, since the log alone shows only the sequence.
class ButtonTest : public ControlsTest {};

TEST_F(ButtonTest, ClickActivateAndKeysSendClick) {
    auto* b = Get<kit::Button>("btn");
    d->Click(b);
    // The first click also brings the focus. Later activations find the button already focused, so
    // they log "click" alone.
    EXPECT_EQ(w->log, (Log{"btn:setfocus", "btn:click"}));
    w->log.clear();
    bool inside = false;
    w->onNotify = [&](kit::NotifyMsg& m) { inside = inside || m.type == "click"; };
    EXPECT_TRUE(b->Activate());
    EXPECT_TRUE(inside);  // delivered before Activate returned
    d->Key(kit::VK_SPACE);
    d->Key(kit::VK_RETURN);
    EXPECT_EQ(w->log, (Log{"btn:click", "btn:click", "btn:click"}));

    // A press that leaves the button before the release is no click.
    w->log.clear();
    const kit::Point c = kit::TestDriver::CentreOf(b);
    d->Press(c);
    EXPECT_TRUE(b->GetState() & kit::kStatePushed);
    // The button is still held, yet the pushed state must drop as soon as the pointer is outside;
    // the release out there then has nothing to complete.
    d->MoveTo({c.x + 100, c.y + 100}, true);
    EXPECT_FALSE(b->GetState() & kit::kStatePushed);
    d->Release({c.x + 100, c.y + 100});
    EXPECT_EQ(Only(w->log, {"click"}), Log{});

    b->SetEnabled(false);
    // Activate reports the refusal through its result, and a disabled button sends nothing.
    EXPECT_FALSE(b->Activate());
    EXPECT_EQ(Only(w->log, {"click"}), Log{});
}

// A click anywhere commits a pending edit: every enabled kind takes the focus on a
// press, before the press itself is handled.
TEST_F(ButtonTest, APressOnAnyEnabledControlTakesTheFocusFromTheEdit) {
    // The empty name stands for the root, pressed at a bare point of the background; its log entry
    // is therefore just ":setfocus".
    for (const char* name : {"label", "btn", "opt_b", "check", "hslider", "vslider", "progress", "combo", "edit2", ""}) {
        SCOPED_TRACE(name);
        kit::Control* target = *name ? w->FindControl(name) : w->GetPaintManager().GetRoot();
        ASSERT_NE(target, nullptr);
        // Each round starts with the focus in the edit and an empty log, so the first two entries
        // must be the edit losing the focus and the target gaining it.
        w->FindControl("edit")->SetFocus();
        w->log.clear();
        // The background: a point no control covers.
        const kit::Point at = *name ? kit::TestDriver::CentreOf(target) : kit::Point{390, 310};
        std::string seenFocus;
        // Samples the focus at the first notification that is not about focus. A control that
        // sends nothing else on a press leaves the string empty, which is why the check below
        // rejects only "not moved".
        w->onNotify = [&](kit::NotifyMsg& m) {
            if (m.type != "killfocus" && m.type != "setfocus" && seenFocus.empty() && m.sender)
                seenFocus = w->GetPaintManager().GetFocus() == m.sender ? "moved" : "not moved";
        };
        d->Press(at);
        w->onNotify = nullptr;
        EXPECT_EQ(w->GetPaintManager().GetFocus(), target);
        ASSERT_GE(w->log.size(), 2u);
        EXPECT_EQ(w->log[0], "edit:killfocus");
        EXPECT_EQ(w->log[1], std::string(name) + ":setfocus");
        EXPECT_NE(seenFocus, "not moved");
        d->Release(at);
        // A press opens the combo's list; it is closed here so that the next round does not start
        // with an open drop window.
        if (auto* combo = dynamic_cast<kit::Combo*>(target)) combo->CloseDrop();
        d->Pump();
    }
}

// Windows activate controls while they set themselves up: the notifications arrive
// at once, before the window is shown.
TEST_F(ButtonTest, ActivateInsideInitWindowNotifiesAtOnce) {
    // The fixture's window has already been through its set-up, so a second one is needed to act
    // from inside InitWindow.
    RecordingWindow other;
    Log seenInside;
    other.onInit = [&] {
        other.FindControl("btn")->Activate();
        other.FindControl("opt_b")->Activate();
        // Copied while InitWindow is still running, so notifications that were merely queued for
        // later would be missing from it.
        seenInside = other.log;
    };
    ASSERT_NE(other.Create(nullptr, "initwnd", kit::kStyleOverlapped), 0u);
    EXPECT_EQ(seenInside, (Log{"btn:click", "opt_b:click", "opt_a:selectchanged", "opt_b:selectchanged"}));
    EXPECT_TRUE(static_cast<kit::Option*>(other.FindControl("opt_b"))->IsSelected());
}

TEST_F(ButtonTest, HoverMakesTheButtonHot) {
    auto* b = Get<kit::Button>("btn");
    EXPECT_FALSE(b->IsHot());
    d->Hover(kit::TestDriver::CentreOf(b));
    EXPECT_TRUE(b->IsHot());
    EXPECT_EQ(b->GetHotTextColor(), 0xFFFF0000u);
    EXPECT_EQ(b->GetResolvedText(), "Go");
    // This point lies off the button, and leaving it is enough to end the hot state.
    d->Hover({395, 315});
    EXPECT_FALSE(b->IsHot());
}

TEST_F(ButtonTest, AnOptionClickSendsClickBeforeTheSelectionChanges) {
    auto* a = Get<kit::Option>("opt_a");
    auto* b = Get<kit::Option>("opt_b");
    ASSERT_TRUE(a->IsSelected());
    std::vector<bool> stateAtClick;
    // At the click, opt_b must still report its old state, false. The selection moves afterwards:
    // opt_a reports its loss first, then opt_b its gain.
    w->onNotify = [&](kit::NotifyMsg& m) {
        if (m.type == "click") stateAtClick.push_back(static_cast<kit::Option*>(m.sender)->IsSelected());
    };
    d->Click(b);
    EXPECT_EQ(Only(w->log, {"click", "selectchanged"}),
              (Log{"opt_b:click", "opt_a:selectchanged", "opt_b:selectchanged"}));
    EXPECT_EQ(stateAtClick, std::vector<bool>{false});
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());

    // A group option clicked again stays selected and says only "click".
    w->log.clear();
    d->Click(b);
    EXPECT_EQ(Only(w->log, {"click", "selectchanged"}), Log{"opt_b:click"});
    EXPECT_TRUE(b->IsSelected());

    // The program's selection: silent without notify, and only on a change with it.
    w->log.clear();
    // The second argument asks for notifications. The silent call still clears the other option of
    // the group; the next one changes nothing, so it stays quiet even with notify on.
    a->Selected(true, false);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    a->Selected(true, true);
    EXPECT_EQ(w->log, Log{});
    b->Selected(true, true);
    EXPECT_EQ(w->log, (Log{"opt_a:selectchanged", "opt_b:selectchanged"}));
}

TEST_F(ButtonTest, ACheckBoxSeesItsOldStateInTheClickAndThenToggles) {
    auto* c = Get<kit::CheckBox>("check");
    std::vector<bool> stateAtClick;
    w->onNotify = [&](kit::NotifyMsg& m) {
        if (m.type == "click") stateAtClick.push_back(c->GetCheck());
    };
    d->Click(c);
    d->Click(c);
    // The samples run one step behind the toggles: the first click sees false and sets true, the
    // second sees true and sets false, which leaves the box unchecked.
    EXPECT_EQ(stateAtClick, (std::vector<bool>{false, true}));
    EXPECT_FALSE(c->GetCheck());
    EXPECT_EQ(Only(w->log, {"click", "selectchanged"}),
              (Log{"check:click", "check:selectchanged", "check:click", "check:selectchanged"}));
    w->log.clear();
    c->SetCheck(true, false);
    EXPECT_TRUE(c->GetCheck());
    EXPECT_EQ(w->log, Log{});
}

TEST_F(ButtonTest, AWrappingLabelGrowsWithItsText) {
    auto* l = Get<kit::Label>("label");
    l->SetTextStyle(kit::DT_LEFT | kit::DT_TOP | kit::DT_WORDBREAK);
    l->SetAutoCalcHeight(true);
    l->SetFixedHeight(0);
    l->SetText("a");
    const int one = l->EstimateSize({200, 0}).cy;
    l->SetText("many words that cannot fit on a single line of a narrow label at all");
    // The single letter is measured at a width of 200 and needs one line; the long text at 60 has
    // to wrap, so its estimate must be taller.
    EXPECT_GT(l->EstimateSize({60, 0}).cy, one);
}

}  // namespace
}  // namespace kctest
