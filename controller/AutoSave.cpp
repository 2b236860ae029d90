// The auto-save: every minute while "enableAutoSave" is on, the live scene goes into
// "./autoSave/HHMM.spf", one of ten slots labelled "HH:MM" in turn.
#include <cstdio>
#include <regex>

#include "controller/Boxes.h"
#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "model/ProfileFile.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

namespace {

constexpr const char* kFolder = "./autoSave/";
constexpr int kSlots = 10;

}  // namespace

void EqualizerManager::AutoSaveScene() {
    if (!mAutoSaveEnabled) return;
    // A transfer runs behind the busy window: the live Profile is being replaced.
    if (IsWorkerRunning()) return;
    if (mAutoSaveSlot > kSlots - 1 || mAutoSaveSlot < 0) mAutoSaveSlot = 0;
    if (kit::Control* label = Ctlf("autoSave%d", mAutoSaveSlot)) {
        // One reading of the clock names the file and labels the slot, so that the label
        // always finds its file across a minute boundary.
        const platform::LocalTime now = platform::GetClock().Local();
        char name[16], text[8];
        std::snprintf(name, sizeof name, "%02d%02d.spf", now.hour % 100, now.minute % 100);
        std::snprintf(text, sizeof text, "%02d:%02d", now.hour % 100, now.minute % 100);
        const std::string path = std::string(kFolder) + name;
        ProfileFile file;
        const bool ok = platform::MakeFolders(kFolder) && file.SaveSceneFile(mCurProfile, path, false).ok;
        if (ok) {
            DebugLog(L"auto save scene to %S", path);
            label->SetText(text);
        } else {
            DebugLog(L"auto save scene to %S failed", path);
        }
    }
    ++mAutoSaveSlot;
}

void EqualizerManager::LoadAutoSaveScene(const std::string& label) {
    // Only a label this program wrote names a file; anything else ("--:--", a path) none.
    static const std::regex kLabel("^[0-9]{2}:[0-9]{2}$");
    if (!std::regex_match(label, kLabel)) return;
    const std::string path = std::string(kFolder) + label.substr(0, 2) + label.substr(3, 2) + ".spf";
    ProfileFile file;
    const ProfileFileResult r = file.LoadSceneFile(path, mCurProfile, true);
    if (!r.ok) {
        DebugLog(L"load scene from %S failed", path);
        if (!r.message.empty()) ShowTipsBox(mMainWnd, r.message);
        return;
    }
    mCurProfile.mix2monitorChIdxs();
    DebugLog(L"load scene from %S", path);
    if (!mDeviceLink.IsDeviceOpen()) {
        // Nothing to send to; the controls still show what was loaded.
        SetReadProfileToView();
        return;
    }
    mThreadProfile = std::make_unique<Profile>(mCurProfile);
    StartTransfer(&EqualizerManager::SetCurSceneThread);
}
