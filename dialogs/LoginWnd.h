#pragma once
// CLoginWnd: user name and password for a protected device, tried on the open device at
// once; "remember_opt" keeps them (protected) for fifteen days once the device accepted
// them. The texts typed are never logged or shown. The system close ends the program.
#include <string>

#include "dialogs/base/DialogFrame.h"

class DeviceLink;
class EqualizerManager;

class CLoginWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "LoginWnd";
    static constexpr const char* kWindowName = "Loginwnd";

    CLoginWnd();
    ~CLoginWnd() override;
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_LOGIN"; }

    // Before Create; null allowed (nothing to log in to).
    void SetLink(DeviceLink* link) { mLink = link; }
    void Notify(kit::NotifyMsg& msg) override;

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    void OnOk();
    void Box(const char* key);

    kit::Control* mUserEdit = nullptr;
    kit::Control* mPasswordEdit = nullptr;
    kit::Control* mRememberOpt = nullptr;
    kit::Control* mOkBtn = nullptr;
    kit::Control* mCancelBtn = nullptr;
    DeviceLink* mLink = nullptr;
};

// 1 logged in (or nothing to log in to yet), 0 cancelled, closed, or opened without a link.
int ShowLoginWnd(kit::WindowHandle owner, DeviceLink* link);
// After a refused handshake: the login window, and on 1 with the device open a new
// connection with the new login.
int ShowLoginAfterRefusal(kit::WindowHandle owner, EqualizerManager& manager);
// Whether a login window is open (its own refusals are said inside it).
bool IsLoginWndOpen();
