/*
 * Collects a user name and password, fills the edits from the link's login or else from the stored
 * credential, and tries what was typed on an open device. InitDialog looks up the controls that
 * OnOk later reads; OnClick routes the buttons. OnOk hands the login and its computed value to the
 * link, does the handshake and closes with the confirm code when the status is neither of the two
 * failures. After a failure the window stays open for another attempt. The free functions run it
 * modally and reconnect after a refused handshake.
 */
#include "dialogs/LoginWnd.h"

#include "controller/EqualizerManager.h"
#include "controller/Login.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/DebugLog.h"
#include "kit/Control.h"
#include "kit/controls/Button.h"
#include "kit/controls/Edit.h"
#include "link/DeviceLink.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace {

constexpr std::uint8_t kStatusAbnormal = 0xF0;
constexpr std::uint8_t kStatusRefused = 0xF2;

// A missing control, or one that is not an Option, counts as not chosen, so nothing is stored
// then.
bool RememberChosen(kit::Control* c) {
    auto* o = dynamic_cast<kit::Option*>(c);
    return o && o->IsSelected();
}

}  // namespace

CLoginWnd::CLoginWnd() : DialogFrame(SysClosePolicy::EndProgram) {}

CLoginWnd::~CLoginWnd() = default;

void CLoginWnd::InitDialog() {
    mUserEdit = FindControl("username_edit");
    mPasswordEdit = FindControl("password_edit");
    mRememberOpt = FindControl("remember_opt");
    mOkBtn = FindControl("ok_btn");
    mCancelBtn = FindControl("cancel_btn");
    // The password never shows in plain characters, whatever the layout says.
    if (auto* e = dynamic_cast<kit::Edit*>(mPasswordEdit)) e->SetPasswordMode(true);
    // A login the link already holds wins over the stored one. The stored one still decides
    // whether the remember option starts selected.
    std::string user, password;
    bool remembered = false;
    if (mLink) {
        if (!mLink->LoginUser().empty()) {
            user = platform::WideToUtf8(mLink->LoginUser());
            password = platform::WideToUtf8(mLink->LoginPassword());
        }
        StoredCredential stored;
        if (LoadStoredCredential(platform::SettingsFilePath(), stored)) {
            remembered = true;
            if (mLink->LoginUser().empty()) {
                user = stored.user;
                password = stored.password;
                mLink->SetLogin(platform::Utf8ToWide(stored.user), platform::Utf8ToWide(stored.password));
                // The value saved with the credential is taken as it is; it is computed here only
                // for a link that has a login but a value of 0.
                mLink->mLoginValue = static_cast<std::uint32_t>(stored.loginValue);
            } else if (mLink->mLoginValue == 0) {
                mLink->mLoginValue = static_cast<std::uint32_t>(ComputeAuthValue(user, password));
            }
        }
    }
    if (auto* o = dynamic_cast<kit::Option*>(mRememberOpt)) o->Selected(remembered, false);
    if (mUserEdit) mUserEdit->SetText(user);
    if (mPasswordEdit) mPasswordEdit->SetText(password);
    // The edit keeps its own text, so the plain copy made here is wiped before the method ends.
    WipeSecret(password);
}

void CLoginWnd::Notify(kit::NotifyMsg& msg) {
    // Types and control names only: never a text of the edits.
    DebugLog(L"Notify %S\n", msg.type);
    if (msg.type == "setfocus") DebugLog(L"on %S DUI_MSGTYPE_SETFOCUS\n", msg.sender ? msg.sender->GetName() : "");
    DialogFrame::Notify(msg);
}

void CLoginWnd::Box(const char* key) {
    static const char* const kCaptions[] = {"${confirm}"};
    ShowMsgWndButtons(GetHandle(), "${tips}", key, 1, kCaptions);
}

void CLoginWnd::OnClick(kit::NotifyMsg& msg) {
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    if (kit::EqualsNoCase(name, "ok_btn")) {
        OnOk();
        return;
    }
    if (kit::EqualsNoCase(name, "cancel_btn") || kit::EqualsNoCase(name, "closebtn")) {
        Close(kDlgCancel);
        return;
    }
    DialogFrame::OnClick(msg);
}

// An empty password is turned down before anything is changed. An empty user name is allowed but
// never remembered.
void CLoginWnd::OnOk() {
    std::string user = mUserEdit ? mUserEdit->GetText() : std::string();
    std::string password = mPasswordEdit ? mPasswordEdit->GetText() : std::string();
    // The destructor wipes both texts on each way out, the early returns included, so a new return
    // needs no cleanup of its own.
    struct Wipe {
        std::string& a;
        std::string& b;
        ~Wipe() {
            WipeSecret(a);
            WipeSecret(b);
        }
    } wipe{user, password};
    if (password.empty()) {
        Box("${auth_password_empty}");
        return;
    }
    const std::int32_t value = ComputeAuthValue(user, password);
    const bool remember = RememberChosen(mRememberOpt) && !user.empty();
    const std::string settings = platform::SettingsFilePath();
    // A cleared choice forgets at once; a set one keeps the login once the device took it.
    if (!remember) ClearStoredCredential(settings);
    // With no link there is nothing to try: a chosen login is still saved, but the close code says
    // cancel.
    if (!mLink) {
        if (remember) SaveStoredCredential(settings, user, password);
        Close(kDlgCancel);
        return;
    }
    mLink->SetLogin(platform::Utf8ToWide(user), platform::Utf8ToWide(password));
    mLink->mLoginValue = static_cast<std::uint32_t>(value);
    if (!mLink->IsDeviceOpen()) {
        // The device checks it at the next connection.
        if (remember) SaveStoredCredential(settings, user, password);
        Close(kDlgConfirm);
        return;
    }
    // False means the handshake itself failed. A refused login is told apart by the status, which
    // is therefore read only after this call succeeds.
    if (!mLink->Hand_Connect(static_cast<std::uint32_t>(value))) {
        Box("${device_connect_fail}");
        return;
    }
    const std::uint8_t status = mLink->mHandshakeStatus.load();
    if (status == kStatusRefused) {
        Box("${device_auth_failure}");
        return;
    }
    if (status == kStatusAbnormal) {
        Box("${device_status_unnormal}");
        return;
    }
    // Saved only here on an open device, so a refused password never replaces a stored one.
    if (remember) SaveStoredCredential(settings, user, password);
    Close(kDlgConfirm);
}

// The window lives on this stack frame for the whole modal run. Without a link the result is 0
// whatever the close code.
int ShowLoginWnd(kit::WindowHandle owner, DeviceLink* link) {
    CLoginWnd window;
    window.SetLink(link);
    const int code = RunModal(window, owner, CLoginWnd::kWindowName);
    return link ? code : 0;
}

int ShowLoginAfterRefusal(kit::WindowHandle owner, EqualizerManager& manager) {
    const int code = ShowLoginWnd(owner, manager.GetDeviceLink());
    if (code == 1 && manager.GetDeviceLink()->IsDeviceOpen()) {
        // The refused connection stays half made: connect again with the new login.
        manager.Disconnect();
        manager.Connect(false);
    }
    return code;
}

// Matches the window name first and then the class name, so another window that shares the name
// does not count.
bool IsLoginWndOpen() {
    for (kit::WindowBase* w : kit::FindWindowsByName(CLoginWnd::kWindowName))
        if (kit::EqualsNoCase(w->GetWindowClassName(), CLoginWnd::kClassName)) return true;
    return false;
}
