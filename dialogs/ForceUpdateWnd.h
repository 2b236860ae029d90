#pragma once
// CForceUpdateWnd: the forced-update window. It writes the carried DSP flash image and
// the controller image one after the other (which first is the model's choice), each
// followed by the device's restart; the device's return (hot plug, then Connect) moves it
// on, and it can end with a factory reset. It reports "finished" only when every image it
// started was written. The system close ends the program, except while a transfer or
// the factory reset runs.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "dialogs/base/DialogFrame.h"

class DeviceLink;
class EqualizerManager;

extern kit::WindowHandle g_ForceUpdateWnd;

class CForceUpdateWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "ForceUpdateWnd";
    static constexpr const char* kWindowName = "updatefwwnd";

    CForceUpdateWnd();
    ~CForceUpdateWnd() override;
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_FORCE_UPDATE"; }

    // Before Create.
    void SetLink(DeviceLink* link) { mLink = link; }
    // After Create: the paths (empty ones are left out).
    void SetPaths(const std::u16string& shownMcu, const std::u16string& mcu, const std::u16string& flash);

    void BeginUpdate();
    void OnDeviceReconnected();
    void ResetMcuFactoryDefault();
    int Mode() const { return mMode; }
    bool Finished() const { return mFinished; }
    bool WorkRunning() const { return mAwaitingResult || mThreadRunning.load(); }

    void Notify(kit::NotifyMsg& msg) override;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;
    std::intptr_t OnSysCommand(std::uintptr_t command, bool& handled) override;
    void OnFinalMessage() override;

    static void ForceUpdateDownloadThread(void* window);
    static void ForceUpdateFactoryDefaultThread(void* window);

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    void SetButtonsEnabled(bool enabled);
    void SetTips(const std::string& text);
    void SetModeProgress(int value);
    void SetBothProgress(int value);
    void Finish();
    void Failed();
    void StartThread(void (*body)(void*));
    void StopThread();
    void Post(std::uint32_t msg, std::uintptr_t wParam = 0);

    std::atomic<bool> mStop{false};
    int mMode = 0;  // 0 idle, 1 controller image, 2 DSP flash image, 3 factory reset
    kit::Control* mFactoryBox = nullptr;
    kit::Control* mMcuFile = nullptr;
    kit::Control* mFlashFile = nullptr;
    kit::Control* mUpdateBtn = nullptr;
    kit::Control* mCancelBtn = nullptr;
    kit::Control* mUpdateTips = nullptr;
    kit::Control* mMcuProgress = nullptr;
    kit::Control* mFlashProgress = nullptr;
    std::u16string mMcuPath;
    std::u16string mFlashPath;
    DeviceLink* mLink = nullptr;
    bool mFinished = false;
    // What was started and how it went: "finished" needs every started image to succeed.
    int mImagesStarted = 0;
    int mImagesDone = 0;
    bool mFailed = false;
    kit::WindowHandle mPostTo = 0;
    std::atomic<bool> mThreadRunning{false};
    // A thread was started and its closing message has not been handled yet.
    bool mAwaitingResult = false;
    // The device came back before that message: handled after it.
    bool mReconnectPending = false;
    std::thread mThread;
    int mCreepCounter = 0;
};

// Runs the forced window over `owner`; 1 when the update ran to its end, else the close code.
int ShowForceUpdateWnd(kit::WindowHandle owner, DeviceLink* link, const std::u16string& shownMcuPath,
                       const std::u16string& mcuPath, const std::u16string& flashPath);

// Connects the controller to the firmware windows: StartForceUpdate opens the forced
// window through it, and Connect hands the device's return to the open forced window.
void InstallFirmwareWindows(EqualizerManager& manager);
