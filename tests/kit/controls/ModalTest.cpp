// The modal loop as the program's dialogs use it: the covered window's wheel does
// nothing, the close code comes back, and the owner is usable again afterwards.
#include <QApplication>
#include <QLineEdit>

#include "ControlsTestUtil.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"

namespace kctest {
namespace {

class ModalTest : public ControlsTest {};

TEST_F(ModalTest, TheOwnersWheelIsDiscardedAndThePostedCloseCodeReturned) {
    auto* slider = Get<kit::Slider>("hslider");
    RecordingWindow dlg("XML_DIALOG");
    ASSERT_NE(dlg.Create(w.get(), "dlg", kit::kStylePopup | kit::kStyleToolWindow), 0u);
    int valueDuring = -1;
    bool ownerEnabledDuring = true;
    ASSERT_TRUE(kit::PostCall(dlg.GetHandle(), [&] {
        ownerEnabledDuring = w->IsWindowEnabled();
        d->Wheel(slider, 1);
        d->Wheel(w->FindControl("edit"), 1);
        valueDuring = slider->GetValue();
        dlg.Close(7);
    }));
    EXPECT_EQ(dlg.ShowModal(), 7);
    EXPECT_FALSE(ownerEnabledDuring);
    EXPECT_EQ(valueDuring, 50);
    EXPECT_EQ(Only(w->log, {"valuechanged", "valuechangedup"}), Log{});
    EXPECT_FALSE(dlg.IsWindow());
    // The owner takes the wheel again.
    EXPECT_TRUE(w->IsWindowEnabled());
    d->Wheel(slider, 1);
    EXPECT_EQ(slider->GetValue(), 60);
}

// The edit being edited when a dialog opened is edited on afterwards: silently, and
// typing reaches it through its native edit again.
TEST_F(ModalTest, AnEditOfTheOwnerIsStillBeingEditedAfterTheDialog) {
    auto* e = Get<kit::Edit>("edit");
    d->Click(e);
    ASSERT_TRUE(e->IsEditing());
    w->log.clear();
    RecordingWindow dlg("XML_DIALOG");
    ASSERT_NE(dlg.Create(w.get(), "dlg", kit::kStylePopup | kit::kStyleToolWindow), 0u);
    ASSERT_TRUE(kit::PostCall(dlg.GetHandle(), [&] { dlg.Close(1); }));
    EXPECT_EQ(dlg.ShowModal(), 1);
    d->Pump();
    EXPECT_EQ(Only(w->log, {"killfocus", "setfocus"}), Log{});
    ASSERT_TRUE(e->IsEditing());
    EXPECT_EQ(QApplication::focusWidget(), e->GetLineEdit());
}

TEST_F(ModalTest, ADialogGoneWithoutACloseCodeAnswersZero) {
    RecordingWindow dlg("XML_DIALOG");
    ASSERT_NE(dlg.Create(w.get(), "dlg", kit::kStylePopup | kit::kStyleToolWindow), 0u);
    ASSERT_TRUE(kit::PostCall(dlg.GetHandle(), [&] { dlg.DestroyWindow(); }));
    EXPECT_EQ(dlg.ShowModal(), 0);
    EXPECT_TRUE(w->IsWindowEnabled());

    // The dialog's own close button closes with 0 through the posted close.
    RecordingWindow second("XML_DIALOG");
    ASSERT_NE(second.Create(w.get(), "dlg", kit::kStylePopup | kit::kStyleToolWindow), 0u);
    ASSERT_TRUE(kit::PostCall(second.GetHandle(), [&] {
        kit::TestDriver sd(second);
        sd.Click("closebtn");
    }));
    EXPECT_EQ(second.ShowModal(), 0);
    EXPECT_FALSE(second.IsWindow());
}

// A dialog opened while a press is under way takes the pointer: the release goes to it,
// so the pressed control of the owner must not stay pressed or hold the capture.
TEST_F(ModalTest, ADialogTakingTheInputLeavesNoControlPressed) {
    struct Case {
        const char* what;
        const char* focusFirst;  // clicked before, so its "killfocus" opens the dialog
        const char* type;
        const char* pressed;
        kit::Point at;
    };
    // "btn" spans x 190..250, y 70..90; the hslider's thumb at 50 spans x 105..114.
    const Case cases[] = {
        {"a killfocus handler's dialog on the press of a button", "edit", "killfocus", "btn", {220, 80}},
        {"a value handler's dialog on the press of a slider's thumb", nullptr, "valuechanged", "hslider", {113, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.focusFirst) d->Click(c.focusFirst);
        bool opened = false;
        w->onNotify = [&](kit::NotifyMsg& m) {
            if (opened || m.type != c.type) return;
            opened = true;
            RecordingWindow dlg("XML_DIALOG");
            ASSERT_NE(dlg.Create(w.get(), "dlg", kit::kStylePopup | kit::kStyleToolWindow), 0u);
            ASSERT_TRUE(kit::PostCall(dlg.GetHandle(), [&] {
                d->Release(c.at);  // the owner is disabled: the release never reaches it
                dlg.Close(1);
            }));
            dlg.ShowModal();
        };
        d->Press(c.at);
        ASSERT_TRUE(opened);
        kit::Control* pressed = w->FindControl(c.pressed);
        EXPECT_EQ(w->GetPaintManager().GetCapture(), nullptr);
        EXPECT_EQ(pressed->GetState() & (kit::kStatePushed | kit::kStateCaptured), 0u);
        // The pointer moving on with the button down drags nothing; the next click works.
        const int value = Get<kit::Slider>("hslider")->GetValue();
        d->MoveTo({40, 20}, true);
        EXPECT_EQ(Get<kit::Slider>("hslider")->GetValue(), value);
        w->onNotify = nullptr;
        w->log.clear();
        d->Click("btn");
        EXPECT_EQ(Only(w->log, {"click"}), Log{"btn:click"});
        TearDown();
    }
}

}  // namespace
}  // namespace kctest
