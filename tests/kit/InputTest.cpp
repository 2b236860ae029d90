// Input: hit testing, the focus model, capture, double click, wheel, keys, and
// notifications that re-enter their sender.
#include "KitTestUtil.h"

namespace kittest {
namespace {

using kit::TestDriver;

// The fixture drives a real window through a test driver and records what its controls receive.
// Each test sends clicks, keys or wheel turns through `d`, and the controls and the window's
// notifications append strings to the shared `log`, which the test compares with the exact
// expected sequence. Tests clear the log after their own preparation, so that only the input under
// test is compared. The driver works on the window and the window writes into the log, so they are
// built in the order log, window, driver and taken down in reverse.
class InputTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        w = std::make_unique<TestWindow>("XML_MAIN", &log);
        w->Create(nullptr, "mainwnd", kit::kStyleOverlapped);
        d = std::make_unique<TestDriver>(*w);
        d->Open();
        // Creating and opening the window may log events of their own; clearing last lets every
        // test start from an empty log.
        log.clear();
    }
    void TearDown() override {
        // The driver was built on `*w`, so it has to go before the window does.
        d.reset();
        w.reset();
        KitTest::TearDown();
    }
    // The log without hover noise.
    Log Filtered() const {
        // Moving the pointer to a click target also produces enter and leave entries. Tests about
        // presses, focus or keys compare this copy, while hover tests read `log` itself.
        Log out;
        for (const auto& l : log)
            if (l.find(":enter") == std::string::npos && l.find(":leave") == std::string::npos) out.push_back(l);
        return out;
    }
    // Declared before the window, which keeps a pointer to it, so it is destroyed after the window
    // even if TearDown did not run.
    Log log;
    std::unique_ptr<TestWindow> w;
    std::unique_ptr<TestDriver> d;
};

TEST_F(InputTest, APressMovesTheFocusFirstThenIsHandled) {
    d->Click("left");
    d->Click("middle");
    // On the second click the old control loses the focus, then the new one gains it, and only
    // then does the press arrive. For each focus change the control's own event precedes the
    // notification, and "click" follows the release.
    EXPECT_EQ(Filtered(), (Log{
        "event:left:setfocus", "notify:left:setfocus", "event:left:down", "event:left:up:50,85", "notify:left:click",
        "event:left:killfocus", "notify:left:killfocus", "event:middle:setfocus", "notify:middle:setfocus",
        "event:middle:down", "event:middle:up:160,85", "notify:middle:click"}));
    EXPECT_EQ(w->GetPaintManager().GetFocus(), w->FindControl("middle"));
    EXPECT_TRUE(w->FindControl("middle")->IsFocused());
    EXPECT_FALSE(w->FindControl("left")->IsFocused());
}

TEST_F(InputTest, DisabledControlsTakeNoPressAndKeepTheFocusWhereItIs) {
    w->FindControl("left")->SetFocus();
    w->FindControl("middle")->SetEnabled(false);
    log.clear();
    d->Click("middle");
    EXPECT_EQ(Filtered(), Log{});
    EXPECT_EQ(w->GetPaintManager().GetFocus(), w->FindControl("left"));
}

TEST_F(InputTest, SetFocusOnAHiddenOrDisabledControlClearsTheFocus) {
    kit::PaintManager& m = w->GetPaintManager();
    for (const char* how : {"hidden", "disabled", "null"}) {
        SCOPED_TRACE(how);
        kit::Control* left = w->FindControl("left");
        kit::Control* right = w->FindControl("right");
        // The previous pass left `right` hidden or disabled. Restoring both states makes each pass
        // refuse the focus for its own reason alone.
        right->SetVisible(true);
        right->SetEnabled(true);
        left->SetFocus();
        log.clear();
        if (std::string(how) == "hidden") right->SetVisible(false);
        if (std::string(how) == "disabled") right->SetEnabled(false);
        m.SetFocus(std::string(how) == "null" ? nullptr : right);
        EXPECT_EQ(m.GetFocus(), nullptr);
        // Only the loser of the focus is told; `right` logs nothing because it never received it.
        EXPECT_EQ(log, (Log{"event:left:killfocus", "notify:left:killfocus"}));
    }
    // Hiding the focused control gives the focus up too.
    kit::Control* middle = w->FindControl("middle");
    middle->SetFocus();
    log.clear();
    middle->SetVisible(false);
    EXPECT_EQ(m.GetFocus(), nullptr);
    EXPECT_EQ(log, (Log{"event:middle:killfocus", "notify:middle:killfocus"}));
}

TEST_F(InputTest, NotifyMayReenterTheSenderWhileItsHandlerRuns) {
    kit::Control* left = w->FindControl("left");
    kit::Control* middle = w->FindControl("middle");
    w->onNotify = [&](kit::NotifyMsg& m) {
        // The type check also stops recursion: the nested "inner" notification comes back through
        // this same handler and must fall through.
        if (m.type == "click" && m.sender == left) {
            left->SetText("clicked");
            left->SendNotify("inner");  // nested, synchronous
            middle->SetFocus();          // nested focus move
            log.push_back("after-nested:" + left->GetText());
            return true;
        }
        return false;
    };
    d->Click(left);
    // "after-nested" comes last, which shows that the inner notification and the whole focus move
    // finish before the outer handler continues.
    EXPECT_EQ(Filtered(), (Log{"event:left:setfocus", "notify:left:setfocus", "event:left:down", "event:left:up:50,85",
                               "notify:left:click", "notify:left:inner", "event:left:killfocus",
                               "notify:left:killfocus", "event:middle:setfocus", "notify:middle:setfocus",
                               "after-nested:clicked"}));
}

TEST_F(InputTest, CaptureKeepsMovesAndTheReleaseWithThePressedControl) {
    auto* left = static_cast<Probe*>(w->FindControl("left"));
    auto* middle = static_cast<Probe*>(w->FindControl("middle"));
    left->logMoves = middle->logMoves = true;
    const kit::Point from = TestDriver::CentreOf(left);
    const kit::Point to = TestDriver::CentreOf(middle);  // over another control
    d->Drag(from, to, 2);
    // Two steps from x 50 to x 160 give moves at 105 and 160, both delivered to `left` although
    // the second lies over `middle`.
    Log expected{"event:left:setfocus", "notify:left:setfocus", "event:left:down",
                 "event:left:move:" + std::to_string((from.x + to.x) / 2) + ",85",
                 "event:left:move:" + std::to_string(to.x) + ",85", "event:left:up:" + std::to_string(to.x) + ",85"};
    Log got;
    for (const auto& l : Filtered())
        if (l.rfind("event:left:move:" + std::to_string(from.x), 0) != 0) got.push_back(l);  // hover before the press
    EXPECT_EQ(got, expected);  // the release outside sends no "click", and middle saw nothing
    EXPECT_EQ(w->GetPaintManager().GetCapture(), nullptr);
    // Outside the window too.
    log.clear();
    // The coordinates arrive unclipped, negative x included.
    d->Drag(from, {-40, 500}, 1);
    EXPECT_NE(std::find(log.begin(), log.end(), "event:left:up:-40,500"), log.end());
}

TEST_F(InputTest, DoubleClickArrivesAsItsOwnEvent) {
    d->DoubleClick(w->FindControl("left"));
    Log events;
    // "event:left:" is 11 characters long, so the rest starts at 11; "up:50,85" and "dblclick"
    // fill the 8 characters kept. The second press arrives as "dblclick" in place of "down", while
    // both releases stay "up".
    for (const auto& l : Filtered())
        if (l.rfind("event:left:", 0) == 0 && l.find("focus") == std::string::npos) events.push_back(l.substr(11, 8));
    EXPECT_EQ(events, (Log{"down", "up:50,85", "dblclick", "up:50,85"}));
}

TEST_F(InputTest, HotTrackingFollowsThePointer) {
    kit::Control* left = w->FindControl("left");
    kit::Control* middle = w->FindControl("middle");
    d->Hover(TestDriver::CentreOf(left));
    EXPECT_TRUE(left->IsHot());
    d->Hover(TestDriver::CentreOf(middle));
    EXPECT_FALSE(left->IsHot());
    EXPECT_TRUE(middle->IsHot());
    // The unfiltered log is compared here because enter and leave are the subject; the old control
    // is left before the new one is entered.
    EXPECT_EQ(log, (Log{"event:left:enter", "event:left:leave", "event:middle:enter"}));
}

TEST_F(InputTest, KeysGoToTheFocusedControlAfterTheProgramSawThem) {
    w->FindControl("middle")->SetFocus();
    log.clear();
    d->Key(kit::VK_UP);
    d->Key(kit::VK_RETURN);
    d->Type("a7");
    EXPECT_EQ(Filtered(), (Log{"event:middle:key:38", "event:middle:key:13", "event:middle:char:a",
                               "event:middle:char:7"}));
    // Program code sees the key first (HandleCustomMessage) and can swallow it.
    w->onMessage = [](std::uint32_t msg, std::uintptr_t vk, std::intptr_t, platform::Payload*, bool& handled) {
        // Only the down arrow is marked handled, so the left arrow (37) still reaches the focused
        // control.
        handled = msg == kit::WM_KEYDOWN && vk == kit::VK_DOWN;
        return std::intptr_t{0};
    };
    log.clear();
    d->Key(kit::VK_DOWN);
    d->Key(kit::VK_LEFT);
    EXPECT_EQ(log, (Log{"event:middle:key:37"}));
}

TEST_F(InputTest, WheelGoesToTheControlUnderThePointer) {
    d->Wheel(w->FindControl("right"), 1);
    d->Wheel(w->FindControl("right"), -1);
    // One notch is 120, signed by direction. No focus entry appears, so the wheel neither needs
    // nor moves the focus.
    EXPECT_EQ(Filtered(), (Log{"event:right:wheel:120", "event:right:wheel:-120"}));
}

TEST_F(InputTest, AModalDialogSendsNoFocusNotificationsToItsOwnerAndBlocksItsInput) {
    w->FindControl("middle")->SetFocus();
    log.clear();
    // Created without a log, so the dialog's own events cannot mix with the owner's.
    TestWindow dlg("XML_MSG");
    const auto h = dlg.Create(w.get(), "msgwnd", kit::kStylePopup);
    // ShowModal blocks until the dialog closes, so the input is posted beforehand and runs inside
    // its message loop. Without the Close call at its end the test would hang.
    kit::PostCall(h, [&] {
        d->Wheel(w->FindControl("right"), 1);  // the wheel over the owner is dropped
        d->Click("left");
        dlg.Close(1);
    });
    EXPECT_EQ(dlg.ShowModal(), 1);
    // Anything still queued for the owner is delivered now, before the log is checked for being
    // empty.
    d->Pump();
    EXPECT_EQ(log, Log{});
    EXPECT_EQ(w->GetPaintManager().GetFocus(), w->FindControl("middle"));
}

TEST_F(InputTest, InputToADisabledWindowIsDropped) {
    w->EnableWindow(false);
    d->Click("left");
    d->Wheel(w->FindControl("left"), 1);
    EXPECT_EQ(log, Log{});
    w->EnableWindow(true);
    // Repeating the same click after enabling shows that the disabled state caused the silence,
    // not a click that missed.
    d->Click("left");
    EXPECT_FALSE(log.empty());
}

}  // namespace
}  // namespace kittest
