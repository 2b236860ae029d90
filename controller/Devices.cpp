// Device list, nicknames and hot plug.
#include <hidapi/hidapi.h>

#include <algorithm>

#include "controller/ControlLook.h"
#include "controller/DeviceNames.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Edit.h"
#include "kit/controls/List.h"
#include "platform/Settings.h"
#include "platform/Text.h"

// Keeps parallel lists of paths, names and nicknames of the connected units, rebuilt from a HID
// enumeration, and a current selection held as copies of one entry. Combo rows are added in the
// order of the lists, so a combo index is also a list index. Plug and unplug notices rebuild the
// lists first and then look up the selected path in them to decide whether the connection stays,
// ends or is opened for another unit. Switching units by hand first parks the edited profile under
// the path of the unit being left.
std::vector<std::string> gDevicePaths;
std::vector<std::string> gDeviceNames;
std::vector<std::string> gDeviceNickNames;
// Copies rather than an index: they outlast the clearing of the lists in UpdateDeviceList, so the
// old selection can be looked up in the new lists.
std::string gSelectedDevicePath;
std::string gSelectedDeviceName;
std::string gSelectedDeviceNickName;
// Name of the unit whose nickname is being edited; RenameSelectedDevice drops the text if the
// selected name has changed since.
std::string gEditDeviceName;
std::string gUnpluggedDeviceName;
// Keyed by device path. SetDevice fills an entry when it leaves a unit, and UpdateDeviceList
// erases entries whose path is no longer listed.
std::map<std::string, RememberedDevice> DeviceProfileMap;

namespace {

constexpr int kDeviceItemHeight = 26;  // skin units; the kit scales them by the window's DPI

bool TransferRunning(const DeviceLink& link) {
    // Loaded once, so both comparisons see the same value even if another thread changes the state
    // in between.
    const std::int32_t state = link.mUpgState.load();
    return state == 16 || state == 32;
}

// Case-insensitive comparison of two UTF-8 paths, unit by unit in UTF-16.
bool SamePathNoCase(const std::string& a, const std::string& b) {
    const std::u16string wa = platform::Utf8ToUtf16(a), wb = platform::Utf8ToUtf16(b);
    if (wa.size() != wb.size()) return false;
    for (std::size_t i = 0; i < wa.size(); ++i) {
        char16_t x = wa[i], y = wb[i];
        // Folding covers A to Z, so "HID" equals "hid" while letters outside that range must match
        // exactly.
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

void ClearSelection() {
    gSelectedDevicePath.clear();
    gSelectedDeviceName.clear();
    gSelectedDeviceNickName.clear();
}

void LogSelection() {
    DebugLog(L"\tSelect Device Name: %s\n", gSelectedDeviceName);
    DebugLog(L"\tSelect Device Nick Name: %s\n", gSelectedDeviceNickName);
    DebugLog(L"\tSelect Device Path: %S\n", gSelectedDevicePath);
}

// The index is not checked here: callers must pass one below the size of the lists, which
// AddDeviceListItem keeps at equal length.
void SelectEntry(std::size_t i) {
    gSelectedDeviceName = gDeviceNames[i];
    gSelectedDeviceNickName = gDeviceNickNames[i];
    gSelectedDevicePath = gDevicePaths[i];
    LogSelection();
}

void LogProfiles() {
    for (const auto& [key, remembered] : DeviceProfileMap) DebugLog(L"Device Profile: %s\n", key);
}

}  // namespace

// Rebuilds the lists and the combo but leaves the selection strings alone; the callers must bring
// the combo's selected row back in line afterwards.
void EqualizerManager::UpdateDeviceList() {
    DebugLog(L"UpdateDeviceList\n");
    gDevicePaths.clear();
    gDeviceNames.clear();
    gDeviceNickNames.clear();
    if (auto* combo = CtlAs<kit::Combo>("btn_devices")) combo->RemoveAll();
    DebugLog(L"List All Device:\n");

    hid_device_info* all = hid_enumerate(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID);
    for (hid_device_info* d = all; d != nullptr; d = d->next) {
        // A null path would be undefined behaviour in the std::string built from it below.
        if (d->vendor_id != DEVICE_VENDOR_ID || d->product_id != DEVICE_PRODUCT_ID || d->path == nullptr) continue;
        const std::string path = d->path;
        const std::string product = d->product_string ? platform::WideToUtf8(d->product_string) : std::string();
        const std::string name = devnames::DeviceName(product, path);
        // The nickname is looked up by name, not by path, so two units that get the same name also
        // share a nickname.
        AddDeviceListItem(name, GetDeviceNickName(name), path);
        DebugLog(L"\tDevice Path: %S\n", path);
    }
    // The strings were copied in the loop, because the path and product pointers die with this
    // list.
    hid_free_enumeration(all);

    // The list must be complete before this pass, since a path missing from it costs the unit its
    // remembered profile. erase returns the next element, so the iterator is advanced by hand only
    // when nothing was erased.
    for (auto it = DeviceProfileMap.begin(); it != DeviceProfileMap.end();) {
        if (std::find(gDevicePaths.begin(), gDevicePaths.end(), it->first) == gDevicePaths.end()) {
            DebugLog(L"Remove Device Profile: %s\n", it->first);
            it = DeviceProfileMap.erase(it);
        } else {
            ++it;
        }
    }
    LogProfiles();
}

void EqualizerManager::AddDeviceListItem(const std::string& name, const std::string& nickname,
                                         const std::string& path) {
    // The lists are filled before the combo is looked up, so they are complete even when the
    // window has no such control.
    gDeviceNames.push_back(name);
    gDeviceNickNames.push_back(nickname);
    gDevicePaths.push_back(path);
    if (auto* combo = CtlAs<kit::Combo>("btn_devices")) {
        if (kit::ListLabelElement* item = combo->AddItem(nickname)) {
            item->SetName(name);
            item->SetFixedHeight(kDeviceItemHeight);
        }
    }
}

// Returns the index, or -1 with the selection left empty. The combo is not touched when nothing
// matches.
int EqualizerManager::SelectDevice(const std::string& path) {
    DebugLog(L"SelectDevice\n");
    ClearSelection();
    for (std::size_t i = 0; i < gDevicePaths.size(); ++i) {
        if (!SamePathNoCase(path, gDevicePaths[i])) continue;
        SelectEntry(i);
        look::ComboSelect(Ctl("btn_devices"), static_cast<int>(i));
        return static_cast<int>(i);
    }
    return -1;
}

void EqualizerManager::SelectFirstDevice() {
    DebugLog(L"SelectFirstDevice\n");
    if (gDevicePaths.empty()) {
        ClearSelection();
        return;
    }
    SelectEntry(0);
    look::ComboSelect(Ctl("btn_devices"), 0);
}

bool EqualizerManager::IsSelectedDeviceInList() const {
    DebugLog(L"IsSelectedDeviceInList\n");
    // An exact comparison is enough here because SelectEntry copies the path from the list, not in
    // the caller's spelling.
    return !gDevicePaths.empty() &&
           std::find(gDevicePaths.begin(), gDevicePaths.end(), gSelectedDevicePath) != gDevicePaths.end();
}

void EqualizerManager::UpdateSelectDeviceIndex() {
    DebugLog(L"UpdateSelectDeviceIndex\n");
    if (gDevicePaths.empty()) return;
    const auto it = std::find(gDevicePaths.begin(), gDevicePaths.end(), gSelectedDevicePath);
    // A selected path that is no longer listed gives -1, so no row stands for a missing unit.
    look::ComboSelect(Ctl("btn_devices"), it == gDevicePaths.end() ? -1 : static_cast<int>(it - gDevicePaths.begin()));
}

std::string EqualizerManager::GetDeviceNickName(const std::string& name) {
    const std::string value = platform::ReadProfileString(platform::SettingsFilePath(), "DeviceNickNames",
                                                          devnames::NicknameKey(name), name);
    // The same limit as in RenameSelectedDevice, so a longer text in the settings file is cut as
    // well.
    return devnames::CutToUnits(value, devnames::kMaxNameUnits);
}

void EqualizerManager::SetDeviceNickName(const std::string& name, const std::string& nickname) {
    // A file that cannot be written is not fatal: the combo already shows the new nickname.
    const std::string path = platform::SettingsFilePath();
    const std::string key = devnames::NicknameKey(name);
    platform::WriteProfileString(path, "DeviceNickNames", key, nickname);
    // The mapping keeps both texts in one value: name "Amp" with nickname "Car" is written as
    // "Amp|Car".
    platform::WriteProfileString(path, "DeviceMappings", key, name + "|" + nickname);
}

void EqualizerManager::DevicePlugin(const platform::HidDeviceChange& change) {
    DebugLog(L"DevicePlugin\n");
    if (TransferRunning(mDeviceLink)) {
        DebugLog(L"sys_upg_status UPG_ENTER or UPG_START\n");
        return;
    }
    // Must come before the checks below, which test the selection against the new lists.
    UpdateDeviceList();
    // An open connection to a unit still listed is kept; the arrival of another unit only shifts
    // rows, so just the combo index is refreshed.
    if (mDeviceLink.IsDeviceOpen() && IsSelectedDeviceInList()) {
        if (Ctl("btn_devices")) UpdateSelectDeviceIndex();
        return;
    }
    SelectDevice(change.path);
    Connect(false);
}

void EqualizerManager::DevicePlugOut(const platform::HidDeviceChange& change) {
    DebugLog(L"DevicePlugOut\n");
    if (TransferRunning(mDeviceLink)) {
        DebugLog(L"sys_upg_status UPG_ENTER or UPG_START\n");
        return;
    }
    UpdateDeviceList();
    // A unit plugged back before its removal is handled is listed again under the same
    // path, but the handle of the connection died with the removal: once its reads or
    // writes fail, the connection ends all the same and the arrival that follows connects
    // afresh. (A handle the link reopened itself, as a transfer does across the unit's
    // restart, has not failed: a late notice of that restart leaves it alone.)
    const bool deadHandle =
        mDeviceLink.IsDeviceOpen() && mDeviceLink.HandleFailed() && change.path == gSelectedDevicePath;
    // A dead handle counts as not listed, which sends the code on to the disconnect below.
    const bool inList = IsSelectedDeviceInList() && !deadHandle;
    // Nothing to disconnect: either no link is open or the unit is still there. With no link and
    // the selected unit gone, the first entry is selected but not connected.
    if (!mDeviceLink.IsDeviceOpen() || inList) {
        if (!inList) {
            SelectFirstDevice();
        } else if (Ctl("btn_devices")) {
            UpdateSelectDeviceIndex();
        }
        return;
    }
    // Saved before SelectFirstDevice overwrites the selected name with another unit's.
    gUnpluggedDeviceName = gSelectedDeviceName;
    Disconnect();
    SelectFirstDevice();
    // The lambda holds this, so the manager must live until the call has run.
    if (!mForceUpdating && !mUpgradeWndOpen) RunOnUi([this] { DisconnectMsgThread(); });
}

void EqualizerManager::SetDevice() {
    DebugLog(L"SetDevice\n");
    auto* combo = CtlAs<kit::Combo>("btn_devices");
    if (combo == nullptr) return;
    const int a = combo->GetCurSel();
    if (a < 0 || a >= static_cast<int>(gDevicePaths.size())) {
        ClearSelection();
    } else if (gDeviceNames[a] != gSelectedDeviceName || gDevicePaths[a] != gSelectedDevicePath) {
        // Must run before SelectEntry, while the selected path still names the unit that the
        // current profile belongs to.
        if (!gSelectedDevicePath.empty()) {
            RememberedDevice& r = DeviceProfileMap[gSelectedDevicePath];
            r.profile = mCurProfile;
            // Copies the scene names as one flat run of 80 elements, so both arrays need that same
            // 10 by 8 layout.
            std::copy(&mSceneNames[0][0], &mSceneNames[0][0] + 10 * 8, &r.sceneNames[0][0]);
            r.validSceneMask = mValidSceneMask;
        }
        SelectEntry(static_cast<std::size_t>(a));
        Disconnect();
        Connect(false);
    }
    LogProfiles();
}

void EqualizerManager::EditDeviceName() {
    DebugLog(L"EditDeviceName\n");
    auto* combo = CtlAs<kit::Combo>("btn_devices");
    auto* edit = CtlAs<kit::Edit>("edit_device_name");
    if (combo == nullptr || edit == nullptr || combo->GetCurSel() < 0) return;
    gEditDeviceName = gSelectedDeviceName;
    combo->SetVisible(false);
    edit->SetVisible(true);
    edit->SetText(gSelectedDeviceNickName);
    edit->SetFocus();
    // Comes after the text is set, so that typing replaces the whole old nickname.
    edit->SetSelAll();
}

void EqualizerManager::CommitDeviceName() {
    DebugLog(L"EditDeviceName\n");
    auto* combo = CtlAs<kit::Combo>("btn_devices");
    auto* edit = CtlAs<kit::Edit>("edit_device_name");
    if (combo == nullptr || edit == nullptr || combo->GetCurSel() < 0) return;
    RenameSelectedDevice(edit->GetText());
    combo->SetVisible(true);
    // The edit is hidden by the handler of this message, not here.
    PostToMain(WM_HIDE_DEVICE_NAME_EDIT);
}

void EqualizerManager::RenameSelectedDevice(const std::string& text) {
    if (gEditDeviceName != gSelectedDeviceName) return;
    // Trimmed before the cut, so leading blanks do not use up the allowed length.
    std::string nickname = devnames::CutToUnits(devnames::Trim(text), devnames::kMaxNameUnits);
    // Clearing the text gives the unit its own name back.
    if (nickname.empty()) nickname = gSelectedDeviceName;
    gSelectedDeviceNickName = nickname;
    auto* combo = CtlAs<kit::Combo>("btn_devices");
    if (combo && combo->GetCurSel() >= 0) {
        if (kit::Control* item = combo->GetItemAt(combo->GetCurSel())) item->SetText(nickname);
        SetDeviceNickName(gSelectedDeviceName, nickname);
    }
}
