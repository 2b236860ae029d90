// A notification handler that removes its own sender and then opens a dialog: the
// dialog's loop must not free the sender while the dispatch that notified it is still
// on the stack (run under AddressSanitizer in CI, where a use after free aborts).
#include <functional>

#include "ControlsTestUtil.h"
#include "kit/Container.h"
#include "kit/controls/Combo.h"

namespace kctest {
namespace {

// Runs one scenario per table row: a control is brought into position, a handler is installed and
// an input makes the control notify. The handler takes the sender out of the root container and
// runs a modal dialog while the notification is still on the stack. Inside the dialog's loop the
// sender must be out of the tree but still waiting for deletion. Once the stack has unwound, a
// pump has to free it, and a remaining control must still react to input.
struct RemovalCase {
    const char* sender;
    const char* type;
    std::function<void(kit::TestDriver&, RecordingWindow&)> prepare;  // before the handler is set
    // Has to cause the notification before it returns, because the test checks the outcome
    // straight after the call.
    std::function<void(kit::TestDriver&, RecordingWindow&)> trigger;
};

void ChooseInDropList(kit::TestDriver& d, RecordingWindow& w, bool byKey) {
    auto* combo = static_cast<kit::Combo*>(w.FindControl("combo"));
    d.Click(combo);
    // A failed ASSERT leaves only this helper; the test itself carries on and then fails because
    // its handler never ran.
    ASSERT_TRUE(combo->IsDropOpen());
    // The drop list is a window of its own, so it needs its own driver and its own coordinates.
    kit::TestDriver dd(*combo->GetDropWindow());
    if (byKey) {
        dd.Key(kit::VK_DOWN);
        dd.Key(kit::VK_RETURN);
    } else {
        dd.ClickAt(combo->GetDropWindow()->ItemRect(2).Centre());
    }
}

// The same notification appears in several rows because different inputs lead to it: a button
// clicks by pointer or by space, and a slider changes by track click, thumb press or wheel.
const RemovalCase kCases[] = {
    {"btn", "click", nullptr, [](kit::TestDriver& d, RecordingWindow&) { d.Click("btn"); }},
    {"btn", "click", [](kit::TestDriver& d, RecordingWindow&) { d.Click("btn"); },
     [](kit::TestDriver& d, RecordingWindow&) { d.Key(kit::VK_SPACE); }},
    {"opt_b", "selectchanged", nullptr, [](kit::TestDriver& d, RecordingWindow&) { d.Click("opt_b"); }},
    {"check", "selectchanged", nullptr, [](kit::TestDriver& d, RecordingWindow&) { d.Click("check"); }},
    {"hslider", "valuechanged", nullptr,
     [](kit::TestDriver& d, RecordingWindow&) {
         // x 40 is on the track left of the thumb, so the value steps, and the handler runs, at
         // the release.
         d.Press({40, 20});
         d.Release({40, 20});
     }},
    {"hslider", "valuechanged", nullptr, [](kit::TestDriver& d, RecordingWindow&) { d.Press({113, 20}); }},
    {"hslider", "valuechanged", nullptr,
     [](kit::TestDriver& d, RecordingWindow& w) { d.Wheel(w.FindControl("hslider"), 1); }},
    {"combo", "itemselect", nullptr, [](kit::TestDriver& d, RecordingWindow& w) { ChooseInDropList(d, w, false); }},
    {"combo", "itemselect", nullptr, [](kit::TestDriver& d, RecordingWindow& w) { ChooseInDropList(d, w, true); }},
    {"edit", "return", [](kit::TestDriver& d, RecordingWindow&) { d.Click("edit"); },
     [](kit::TestDriver& d, RecordingWindow&) { d.Key(kit::VK_RETURN); }},
    {"edit", "killfocus", [](kit::TestDriver& d, RecordingWindow&) { d.Click("edit"); },
     [](kit::TestDriver& d, RecordingWindow&) { d.Click("edit2"); }},
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing row instead of
// the raw bytes of the struct.
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.sender << ":" << c.type; }

// ControlsTest supplies the window and driver, and the interface adds GetParam() to it.
class RemovalTest : public ControlsTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalTest, AHandlerMayRemoveItsSenderAndRunADialog) {
    const RemovalCase& rc = GetParam();
    {
        if (rc.prepare) rc.prepare(*d, *w);
        d->Pump();
        bool handled = false, aliveInDialog = false, goneFromTree = false;
        w->onNotify = [&](kit::NotifyMsg& m) {
            // Works once only: removing the control or opening the dialog may notify again, and a
            // second run would nest another dialog.
            if (handled || m.type != rc.type || !m.sender || m.sender->GetName() != rc.sender) return;
            handled = true;
            auto* root = static_cast<kit::Container*>(w->GetPaintManager().GetRoot()->GetInterface("Container"));
            // A failed ASSERT in this lambda ends only the handler, but aliveInDialog then stays
            // false and the test fails anyway.
            ASSERT_NE(root, nullptr);
            ASSERT_TRUE(root->Remove(m.sender));
            RecordingWindow dlg("XML_DIALOG");
            ASSERT_NE(dlg.Create(w.get(), "dlg", kit::kStylePopup | kit::kStyleToolWindow), 0u);
            // Posted before ShowModal(), which blocks until the dialog closes, so the call runs
            // inside the dialog's loop. The captured references hold because ShowModal() returns
            // before they go out of scope.
            ASSERT_TRUE(kit::PostCall(dlg.GetHandle(), [&] {
                // Above zero means that the removed sender is queued and not yet freed, even
                // though this loop is handling messages.
                aliveInDialog = kit::PendingDeleteCount() > 0;
                goneFromTree = w->FindControl(rc.sender) == nullptr;
                dlg.Close(1);
            }));
            EXPECT_EQ(dlg.ShowModal(), 1);
        };
        rc.trigger(*d, *w);
        EXPECT_TRUE(handled);
        EXPECT_TRUE(aliveInDialog);
        EXPECT_TRUE(goneFromTree);
        // The window goes on: input reaches the controls that are left.
        w->onNotify = nullptr;
        d->Pump();
        // Back at the outermost level nothing refers to the sender any more, so the queue must be
        // empty after the pump.
        EXPECT_EQ(kit::PendingDeleteCount(), 0u);
        w->log.clear();
        // The button is missing in the rows that removed it; the slider is still there in those
        // and takes its place.
        if (w->FindControl("btn")) {
            d->Click("btn");
            EXPECT_EQ(Only(w->log, {"click"}), Log{"btn:click"});
        } else {
            d->Wheel(w->FindControl("hslider"), 1);
            EXPECT_EQ(Only(w->log, {"valuechanged"}), Log{"hslider:valuechanged"});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryNotifyingKind, RemovalTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RemovalCase>& info) {
                             // The index keeps the names unique, as GoogleTest requires: the two
                             // button rows become btn_click_0 and btn_click_1.
                             std::string name = std::string(info.param.sender) + "_" + info.param.type + "_" +
                                                std::to_string(info.index);
                             return name;
                         });

}  // namespace
}  // namespace kctest
