/*
 * Builds and tears down the controller behind the main window and supplies small helpers its other
 * methods lean on. The constructor takes its defaults from the current model and needs no window;
 * InitCore attaches the window and paint manager later, and until then control lookups give null.
 * Handlers find their controls by name through Ctl, while RunOnUi and PostToMain carry work and
 * messages to that same window handle.
 */
#include "controller/EqualizerManager.h"

#include <cstdio>

#include "controller/ControlLook.h"
#include "controller/Login.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/PaintManager.h"
#include "kit/controls/Button.h"
#include "model/SpeakerType.h"

kit::WindowHandle g_UpdateFwWnd = 0;
kit::WindowHandle g_MixerWnd = 0;
kit::WindowHandle g_AutoCalWnd = 0;

void EqualizerManager::ApplyModelConfigToLink() {
    const ModelCfg& cfg = CurModelCfg();
    // Only the low byte of the model ID reaches the link, so 0x1234 would go as 0x34. The input
    // count includes the split cross-source mix channels, and the last flag is true for a
    // precision factor of exactly 3.
    mDeviceLink.SetModelConfig(static_cast<std::uint8_t>(cfg.mFwModelID & 0xFF), cfg.mOUT_CHANNEL_NUMBER,
                               cfg.mMAX_INPUT_CHANNEL_NUMBER + cfg.mSPLIT_CROSS_SOURCE_MIX_CH,
                               cfg.mSUPPORT_FLOAT_TRIM, cfg.mEQ_FACTOR_PRECISION == 3);
}

// Steps 1 to 4 are the member initialisers (defaults, cleared names and paths, the link
// with its command thread, the switches off).
EqualizerManager::EqualizerManager() {
    const ModelCfg& cfg = CurModelCfg();
    ApplyModelConfigToLink();
    mLinkPhase = cfg.mDEFAULT_LINK_PHASE;
    mLinkMute = cfg.mDEFAULT_LINK_MUTE;
    mUsbUdpOrScp = false;
    mAutoSaveEnabled = false;
    mAutoSaveSlot = 0;
    if (cfg.mOUT_CHANNEL_NUMBER == 6) mCurProfile.SetChannelCount(true);
    InitSpeakerTypeMap();
    // Replaces the hook's default, which answers 0.
    mGetRememberedAuthValue = [] { return static_cast<std::uint32_t>(GetRememberedAuthValue()); };
}

// The device goes first (with its goodbye), so that a read-back still running meets a
// closed device at its next request and ends; then the workers are joined; the link is
// destroyed last with the other members, and its destructor does not close.
EqualizerManager::~EqualizerManager() {
    // Expires the token first, so that calls RunOnUi has queued but not yet run skip their work
    // instead of touching a destroyed controller.
    mAlive.reset();
    ClearSpeakerTypeMap();
    mDeviceLink.DisableCmdCtrl();
    mDeviceLink.CloseHIDDevice(true);
    JoinWorker();
    // Raised before the join, so the flag is already set while this thread blocks on the edit
    // worker.
    mEditStop = true;
    JoinEditWorker();
}

void EqualizerManager::InitCore(kit::PaintManager* paintManager, kit::WindowHandle mainWindow) {
    mMainWnd = mainWindow;
    mPaintManager = paintManager;
    mDeviceLink.SetNotifyWindow(mainWindow);
    // The check is only ever switched off here; otherwise the link keeps its own setting.
    if (!CurModelCfg().mCheckID) mDeviceLink.SetCheckID(false);
}

kit::Control* EqualizerManager::Ctl(std::string_view name) const {
    if (mPaintManager == nullptr || kit::WindowFromHandle(mMainWnd) == nullptr) return nullptr;
    return mPaintManager->FindControl(name);
}

kit::Control* EqualizerManager::Ctlf(const char* format, int index) const {
    char name[96];
    // A name over 95 characters is cut to fit, and the lookup uses the cut name.
    std::snprintf(name, sizeof name, format, index);
    return Ctl(name);
}

kit::Control* EqualizerManager::Ctlf(const char* format, int a, int b) const {
    char name[96];
    std::snprintf(name, sizeof name, format, a, b);
    return Ctl(name);
}

bool EqualizerManager::RunOnUi(std::function<void()> work) {
    // The lambda holds the token weakly; a strong copy would keep it alive and defeat the test
    // below.
    std::weak_ptr<int> alive = mAlive;
    return kit::PostCall(mMainWnd, [alive, work = std::move(work)] {
        if (alive.lock()) work();
    });
}

bool EqualizerManager::PostToMain(std::uint32_t message, std::uintptr_t wParam) {
    return platform::PostMessageTo(mMainWnd, message, wParam);
}

void EqualizerManager::SelectChannelPage(int page) {
    // Any page other than 0 counts as the second.
    const bool first = page == 0;
    look::SetSelectedState(Ctl("ch_select_0"), first);
    look::SetSelectedState(Ctl("ch_select_1"), !first);
    look::SetVisible(Ctl("ch_setting_hl_0"), first);
    look::SetVisible(Ctl("ch_show_hl_0"), first);
    look::SetVisible(Ctl("ch_setting_hl_1"), !first);
    look::SetVisible(Ctl("ch_show_hl_1"), !first);
}

void EqualizerManager::OnPhaseCurveBtn() {
    // The graph takes the new flag before the refresh below; -1 leaves no band selected.
    if (CurveEditorView* g = Graph()) g->SetShowPhaseCurve(look::IsSelected(Ctl("phaseCurveBtn")));
    UpdateEqualizer(-1);
}

void EqualizerManager::UpdateVersionLabels() {
    const ModelCfg& cfg = CurModelCfg();
    if (kit::Control* soft = Ctl("soft_version")) {
        const std::string label = kit::Language::GetText("soft_version");
        soft->SetText(kit::FormatChecked("%s %s", {label, std::string("v6.8.16")}));
    }
    if (kit::Control* inner = Ctl("inner_fw_version")) {
        inner->SetVisible(true);
        const std::string label = kit::Language::GetText("inner_fw_version");
        inner->SetText(kit::FormatChecked(
            "%s v%d.%d", {label, static_cast<long long>(cfg.mINNER_FW_MAIN_VER),
                          static_cast<long long>(cfg.mINNER_FW_SLAVE_VER)}));
    }
}
