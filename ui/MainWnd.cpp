/*
 * Runs the main window. InitWindow builds the layout for the current model, starts the controller,
 * settles the login and connects a device. After that the window turns messages into controller
 * calls. Control notifications come in through Notify and menu choices through OnMenuCommand, and
 * both end in routes::Dispatch; timers, posted device results and system messages come in through
 * HandleCustomMessage. The steps of InitWindow depend on their order, since later ones use the
 * controls, texts and login that earlier ones set up. Several exits can give up the instance lock,
 * and mInstanceLocked tells them whether this window still holds it.
 */
#include "ui/MainWnd.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

#include "controller/ControlLook.h"
#include "dialogs/LoginWnd.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "frame/Screen.h"
#include "kit/Application.h"
#include "kit/Builder.h"
#include "kit/Container.h"
#include "kit/Language.h"
#include "kit/PaintManager.h"
#include "kit/Types.h"
#include "platform/HotPlug.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/Text.h"
#include "platform/qt/Screens.h"
#include "ui/MainWndRoutes.h"
#include "ui/Openers.h"
#include "ui/controls/CircleProgress.h"
#include "ui/controls/SButton.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/controls/UIEqualizerAc.h"
#include "ui/routes/Routes.h"

bool gLoginMode = false;
// A count of requests left, not a timer id. StartMainVolumePoll fills it and OnTimer counts it
// down.
int getMainVolumeTimer = 0;

// ---- program-wide helpers ----

void StartMainVolumePoll(kit::WindowHandle window) {
    // A call during a running poll sets the count back to 10 instead of adding ten more. If the
    // handle no longer belongs to a window, no timer is started.
    getMainVolumeTimer = 10;
    if (kit::WindowBase* w = kit::WindowFromHandle(window)) w->SetTimer(GET_MAIN_VOLUME_TIMER, 1000);
}

int ReadLanguageIndex() {
    const ModelCfg& m = CurModelCfg();
    // With no saved value the index is 0 (English) on models that default to English, and 1
    // (Chinese) on the others.
    const int lan = platform::ReadProfileInt(platform::SettingsFilePath(), "config", "lan", m.mENABLE_DEFAULT_ENG ? 0 : 1);
    // A forced English overrides the saved choice without rewriting it. A saved number is returned
    // unchecked, so a caller that uses it as an array position has to test its range first, as
    // InitWindow does.
    return m.mFORCE_LANGUAGE_ENG ? 0 : lan;
}

bool LoadRememberedLogin(EqualizerManager& em) { return em.ApplyRememberedLogin(); }

std::string FormatLoginName(const std::string& userName) {
    // The key stays in the text, so a language switch shows it anew.
    if (userName.empty()) return "${auth_not_logged}";
    // Ten characters still fit whole: "abcdefghij" stays as it is, while "abcdefghijk" becomes
    // "abcdefghij...".
    if (userName.size() > 10) return userName.substr(0, 10) + "...";
    return userName;
}

// Shows the link's user name on the login button. A skin without that button, or with another
// control type under its name, makes the cast give null and the call does nothing. The selected
// look follows from a user name being present; the link's login value plays no part.
void UpdateLoginButton(kit::PaintManager& pm, DeviceLink& link) {
    auto* button = dynamic_cast<CSButtonUI*>(pm.FindControl("login_status_btn"));
    if (!button) return;
    const std::string user = platform::WideToUtf8(link.LoginUser());
    button->SetText(FormatLoginName(user));
    button->SetSelected(!user.empty());
}

// ---- the window ----

CMainWnd::CMainWnd() {
    // The controller gets a plain pointer into this window. The map is declared after the
    // controller and so is destroyed before it, which means the controller's destructor must not
    // use this pointer.
    mEqualizerManager.mMenuCheckMap = &mMenuCheckMap;
    // The new process is detached so that it outlives this one, and it gets an empty argument
    // list, so options given to this copy are not passed on.
    mRestartProgram = [] {
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
    };
}

// The pop-up menu first, then the device (with its goodbye); the controller joins its
// workers and the link's command thread in its own destructor, before the link goes.
CMainWnd::~CMainWnd() {
    mEqualizerManager.CloseMenu();
    // Both watchers were given this window's handle, so they stop before the device is closed and
    // the members go.
    mDevNotify.Stop();
    mDisplayWatch.reset();
    mEqualizerManager.GetDeviceLink()->CloseHIDDevice(true);
    // WM_DESTROY or a restart after a display change may have released the lock already. Both
    // clear the flag, so the release here happens just when the lock is still held.
    if (mInstanceLocked) platform::ReleaseInstanceLock();
}

// Turns the program's own layout tags into controls, ignoring case, so "curve" and "Curve" both
// give a UIEqualizer. Each call makes a new object and the window keeps no pointer to it. A tag
// this window has no class for gives null.
kit::Control* CMainWnd::CreateControl(std::string_view tag) {
    if (kit::EqualsNoCase(tag, "CircleProgress")) return new CCircleProgressUI;
    if (kit::EqualsNoCase(tag, "Curve")) return new UIEqualizer;
    if (kit::EqualsNoCase(tag, "CurveAc")) return new UIEqualizerAc;
    if (kit::EqualsNoCase(tag, "SButton")) return new CSButtonUI;
    return nullptr;
}

// Four inputs is the one count with its own layouts; every other count takes the 6in files. A
// model with the mixer and 6 inputs gets "xml/channel_settings_6in_mixer.xml", one without the
// mixer and 4 inputs gets "xml/channel_settings.xml".
const char* ChannelSettingsLayout(bool inputMixer, int maxInputs) {
    const bool four = maxInputs == 4;
    return inputMixer ? (four ? "xml/channel_settings_mixer.xml" : "xml/channel_settings_6in_mixer.xml")
                      : (four ? "xml/channel_settings.xml" : "xml/channel_settings_6in.xml");
}

void CMainWnd::BuildChannelSettings() {
    const ModelCfg& m = CurModelCfg();
    const char* file = ChannelSettingsLayout(m.mENABLE_INPUT_MIXER, m.mMAX_INPUT_CHANNEL_NUMBER);
    // A skin without the box is accepted silently. A layout that fails to build is logged, and
    // startup goes on in both cases.
    if (auto* box = dynamic_cast<kit::Container*>(FindControl("channel_settings")))
        if (!kit::Builder::Build(file, this, &GetPaintManager(), box)) DebugLog(L"channel settings %S missing\n", file);
}

void CMainWnd::InitWindow() {
    const ModelCfg& m = CurModelCfg();
    SetMainWindowHandle(GetHandle());
    if (kit::Control* title = FindControl("title_text")) title->SetText(GetTitle());
    // 1. the channel settings of this model.
    BuildChannelSettings();
    // 4. languages; the one loaded last is current until one is chosen.
    kit::Language::Clear();
    kit::Language::Load("lan/lan_en.xml", "en");
    kit::Language::Load("lan/lan_cn.xml", "cn_zh");
    if (m.mENABLE_RUSSIA) kit::Language::Load("lan/lan_ru.xml", "ru");
    if (m.mENABLE_DEUTSCH) kit::Language::Load("lan/lan_de.xml", "de");
    // 5. the factory EQ choice.
    const std::string settings = platform::SettingsFilePath();
    // Read before Init, so that the controller has the choice when it starts; 0 if nothing is
    // saved.
    mEqualizerManager.mFactoryEq = platform::ReadProfileInt(settings, "config", "factoryEQ", 0);
    // 6. the chosen language.
    static const char* const kLanguages[] = {"en", "cn_zh", "ru", "de"};
    const int lan = ReadLanguageIndex();
    // The order of kLanguages has to match the numbers stored under "lan". A number outside 0 to
    // 3, such as -1 in an edited settings file, selects nothing and leaves the language loaded
    // last.
    if (lan >= 0 && lan < 4) kit::Language::Select(kLanguages[lan]);
    // 7. the DPI.
    GetPaintManager().SetDPI(ChooseUiDpi());
    // 8. the controller binds the controls.
    InstallControllerOpeners(mEqualizerManager);
    // The handle is captured rather than this, so a late call finds no window and does nothing
    // instead of touching a deleted object. It is set before Init, like the openers, so the
    // controller can use it from the start.
    mEqualizerManager.mStartMainVolumePoll = [h = GetHandle()] { StartMainVolumePoll(h); };
    // Has to follow BuildChannelSettings, because the channel controls of the model do not exist
    // before that.
    mEqualizerManager.Init(&GetPaintManager(), GetHandle());
    // 9. login mode.
    gLoginMode = FindControl("login_status_btn") != nullptr;
    DeviceLink& link = *mEqualizerManager.GetDeviceLink();
    if (!gLoginMode) link.mLoginValue = 0;
    // The callback posts a message instead of calling OnDisplayChange, so the change is dealt with
    // by the window's own message handling, and the callback needs just the handle.
    mDisplayWatch = std::make_unique<platform::DisplayChangeWatcher>(
        [h = GetHandle()] { platform::PostMessageTo(h, kit::WM_DISPLAYCHANGE); });
    // 10. one copy per model.
    const platform::InstanceLock lock = platform::AcquireInstanceLock(m.mModelName);
    // AlreadyRunning alone stops the startup. With any other result the program goes on, but the
    // flag is true for Acquired alone, so no exit releases a lock this window does not hold.
    mInstanceLocked = lock == platform::InstanceLock::Acquired;
    if (lock == platform::InstanceLock::AlreadyRunning) {
        const char* const ok[] = {"${confirm}"};
        ShowMsgWndButtons(GetHandle(), "${tips}", "${mutex_tips}", 1, ok);
        // The close is posted, so InitWindow returns first. The return skips login, device and
        // hot-plug steps, and this second copy does not connect to the device.
        PostMessage(kit::WM_SYSCOMMAND, kit::SC_CLOSE);
        return;
    }
    if (kit::IsQuitRequested()) return;
    // 11. login.
    if (gLoginMode) {
        const bool remembered = LoadRememberedLogin(mEqualizerManager);
        UpdateLoginButton(GetPaintManager(), link);
        // A remembered login skips the login window. Any result but 1 sets the login value to 0,
        // so a cancelled login leaves no earlier value behind, and startup still goes on to the
        // devices.
        if (!remembered) {
            if (ShowLoginWnd(GetHandle(), &link) != 1) link.mLoginValue = 0;
            // A quit can be requested while the login window is open. Then no device is connected
            // and no hot-plug notice is started.
            if (kit::IsQuitRequested()) return;
            UpdateLoginButton(GetPaintManager(), link);
        }
    } else {
        UpdateLoginButton(GetPaintManager(), link);
    }
    // 12. devices: the one selected before (a rebuild keeps it), else the first.
    mEqualizerManager.UpdateDeviceList();
    if (!gDevicePaths.empty()) {
        // The selected path is a global and so outlives a window that is rebuilt. SelectDevice
        // gives -1 when the path cannot be selected, for example after that device was unplugged,
        // and the first device takes its place.
        if (gSelectedDevicePath.empty()) mEqualizerManager.SelectFirstDevice();
        else if (mEqualizerManager.SelectDevice(gSelectedDevicePath) == -1) mEqualizerManager.SelectFirstDevice();
        mEqualizerManager.Connect(false);
    }
    // 13. hot plug.
    RegisterHidNotification();
}

// Starts the arrival and removal notices for this window. A source factory that gives null counts
// as a failure, and the source is moved, so mDevNotify takes it over. A failure is just logged:
// the window runs on without notices.
void CMainWnd::RegisterHidNotification() {
    bool ok = false;
    if (mHotPlugSource) {
        auto source = mHotPlugSource();
        ok = source && mDevNotify.Start(GetHandle(), std::move(source));
    } else {
        ok = mDevNotify.Start(GetHandle());
    }
    if (!ok) DebugLog(L"RegisterDeviceNotification\n");
}

void CMainWnd::OnFinalMessage() {
    // The global handle is cleared just while it still names this window; if another window has
    // put its own handle there, that one stays.
    if (MainWindowHandle() == GetLastHandle()) SetMainWindowHandle(0);
    kit::PostQuitMessage(0);
}

// Shows a message with a single confirm button. The count passed has to match the length of the
// button array.
void CMainWnd::ShowBox(const std::string& text) {
    const char* const ok[] = {"${confirm}"};
    ShowMsgWndButtons(GetHandle(), "${tips}", text, 1, ok);
}

// ---- notifications ----

void CMainWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    kit::Control* sender = msg.sender;
    // Name and user data are copied before the dispatch, so they stay valid if a handler destroys
    // the sender. A message without a sender gets empty strings, which still match the table rows
    // with an empty prefix.
    const std::string name = sender ? sender->GetName() : std::string();
    // Minimizing ends here: neither the routing table nor the kit's own Notify sees this click.
    if (msg.type == "click" && kit::EqualsNoCase(name, "minbtn")) {
        Minimize();
        return;
    }
    routes::Context ctx{*this, mEqualizerManager};
    ctx.sender = sender;
    ctx.name = name;
    ctx.userData = sender ? sender->GetUserData() : std::string();
    // The context keeps the type as it was sent, while the local copy is folded below into the
    // names the table uses. A handler can thus still tell "movevaluechanged" from "valuechanged".
    ctx.type = msg.type;
    std::string type = msg.type;
    if (type == "movevaluechanged") type = "valuechanged";
    // Two directions share one table row and differ in ctx.up. "valuechangeddown" becomes "step"
    // with up false; "valuechangedright" below becomes "ring" with up true, where up stands for
    // right.
    if (type == "valuechangedup" || type == "valuechangeddown") {
        ctx.up = type == "valuechangedup";
        type = "step";
    }
    if (type == "valuechangedleft" || type == "valuechangedright") {
        ctx.up = type == "valuechangedright";
        type = "ring";
    }
    if (type == "dbclick") DebugLog(L"on %S DUI_MSGTYPE_DBCLICK\n", name);
    else if (type == "selectchanged")
        DebugLog(L"on option %S DUI_MSGTYPE_SELECTCHANGED index %d\n", name, std::atoi(ctx.userData.c_str()));
    else if (type == "return") DebugLog(L"on edit %S DUI_MSGTYPE_RETURN\n", name);
    else if (type == "killfocus") DebugLog(L"on %S DUI_MSGTYPE_KILLFOCUS\n", name);
    else if (type == "setfocus") DebugLog(L"on %S DUI_MSGTYPE_SETFOCUS\n", name);
    else if (type == "itemselect") DebugLog(L"on %S DUI_MSGTYPE_ITEMSELECT\n", name);
    routes::Dispatch(type, ctx);
    // A handler may have closed this window. The object still exists then, but its window does
    // not, so the kit's part is skipped.
    if (!IsWindow()) return;
    kit::WindowBase::Notify(msg);
}

void CMainWnd::OnMenuCommand(platform::Payload* payload) {
    const auto* info = platform::PayloadAs<kit::MenuCommandInfo>(payload);
    if (!info) return;
    // Copied out first: a dialog the choice opens may outlive the record.
    routes::Context ctx{*this, mEqualizerManager};
    // No sender is set for a menu choice, so menu handlers have to work from the name and the user
    // data.
    ctx.name = info->Name();
    ctx.userData = info->UserData();
    ctx.type = "menu";
    DebugLog(L"on menu click %S\n", ctx.name);
    routes::Dispatch("menu", ctx);
}

void CMainWnd::ChangeLanguage(const std::string& name, const std::string& index) {
    const std::string settings = platform::SettingsFilePath();
    DebugLog(L"change language to %S - %S\n", name, index);
    // A language this model does not load stays unchosen: written, it would bring up
    // another language at the next start than the one shown now.
    if (!kit::Language::Select(name)) return;
    // Name and index have to describe the same language, such as "ru" with "2", because the next
    // start reads just the number, through ReadLanguageIndex.
    platform::WriteProfileString(settings, "config", "lan", index);
    GetPaintManager().Invalidate();
    GetPaintManager().NeedUpdate();
    DebugLog(L"change language finish\n");
    if (CurModelCfg().mHAS_MAIN_DLG_VERSION) mEqualizerManager.UpdateVersionLabels();
    UpdateLoginButton(GetPaintManager(), *mEqualizerManager.GetDeviceLink());
}

void CMainWnd::OnAutoSaveTick() { routes::AutoSaveNow(mEqualizerManager); }

// ---- messages ----

void CMainWnd::OnDeviceChange(std::uintptr_t wParam, platform::Payload* payload, bool& handled) {
    if (wParam == kit::DBT_DEVNODES_CHANGED) {
        DebugLog(L"Message DBT_DEVNODES_CHANGED\n");
        handled = true;
        return;
    }
    const bool arrival = wParam == kit::DBT_DEVICEARRIVAL;
    // Other device events are logged and leave the handled flag as it came.
    if (!arrival && wParam != kit::DBT_DEVICEREMOVECOMPLETE) {
        DebugLog(L"Message %d\n", static_cast<int>(wParam));
        return;
    }
    DebugLog(arrival ? L"Message DBT_DEVICEARRIVAL\n" : L"Message DBT_DEVICEREMOVECOMPLETE\n");
    const auto* change = platform::PayloadAs<platform::HidDeviceChange>(payload);
    if (!change) return;  // not a device interface: the kit's
    // Set before the ids are compared, so a change of some other HID device is also finished here,
    // without reaching the controller.
    handled = true;
    if (change->vendorId != DEVICE_VENDOR_ID || change->productId != DEVICE_PRODUCT_ID) return;
    // Open boxes are closed before the controller changes the connection they may be about.
    CloseOpenMessageBoxes();
    if (arrival) mEqualizerManager.DevicePlugin(*change);
    else mEqualizerManager.DevicePlugOut(*change);
}

void CMainWnd::OnTimer(std::uintptr_t id) {
    switch (id) {
    case GET_MAIN_VOLUME_TIMER:
        DebugLog(L"GET_MAIN_VOLUME_TIMER, getMainVolumeTimer=%d\n", getMainVolumeTimer);
        // A count of 10 gives ten ticks with a request each, the last lowering it from 1 to 0; the
        // eleventh tick finds 0 and stops the timer.
        if (getMainVolumeTimer > 0) {
            mEqualizerManager.GetDeviceLink()->Get_Main_Volume();
            --getMainVolumeTimer;
        } else {
            KillTimer(GET_MAIN_VOLUME_TIMER);
        }
        break;
    case CACHE_CH_VOLUME_TIMER: mEqualizerManager.FlushChVolumes(); break;
    case CACHE_MAIN_VOLUME_TIMER: mEqualizerManager.FlushMainVolume(); break;
    case STATUS_ATUO_SAVE_TIMER:
        DebugLog(L"STATUS_ATUO_SAVE_TIMER\n");
        OnAutoSaveTick();
        break;
    case DISPLAY_CHANGE_RETRY_TIMER: OnDisplayChange(); break;
    default: break;
    }
}

// A display change restarts the program for the new screens, but never in the middle of
// a transfer: a busy window, a worker or a firmware window makes it wait and try again.
void CMainWnd::OnDisplayChange() {
    const bool busy = mLoading.Current() != 0 || mEqualizerManager.IsWorkerRunning() || g_UpdateFwWnd != 0 ||
                      g_AutoCalWnd != 0;
    if (busy) {
        mDisplayChangePending = true;
        // The timer brings the next try back into this same function, which tests everything
        // again. Once nothing is busy the call goes on below and stops the timer.
        SetTimer(DISPLAY_CHANGE_RETRY_TIMER, 1000);
        return;
    }
    mDisplayChangePending = false;
    KillTimer(DISPLAY_CHANGE_RETRY_TIMER);
    PostMessage(kit::WM_SYSCOMMAND, kit::SC_CLOSE);
    // The new copy's single-instance test must not meet this copy's lock.
    if (mInstanceLocked) {
        platform::ReleaseInstanceLock();
        // Cleared so that WM_DESTROY and the destructor do not release again: by then the new copy
        // may hold the lock.
        mInstanceLocked = false;
    }
    if (mRestartProgram) mRestartProgram();
}

// The result is 0 on every path, so the handled flag alone says that a message is finished here.
// It is set for menu commands, for WM_CLOSE_LOADING and for the device messages OnDeviceChange
// takes.
std::intptr_t CMainWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                            platform::Payload* payload, bool& handled) {
    (void)lParam;
    EqualizerManager& em = mEqualizerManager;
    switch (msg) {
    case kit::WM_CLOSE:
        em.Disconnect();
        CloseOpenMessageBoxes();
        kit::PostQuitMessage(0);
        return 0;
    case kit::WM_TIMER:
        OnTimer(wParam);
        return 0;
    case kit::WM_SHOWWINDOW:
        GetPaintManager().Invalidate();
        return 0;
    case kit::WM_ACTIVATE:
        // Losing the activation is this window's loss of focus; the kit still closes its pop-ups.
        if (wParam == 0) DebugLog(L"on CMainWnd DUI_MSGTYPE_KILLFOCUS\n");
        return 0;
    case kit::WM_DISPLAYCHANGE:
        OnDisplayChange();
        return 0;
    case kit::WM_DEVICECHANGE:
        OnDeviceChange(wParam, payload, handled);
        return 0;
    case kit::WM_DESTROY:
        if (mInstanceLocked) platform::ReleaseInstanceLock();
        mInstanceLocked = false;
        return 0;
    case WM_MENU_COMMAND:
        OnMenuCommand(payload);
        handled = true;
        return 0;
    case WM_SHOW_LOADING:
        DebugLog(L"[trace] MainWnd recv WM_SHOW_LOADING\n");
        mLoading.Show(GetHandle());
        return 0;
    case WM_CLOSE_LOADING:
        DebugLog(L"[trace] MainWnd recv WM_CLOSE_LOADING\n");
        mLoading.Close();
        em.SetCurChannelChange(0);
        handled = true;
        return 0;
    case WM_HIDE_DEVICE_NAME_EDIT:
        look::SetVisible(FindControl("edit_device_name"), false);
        return 0;
    case WM_SHOW_CONNECT_FAIL:
        // A late report of a read-back that an unplug cut short says nothing of the
        // connection made since.
        if (em.IsStaleConnectionMessage(wParam)) return 0;
        ShowBox("${device_connect_fail}");
        em.OnConnectFail(wParam);
        return 0;
    case WM_DSP_DISCONNECTED:
        DebugLog(L"[trace] MainWnd recv WM_DSP_DISCONNECTED\n");
        // wParam says which connection the report belongs to. Without this test a late report from
        // an old connection would disconnect the one made since.
        if (em.IsStaleConnectionMessage(wParam)) return 0;
        em.Disconnect();
        return 0;
    case WM_DSP_CONNECTED:
        DebugLog(L"[trace] MainWnd recv WM_DSP_CONNECTED\n");
        if (em.IsStaleConnectionMessage(wParam)) return 0;
        em.RefreshConnectState();
        return 0;
    case WM_READ_DSP_VALUE:
        DebugLog(L"[trace] MainWnd recv WM_READ_DSP_VALUE\n");
        // Unlike the connection reports above, the read results are passed on without a stale test
        // here. The controller gets the low 32 bits of wParam and the payload.
        em.ReadDspValueCallback(static_cast<std::uint32_t>(wParam), payload);
        return 0;
    case WM_READ_MCU_VALUE:
        DebugLog(L"[trace] MainWnd recv WM_READ_MCU_VALUE\n");
        em.ReadMcuValueCallback(static_cast<std::uint32_t>(wParam), payload);
        return 0;
    case WM_SAVE_SENCE:
        DebugLog(L"[trace] MainWnd recv WM_SAVE_SENCE\n");
        em.ReadSenceValueCallback(static_cast<std::uint32_t>(wParam), payload);
        return 0;
    case WM_READ_KTV_VALUE:
        DebugLog(L"[trace] MainWnd recv WM_READ_KTV_VALUE\n");
        em.ReadKtvValueCallback(static_cast<std::uint32_t>(wParam), payload);
        return 0;
    case WM_READ_MCU_UNNORMAL:
        DebugLog(L"[trace] MainWnd recv WM_READ_MCU_UNNORMAL\n");
        // A login window says its own refusals.
        if (IsLoginWndOpen()) return 0;
        ShowBox("${device_status_unnormal}");
        ShowUpdateFwWnd(GetHandle(), em);
        return 0;
    case WM_CONNECT_AUTH_FAIL:
        DebugLog(L"[trace] MainWnd recv WM_CONNECT_AUTH_FAIL\n");
        if (IsLoginWndOpen()) return 0;
        ShowBox("${device_auth_failure}");
        // Asking for a new login makes sense just for skins that have one. The button is updated
        // afterwards because the user name may have changed.
        if (gLoginMode) {
            ShowLoginAfterRefusal(GetHandle(), em);
            UpdateLoginButton(GetPaintManager(), *em.GetDeviceLink());
        }
        return 0;
    case WM_MCU_REBOOT:
        DebugLog(L"[trace] MainWnd recv WM_MCU_REBOOT\n");
        mLoading.Close();
        ShowBox("${device_reboot}");
        return 0;
    case WM_NEED_FORCE_UPDATE:
        DebugLog(L"[trace] MainWnd recv WM_NEED_FORCE_UPDATE\n");
        em.StartForceUpdate();
        return 0;
    case WM_DSP_FW_NEW: {
        DebugLog(L"[trace] MainWnd recv WM_DSP_FW_NEW\n");
        const ModelCfg& m = CurModelCfg();
        // The numbers go in as device main, device slave, built-in main, built-in slave, so the
        // text of each language has to use them in that order. A device at 1 and 2 against a
        // built-in 1 and 3 passes 1, 2, 1, 3.
        std::string text = kit::FormatChecked(
            kit::Language::GetText("dsp_fw_new_tips"),
            {static_cast<long long>(em.mCurProfile.mDevMcuMainVer), static_cast<long long>(em.mCurProfile.mDevMcuSlaveVer),
             static_cast<long long>(m.mINNER_FW_MAIN_VER), static_cast<long long>(m.mINNER_FW_SLAVE_VER)});
        if (text.size() > 1023) text.resize(1023);
        ShowBox(text);
        return 0;
    }
    default:
        return 0;
    }
}
