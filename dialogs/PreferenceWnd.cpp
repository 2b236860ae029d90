/*
 * Shows the controller's link and USB choices as options and writes each change straight back to
 * the controller. InitDialog sets the options from the controller's flags; Notify carries later
 * selections the other way. While the modal run lasts, a file-wide pointer lets other code reach
 * the open dialog.
 */
#include "dialogs/PreferenceWnd.h"

#include <cstdlib>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "kit/Control.h"
#include "kit/Types.h"
#include "kit/controls/Button.h"

namespace {

// Not owned: it points at the local window in OpenPreferenceWnd and is valid only during its modal
// run.
CPreferenceWnd* gPreferenceWnd = nullptr;

void SetQuietly(kit::Control* c, bool on) {
    // A control that is missing or is no option is passed over.
    if (auto* o = dynamic_cast<kit::Option*>(c)) o->Selected(on, false);
}

}  // namespace

CPreferenceWnd* CurrentPreferenceWnd() { return gPreferenceWnd; }

CPreferenceWnd::CPreferenceWnd() : DialogFrame(SysClosePolicy::EndProgram) {}

void CPreferenceWnd::InitDialog() {
    if (!m_pEqualizerManager) return;
    const EqualizerManager& em = *m_pEqualizerManager;
    SetQuietly(FindControl("ch_link_phase"), em.mLinkPhase);
    SetQuietly(FindControl("ch_link_mute"), em.mLinkMute);
    // One flag drives both options, as opposites: false selects UDP, true selects SCP.
    SetQuietly(FindControl("ch_usb_udp"), !em.mUsbUdpOrScp);
    SetQuietly(FindControl("ch_usb_scp"), em.mUsbUdpOrScp);
}

void CPreferenceWnd::Notify(kit::NotifyMsg& msg) {
    auto* option = dynamic_cast<kit::Option*>(msg.sender);
    if (msg.type == "selectchanged" && option && m_pEqualizerManager) {
        EqualizerManager& em = *m_pEqualizerManager;
        const std::string& name = option->GetName();
        const bool on = option->IsSelected();
        DebugLog(L"on option %S DUI_MSGTYPE_SELECTCHANGED index %d\n", name, std::atoi(option->GetUserData().c_str()));
        if (kit::EqualsNoCase(name, "ch_link_phase")) {
            em.mLinkPhase = on;
            DebugLog(L"m_pEqualizerManager->mLinkPhase %d\n", on ? 1 : 0);
        } else if (kit::EqualsNoCase(name, "ch_link_mute")) {
            em.mLinkMute = on;
            DebugLog(L"m_pEqualizerManager->mLinkMute %d\n", on ? 1 : 0);
        } else if (kit::EqualsNoCase(name, "ch_usb_udp") || kit::EqualsNoCase(name, "ch_usb_scp")) {
            // The two options form one group: a choice deselects the other one, and both
            // report it. The choice is made (and sent) once.
            const bool scp = kit::EqualsNoCase(name, "ch_usb_scp") ? on : !on;
            // Going from UDP to SCP, ch_usb_scp reports on and ch_usb_udp reports off; both give
            // scp = true. The second report is dropped only because SetUsbUdpOrScp is expected to
            // have updated mUsbUdpOrScp by then.
            if (scp != em.mUsbUdpOrScp) em.SetUsbUdpOrScp(scp);
        }
    }
    DialogFrame::Notify(msg);
}

void CPreferenceWnd::OnClick(kit::NotifyMsg& msg) {
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    // The choices are already in effect: neither button carries a decision.
    if (kit::EqualsNoCase(name, "closebtn") || kit::EqualsNoCase(name, "confirm_btn")) {
        Close(kDlgConfirm);
        return;
    }
    DialogFrame::OnClick(msg);
}

int OpenPreferenceWnd(kit::WindowHandle owner, EqualizerManager& em) {
    CPreferenceWnd window;
    window.SetManager(&em);
    gPreferenceWnd = &window;
    const int code = RunModal(window, owner, CPreferenceWnd::kWindowName);
    // Cleared before the local window is destroyed, so that CurrentPreferenceWnd never hands out a
    // dangling pointer.
    gPreferenceWnd = nullptr;
    return code;
}
