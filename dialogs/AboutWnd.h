#pragma once
// CAboutWnd: the firmware version of the connected device, this program's version and,
// on models that carry a firmware image for the forced update, that image's version;
// the program title, or instead (models with a company link) link buttons that open
// their own text, web links only.
#include <string>

#include "dialogs/base/DialogFrame.h"

class Profile;

class CAboutWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "AboutWnd";
    static constexpr const char* kWindowName = "msgwnd";
    static constexpr const char* kProgramVersion = "v6.8.16";

    explicit CAboutWnd(const Profile& profile);
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_ABOUT"; }

    void Notify(kit::NotifyMsg& msg) override;

protected:
    void InitDialog() override;

private:
    const Profile& mCurProfile;
    kit::Control* mFwVersion = nullptr;
    kit::Control* mSoftVersion = nullptr;
    kit::Control* mInnerFwVersion = nullptr;
    kit::Control* mCompanyTitle = nullptr;
};

// Opens the link of a link button's text: http and https only (true when handed on).
bool OpenWebLink(const std::string& text);

int OpenAboutWnd(kit::WindowHandle owner, const Profile& profile);
