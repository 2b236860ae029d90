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

}  // namespace
}  // namespace kctest
