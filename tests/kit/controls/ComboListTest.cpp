// Combos (selection rules, the drop list) and lists.
#include "ControlsTestUtil.h"
#include "kit/controls/Combo.h"
#include "kit/controls/List.h"

namespace kctest {
namespace {

class ComboTest : public ControlsTest {};

TEST_F(ComboTest, SelectItemNotifiesOnlyOnAChangeAndBeforeItReturns) {
    auto* c = Get<kit::Combo>("combo");
    ASSERT_EQ(c->GetCount(), 3);
    EXPECT_EQ(c->GetCurSel(), -1);
    EXPECT_EQ(w->FindControl("item1"), c->GetItemAt(1));  // items are found by name

    int seenSel = -2;
    std::uintptr_t wp = 0;
    std::intptr_t lp = 0;
    w->onNotify = [&](kit::NotifyMsg& m) {
        if (m.type != "itemselect") return;
        seenSel = c->GetCurSel();
        wp = m.wParam;
        lp = m.lParam;
        w->log.push_back("handler done");
    };
    EXPECT_TRUE(c->SelectItem(1, false, true));
    w->log.push_back("returned");
    EXPECT_EQ(w->log, (Log{"combo:itemselect", "handler done", "returned"}));
    EXPECT_EQ(seenSel, 1);
    EXPECT_EQ(wp, 1u);
    EXPECT_EQ(lp, -1);
    EXPECT_EQ(c->GetText(), "one");

    w->log.clear();
    EXPECT_TRUE(c->SelectItem(1, false, true));   // unchanged
    EXPECT_TRUE(c->SelectItem(2, false, false));  // silent
    EXPECT_FALSE(c->SelectItem(3, false, true));  // out of range
    EXPECT_FALSE(c->SelectItem(-1, false, true));
    EXPECT_EQ(w->log, Log{});
    EXPECT_EQ(c->GetCurSel(), 2);
    EXPECT_EQ(c->GetItemAt(c->GetCurSel())->GetUserData(), "12");

    w->onNotify = nullptr;
    c->RemoveAll();
    EXPECT_EQ(c->GetCount(), 0);
    EXPECT_EQ(c->GetCurSel(), -1);
    EXPECT_EQ(w->FindControl("item1"), nullptr);
    c->AddItem("new", "5");
    EXPECT_TRUE(c->SelectItem(0, false, true));
    EXPECT_EQ(w->log, Log{"combo:itemselect"});
}

TEST_F(ComboTest, ThePressOpensTheDropListAndAChoiceThereSelects) {
    auto* c = Get<kit::Combo>("combo");
    c->SelectItem(0, false, false);
    d->Click(c);
    ASSERT_TRUE(c->IsDropOpen());
    kit::ComboWnd* drop = c->GetDropWindow();
    kit::TestDriver dd(*drop);
    const kit::Rect row = drop->ItemRect(2);
    ASSERT_FALSE(row.IsEmpty());
    w->log.clear();
    bool openInHandler = true;
    w->onNotify = [&](kit::NotifyMsg& m) {
        if (m.type == "itemselect") openInHandler = c->IsDropOpen();
    };
    dd.ClickAt(row.Centre());
    EXPECT_EQ(w->log, Log{"combo:itemselect"});
    EXPECT_FALSE(openInHandler);
    EXPECT_FALSE(c->IsDropOpen());
    EXPECT_EQ(c->GetCurSel(), 2);
    d->Pump();
    // An item clicked by name through the combo's own window lands on its row in the list.
    d->Click(c);
    ASSERT_TRUE(c->IsDropOpen());
    w->log.clear();
    d->Click(w->FindControl("item1"));
    EXPECT_EQ(w->log, Log{"combo:itemselect"});
    EXPECT_FALSE(c->IsDropOpen());
    EXPECT_EQ(c->GetCurSel(), 1);
    d->Pump();
    // Left open: the window going takes the list with it.
    d->Click(c);
    EXPECT_TRUE(c->IsDropOpen());
}

TEST_F(ComboTest, APressOutsideTheDropListClosesItWithoutAChange) {
    auto* c = Get<kit::Combo>("combo");
    c->SelectItem(0, false, false);
    d->Click(c);
    ASSERT_TRUE(c->IsDropOpen());
    kit::TestDriver dd(*c->GetDropWindow());
    w->log.clear();
    dd.ClickAt({-20, -20});
    EXPECT_FALSE(c->IsDropOpen());
    EXPECT_EQ(c->GetCurSel(), 0);
    EXPECT_EQ(w->log, Log{});

    // Keys in the open list move and choose; Escape closes.
    d->Click(c);
    kit::TestDriver keys(*c->GetDropWindow());
    keys.Key(kit::VK_DOWN);
    keys.Key(kit::VK_RETURN);
    EXPECT_EQ(c->GetCurSel(), 1);
    EXPECT_FALSE(c->IsDropOpen());
    d->Click(c);
    kit::TestDriver esc(*c->GetDropWindow());
    esc.Key(kit::VK_ESCAPE);
    EXPECT_FALSE(c->IsDropOpen());
    EXPECT_EQ(c->GetCurSel(), 1);
    d->Pump();
}

TEST_F(ComboTest, BothPressesOfADoubleClickOnTheComboSendDbclick) {
    auto* c = Get<kit::Combo>("combo");
    d->DoubleClick(c);
    EXPECT_EQ(Only(w->log, {"dbclick"}), Log{"combo:dbclick"});
    EXPECT_FALSE(c->IsDropOpen());
    d->Pump();
}

TEST_F(ComboTest, ListClicksSendItemclickThenItemselectOnAChange) {
    auto* l = Get<kit::List>("list");
    d->Click(w->FindControl("row1"));
    d->Click(w->FindControl("row1"));
    EXPECT_EQ(Only(w->log, {"itemclick", "itemselect"}), (Log{"row1:itemclick", "list:itemselect", "row1:itemclick"}));
    EXPECT_EQ(l->GetCurSel(), 1);
    w->log.clear();
    // Five rows of 20 in 60 pixels: a selection scrolls into view, the wheel scrolls
    // (clamped to the range), and clicks hit the scrolled rows.
    ASSERT_EQ(l->GetScrollRange(), 40);
    EXPECT_TRUE(l->SelectItem(3, false, false));
    EXPECT_EQ(w->log, Log{});
    EXPECT_EQ(l->GetScrollPos(), 20);
    d->Wheel(l, -1);
    EXPECT_EQ(l->GetScrollPos(), 40);
    d->Wheel(l, 1);
    EXPECT_EQ(l->GetScrollPos(), 10);
    d->ClickAt({170, 135});  // r1 unscrolled, r2 now
    EXPECT_EQ(l->GetCurSel(), 2);
    l->RemoveAll();
    EXPECT_EQ(l->GetCurSel(), -1);
    EXPECT_EQ(Only(w->log, {"itemselect"}), Log{"list:itemselect"});  // the click's, not RemoveAll's
}

}  // namespace
}  // namespace kctest
