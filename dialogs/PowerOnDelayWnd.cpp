/*
 * Edits two delays, each through an edit and a slider that are kept at the same value. Notify
 * sends typed text to the edit handlers and slider movement to the slider handlers; arrow steps
 * move the slider first and then take the slider's path. Each path updates the other control, the
 * live Profile and the device link, and the ACC paths also refresh the main window. Changes are
 * applied as they happen, so closing has nothing to store or undo.
 */
#include "dialogs/PowerOnDelayWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "kit/Messages.h"
#include "kit/Types.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "ui/controls/SButton.h"
#include "ui/controls/UIEqualizer.h"

namespace {

// The typed text as a number cut to an integer, inside the slider's range. Text that is
// no number reads as 0; a huge number is held to the range before the cut.
int ReadClamped(const kit::Control* edit, const kit::Slider* slider) {
    const double typed = edit ? std::strtod(edit->GetText().c_str(), nullptr) : 0.0;
    const double lo = slider ? slider->GetMinValue() : 0;
    // Without a slider the range is 0 to 255.
    const double hi = slider ? slider->GetMaxValue() : 255;
    // strtod accepts the text "nan", and a NaN would pass through std::clamp into the cast below,
    // where the conversion is undefined.
    const double v = std::isnan(typed) ? 0.0 : std::clamp(typed, lo, hi);
    // The cut is towards zero: with a range of 0 to 255, "12.9" gives 12, "300" gives 255 and "-5"
    // gives 0.
    return static_cast<int>(v);
}

void FocusAll(kit::Control* edit) {
    if (!edit) return;
    edit->SetFocus();
    if (auto* e = dynamic_cast<kit::Edit*>(edit)) e->SetSelAll();
}

void Show(kit::Control* edit, int v) {
    if (edit) edit->SetText(std::to_string(v));
}

// The main window's ACC controls show the same live value: moved quietly, as a read-back
// of the device moves them ("Off" at the slider's minimum where the model says so).
void ShowInMainWindow(EqualizerManager& em, int v) {
    auto* slider = dynamic_cast<kit::Slider*>(em.Ctl("slider_acc"));
    if (slider) slider->SetValue(v);
    // The minimum is tested on the main window's slider after it was moved, not on this dialog's
    // slider. Without that slider the edit shows the number.
    const bool atMin = slider && slider->GetValue() == slider->GetMinValue();
    if (kit::Control* edit = em.Ctl("edit_acc"))
        edit->SetText(!CurModelCfg().mNO_OFF_FOR_ACC && atMin ? std::string("${off}") : std::to_string(v));
}

}  // namespace

CPowerOnDelayWnd::CPowerOnDelayWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

kit::Control* CPowerOnDelayWnd::CreateControl(std::string_view tag) {
    if (kit::EqualsNoCase(tag, "Curve")) return new UIEqualizer();
    if (kit::EqualsNoCase(tag, "SButton")) return new CSButtonUI();
    return nullptr;
}

void CPowerOnDelayWnd::InitDialog() {
    mAccSlider = dynamic_cast<kit::Slider*>(FindControl("slider_acc"));
    mRemOutSlider = dynamic_cast<kit::Slider*>(FindControl("slider_remout_delay"));
    mAccEdit = FindControl("edit_acc");
    mRemOutEdit = FindControl("edit_remout_delay");
    // Without a manager there is no Profile to show, and the controls keep what the skin gave
    // them.
    if (!mManager) return;
    Profile& p = mManager->mCurProfile;
    int acc = p.mAccDelay;
    // Only the displayed value is brought into the slider's range here; the Profile keeps the
    // stored one until the user changes it.
    if (mAccSlider) acc = std::clamp(acc, mAccSlider->GetMinValue(), mAccSlider->GetMaxValue());
    Show(mAccEdit, acc);
    if (mAccSlider) mAccSlider->SetValue(acc);
    // Shown as stored: a value the slider refuses leaves the slider where it is.
    Show(mRemOutEdit, p.mRemOutDelay);
    if (mRemOutSlider) mRemOutSlider->SetValue(p.mRemOutDelay);
}

void CPowerOnDelayWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    const std::string& t = msg.type;
    const bool acc = kit::EqualsNoCase(name, "edit_acc");
    const bool rem = kit::EqualsNoCase(name, "edit_remout_delay");
    if (acc || rem) {
        if (t == "return") {
            acc ? OnAccEdit() : OnRemOutDelayEdit();
        } else if (t == "killfocus") {
            // Leaving an edit commits it without taking the focus back, so a click on
            // the other edit reaches it.
            acc ? OnAccEdit() : CommitRemOutDelay(false);
        } else if (t == "valuechangedleft" || t == "valuechangedright") {
            // With only two edits, left and right both lead to the other one.
            FocusAll(acc ? mRemOutEdit : mAccEdit);
        } else if (t == "valuechangedup" || t == "valuechangeddown") {
            acc ? SetAccUp(t == "valuechangedup") : SetRemOutDelayUp(t == "valuechangedup");
        }
    } else if (t == "valuechanged" || t == "movevaluechanged") {
        if (kit::EqualsNoCase(name, "slider_acc")) OnAccSlider();
        else if (kit::EqualsNoCase(name, "slider_remout_delay")) OnRemOutDelaySlider();
    }
    DialogFrame::Notify(msg);
}

void CPowerOnDelayWnd::OnClick(kit::NotifyMsg& msg) {
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    if (kit::EqualsNoCase(name, "minbtn")) {
        SendMessage(kit::WM_SYSCOMMAND, kit::SC_MINIMIZE);
        return;
    }
    // Both buttons only choose the close code: neither reads the edits nor brings back earlier
    // values.
    if (kit::EqualsNoCase(name, "confirm_btn")) Close(kDlgConfirm);
    else if (kit::EqualsNoCase(name, "closebtn")) Close(kDlgCancel);
}

// Serves both Return and the loss of focus, which is possible because it never moves the focus
// itself.
void CPowerOnDelayWnd::OnAccEdit() {
    const int v = ReadClamped(mAccEdit, mAccSlider);
    // The accepted value is written back, so the edit never keeps text that differs from what is
    // stored and sent: "12.9" becomes "12".
    Show(mAccEdit, v);
    if (mAccSlider) mAccSlider->SetValue(v);
    if (mManager) {
        mManager->mCurProfile.mAccDelay = v;
        ShowInMainWindow(*mManager, v);
    }
    // The link is held separately from the manager, so sending does not depend on a manager being
    // set.
    if (mLink) mLink->Set_Acc(v, false);
}

void CPowerOnDelayWnd::OnRemOutDelayEdit() { CommitRemOutDelay(true); }

// focus is true for Return, which selects the text again for the next entry, and false when the
// edit is being left.
void CPowerOnDelayWnd::CommitRemOutDelay(bool focus) {
    const int v = ReadClamped(mRemOutEdit, mRemOutSlider);
    Show(mRemOutEdit, v);
    if (mRemOutSlider) mRemOutSlider->SetValue(v);
    if (mManager) mManager->mCurProfile.mRemOutDelay = v;
    if (mLink) mLink->Set_RemOutDelay(v, false);
    if (focus) FocusAll(mRemOutEdit);
}

void CPowerOnDelayWnd::OnAccSlider() {
    if (!mAccSlider) return;
    // The value comes from the slider, so it is already in range and needs no clamp. SetAccUp also
    // ends here after moving the slider.
    const int v = mAccSlider->GetValue();
    DebugLog(L"set Acc slider to %d\n", v);
    Show(mAccEdit, v);
    FocusAll(mAccEdit);
    if (mManager) {
        mManager->mCurProfile.mAccDelay = v;
        ShowInMainWindow(*mManager, v);
    }
    if (mLink) mLink->Set_Acc(v, false);
}

void CPowerOnDelayWnd::OnRemOutDelaySlider() {
    if (!mRemOutSlider) return;
    const int v = mRemOutSlider->GetValue();
    DebugLog(L"set Rem out delay slider to %d\n", v);
    Show(mRemOutEdit, v);
    FocusAll(mRemOutEdit);
    if (mManager) mManager->mCurProfile.mRemOutDelay = v;
    if (mLink) mLink->Set_RemOutDelay(v, false);
}

namespace {
// One slider unit towards `up`; false at the range end (nothing changes then).
bool StepOne(kit::Slider* s, bool up) {
    if (!s) return false;
    // A step starts from the slider's position, not from the edit's text, so digits typed but not
    // yet committed are replaced by the stepped value.
    const int v = s->GetValue();
    // At the range end the caller is told that nothing moved: a slider at 255 of 255 returns false
    // for up, and the value is not stored or sent again.
    if (up ? v >= s->GetMaxValue() : v <= s->GetMinValue()) return false;
    s->SetValue(std::clamp(v + (up ? 1 : -1), s->GetMinValue(), s->GetMaxValue()));
    return true;
}
}  // namespace

void CPowerOnDelayWnd::SetAccUp(bool up) {
    DebugLog(L"SetAccUp %d \n", up ? 1 : 0);
    if (StepOne(mAccSlider, up)) OnAccSlider();
}

void CPowerOnDelayWnd::SetRemOutDelayUp(bool up) {
    DebugLog(L"SetRemOutDelayUp %d \n", up ? 1 : 0);
    if (StepOne(mRemOutSlider, up)) OnRemOutDelaySlider();
}

int OpenPowerOnDelayWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link) {
    CPowerOnDelayWnd window;
    // A null link falls back to the controller's own. Both pointers must be set before the run,
    // since InitDialog reads the Profile.
    window.SetManager(&em, link ? link : em.GetDeviceLink());
    return RunModal(window, owner, CPowerOnDelayWnd::kWindowName);
}
