// Scene files (".spf") and whole-configuration files (".wpf"), and the threads that send
// a loaded file to the device or read the device for a whole save.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "controller/Boxes.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "model/ProfileFile.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/qt/FileDialogs.h"

namespace {

// Slept on the worker thread before WM_CLOSE_LOADING is posted, so after a whole-configuration
// send the loading state lasts at least 20 seconds longer than the sending itself.
constexpr std::uint32_t kWholeFlashSettleMs = 20000;

// The language setting as the main window keeps it: 1 is Chinese.
bool ChineseTexts() {
    // A forced English model ignores the stored setting. Otherwise a missing "lan" entry falls
    // back to 0 on models that default to English and to 1 on the others, and a value other than 1
    // counts as not Chinese.
    const ModelCfg& cfg = CurModelCfg();
    if (cfg.mFORCE_LANGUAGE_ENG) return false;
    return platform::ReadProfileInt(platform::SettingsFilePath(), "config", "lan", cfg.mENABLE_DEFAULT_ENG ? 0 : 1) == 1;
}

EqualizerManager::FileDialogRequest SceneRequest(bool save) {
    EqualizerManager::FileDialogRequest r;
    r.save = save;
    r.filters = {{ChineseTexts() ? "场景配置文件(*.spf)" : "Scene Profile(*.spf)", "*.spf"}, {"All Files(*.*)", "*.*"}};
    // "spf", so that a saved scene is listed by the filter it was saved under.
    if (save) r.defaultExtension = "spf";
    return r;
}

EqualizerManager::FileDialogRequest WholeRequest(bool save) {
    EqualizerManager::FileDialogRequest r;
    r.save = save;
    r.filters = {{ChineseTexts() ? "整机配置文件(*.wpf)" : "Whole Config Profile(*.wpf)", "*.wpf"},
                 {"All Files(*.*)", "*.*"}};
    if (save) r.defaultExtension = "wpf";
    return r;
}

// Uses the mFileDialog hook when one is set and the platform dialogs otherwise. An empty result
// means that no path was chosen, and the four callers then leave without touching the Profile or
// the device.
std::optional<std::string> AskPath(EqualizerManager& m, const EqualizerManager::FileDialogRequest& r) {
    if (m.mFileDialog) return m.mFileDialog(r);
    platform::FileDialogOptions o;
    for (const auto& [description, patterns] : r.filters) o.filters.push_back({description, patterns});
    o.defaultExtension = r.defaultExtension;
    return r.save ? platform::ShowSaveFileDialog(o) : platform::ShowOpenFileDialog(o);
}

// Going through u8string makes the path read the bytes as UTF-8. Built from a plain std::string,
// it would use the narrow encoding of the system on Windows, and a Chinese file name would not be
// found.
std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

// Writes each UTF-16 unit low byte first, whatever the byte order of the host: 0x573A becomes
// 0x3A, 0x57. Eight units fill 16 bytes of a slot. The names array has ten rows, so
// kProfileSceneCount must not exceed ten.
void NamesToSlots(const char16_t (&names)[10][8], std::array<SceneNameSlot, kProfileSceneCount>& nameSlots) {
    for (int s = 0; s < kProfileSceneCount; ++s) {
        nameSlots[s].fill(0);
        for (int u = 0; u < 8; ++u) {
            nameSlots[s][2 * u] = static_cast<std::uint8_t>(names[s][u] & 0xFF);
            nameSlots[s][2 * u + 1] = static_cast<std::uint8_t>(names[s][u] >> 8);
        }
    }
}

// The exact inverse of NamesToSlots: bytes 0x3A, 0x57 join to 0x573A again. Both must change
// together, or names read from a file come out garbled.
void SlotsToNames(const std::array<SceneNameSlot, kProfileSceneCount>& nameSlots, char16_t (&names)[10][8]) {
    for (int s = 0; s < kProfileSceneCount; ++s)
        for (int u = 0; u < 8; ++u)
            names[s][u] = static_cast<char16_t>(nameSlots[s][2 * u] | (nameSlots[s][2 * u + 1] << 8));
}

}  // namespace

void EqualizerManager::LoadSenceConfigFromFile() {
    DebugLog(L">%S\n", "LoadSenceConfigFromFile");
    const std::optional<std::string> path = AskPath(*this, SceneRequest(false));
    if (path) {
        DebugLog(L"GetOpenFileName %S ok\n", *path);
        ProfileFile file;
        const ProfileFileResult r = file.LoadSceneFile(PathOf(*path), mCurProfile, true);
        // The message is shown whether or not the load succeeded, so a file can be accepted and
        // still produce a notice.
        if (!r.message.empty()) ShowTipsBox(mMainWnd, r.message);
        if (r.ok) {
            // Must run before the copy for the worker is taken, so that whatever it changes in
            // mCurProfile is part of what is sent.
            mCurProfile.mix2monitorChIdxs();
            // Also without a device: its sends fail at once, and that is said.
            mThreadProfile = std::make_unique<Profile>(mCurProfile);
            StartTransfer(&EqualizerManager::SetCurSceneThread);
        }
    }
    DebugLog(L"<%S\n", "LoadSenceConfigFromFile");
}

// Works on the calling thread from mCurProfile alone. Unlike the whole save it asks nothing of the
// device and can run without one.
void EqualizerManager::SaveSenceConfigToFile() {
    DebugLog(L"%S\n", "SaveSenceConfigToFile");
    const std::optional<std::string> path = AskPath(*this, SceneRequest(true));
    if (!path) return;
    DebugLog(L"GetSaveFileName %S ok\n", *path);
    ProfileFile file;
    const ProfileFileResult r = file.SaveSceneFile(mCurProfile, PathOf(*path), true);
    if (!r.message.empty()) ShowTipsBox(mMainWnd, r.message);
}

void EqualizerManager::LoadWholeConfigFromFile() {
    DebugLog(L"%S\n", "LoadWholeConfigFromFile");
    mWholeConfigPath.clear();
    const std::optional<std::string> path = AskPath(*this, WholeRequest(false));
    if (!path) return;
    mWholeConfigPath = platform::Utf8ToUtf16(*path);
    DebugLog(L"GetOpenFileName %S ok\n", *path);
    ProfileFile file;
    std::array<SceneNameSlot, kProfileSceneCount> nameSlots{};
    // The slots start out with the present names and are copied back only after a successful load,
    // so a refused file leaves mSceneNames as it was. The Profiles have no such buffer: the loader
    // is given mCurProfile and mSceneProfiles themselves.
    NamesToSlots(mSceneNames, nameSlots);
    const ProfileFileResult r = file.LoadWholeFile(PathOf(*path), mCurProfile, nameSlots, std::span(mSceneProfiles));
    if (!r.message.empty()) ShowTipsBox(mMainWnd, r.message);
    if (!r.ok) return;
    SlotsToNames(nameSlots, mSceneNames);
    mCurProfile.mix2monitorChIdxs();
    // The worker gets its own copies of the live Profile, the ten scenes and the names. It sends
    // from these and does not read members that the user interface can change during a long
    // transfer.
    mThreadProfile = std::make_unique<Profile>(mCurProfile);
    mThreadScenes = std::make_unique<Profile[]>(10);
    std::copy(std::begin(mSceneProfiles), std::end(mSceneProfiles), mThreadScenes.get());
    std::memcpy(mThreadNames, mSceneNames, sizeof mThreadNames);
    StartTransfer(&EqualizerManager::SetWholeProfileThread);
}

void EqualizerManager::SaveWholeConfigToFile() {
    DebugLog(L"%S\n", "SaveWholeConfigToFile");
    mWholeConfigPath.clear();
    const std::optional<std::string> path = AskPath(*this, WholeRequest(true));
    if (!path) return;
    mWholeConfigPath = platform::Utf8ToUtf16(*path);
    DebugLog(L"GetSaveFileName %S ok\n", *path);
    // A file that reflects no device would be worse than none.
    if (!mDeviceLink.IsDeviceOpen() || !mDeviceLink.mNormalMode.load()) {
        ShowTipsBox(mMainWnd, "${device_connect_fail}");
        return;
    }
    // Handed over before the thread starts, because a thread function receives nothing but the
    // manager pointer.
    mThreadFilePath = *path;
    StartTransfer(&EqualizerManager::SaveWholeSceneThread);
}

void EqualizerManager::SaveWholeSceneThread(void* manager) {
    auto* self = static_cast<EqualizerManager*>(manager);
    DebugLog(L"SaveWholeSceneThread start!\n");
    bool complete = true;
    // The first scene that cannot be read ends the loop. The later scenes are then not asked for,
    // nothing is written, and the user gets the error box.
    for (int s = 1; s <= 10 && complete; ++s) complete = self->ReadSceneFromDevice(s);
    if (complete) {
        // Scene 0 is the live one. The result of this call is not used: whether the live Profile
        // is complete is decided by SyncCurrentScene together with the normal-mode flag, which is
        // looked at again because the read takes long enough for the state to change.
        self->mDeviceLink.ReadScene(0, 0);
        complete = self->SyncCurrentScene() == SYNC_DONE && self->mDeviceLink.mNormalMode.load();
    }
    // The write runs after every record of the read has been applied.
    const std::string path = self->mThreadFilePath;
    // The path is captured by value, so the queued write does not depend on mThreadFilePath when
    // it runs. The Profiles are read through self at that moment, which is why the order against
    // the read-back records matters.
    self->RunOnUi([self, complete, path] {
        bool ok = false;
        if (complete) {
            std::array<SceneNameSlot, kProfileSceneCount> nameSlots{};
            NamesToSlots(self->mSceneNames, nameSlots);
            ProfileFile file;
            ok = file.SaveWholeFile(self->mCurProfile, std::span<const Profile, 10>(self->mSceneProfiles), nameSlots,
                                    PathOf(path))
                     .ok;
        }
        // ok starts as false, so an incomplete read and a failed write end in the same error box.
        ShowTipsBox(self->mMainWnd, ok ? "${profile_save_ok}" : "${profile_create_error}");
    });
    self->PostToMain(WM_CLOSE_LOADING);
    DebugLog(L"SaveWholeSceneThread end!\n");
    // Cleared as the last step, when this function has finished with the mThread members that the
    // next transfer will overwrite.
    self->mWorkerBusy = false;
}

void EqualizerManager::SetCurSceneThread(void* manager) {
    auto* self = static_cast<EqualizerManager*>(manager);
    DebugLog(L"[trace] SetCurSceneThread start param=%p\n", manager);
    SendTally tally;
    self->SetReadCurProfileToMCU(*self->mThreadProfile, tally);
    // The view is drawn from mCurProfile, not from the copy that was sent, and is refreshed even
    // if the send broke off. It touches controls, so it has to go through RunOnUi.
    self->RunOnUi([self] { self->SetReadProfileToView(); });
    DebugLog(L"[trace] SetCurSceneThread PostMessage WM_CLOSE_LOADING hwnd=%p\n", reinterpret_cast<void*>(self->mMainWnd));
    self->PostToMain(WM_CLOSE_LOADING);
    // A single unanswered command is enough for this box, even when the rest of the send went
    // through; failed is not reset by later successes.
    if (tally.failed > 0) self->RunOnUi([self] { ShowTipsBox(self->mMainWnd, "${device_connect_fail}"); });
    DebugLog(L"[trace] SetCurSceneThread end manager=%p hwnd=%p\n", manager, reinterpret_cast<void*>(self->mMainWnd));
    self->mWorkerBusy = false;
}

void EqualizerManager::SetWholeProfileThread(void* manager) {
    auto* self = static_cast<EqualizerManager*>(manager);
    DebugLog(L"[trace] SetWholeProfileThread start param=%p\n", manager);
    SendTally tally;
    self->SetReadWholeProfileToMCU(*self->mThreadProfile, self->mThreadScenes.get(), self->mThreadNames, tally);
    self->RunOnUi([self] { self->SetReadProfileToView(); });
    // The device writes its flash meanwhile; a device that is not there writes nothing.
    if (!tally.Stopped()) platform::SleepMs(kWholeFlashSettleMs);
    DebugLog(L"[trace] SetWholeProfileThread PostMessage WM_CLOSE_LOADING hwnd=%p\n",
             reinterpret_cast<void*>(self->mMainWnd));
    self->PostToMain(WM_CLOSE_LOADING);
    if (tally.failed > 0) self->RunOnUi([self] { ShowTipsBox(self->mMainWnd, "${device_connect_fail}"); });
    DebugLog(L"[trace] SetWholeProfileThread end manager=%p hwnd=%p\n", manager,
             reinterpret_cast<void*>(self->mMainWnd));
    self->mWorkerBusy = false;
}
