// Connection, handshake and the read-back threads.
#include <algorithm>

#include "controller/Boxes.h"
#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "controller/ReadBackTable.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Language.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

constexpr std::uint32_t kConnectedTextColor = 0xFFFFFFFF;
// The replies of the last requests are applied on the user-interface thread meanwhile.
constexpr std::uint32_t kReadBackSettleMs = 1000;
// A read-back gives up after this many requests in a row went unanswered.
constexpr int kMissesBeforeGivingUp = 2;

bool TransferRunning(const DeviceLink& link) {
    const std::int32_t state = link.mUpgState.load();
    return state == 16 || state == 32;
}

void CloseWithOne(kit::WindowHandle handle) {
    if (kit::WindowBase* w = kit::WindowFromHandle(handle)) w->Close(1);
}

}  // namespace

// ---- looks of "btnConnect" -------------------------------------------------------------

void EqualizerManager::SetConnectButtonDisconnected() {
    kit::Control* b = Ctl("btnConnect");
    look::SetText(b, "${btn_disconnected}");
    look::SetSelectedState(b, false);
    look::SetTextColor(b, CurModelCfg().mDISCONNECT_BUTTON_COLOR);
}

void EqualizerManager::SetConnectButtonConnecting() {
    kit::Control* b = Ctl("btnConnect");
    look::SetText(b, "${btn_connecting}");
    look::SetSelectedState(b, false);
    look::SetTextColor(b, CurModelCfg().mDISCONNECT_BUTTON_COLOR);
}

void EqualizerManager::SetConnectButtonConnected() {
    kit::Control* b = Ctl("btnConnect");
    look::SetText(b, "${btn_connected}");
    look::SetSelectedState(b, true);
    look::SetTextColor(b, kConnectedTextColor);
}

// ---- user-interface thread ---------------------------------------------------------------

bool EqualizerManager::IsWorkerRunning() const { return mWorkerBusy.load(); }

void EqualizerManager::JoinWorker() {
    if (mConnectThread) mConnectThread->Join();
    mConnectThread.reset();
}

void EqualizerManager::StartConnectionThread(void (*thread)(void*)) {
    ++mConnectionGeneration;
    mWorkerConnectionParam = CONNECTION_MESSAGE_TAG | (mConnectionGeneration & (CONNECTION_MESSAGE_TAG - 1));
    mWorkerBusy = true;
    mConnectThread = std::make_unique<WorkerThread>(thread, this);
}

bool EqualizerManager::IsStaleConnectionMessage(std::uintptr_t wParam) const {
    if ((wParam & CONNECTION_MESSAGE_TAG) == 0) return false;  // not a connection thread's
    return (wParam & (CONNECTION_MESSAGE_TAG - 1)) != (mConnectionGeneration & (CONNECTION_MESSAGE_TAG - 1));
}

bool EqualizerManager::IsCurrentConnection(std::uintptr_t param) const { return !IsStaleConnectionMessage(param); }

void EqualizerManager::Connect(bool showFailMessage) {
    if (TransferRunning(mDeviceLink)) return;
    if (mDeviceLink.IsDeviceOpen()) {
        Disconnect();
        return;
    }
    // The device is closed here, so a thread of the previous connection (unplugged during its
    // read-back) fails its remaining requests at once; joined before the open, it can never
    // go on reading from the device plugged back in.
    JoinWorker();
    mDeviceLink.OpenHIDDevice(gSelectedDevicePath);
    if (!mDeviceLink.IsDeviceOpen()) {
        DebugLog(L"Can not conect usb devices, please connect devices again!\n");
        if (showFailMessage) ShowTipsBox(mMainWnd, "${device_connect_fail}");
        SetConnectButtonDisconnected();
        return;
    }
    CloseWithOne(g_UpdateFwWnd);
    CloseWithOne(g_MixerWnd);
    DebugLog(L"Connect OK\uFF01\n");
    SetConnectButtonConnecting();

    const ModelCfg& cfg = CurModelCfg();
    mShowFailMessage = showFailMessage;
    if (cfg.mENABLE_FORCE_UPDATE) {
        if (!platform::FileExistsInCurrentDir("noForceUpdate.ini") && mForceUpdating && mForceUpdateContinue) {
            SetConnectButtonConnected();
            mForceUpdateContinue();
            return;
        }
        mDeviceLink.DisableCmdCtrl();
        PostToMain(WM_SHOW_LOADING);
        const auto it = DeviceProfileMap.find(gSelectedDevicePath);
        const bool exist = it != DeviceProfileMap.end() && it->second.profile.mDevModelId == cfg.mFwModelID;
        if (exist) {
            mCurProfile = it->second.profile;
            std::copy(&it->second.sceneNames[0][0], &it->second.sceneNames[0][0] + 10 * 8, &mSceneNames[0][0]);
            mValidSceneMask = it->second.validSceneMask;
            StartConnectionThread(&EqualizerManager::SetCurProfileThread);
        } else {
            StartConnectionThread(&EqualizerManager::ReadMcuValueThread);
        }
        DebugLog(L"profile exist = %d\n", exist ? 1 : 0);
        return;
    }
    mDeviceLink.DisableCmdCtrl();
    PostToMain(WM_SHOW_LOADING);
    StartConnectionThread(&EqualizerManager::ReadMcuValueThread);
}

void EqualizerManager::Disconnect() {
    if (TransferRunning(mDeviceLink)) return;
    CloseWithOne(g_MixerWnd);
    CloseWithOne(g_AutoCalWnd);
    mDeviceLink.DisableCmdCtrl();
    mDeviceLink.CloseHIDDevice(true);
    SetConnectButtonDisconnected();
    mCurProfile.mDevModelId = -1;
}

void EqualizerManager::RefreshConnectState() {
    if (TransferRunning(mDeviceLink) || !mDeviceLink.mNormalMode.load()) return;
    if (!mDeviceLink.IsDeviceOpen() || mCurProfile.mDevModelId == -1) {
        Disconnect();
        return;
    }
    SetConnectButtonConnected();
    mDeviceLink.EnableCmdCtrl();
    UpdateEqualizer(-1);
}

void EqualizerManager::OnConnectFail(std::uintptr_t wParam) {
    if (wParam == LINK_FAIL_QUEUE_SILENT && mDeviceLink.IsDeviceOpen()) Disconnect();
}

void EqualizerManager::DisconnectMsgThread() {
    DebugLog(L"DisconnectMsgThread start!\n");
    const std::string format = kit::Language::Resolve("${device_plugout}");
    std::string text = kit::FormatChecked(format, {gUnpluggedDeviceName});
    const std::u16string units = platform::Utf8ToUtf16(text);
    if (units.size() > 1024) text = platform::Utf16ToUtf8(platform::Utf16Prefix(units, 1024));
    ShowTipsBox(mMainWnd, text);
    DebugLog(L"DisconnectMsgThread end!\n");
}

void EqualizerManager::CompareFirmwareVersion() {
    const ModelCfg& cfg = CurModelCfg();
    DebugLog(L"[trace] ReadMcuValueThread compare version\n");
    const int verdict = CompareVersions(mCurProfile.mDevMcuMainVer, mCurProfile.mDevMcuSlaveVer,
                                        cfg.mINNER_FW_MAIN_VER, cfg.mINNER_FW_SLAVE_VER);
    if (verdict == 0) {
        DebugLog(L"match\n");
    } else if (verdict < 0) {
        DebugLog(L"[trace] ReadMcuValueThread need update\n");
        if (cfg.mENABLE_FORCE_UPDATE && !platform::FileExistsInCurrentDir("noForceUpdate.ini"))
            PostToMain(WM_NEED_FORCE_UPDATE);
    } else if (!cfg.mNO_FW_NEWER_DIALOG) {
        DebugLog(L"[trace] ReadMcuValueThread fw is newer\n");
        PostToMain(WM_DSP_FW_NEW);
    }
}

// ---- worker threads ----------------------------------------------------------------------

std::int32_t EqualizerManager::PC_UI_Status_Init() {
    DebugLog(L"PC_UI_Status_Init\n");
    mDeviceLink.PC_Connect(1);
    if (mDeviceLink.mLoginValue == 0) mDeviceLink.mLoginValue = mGetRememberedAuthValue ? mGetRememberedAuthValue() : 0;
    bool answered = mDeviceLink.Hand_Connect(mDeviceLink.mLoginValue);
    // A reply lost or corrupted on the way is asked for once more: a device plugged in
    // would otherwise stay unconnected, and on a hot plug nobody is told.
    if (!answered) answered = mDeviceLink.Hand_Connect(mDeviceLink.mLoginValue);
    DebugLog(L"Handshake_Connect ret=%d, model=%d, normal_mode=%d\n", answered ? 1 : 0, mDeviceLink.mDeviceModel.load(),
             mDeviceLink.mNormalMode.load() ? 1 : 0);
    if (!answered) return HANDSHAKE_NO_ANSWER;
    if (mDeviceLink.mHandshakeStatus.load() == 0xF0) return HANDSHAKE_ABNORMAL;
    if (mDeviceLink.mHandshakeStatus.load() == 0xF2) return HANDSHAKE_LOGIN_REFUSED;
    const ModelCfg& cfg = CurModelCfg();
    const std::int32_t model = mDeviceLink.mDeviceModel.load();
    const std::int32_t index = findModel(model);
    if (index < 0 && cfg.mCheckID) {
        DebugLog(L"%S %d mModleId = %d, not equal to support ids\n", "mcuConnectDSP", 745, model);
        return HANDSHAKE_MODEL_UNKNOWN;
    }
    if (changeModel(index, mMainWnd)) return HANDSHAKE_MODEL_CHANGED;
    if (!CurModelCfg().mCheckID) mDeviceLink.SetCheckID(false);
    return HANDSHAKE_OK;
}

std::int32_t EqualizerManager::SyncCurrentScene() {
    const std::int32_t rc = PC_UI_Status_Init();
    DebugLog(L"%S %d mcuConnectDSP = %d\n", "SyncCurrentScene", 766, rc);
    if (rc == HANDSHAKE_MODEL_CHANGED) return SYNC_MODEL_CHANGED;
    mHandshakeSilent = rc == HANDSHAKE_NO_ANSWER;
    if (mHandshakeSilent) return SYNC_NO_ANSWER;
    if (rc < 0) return SYNC_DONE;

    // Band and input counts come from the model; the user-interface thread does not change
    // them while the busy window is up.
    // A device that misses twice in a row has gone silent: waiting out every remaining
    // request would take half an hour.
    if (!RunReadBack(mDeviceLink, BuildLiveReadBack(CurModelCfg(), mCurProfile))) {
        DebugLog(L"SyncCurrentScene: %d requests in a row unanswered, stop\n", kMissesBeforeGivingUp);
        return SYNC_NO_ANSWER;
    }
    DebugLog(L"PC_UI_Status_Init done\n");
    return SYNC_DONE;
}

void EqualizerManager::ReadMcuValueThread(void* manager) {
    auto* self = static_cast<EqualizerManager*>(manager);
    DebugLog(L"[trace] ReadMcuValueThread start param=%p\n", manager);
    const kit::WindowHandle wnd = self->mMainWnd;
    // Carried by the messages that act on the connection: handled after a newer Connect
    // started (an unplug and a quick replug), they leave that connection alone.
    const std::uintptr_t conn = self->mWorkerConnectionParam;
    const std::int32_t rc = self->SyncCurrentScene();
    if (rc == SYNC_MODEL_CHANGED || rc == SYNC_NO_ANSWER) {
        self->RunOnUi([self, conn] {
            if (self->IsCurrentConnection(conn)) self->mCurProfile.mDevModelId = -1;
        });
        DebugLog(L"[trace] ReadMcuValueThread PostMessage WM_CLOSE_LOADING hwnd=%p\n", reinterpret_cast<void*>(wnd));
        self->PostToMain(WM_CLOSE_LOADING);
        // A device that fell silent during the read is always reported; one that never
        // answered the handshake only where the caller asked for the message.
        if (!self->mHandshakeSilent || self->mShowFailMessage) {
            DebugLog(L"[trace] ReadMcuValueThread PostMessage WM_SHOW_CONNECT_FAIL hwnd=%p\n",
                     reinterpret_cast<void*>(wnd));
            self->PostToMain(WM_SHOW_CONNECT_FAIL, conn);
        }
        DebugLog(L"[trace] ReadMcuValueThread PostMessage WM_DSP_DISCONNECTED hwnd=%p\n", reinterpret_cast<void*>(wnd));
        self->PostToMain(WM_DSP_DISCONNECTED, conn);
        self->mWorkerBusy = false;
        return;
    }
    // Curves of every output, from the records applied before this call runs.
    self->RunOnUi([self] {
        const int n = CurModelCfg().mOUT_CHANNEL_NUMBER;
        for (int c = 0; c < n; ++c) self->CalcChannelCurves(c, self->mCurProfile.mChannels[c].bypass, kCurvePoints);
    });
    platform::SleepMs(kReadBackSettleMs);
    self->RunOnUi([self] { self->UpdateEqualizer(-1); });
    self->PostToMain(WM_DSP_CONNECTED, conn);
    self->PostToMain(WM_CLOSE_LOADING);
    if (CurModelCfg().mENABLE_CS_AUTO) {
        self->RunOnUi([self] {
            if (kit::Control* on = self->Ctl("btn_auto_on")) {
                look::SetSelectedState(on, true);
                self->SetDspOnOff(true);
            }
        });
    }
    DebugLog(L"[trace] ReadMcuValueThread end manager=%p hwnd=%p\n", manager, reinterpret_cast<void*>(wnd));
    self->RunOnUi([self, conn] {
        if (!self->IsCurrentConnection(conn)) return;
        const ModelCfg& cfg = CurModelCfg();
        const std::int32_t index = findModel(self->mDeviceLink.mDeviceModel.load());
        DebugLog(L"findModel return %d\n", index);
        (void)index;  // the model change was decided by the handshake alone
        if (self->mDeviceLink.mNormalMode.load()) {
            if (cfg.mCheckID && self->mCurProfile.mDevModelId != cfg.mFwModelID) {
                DebugLog(L"[trace] ReadMcuValueThread check model id failed\n");
                self->PostToMain(WM_CLOSE_LOADING);
                self->Disconnect();
                self->mCurProfile.mDevModelId = -1;
            } else {
                self->CompareFirmwareVersion();
            }
        }
        self->mCurProfile.mix2monitorChIdxs();
    });
    self->mWorkerBusy = false;
}

void EqualizerManager::SetCurProfileThread(void* manager) {
    auto* self = static_cast<EqualizerManager*>(manager);
    DebugLog(L"[trace] SetCurProfileThread start param=%p\n", manager);
    const std::uintptr_t conn = self->mWorkerConnectionParam;
    // Queueing stays off until WM_DSP_CONNECTED is handled, so showing sends nothing.
    self->RunOnUi([self] { self->SetReadProfileToView(); });
    const std::int32_t rc = self->PC_UI_Status_Init();
    // The busy window stays until the handshake has answered, so no edit is made unsent.
    self->PostToMain(WM_CLOSE_LOADING);
    if (rc == HANDSHAKE_OK) {
        self->PostToMain(WM_DSP_CONNECTED, conn);
    } else if (rc == HANDSHAKE_ABNORMAL || rc == HANDSHAKE_LOGIN_REFUSED) {
        // The device stays open for the firmware-update or the login window.
    } else {
        self->RunOnUi([self, conn] {
            if (self->IsCurrentConnection(conn)) self->mCurProfile.mDevModelId = -1;
        });
        if (rc != HANDSHAKE_NO_ANSWER || self->mShowFailMessage) self->PostToMain(WM_SHOW_CONNECT_FAIL, conn);
        self->PostToMain(WM_DSP_DISCONNECTED, conn);
    }
    DebugLog(L"[trace] SetCurProfileThread end manager=%p hwnd=%p\n", manager,
             reinterpret_cast<void*>(self->mMainWnd));
    self->mWorkerBusy = false;
}
