#include "dialogs/base/DialogFrame.h"

#include "frame/Screen.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Messages.h"
#include "kit/Render.h"
#include "kit/Types.h"

DialogFrame::DialogFrame(SysClosePolicy policy) : mSysClosePolicy(policy) {
    // Every click goes to OnClick; entries a dialog adds for a named control come first.
    GetNotifyMap().On("click", "", [this](kit::NotifyMsg& msg) { OnClick(msg); });
}

DialogFrame::~DialogFrame() = default;

int DialogFrame::ClickCode(std::string_view name) {
    if (kit::EqualsNoCase(name, "closebtn") || kit::EqualsNoCase(name, "cancel_btn")) return kDlgCancel;
    if (kit::EqualsNoCase(name, "confirm_btn")) return kDlgConfirm;
    if (kit::EqualsNoCase(name, "third_btn")) return kDlgThird;
    return -1;
}

void DialogFrame::InitWindow() {
    // The DPI first: every size the dialog reads afterwards is already scaled for it.
    GetPaintManager().SetDPI(ChooseUiDpi());
    mCloseBtn = FindControl("closebtn");
    InitDialog();
}

void DialogFrame::OnClick(kit::NotifyMsg& msg) {
    if (!msg.sender) return;
    const int code = ClickCode(msg.sender->GetName());
    if (code >= 0) Close(static_cast<std::uintptr_t>(code));
}

std::intptr_t DialogFrame::OnSysCommand(std::uintptr_t command, bool& handled) {
    if (mSysClosePolicy == SysClosePolicy::CloseDialog) return kit::WindowBase::OnSysCommand(command, handled);
    if ((command & 0xFFF0) == kit::SC_CLOSE) {
        // The quit ends this dialog's loop with 0 and then the main loop; the window
        // stays until its opener or its owner goes.
        kit::PostQuitMessage(0);
        handled = true;
        return 0;
    }
    const bool wasMaximized = IsMaximized();
    const std::intptr_t r = kit::WindowBase::OnSysCommand(command, handled);
    const bool maximized = IsMaximized();
    if (maximized != wasMaximized) {
        if (kit::Control* c = FindControl("maxbtn")) c->SetVisible(!maximized);
        if (kit::Control* c = FindControl("restorebtn")) c->SetVisible(maximized);
    }
    return r;
}

bool DialogFrame::SetControlText(std::string_view name, std::string_view text) {
    if (text.empty()) return false;
    kit::Control* c = FindControl(name);
    if (!c) return false;
    c->SetText(text);
    return true;
}

void DialogFrame::GrowToFitText(std::string_view name) {
    kit::Control* label = FindControl(name);
    if (!label || !IsWindow()) return;
    kit::PaintManager& pm = GetPaintManager();
    pm.NeedUpdate();
    pm.UpdateLayout();
    const kit::Rect pad = label->GetTextPadding();
    const int width = label->GetWidth() - pad.left - pad.right;
    if (width <= 0) return;
    const kit::Size text = kit::MeasureText(&pm, label->GetResolvedText(), label->GetFont(),
                                            label->GetTextStyle() | kit::DT_WORDBREAK, width);
    const int missing = text.cy + pad.top + pad.bottom - label->GetHeight();
    if (missing <= 0) return;
    const kit::Size client = pm.GetClientSize();
    ResizeClient(client.cx, client.cy + missing);
    pm.NeedUpdate();
    pm.UpdateLayout();
}

int RunModal(DialogFrame& dialog, kit::WindowHandle owner, std::string_view name,
             const std::function<void()>& prepare) {
    kit::WindowBase* ownerWindow = owner ? kit::WindowFromHandle(owner) : nullptr;
    if (dialog.Create(ownerWindow, name, kit::kStylePopup | kit::kStyleToolWindow) == 0) return kDlgCancel;
    dialog.CenterWindow();
    if (prepare) prepare();
    const auto code = static_cast<int>(dialog.ShowModal());
    // A dialog that ended the program is still there; it must go before its object does.
    if (dialog.IsWindow()) dialog.DestroyWindow();
    return code;
}
