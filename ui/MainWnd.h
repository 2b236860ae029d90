#pragma once
// CMainWnd: the program's main window (window class "MainWnd", layout "XML_MAIN"). The
// build loop creates it on the heap, runs the message loop until it is gone, deletes it.
// It owns the controller and turns window messages into controller calls: the device
// messages and the controller's posted ones, its timers, USB arrival and removal, display
// changes, pop-up menu choices, and (through the routing table, ui/MainWndRoutes.cpp)
// every notification of its controls.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controller/EqualizerManager.h"
#include "dialogs/base/LoadingWnd.h"
#include "kit/Window.h"
#include "kit/controls/Menu.h"
#include "platform/qt/HotPlugMonitor.h"

class DeviceLink;
namespace platform {
class DisplayChangeWatcher;
}

// Timers of the main window.
// GET_MAIN_VOLUME_TIMER, CACHE_CH_VOLUME_TIMER, CACHE_MAIN_VOLUME_TIMER: controller/WindowMessages.h
inline constexpr std::uintptr_t STATUS_ATUO_SAVE_TIMER = 0x3001;
// Retries a display change that waited for a transfer to end.
inline constexpr std::uintptr_t DISPLAY_CHANGE_RETRY_TIMER = 0x3002;

// The main skin has "login_status_btn" (set once by InitWindow).
extern bool gLoginMode;
// Remaining main-volume requests of GET_MAIN_VOLUME_TIMER.
extern int getMainVolumeTimer;

// The channel-settings layout a model builds into "channel_settings".
const char* ChannelSettingsLayout(bool inputMixer, int maxInputs);
// Ten main-volume requests, one a second, on `window` (after a source change).
void StartMainVolumePoll(kit::WindowHandle window);
// [config] "lan": 0 "en", 1 "cn_zh", 2 "ru", 3 "de".
int ReadLanguageIndex();
// The remembered login into the link's login fields; true when its login value is set.
bool LoadRememberedLogin(EqualizerManager& em);
// "${auth_not_logged}" resolved for no name; more than 10 characters end in "...".
std::string FormatLoginName(const std::string& userName);
void UpdateLoginButton(kit::PaintManager& pm, DeviceLink& link);

class CMainWnd : public kit::WindowBase {
public:
    CMainWnd();
    ~CMainWnd() override;

    std::string GetWindowClassName() const override { return "MainWnd"; }
    std::string GetSkinFile() override { return "XML_MAIN"; }
    void InitWindow() override;
    void OnFinalMessage() override;
    kit::Control* CreateControl(std::string_view tag) override;
    void Notify(kit::NotifyMsg& msg) override;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;

    EqualizerManager& Manager() { return mEqualizerManager; }
    void ChangeLanguage(const std::string& name, const std::string& index);
    void OnAutoSaveTick();
    bool IsInstanceLocked() const { return mInstanceLocked; }
    kit::WindowHandle CurrentBusyWindow() const { return mLoading.Current(); }

    // Starts a new copy of the program after a display change; tests replace it.
    std::function<void()> mRestartProgram;
    // Where hot-plug notices come from; null: the system's udev monitor. Tests set one.
    std::function<std::unique_ptr<platform::HidEventSource>()> mHotPlugSource;

private:
    void BuildChannelSettings();
    void RegisterHidNotification();
    void OnDeviceChange(std::uintptr_t wParam, platform::Payload* payload, bool& handled);
    void OnTimer(std::uintptr_t id);
    void OnDisplayChange();
    void OnMenuCommand(platform::Payload* payload);
    void ShowBox(const std::string& text);

    EqualizerManager mEqualizerManager;  // the controller; lives and dies with the window
    kit::MenuCheckMap mMenuCheckMap;
    platform::HotPlugMonitor mDevNotify;
    BusyWindowHolder mLoading;  // the busy window shown, if any
    bool mInstanceLocked = false;
    bool mDisplayChangePending = false;
    std::unique_ptr<platform::DisplayChangeWatcher> mDisplayWatch;
};
