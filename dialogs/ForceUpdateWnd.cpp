/*
 * Writes one or two firmware images to the device from a worker thread while the window shows the
 * progress. BeginUpdate picks the image and starts the thread; the thread reports through messages
 * posted to the window, and HandleCustomMessage turns them into texts, bar positions and counts.
 * After an image the device comes back, and OnDeviceReconnected then starts the second image,
 * starts the factory reset or finishes. mMode holds the current stage and keeps it across the
 * restart, so that the device's return can tell which image was just written.
 */
#include "dialogs/ForceUpdateWnd.h"

#include <filesystem>

#include "controller/EqualizerManager.h"
#include "dialogs/UpdateFwWnd.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Messages.h"
#include "kit/controls/Button.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "link/ToolRunner.h"
#include "platform/Clock.h"
#include "platform/Text.h"

// Set by InitDialog and cleared by OnFinalMessage; the reconnect callback at the end finds the
// open window through it.
kit::WindowHandle g_ForceUpdateWnd = 0;

namespace {

// The device settles after its restart before it takes the factory-default command.
constexpr std::uint32_t kFactoryDefaultSettleMs = 1000;

bool Jieli() { return CurModelCfg().mJIELI_PLATFORM != 0; }
bool FlashFirst() { return CurModelCfg().mUPDATE_FLASH_FIRST; }

std::string ProgressText(const char* key, int percent) {
    return kit::FormatChecked(kit::Language::Resolve(key), {static_cast<long long>(percent)});
}

}  // namespace

CForceUpdateWnd::CForceUpdateWnd() : DialogFrame(SysClosePolicy::EndProgram) {}

// The thread works on this object's members, so it must be joined before they go. After
// OnFinalMessage this is a second, empty call.
CForceUpdateWnd::~CForceUpdateWnd() { StopThread(); }

void CForceUpdateWnd::InitDialog() {
    mFactoryBox = FindControl("check_box_facotry");
    mMcuFile = FindControl("mcu_file");
    mFlashFile = FindControl("flash_file");
    mUpdateBtn = FindControl("update_btn");
    mCancelBtn = FindControl("cancel_btn");
    mUpdateTips = FindControl("update_tips");
    mMcuProgress = FindControl("mcu_progress");
    mFlashProgress = FindControl("flash_progress");
    if (CurModelCfg().mHIDE_FORCE_UPDATE_BOX && mFactoryBox) mFactoryBox->SetVisible(false);
    // The worker posts to this stored copy of the handle and so never has to ask the window for
    // it.
    mPostTo = GetHandle();
    g_ForceUpdateWnd = mPostTo;
}

// Fills the fields InitDialog has found, so it has to run after it. The shown controller name and
// the path that is really opened are separate: BeginUpdate tests the field's text, while the
// thread and OnDeviceReconnected use the stored path.
void CForceUpdateWnd::SetPaths(const std::u16string& shownMcu, const std::u16string& mcu,
                               const std::u16string& flash) {
    if (!shownMcu.empty() && mMcuFile) mMcuFile->SetText(platform::Utf16ToUtf8(shownMcu));
    if (!mcu.empty()) mMcuPath = mcu;
    if (!flash.empty()) {
        if (mFlashFile) mFlashFile->SetText(platform::Utf16ToUtf8(flash));
        mFlashPath = flash;
    }
}

void CForceUpdateWnd::OnFinalMessage() {
    StopThread();
    // Cleared only if it still names this window, so that a newer window's handle is not wiped.
    // The last handle is compared because the window itself is already gone.
    if (g_ForceUpdateWnd == GetLastHandle()) g_ForceUpdateWnd = 0;
    DialogFrame::OnFinalMessage();
}

void CForceUpdateWnd::OnClick(kit::NotifyMsg& msg) {
    if (msg.sender && kit::EqualsNoCase(msg.sender->GetName(), "update_btn")) {
        BeginUpdate();
        return;
    }
    DialogFrame::OnClick(msg);
}

void CForceUpdateWnd::Notify(kit::NotifyMsg& msg) {
    // The prefix test swallows the focus notice of every control whose name starts with
    // file_path_edt; the base class never sees it.
    if (msg.type == "setfocus" && msg.sender && msg.sender->GetName().rfind("file_path_edt", 0) == 0) return;
    DialogFrame::Notify(msg);
}

std::intptr_t CForceUpdateWnd::OnSysCommand(std::uintptr_t command, bool& handled) {
    // Ending the program now would leave the device with half an image.
    if ((command & 0xFFF0) == kit::SC_CLOSE && WorkRunning()) {
        handled = true;
        return 0;
    }
    return DialogFrame::OnSysCommand(command, handled);
}

// Switched off when the first image starts and on again only by Finish, Failed or a return after a
// failure, so the buttons stay locked while the device restarts between two images.
void CForceUpdateWnd::SetButtonsEnabled(bool enabled) {
    for (kit::Control* c : {mUpdateBtn, mCancelBtn, mCloseBtn})
        if (c) c->SetEnabled(enabled);
}

void CForceUpdateWnd::SetTips(const std::string& text) {
    if (mUpdateTips) mUpdateTips->SetText(text);
}

// Modes 0 and 3 have no bar, so a progress value that arrives then changes nothing.
void CForceUpdateWnd::SetModeProgress(int value) {
    kit::Control* c = mMode == 1 ? mMcuProgress : mMode == 2 ? mFlashProgress : nullptr;
    if (auto* p = dynamic_cast<kit::Progress*>(c)) p->SetValue(value);
}

void CForceUpdateWnd::SetBothProgress(int value) {
    for (kit::Control* c : {mMcuProgress, mFlashProgress})
        if (auto* p = dynamic_cast<kit::Progress*>(c)) p->SetValue(value);
}

// Called for the first image by the button and for the second by OnDeviceReconnected; mMode tells
// the two apart. With flash first it goes 0 to 2 to 1, otherwise 0 to 1 to 2. Counters and the
// failure flag are reset only at the first image, so that they cover the whole run.
void CForceUpdateWnd::BeginUpdate() {
    DebugLog(L"%S\n", "CForceUpdateWnd::BeginUpdate");
    if (!mLink || (!Jieli() && !mLink->IsDeviceOpen())) return;
    // A thread's result is still to be handled; a second start now would mix up the mode and the
    // counts.
    if (mAwaitingResult) return;
    mLink->DisableCmdCtrl();
    mStop = false;
    const bool f = FlashFirst();
    const bool haveMcu = mMcuFile && !mMcuFile->GetText().empty();
    const bool haveFlash = mFlashFile && !mFlashFile->GetText().empty();
    if (mMode == 0 && ((f && haveFlash) || (!f && haveMcu))) {
        mMode = f ? 2 : 1;
        SetBothProgress(0);
        SetButtonsEnabled(false);
        mImagesStarted = mImagesDone = 0;
        mFailed = false;
        mFinished = false;
    } else if (f && mMode == 2 && haveMcu) {
        mMode = 1;
    } else if (!f && mMode == 1 && haveFlash) {
        mMode = 2;
    } else {
        SetTips("${update_no_file}");
        SetBothProgress(0);
        return;
    }
    SetTips(mMode == 1 ? "${update_check_mcu}" : "${update_check_flash}");
    // Counted before the thread starts, so that started and done differ until the success message
    // arrives.
    ++mImagesStarted;
    StartThread(&CForceUpdateWnd::ForceUpdateDownloadThread);
}

// Moves the run on once the device is back. For two images with controller first: started 1, done
// 1, mode 1 and a flash path lead to BeginUpdate; the next return has mode 2, which leaves the
// factory reset, if its box is visible and ticked, or Finish.
void CForceUpdateWnd::OnDeviceReconnected() {
    DebugLog(L"%S\n", "CForceUpdateWnd::OnDeviceReconnected");
    if (mAwaitingResult) {
        // The device is back before its thread's result: the result decides.
        mReconnectPending = true;
        return;
    }
    // The run ended with an error, so the return starts no further image and only makes the window
    // usable again.
    if (mFailed) {
        SetButtonsEnabled(true);
        mMode = 0;
        return;
    }
    const bool f = FlashFirst();
    const bool imageOk = mImagesDone == mImagesStarted;
    if (imageOk && ((f && mMode == 2 && !mMcuPath.empty()) || (!f && mMode == 1 && !mFlashPath.empty()))) {
        BeginUpdate();
        return;
    }
    if (mMode == 1 || mMode == 2) {
        auto* box = dynamic_cast<kit::Option*>(mFactoryBox);
        if (box && box->IsVisible() && box->IsSelected()) {
            SetTips("${update_factory}");
            ResetMcuFactoryDefault();
            return;
        }
    }
    Finish();
}

// Also reached after the factory reset, in mode 3. The counts then still stand: two images started
// and two done give a finished run, two started and one done do not.
void CForceUpdateWnd::Finish() {
    if (mMode != 0) {
        SetTips("${update_finish}");
        mFinished = mImagesStarted > 0 && mImagesDone == mImagesStarted && !mFailed;
    }
    SetButtonsEnabled(true);
    mMode = 0;
}

void CForceUpdateWnd::Failed() {
    mFailed = true;
    SetButtonsEnabled(true);
    mMode = 0;
}

void CForceUpdateWnd::ResetMcuFactoryDefault() {
    DebugLog(L"%s\n", L"CForceUpdateWnd::ResetMcuFactoryDefault");
    mMode = 3;
    StartThread(&CForceUpdateWnd::ForceUpdateFactoryDefaultThread);
}

// Runs on the window's side. Both flags are set before the thread exists; set afterwards, they
// could overwrite the false that a quick thread has already stored.
void CForceUpdateWnd::StartThread(void (*body)(void*)) {
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (mThread.joinable()) mThread.join();  // the previous one has posted its last message
    mThreadRunning = true;
    mAwaitingResult = true;
    mThread = std::thread(body, this);
}

// The thread looks at mStop only between transfer steps and before the factory command, so the
// join can wait for the step in progress.
void CForceUpdateWnd::StopThread() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
}

void CForceUpdateWnd::Post(std::uint32_t msg, std::uintptr_t wParam) { kit::PostMessage(mPostTo, msg, wParam); }

std::intptr_t CForceUpdateWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                                   platform::Payload* payload, bool& handled) {
    // The thread's closing messages: the result first, then a return of the device that
    // came in meanwhile.
    bool closing = false;
    switch (msg) {
    case WM_FW_PROGRESS:
        SetTips(ProgressText(mMode == 1 ? "${update_progress_mcu}" : "${update_progress_flash}",
                             static_cast<int>(wParam)));
        SetModeProgress(static_cast<int>(wParam));
        break;
    case WM_FW_SUCCESS:
        ++mImagesDone;
        SetTips(mMode == 1 ? "${update_reboot_mcu}" : "${update_reboot_flash}");
        closing = true;
        break;
    case WM_FW_REPLUG:
        ++mImagesDone;
        SetTips("${please_plug_out_and_in}");
        closing = true;
        break;
    case WM_FW_FAIL:
        SetTips(Jieli() ? "${please_update_again}" : "${update_fail}");
        Failed();
        closing = true;
        break;
    case WM_FW_LOAD_FAIL:
        SetTips("${load_fw_fail}");
        Failed();
        closing = true;
        break;
    case WM_FW_START_MCU:
        SetTips("${update_start_mcu}");
        break;
    case WM_FW_START_FLASH:
        SetTips("${update_start_flash}");
        break;
    // Sent before the tool run, whose bar is then moved by the timer below.
    case WM_FW_RESET_PROGRESS:
        SetModeProgress(0);
        break;
    case WM_MCU_REBOOT:
        SetTips("${update_factory_reboot}");
        closing = true;
        break;
    case kit::WM_TIMER:
        if (wParam != UPDATE_PROGRESS_TIMER) return DialogFrame::HandleCustomMessage(msg, wParam, lParam, payload, handled);
        // The external tool gives no percentage while it runs, so the bar creeps forward by a
        // timer instead.
        if (auto* p = dynamic_cast<kit::Progress*>(mMode == 1 ? mMcuProgress : mFlashProgress)) {
            const int v = CreepStep(p->GetValue(), mCreepCounter);
            SetTips(ProgressText(mMode == 1 ? "${update_progress_mcu}" : "${update_progress_flash}", v));
            p->SetValue(v);
        }
        break;
    default:
        return DialogFrame::HandleCustomMessage(msg, wParam, lParam, payload, handled);
    }
    handled = true;
    if (closing) {
        // Cleared before the pending return is replayed, because OnDeviceReconnected would
        // otherwise just mark it pending again. The replay may start the next image, which sets
        // the flag anew.
        mAwaitingResult = false;
        if (mReconnectPending) {
            mReconnectPending = false;
            OnDeviceReconnected();
        }
    }
    return 0;
}

// Worker body for one image. Mode and path are copied at the start, and each outcome of a transfer
// ends in exactly one closing message, which lets the window accept the next step.
void CForceUpdateWnd::ForceUpdateDownloadThread(void* window) {
    auto* w = static_cast<CForceUpdateWnd*>(window);
    DeviceLink* link = w->mLink;
    const int mode = w->mMode;
    const std::u16string path = mode == 1 ? w->mMcuPath : w->mFlashPath;
    // The running flag drops before the message is handled, but mAwaitingResult stays set until
    // then, so WorkRunning has no gap in between.
    auto end = [w](std::uint32_t msg) {
        w->mThreadRunning = false;
        w->Post(msg);
    };
    if (mode != 1 && mode != 2) {
        w->mThreadRunning = false;
        return;
    }
    // Commands queued before the transfer are written and answered first, so that none
    // of their replies is taken for a chunk's.
    link->WaitQueueIdle(FW_QUEUE_IDLE_WAIT_MS);
    const std::int32_t r = link->UpgradeStart(platform::Utf16ToWide(path), false);
    if (r != 0) return end(WM_FW_LOAD_FAIL);
    w->Post(mode == 1 ? WM_FW_START_MCU : WM_FW_START_FLASH);
    bool ok = false;
    if (Jieli()) {
        w->Post(WM_FW_START_MCU);
        w->Post(WM_FW_RESET_PROGRESS);
        // The counter and the timer belong to the window, so the thread hands this work over
        // instead of touching them itself.
        kit::PostCall(w->mPostTo, [w] {
            w->mCreepCounter = 0;
            w->SetTimer(UPDATE_PROGRESS_TIMER, UPDATE_PROGRESS_MS);
        });
        const std::filesystem::path command(platform::Utf16ToUtf8(path));
        const std::string out = RunHiddenCommand(command.parent_path(), {command.filename().wstring()}, FW_TOOL_TIMEOUT_MS);
        DebugLog(L"Download finished.\n");
        // Success is read from the tool's printed output; a run without the expected text counts
        // as failed.
        ok = out.find(DOWNLOAD_TOOL_DONE_TEXT) != std::string::npos;
        if (ok) w->Post(WM_FW_PROGRESS, 100);
        kit::PostCall(w->mPostTo, [w] { w->KillTimer(UPDATE_PROGRESS_TIMER); });
    } else {
        // Starting at -1 lets even a first 0 percent be posted; later repeats of the same
        // percentage are dropped to keep the message queue short.
        int last = -1;
        std::uint8_t v = 0;
        while (!w->mStop.load()) {
            v = link->UpgradeStep();
            // Values up to 100 are percentages, anything higher ends the transfer. Only
            // UPG_STEP_FINISHED among the end codes counts as success.
            if (v > 100) break;
            if (v != last) w->Post(WM_FW_PROGRESS, v);
            last = v;
        }
        ok = v == DeviceLink::UPG_STEP_FINISHED;
    }
    if (ok) return end(Jieli() ? WM_FW_REPLUG : WM_FW_SUCCESS);
    end(WM_FW_FAIL);
}

void CForceUpdateWnd::ForceUpdateFactoryDefaultThread(void* window) {
    auto* w = static_cast<CForceUpdateWnd*>(window);
    DebugLog(L"Factory default thread start!\n");
    platform::SleepMs(kFactoryDefaultSettleMs);
    // The stop flag is checked after the wait, so closing the window during that second keeps the
    // command from being sent.
    if (!w->mStop.load()) w->mLink->Factory_Default_Ctrl();
    w->mThreadRunning = false;
    w->Post(WM_MCU_REBOOT);
    DebugLog(L"Factory default thread end!\n");
}

int ShowForceUpdateWnd(kit::WindowHandle owner, DeviceLink* link, const std::u16string& shownMcuPath,
                       const std::u16string& mcuPath, const std::u16string& flashPath) {
    CForceUpdateWnd window;
    window.SetLink(link);
    // The paths go in through the callback because their fields exist only once the dialog has
    // been created.
    const int code = RunModal(window, owner, CForceUpdateWnd::kWindowName,
                              [&] { window.SetPaths(shownMcuPath, mcuPath, flashPath); });
    return window.Finished() ? 1 : code;
}

void InstallFirmwareWindows(EqualizerManager& manager) {
    manager.mShowForceUpdateWnd = &ShowForceUpdateWnd;
    // The cast gives null for any other kind of window, and the device's return is then ignored
    // here.
    manager.mForceUpdateContinue = [] {
        if (auto* w = dynamic_cast<CForceUpdateWnd*>(kit::WindowFromHandle(g_ForceUpdateWnd))) w->OnDeviceReconnected();
    };
}
