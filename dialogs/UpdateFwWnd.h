#pragma once
// CUpdateFwWnd: the manual firmware-update window. The user picks one image file and it
// is written through the device link (or, on the other chip platform, by the external
// download tool). Every control is disabled while a transfer runs and enabled again on
// its result. The system close ends the program, except while a transfer runs: then it is
// refused, so the program never ends under a half-written image.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/base/DialogFrame.h"
#include "platform/qt/FileDialogs.h"

class DeviceLink;
class EqualizerManager;

// The creep of the progress bar while the download tool runs (it reports no progress):
// every UPDATE_PROGRESS_TIMER tick counts, and the bar moves by one once the count
// reaches a tenth of its value, so it moves every tick below 10 %, every fifth around
// 50 %, and stops at 80 %. Returns the new value.
constexpr std::uintptr_t UPDATE_PROGRESS_TIMER = 0x1011;
constexpr std::uint32_t UPDATE_PROGRESS_MS = 500;
int CreepStep(int progress, int& counter);

// The Open dialog's filters for a comma-separated list of image names: the list itself
// as the description ("Firmware Files" when empty) with its names joined by ";", then
// "All Files" (*.*).
std::vector<platform::FileFilter> BuildFileDialogFilter(const std::string& patterns, const std::string& description);

// How long a transfer thread waits for commands queued before the transfer to be
// written, so that none of their replies is taken for a chunk's.
constexpr std::uint32_t FW_QUEUE_IDLE_WAIT_MS = 10000;
// The tool's time limit.
constexpr std::uint32_t FW_TOOL_TIMEOUT_MS = 300000;


class CUpdateFwWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "UpdateFwWnd";
    static constexpr const char* kWindowName = "updatefwwnd";

    CUpdateFwWnd();
    ~CUpdateFwWnd() override;
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_UPDATE_FW"; }

    void SetLink(DeviceLink* link) { mLink = link; }
    // The file dialog; tests replace it (returns the chosen path, "" for cancel).
    std::function<std::string(const platform::FileDialogOptions&)> mOpenFileDialog;

    void BeginUpdate();
    void Upg_GetOpenFileName();
    // The filters the file dialog is given (from the model's image names).
    static std::vector<platform::FileFilter> ImageFilters();
    bool TransferBegan() const { return mTransferBegan; }
    bool TransferRunning() const { return mThreadRunning.load(); }
    const std::u16string& ChosenPath() const { return mChosenPath; }

    void Notify(kit::NotifyMsg& msg) override;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;
    std::intptr_t OnSysCommand(std::uintptr_t command, bool& handled) override;
    void OnFinalMessage() override;

    static void UpdateFwDownloadThread(void* window);

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    void SetControlsEnabled(bool enabled);
    void SetTips(const std::string& text);
    void SetProgress(int value);
    void StopThread();
    void Post(std::uint32_t msg, std::uintptr_t wParam = 0);

    kit::Control* mFilePathEdt = nullptr;
    kit::Control* mFileBtn = nullptr;
    kit::Control* mCancelBtn = nullptr;
    kit::Control* mProgress = nullptr;
    kit::Control* mUpdateTips = nullptr;
    kit::Control* mUpdateBtn = nullptr;
    DeviceLink* mLink = nullptr;
    std::atomic<bool> mStop{false};
    std::u16string mChosenPath;
    std::u16string mToolFolderPath;  // the other platform's unpacked tool
    std::u16string mTransferPath;
    std::string mWorkDir;            // the tool's private work folder
    kit::WindowHandle mPostTo = 0;
    bool mTransferBegan = false;
    std::atomic<bool> mThreadRunning{false};
    std::thread mThread;
    int mCreepCounter = 0;
};

// Opens the manual window over `owner` for the controller's link, with the controller's
// upgrade-window flag set meanwhile. A transfer that began and was not followed by the
// device's return (which closes the window with 1) leaves no half-working connection: an
// open device is disconnected. Returns the close code.
int ShowUpdateFwWnd(kit::WindowHandle owner, EqualizerManager& manager);
