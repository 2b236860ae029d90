#include "dialogs/PowerOffDelayWnd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "kit/Control.h"
#include "kit/Messages.h"
#include "kit/Types.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"

namespace {

std::string Ms(int v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d ms", v);
    return buf;
}

// The leading integer of the text ("750 ms" is 750), 0 when there is none; far-out
// values are held to the int range so that the step below cannot overflow.
long ReadInt(const kit::Control* edit) {
    if (!edit) return 0;
    const long v = std::strtol(edit->GetText().c_str(), nullptr, 10);
    return std::clamp(v, -1000000L, 1000000L);
}

}  // namespace

CPowerOffDelayWnd::CPowerOffDelayWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

void CPowerOffDelayWnd::InitDialog() {
    mValueEdit = FindControl("value_edt");
    mSlider = dynamic_cast<kit::Slider*>(FindControl("slider_poweroff_delay"));
    const int v = mManager ? mManager->mCurProfile.mPowerOffDelay : 0;
    if (mValueEdit) mValueEdit->SetText(Ms(v));
    if (mSlider) mSlider->SetValue(v);
}

void CPowerOffDelayWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    const std::string& t = msg.type;
    if (kit::EqualsNoCase(name, "slider_poweroff_delay") && (t == "valuechanged" || t == "movevaluechanged")) {
        OnDelaySlider();
    } else if (kit::EqualsNoCase(name, "value_edt")) {
        if (t == "valuechangedup" || t == "valuechangeddown") StepDelay(t == "valuechangedup");
        else if (t == "return") OnDelayEdit();
        // Leaving the edit commits without taking the focus back: the press that moved it
        // elsewhere (another control, the slider) must keep it.
        else if (t == "killfocus") Commit(ClampedEditValue(), false);
    }
    DialogFrame::Notify(msg);
}

std::intptr_t CPowerOffDelayWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                                    platform::Payload* payload, bool& handled) {
    // While the edit is being edited it steps on the same key itself ("valuechangedup"),
    // so the window steps only otherwise; and since a step hands the edit the focus, the
    // key is used up here, or the edit would step a second time for the same press.
    if (msg == kit::WM_KEYDOWN && (wParam == kit::VK_UP || wParam == kit::VK_DOWN) &&
        !(mValueEdit && GetPaintManager().GetFocus() == mValueEdit)) {
        StepDelay(wParam == kit::VK_UP);
        handled = true;
        return 0;
    }
    return DialogFrame::HandleCustomMessage(msg, wParam, lParam, payload, handled);
}

void CPowerOffDelayWnd::OnClick(kit::NotifyMsg& msg) {
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    if (kit::EqualsNoCase(name, "confirm_btn")) {
        OnDelayEdit();
        Close(kDlgConfirm);
        return;
    }
    DialogFrame::OnClick(msg);  // closebtn, cancel_btn: 0
}

int CPowerOffDelayWnd::ClampedEditValue() const {
    return static_cast<int>(std::clamp(ReadInt(mValueEdit), 0L, static_cast<long>(kMaxDelayMs)));
}

void CPowerOffDelayWnd::Commit(int v, bool focus) {
    if (mValueEdit) mValueEdit->SetText(Ms(v));
    if (mManager) {
        mManager->mCurProfile.mPowerOffDelay = v;
        mManager->GetDeviceLink()->Set_Power_Off_Time(v, false);
    }
    if (mSlider) mSlider->SetValue(v);
    if (focus && mValueEdit) {
        mValueEdit->SetFocus();
        if (auto* e = dynamic_cast<kit::Edit*>(mValueEdit)) e->SetSelAll();
    }
}

void CPowerOffDelayWnd::OnDelayEdit() {
    Commit(ClampedEditValue(), true);
}

void CPowerOffDelayWnd::StepDelay(bool up) {
    const long v = ReadInt(mValueEdit) + (up ? 1 : -1);
    Commit(static_cast<int>(std::clamp(v, 0L, static_cast<long>(kMaxDelayMs))), true);
}

void CPowerOffDelayWnd::OnDelaySlider() {
    if (!mSlider) return;
    const int v = mSlider->GetValue();
    if (mValueEdit) mValueEdit->SetText(Ms(v));
    if (mManager) {
        mManager->mCurProfile.mPowerOffDelay = v;
        mManager->GetDeviceLink()->Set_Power_Off_Time(v, false);
    }
    if (mValueEdit) {
        mValueEdit->SetFocus();
        if (auto* e = dynamic_cast<kit::Edit*>(mValueEdit)) e->SetSelAll();
    }
}

int OpenPowerOffDelayWnd(kit::WindowHandle owner, EqualizerManager& em) {
    CPowerOffDelayWnd window;
    window.SetManager(&em);
    return RunModal(window, owner, CPowerOffDelayWnd::kWindowName);
}
