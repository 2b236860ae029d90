/*
 * Lets the user pick a firmware image and writes it to the device from a worker thread, while the
 * window shows progress and the result. The window thread starts the worker, which touches no
 * control itself: it posts messages and calls back to the window, and those change the texts, the
 * bar and the buttons. Jieli() picks one of two ways throughout: unpacking and running an external
 * tool in a private work folder, or stepping the image through the device link. The atomic
 * mThreadRunning and mStop are shared by both threads, and the worker must be joined before the
 * window object goes.
 */
#include "dialogs/UpdateFwWnd.h"

#include <filesystem>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Messages.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "link/ToolRunner.h"
#include "platform/Text.h"

namespace {

bool Jieli() { return CurModelCfg().mJIELI_PLATFORM != 0; }

// Empty parts are dropped: "a.bin,,b.bin" gives two names and an empty list gives none. With a
// trailing comma, start equals the size, where substr is still valid and returns an empty part.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::string part = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty()) out.push_back(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

int CreepStep(int progress, int& counter) {
    if (progress >= 80) return progress;
    ++counter;
    // Multiplying the count avoids a rounded-down division: at 41, four ticks give only 40, so the
    // fifth moves the bar.
    if (counter * 10 >= progress) {
        counter = 0;
        ++progress;
    }
    return progress;
}

std::vector<platform::FileFilter> BuildFileDialogFilter(const std::string& patterns, const std::string& description) {
    std::string joined;
    for (const std::string& p : SplitList(patterns)) joined += (joined.empty() ? "" : ";") + p;
    std::vector<platform::FileFilter> filters;
    // Without a usable name no firmware filter is added, so the dialog still has "All Files" to
    // offer.
    if (!joined.empty()) filters.push_back({description.empty() ? std::string("Firmware Files") : description, joined});
    filters.push_back({"All Files", "*.*"});
    return filters;
}

CUpdateFwWnd::CUpdateFwWnd() : DialogFrame(SysClosePolicy::EndProgram) {}

CUpdateFwWnd::~CUpdateFwWnd() {
    // The worker uses this object and the work folder, so it must have ended before either goes.
    StopThread();
    EqualizerManager::DeleteFolder(mWorkDir);
}

void CUpdateFwWnd::InitDialog() {
    mFilePathEdt = FindControl("file_path_edt");
    mFileBtn = FindControl("file_btn");
    mCancelBtn = FindControl("cancel_btn");
    mProgress = FindControl("progress");
    mUpdateTips = FindControl("update_tips");
    mUpdateBtn = FindControl("update_btn");
    // The worker posts to this copy of the handle, so it must be set before a transfer can start.
    mPostTo = GetHandle();
    g_UpdateFwWnd = mPostTo;
}

void CUpdateFwWnd::OnFinalMessage() {
    StopThread();
    // Cleared only while it still holds this window's handle, so another window's entry survives.
    if (g_UpdateFwWnd == GetLastHandle()) g_UpdateFwWnd = 0;
    DialogFrame::OnFinalMessage();
}

void CUpdateFwWnd::OnClick(kit::NotifyMsg& msg) {
    if (msg.sender) {
        const std::string& name = msg.sender->GetName();
        if (kit::EqualsNoCase(name, "file_btn")) return Upg_GetOpenFileName();
        if (kit::EqualsNoCase(name, "update_btn")) return BeginUpdate();
    }
    DialogFrame::OnClick(msg);
}

void CUpdateFwWnd::Notify(kit::NotifyMsg& msg) {
    if (msg.type == "setfocus" && msg.sender && msg.sender->GetName().rfind("file_path_edt", 0) == 0) {
        // Only an empty field opens the dialog, because choosing a file focuses this field again.
        if (msg.sender->GetText().empty()) Upg_GetOpenFileName();
        return;
    }
    DialogFrame::Notify(msg);
}

// The low four bits of a system command are used by Windows itself, hence the mask before the
// comparison.
std::intptr_t CUpdateFwWnd::OnSysCommand(std::uintptr_t command, bool& handled) {
    // Ending the program now would leave the device with half an image.
    if ((command & 0xFFF0) == kit::SC_CLOSE && mThreadRunning.load()) {
        handled = true;
        return 0;
    }
    return DialogFrame::OnSysCommand(command, handled);
}

std::vector<platform::FileFilter> CUpdateFwWnd::ImageFilters() {
    const ModelCfg& cfg = CurModelCfg();
    std::string list = platform::Utf16ToUtf8(cfg.mMCU_FILE);
    const std::string flash = platform::Utf16ToUtf8(cfg.mFLASH_FILE);
    if (!Jieli() && !flash.empty()) list += "," + flash;
    return BuildFileDialogFilter(list, list);
}

void CUpdateFwWnd::Upg_GetOpenFileName() {
    platform::FileDialogOptions options;
    options.filters = ImageFilters();
    std::string chosen;
    if (mOpenFileDialog) {
        chosen = mOpenFileDialog(options);
    } else {
        options.parent = GetWidget();
        chosen = platform::ShowOpenFileDialog(options).value_or("");
    }
    if (chosen.empty()) return;
    mChosenPath = platform::Utf8ToUtf16(chosen);
    // The link sends the chosen file itself; for the tool, the path to run comes from unpacking
    // the bundle in the worker.
    if (!Jieli()) mTransferPath = mChosenPath;
    DebugLog(L"Upg_GetOpenFileName %s ok\n", mChosenPath);
    if (mFilePathEdt) {
        // The text goes in before the focus; in the other order the focus notification would find
        // the field empty and open the dialog again.
        mFilePathEdt->SetText(chosen);
        mFilePathEdt->SetFocus();
        if (auto* e = dynamic_cast<kit::Edit*>(mFilePathEdt)) e->SetSelAll();
    }
}

void CUpdateFwWnd::SetControlsEnabled(bool enabled) {
    for (kit::Control* c : {mCloseBtn, mCancelBtn, mFileBtn, mUpdateBtn, mFilePathEdt})
        if (c) c->SetEnabled(enabled);
}

void CUpdateFwWnd::SetTips(const std::string& text) {
    if (mUpdateTips) mUpdateTips->SetText(text);
}

void CUpdateFwWnd::SetProgress(int value) {
    if (auto* p = dynamic_cast<kit::Progress*>(mProgress)) p->SetValue(value);
}

void CUpdateFwWnd::BeginUpdate() {
    DebugLog(L"%S\n", "CUpdateFwWnd::BeginUpdate");
    if (!mLink || (!Jieli() && !mLink->IsDeviceOpen())) return;
    if (mThreadRunning.load()) return;
    // Queueing stops before the worker waits for the queue to empty, so nothing new joins it
    // meanwhile.
    mLink->DisableCmdCtrl();
    mStop = false;
    if (Jieli()) {
        EqualizerManager::DeleteFolder(mWorkDir);
        mWorkDir = EqualizerManager::MakeWorkFolder();
    }
    SetTips("${loading_fw}");
    // A finished worker stays joinable until joined, and assigning to a joinable std::thread
    // terminates the program.
    if (mThread.joinable()) mThread.join();
    mTransferBegan = true;
    // Set before the thread starts, so it can't overwrite the false a quick worker stores at its
    // end.
    mThreadRunning = true;
    mThread = std::thread(&CUpdateFwWnd::UpdateFwDownloadThread, this);
    SetControlsEnabled(false);
}

// May be called repeatedly, as a joined thread is skipped. mStop is read only between link steps;
// a running tool is waited for.
void CUpdateFwWnd::StopThread() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
}

void CUpdateFwWnd::Post(std::uint32_t msg, std::uintptr_t wParam) { kit::PostMessage(mPostTo, msg, wParam); }

std::intptr_t CUpdateFwWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                                platform::Payload* payload, bool& handled) {
    switch (msg) {
    case WM_FW_PROGRESS: {
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", static_cast<int>(wParam));
        SetTips(text);
        SetProgress(static_cast<int>(wParam));
        break;
    }
    case WM_FW_SUCCESS:
    case WM_FW_FAIL:
    case WM_FW_LOAD_FAIL:
    case WM_FW_REPLUG:
        SetControlsEnabled(true);
        SetTips(msg == WM_FW_SUCCESS     ? "${update_ok}"
                : msg == WM_FW_FAIL      ? "${update_fail}"
                : msg == WM_FW_LOAD_FAIL ? "${load_fw_fail}"
                                         : "${please_plug_out_and_in}");
        // After a load failure the folder stays until the next start or the destructor removes it.
        if (Jieli() && msg != WM_FW_LOAD_FAIL) {
            EqualizerManager::DeleteFolder(mWorkDir);
            mWorkDir.clear();
        }
        break;
    case WM_FW_RESET_PROGRESS:
        SetProgress(0);
        break;
    case kit::WM_TIMER:
        if (wParam != UPDATE_PROGRESS_TIMER) return DialogFrame::HandleCustomMessage(msg, wParam, lParam, payload, handled);
        if (auto* p = dynamic_cast<kit::Progress*>(mProgress)) {
            // The bar itself holds the progress between ticks. From 0 it takes 353 ticks of 500
            // ms, about three minutes, to reach 80.
            const int v = CreepStep(p->GetValue(), mCreepCounter);
            char text[16];
            std::snprintf(text, sizeof text, "%d%%", v);
            SetTips(text);
            p->SetValue(v);
        }
        break;
    default:
        return DialogFrame::HandleCustomMessage(msg, wParam, lParam, payload, handled);
    }
    handled = true;
    return 0;
}

void CUpdateFwWnd::UpdateFwDownloadThread(void* window) {
    auto* w = static_cast<CUpdateFwWnd*>(window);
    DeviceLink* link = w->mLink;
    auto end = [w](std::uint32_t msg) {
        // Cleared before the result is posted, so once the buttons are enabled again a new start
        // is not refused.
        w->mThreadRunning = false;
        w->Post(msg);
    };
    link->WaitQueueIdle(FW_QUEUE_IDLE_WAIT_MS);
    std::int32_t r = 0;
    if (Jieli()) {
        // Without a work folder nothing is unpacked, and the 1 is reported as a load failure.
        r = w->mWorkDir.empty() ? 1
                                : EqualizerManager::UnpackMcuToolBundle(w->mWorkDir, w->mChosenPath, w->mToolFolderPath,
                                                                        w->mTransferPath);
    } else {
        r = link->UpgradeStart(platform::Utf16ToWide(w->mTransferPath), false);
    }
    if (r != 0) return end(WM_FW_LOAD_FAIL);
    bool ok = false;
    if (Jieli()) {
        w->Post(WM_FW_RESET_PROGRESS);
        // The timer and the creep counter belong to the window, so they are set up there and not
        // in this thread.
        kit::PostCall(w->mPostTo, [w] {
            w->mCreepCounter = 0;
            w->SetTimer(UPDATE_PROGRESS_TIMER, UPDATE_PROGRESS_MS);
        });
        const std::filesystem::path command(platform::Utf16ToUtf8(w->mTransferPath));
        const std::string out = RunHiddenCommand(command.parent_path(), {command.filename().wstring()}, FW_TOOL_TIMEOUT_MS);
        DebugLog(L"Download finished.\n");
        // Success is judged by the tool's output text alone.
        ok = out.find(DOWNLOAD_TOOL_DONE_TEXT) != std::string::npos;
        if (ok) w->Post(WM_FW_PROGRESS, 100);
        // Posted before the result, so the creep does not go on over the result text.
        kit::PostCall(w->mPostTo, [w] { w->KillTimer(UPDATE_PROGRESS_TIMER); });
    } else {
        // No step value equals -1, so the first percentage is posted even when it is 0.
        int last = -1;
        std::uint8_t v = 0;
        while (!w->mStop.load()) {
            v = link->UpgradeStep();
            // Values up to 100 are percentages, posted only when they change. A larger one ends
            // the loop, and only UPG_STEP_FINISHED counts as success.
            if (v > 100) break;
            if (v != last) w->Post(WM_FW_PROGRESS, v);
            last = v;
        }
        ok = v == DeviceLink::UPG_STEP_FINISHED;
    }
    end(ok ? (Jieli() ? WM_FW_REPLUG : WM_FW_SUCCESS) : WM_FW_FAIL);
}

int ShowUpdateFwWnd(kit::WindowHandle owner, EqualizerManager& manager) {
    // The flag covers the whole modal run. If the window can't be created, RunModal returns 0, but
    // no transfer began and the link is kept.
    manager.mUpgradeWndOpen = true;
    CUpdateFwWnd window;
    window.SetLink(manager.GetDeviceLink());
    const int code = RunModal(window, owner, CUpdateFwWnd::kWindowName);
    manager.mUpgradeWndOpen = false;
    // Closed by the user after a transfer began: queueing is off, so a device left open
    // would look connected while every edit is dropped; a link the transfer has closed
    // already (the device did not come back from its restart) must not look connected
    // either. The device's return closes the window with 1 and reconnects by itself.
    if (window.TransferBegan() && code != 1) manager.Disconnect();
    return code;
}
