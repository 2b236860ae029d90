/*
 * Shows the version texts of the device and the program in a modal dialog and opens the skin's
 * link buttons. InitDialog looks the controls up once and fills those the skin has, taking device
 * versions from the profile and the rest from the model configuration. Notify passes a link
 * button's click to OpenWebLink, which lets web addresses through. The dialog keeps a reference to
 * the profile, so the caller's object must outlive the modal run in OpenAboutWnd.
 */
#include "dialogs/AboutWnd.h"

#include <cstring>
#include <string_view>

#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Container.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Types.h"
#include "model/Profile.h"
#include "platform/Text.h"
#include "platform/qt/OpenUrl.h"

namespace {
// Compares just the first seven characters, ignoring case, so "WEB_BTN_3" counts as a link button
// and "web_bt" does not.
bool IsLinkButton(std::string_view name) {
    constexpr std::string_view kPrefix = "web_btn";
    return name.size() >= kPrefix.size() && kit::EqualsNoCase(name.substr(0, kPrefix.size()), kPrefix);
}
}  // namespace

bool OpenWebLink(const std::string& text) {
    // A link text comes from the skin, which lies on disk: it opens only as a web page,
    // never as a file, a mail or a program.
    const auto url = platform::LinkUrl(text);
    // Text that gives no URL leaves the scheme empty, which matches neither web scheme and ends in
    // the refusal below.
    const QString scheme = url ? url->scheme().toLower() : QString();
    if (scheme != u"http" && scheme != u"https") {
        DebugLog(L"link not opened (not a web link): %S\n", text);
        return false;
    }
    return platform::OpenUrl(text);
}

CAboutWnd::CAboutWnd(const Profile& profile) : DialogFrame(SysClosePolicy::CloseDialog), mCurProfile(profile) {}

void CAboutWnd::InitDialog() {
    const ModelCfg& cfg = CurModelCfg();
    mFwVersion = FindControl("fw_version");
    mSoftVersion = FindControl("soft_version");
    mInnerFwVersion = FindControl("inner_fw_version");
    mCompanyTitle = FindControl("company_title");
    if (cfg.mCOMPANY_URL != 0) {
        if (mCompanyTitle) mCompanyTitle->SetVisible(false);
        // The company link takes the title's place.
        for (int i = 0; i < 8; ++i)
            if (kit::Control* b = FindControl("web_btn_" + std::to_string(i))) b->SetVisible(true);
    }
    // strnlen stops at the array's end, so a name that fills mShowName needs no terminator.
    const std::string name(cfg.mShowName, strnlen(cfg.mShowName, sizeof cfg.mShowName));
    const std::string prefix = name.empty() ? std::string() : name + " ";
    if (mFwVersion) {
        // Model id -1 leaves just the model name, and hides the control if that is empty.
        // Otherwise main version 1 and slave version 4 end the text in "v1.4".
        if (mCurProfile.mDevModelId == -1) {
            mFwVersion->SetText(prefix);
            mFwVersion->SetVisible(!name.empty());
        } else {
            mFwVersion->SetText(kit::FormatChecked(
                "%s%s v%d.%d", {prefix, kit::Language::GetText("version"), static_cast<long long>(mCurProfile.mDevMcuMainVer),
                                static_cast<long long>(mCurProfile.mDevMcuSlaveVer)}));
            mFwVersion->SetVisible(true);
        }
    }
    if (mSoftVersion)
        mSoftVersion->SetText(kit::FormatChecked("%s %s", {kit::Language::GetText("soft_version"), std::string(kProgramVersion)}));
    if (cfg.mENABLE_FORCE_UPDATE && mInnerFwVersion) {
        mInnerFwVersion->SetVisible(true);
        mInnerFwVersion->SetText(kit::FormatChecked(
            "%s v%d.%d", {kit::Language::GetText("inner_fw_version"), static_cast<long long>(cfg.mINNER_FW_MAIN_VER),
                          static_cast<long long>(cfg.mINNER_FW_SLAVE_VER)}));
    }
    if (mCompanyTitle) mCompanyTitle->SetText(platform::Utf16ToUtf8(std::u16string_view(cfg.mProgramTitle)));
}

void CAboutWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    if (msg.type == "click" && msg.sender && CurModelCfg().mCOMPANY_URL != 0 &&
        IsLinkButton(msg.sender->GetName()))
        OpenWebLink(msg.sender->GetResolvedText());
    DialogFrame::Notify(msg);
}

int OpenAboutWnd(kit::WindowHandle owner, const Profile& profile) {
    CAboutWnd window(profile);
    return RunModal(window, owner, CAboutWnd::kWindowName);
}
