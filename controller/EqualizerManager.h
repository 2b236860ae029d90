#pragma once
// EqualizerManager: the controller behind the main window. It holds the device link, the
// live scene, the ten device scenes and their names, and turns device replies into scene
// data and user edits into device commands. CMainWnd holds exactly one, by value, on the
// heap with the window (eleven Profiles make it far too large for a stack).
//
// Threads: everything here runs on the user-interface thread unless a block says
// otherwise. Worker threads (connection read-back, scene transfers) belong to the
// controller and are joined by its destructor; they report only by posted messages and
// by posted calls to the main window (kit::PostCall), which run in posting order after
// the reply records the link posted before them.
//
// Controls are looked up by their skin names when used (Ctl / CtlAs below); a control the
// skin lacks is skipped silently.
//
// The header is organised in blocks by concern. Each concern adds its members and methods
// in its own commented block; keep the blocks apart so that merges stay small.
//   controller/EqualizerManager.cpp  construction, destruction, small handlers
//   controller/Devices.cpp           device list, nicknames, hot plug
//   controller/Connection.cpp        connect, handshake, read-back threads
//   controller/Records.cpp           applying read-back records
//   controller/StandIns.cpp          minimal versions of helpers other concerns own
//                                    (delete a function there when your concern builds it)
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controller/WindowMessages.h"
#include "kit/Window.h"
#include "link/DeviceLink.h"
#include "link/WorkerThread.h"
#include "model/Profile.h"
#include "platform/HotPlug.h"
#include "platform/Post.h"

namespace kit {
class Control;
class PaintManager;
}  // namespace kit

// ---- Program-wide device list (survives a rebuild of the main window) -----------------
// All on the user-interface thread. Names and nicknames are UTF-8.
struct RememberedDevice {
    Profile profile;                        // the live Profile last shown for the device
    char16_t sceneNames[10][8] = {};        // its device scene names
    std::int32_t validSceneMask = 0;
};
extern std::vector<std::string> gDevicePaths;      // in enumeration order
extern std::vector<std::string> gDeviceNames;      // same index
extern std::vector<std::string> gDeviceNickNames;  // nickname at enumeration time
extern std::string gSelectedDevicePath;            // empty: none (Connect opens the first device)
extern std::string gSelectedDeviceName;
extern std::string gSelectedDeviceNickName;
extern std::string gEditDeviceName;                // selected name when nickname editing started
extern std::string gUnpluggedDeviceName;           // told by the unplug message
// Keyed by HID path, so that two units of one product keep their Profiles apart.
extern std::map<std::string, RememberedDevice> DeviceProfileMap;

// ---- Program-wide window handles (0 = closed) ------------------------------------------
// Set by the windows themselves when they open and cleared when they go; Connect and
// Disconnect close the open ones with code 1.
extern kit::WindowHandle g_UpdateFwWnd;  // the manual firmware-update window
extern kit::WindowHandle g_MixerWnd;     // the mixer dialog
extern kit::WindowHandle g_AutoCalWnd;   // the automatic room calibration dialog

// HandshakeResult of PC_UI_Status_Init.
enum HandshakeResult : std::int32_t {
    HANDSHAKE_OK = 1,
    HANDSHAKE_NO_ANSWER = -1,
    HANDSHAKE_ABNORMAL = -2,       // status 0xF0
    HANDSHAKE_LOGIN_REFUSED = -3,  // status 0xF2
    HANDSHAKE_MODEL_UNKNOWN = -4,
    HANDSHAKE_MODEL_CHANGED = -5,  // the main window is closing for a rebuild
};

// SyncCurrentScene results.
inline constexpr std::int32_t SYNC_DONE = 0;
inline constexpr std::int32_t SYNC_MODEL_CHANGED = -1;
inline constexpr std::int32_t SYNC_NO_ANSWER = -2;  // no handshake answer, or the device fell silent

class EqualizerManager {
public:
    EqualizerManager();
    ~EqualizerManager();
    EqualizerManager(const EqualizerManager&) = delete;
    EqualizerManager& operator=(const EqualizerManager&) = delete;

    // ==== Set-up and small handlers (EqualizerManager.cpp) ===============================
    // The first step of Init: keeps the main window and its paint manager, makes the main
    // window the link's window for replies, and clears the link's model check when the
    // model has mCheckID off. Init (control binding) calls this first.
    void InitCore(kit::PaintManager* paintManager, kit::WindowHandle mainWindow);
    kit::WindowHandle GetMainWnd() const { return mMainWnd; }
    kit::PaintManager* GetPaintManager() const { return mPaintManager; }
    DeviceLink* GetDeviceLink() { return &mDeviceLink; }
    // The current model's parameters to the link (construction, and after a handshake).
    void ApplyModelConfigToLink();

    // The control named `name` in the main window, or null (no window, or not in the skin).
    kit::Control* Ctl(std::string_view name) const;
    kit::Control* Ctlf(const char* format, int index) const;  // "eq_gain_%d" and the like
    kit::Control* Ctlf(const char* format, int a, int b) const;
    template <class T>
    T* CtlAs(std::string_view name) const {
        return dynamic_cast<T*>(Ctl(name));
    }

    void SelectChannelPage(int page);
    void OnPhaseCurveBtn();
    void UpdateVersionLabels();

    // ==== Device list, nicknames and hot plug (Devices.cpp) ==============================
    void UpdateDeviceList();
    void AddDeviceListItem(const std::string& name, const std::string& nickname, const std::string& path);
    int SelectDevice(const std::string& path);  // index, or -1 with the selection empty
    void SelectFirstDevice();
    bool IsSelectedDeviceInList() const;
    void UpdateSelectDeviceIndex();
    static std::string GetDeviceNickName(const std::string& name);
    static void SetDeviceNickName(const std::string& name, const std::string& nickname);
    // Hot plug, for a notice the main window has let through (0483:5750).
    void DevicePlugin(const platform::HidDeviceChange& change);
    void DevicePlugOut(const platform::HidDeviceChange& change);
    void SetDevice();  // "itemselect" of "btn_devices"
    void EditDeviceName();
    void CommitDeviceName();  // "return" / "killfocus" of "edit_device_name"
    void RenameSelectedDevice(const std::string& text);

    // ==== Connection, handshake and read-back (Connection.cpp) ===========================
    void Connect(bool showFailMessage);  // toggles: disconnects when open
    void Disconnect();
    void RefreshConnectState();  // on WM_DSP_CONNECTED
    // On WM_SHOW_CONNECT_FAIL, after its box: the link's report that the device stopped
    // answering queued commands (wParam LINK_FAIL_QUEUE_SILENT) disconnects.
    void OnConnectFail(std::uintptr_t wParam);
    // Worker-thread side (also used by the scene threads).
    std::int32_t PC_UI_Status_Init();
    std::int32_t SyncCurrentScene();
    static void ReadMcuValueThread(void* manager);
    static void SetCurProfileThread(void* manager);
    // The unplug message, as a posted call (the device-change handler returns at once).
    void DisconnectMsgThread();
    // "btnConnect" looks.
    void SetConnectButtonDisconnected();
    void SetConnectButtonConnecting();
    void SetConnectButtonConnected();
    // The version verdict of the read-back (on the user-interface thread).
    void CompareFirmwareVersion();
    // Whether a worker thread of the controller is still running.
    bool IsWorkerRunning() const;
    // Waits for the connection thread to end (tests, and before a new one starts).
    void JoinWorker();

    // Hooks. Login: the remembered login value, or 0 (called on the connection thread).
    std::function<std::uint32_t()> mGetRememberedAuthValue = [] { return 0u; };
    // Set by the forced-update window while it is open: Connect then lets it continue.
    std::function<void()> mForceUpdateContinue;

    // ==== Applying read-back records (Records.cpp) =======================================
    // `payload` is borrowed from the message (LParamValue for plain values, or the record).
    void ReadDspValueCallback(std::uint32_t id, platform::Payload* payload);
    void ReadMcuValueCallback(std::uint32_t id, platform::Payload* payload);
    void ReadSenceValueCallback(std::uint32_t id, platform::Payload* payload);
    void ReadKtvValueCallback(std::uint32_t id, platform::Payload* payload);

    // ==== Helpers other concerns own (minimal versions in StandIns.cpp) ==================
    // Read-back and connection call these. Each owning concern replaces the definition in
    // StandIns.cpp with its own (the declaration stays here or moves into its block).
    // -- EQ curves and view refresh
    void UpdateEqualizer(int channel);  // -1: the current channel
    void CalcChannelCurves(int channel, bool bypass, int points);
    // -- scenes
    void SetReadProfileToView();
    // -- main volume, sources and switches (store the value; the look follows)
    void SetInputSourceTo(int source);
    void SetMainVolumeEditText(float volume);
    void SetDspOnOff(bool on);
    void SetUsbUdpOrScp(bool udp);
    void SetAmpButton(bool on);
    void SetRemOut1OnOffButton(bool on);
    void SetRemOut2OnOffButton(bool on);
    void SetSpkOhmButton(bool on);
    void SetSpkOhmButton13(bool on);
    void SetSpkOhmButton21(bool on);
    void SetNoiseGateButton(bool on);
    // -- channel strip
    void SetChDelayEditText(int channel, float ms);
    void SetChVolumeEditText(int channel, int tenthsDb);
    void SetBypassButtonText(bool bypassed);
    // Bridge of `pair` (outputs 2p, 2p+1) in the live Profile and its options.
    void SetChBridge(int pair, bool on, bool send, bool ask);
    // -- output-wide
    void UpdateSpeaker(int channel);
    void SetSpeakerDelayText(int position);

    // ==== Channel and device-wide edits =====================================================
    // -- senders (Senders.cpp). Each sends one command for one channel; with `repeat`, the
    //    value is also stored in and sent for every monitor channel the monitor map ties to
    //    it (models with a second DSP). The two-argument forms send the stored value.
    void SendChType(int ch, int type, bool repeat);
    void SendChDelay(int ch, float ms, bool repeat);
    void SendChEqBand(int ch, int band, const EqBand& value, bool repeat);  // clamped, 0 dB when off
    void SendChFilter(int ch, int kind, const Crossover& value, bool repeat);  // kFilterLowPass / HighPass
    void SendChMute(int ch, bool mute, bool repeat);
    void SendChEqBypass(int ch, bool bypass, bool repeat);
    void SendChPhase(int ch, bool phase, bool repeat);
    void SendChVolume(int ch, float gainDb, bool repeat);  // travels as the attenuation -gain
    void SendChType(int ch, bool repeat);
    void SendChDelay(int ch, bool repeat);
    void SendChEqBand(int ch, int band, bool repeat);
    void SendChFilter(int ch, int kind, bool repeat);
    void SendChMute(int ch, bool repeat);
    void SendChEqBypass(int ch, bool repeat);
    void SendChPhase(int ch, bool repeat);
    void SendChVolume(int ch, bool repeat);
    void SendOutputBridges();
    void SendChEqAll(int ch);       // switches every band on, then bands, filters, bypass
    void SendChInputTrims(int ch);  // every source's mixer trims into output ch
    static bool IsMonitorChannel(int t);
    template <class F>
    void ForEachMonitorOf(int ch, F&& each);
    // -- partner channel (ChannelVolume.cpp): the left/right link partner wins over the
    //    bridged twin; sets mPartnerCh / mPartnerValid.
    void UpdatePartnerChannel(int ch);
    // ==== end of channel and device-wide edits ==============================================

    // ==== Forced-update preparation (ForcedUpdate.cpp) ===================================
    // On WM_NEED_FORCE_UPDATE: asks, unpacks the carried firmware into a private work
    // folder, runs the forced-update window through mShowForceUpdateWnd and reads the
    // device again when it finished. The work folder is gone when this returns.
    void StartForceUpdate();
    // The forced-update window (the dialogs set it; without it nothing is flashed).
    // Arguments: owner, link, the controller path shown, the controller path, the flash path.
    std::function<int(kit::WindowHandle, DeviceLink*, const std::u16string&, const std::u16string&,
                      const std::u16string&)>
        mShowForceUpdateWnd;
    // Error codes of the preparation, shown as "File prepare error. error code 0x%x".
    static constexpr int kPrepNoWorkFile = 0x10;
    static constexpr int kPrepNoSkinFolder = 0x20;
    static constexpr int kPrepNoMcuArchive = 0x30;
    static constexpr int kPrepToolBundle = 0x40;  // + the UnpackMcuToolBundle result
    static constexpr int kPrepNoMcuImage = 0x50;
    static constexpr int kPrepNoFlashImage = 0x60;
    // A fresh private folder (mode 0700) under $TMPDIR or the system's temporary folder;
    // "" when none can be made.
    static std::string MakeWorkFolder();
    // Writes the program resource (type, name) as `fileName` in `workDir`, created
    // exclusively and never through a link; `outPath` gets its path. 0 written, 1 no
    // such resource (or an empty one), 5 file not created, 6 not all bytes written.
    static int DumpFile(const std::string& workDir, const char* fileName, std::u16string& outPath,
                        const std::u16string& resourceName, const char* resourceType);
    // Extracts the entries of `archive` whose full names match `pattern` (path-spec
    // wildcards; empty: every entry) into the folder `folderName` of `workDir`, each under
    // its bare name; entries whose bare name is empty, "." or ".." are skipped. False when
    // the folder cannot be made. The current directory is never changed.
    static bool UnzipArchiveToTemp(const std::string& workDir, const std::u16string& archive, const char* folderName,
                                   std::u16string& outFolder, const std::string& password, const char* pattern);
    // The external download tool's folder from its bundle and the controller archive:
    // 0 ready, 1 bundle not written, 2 "jl_isd.bin", 3 "jl_isd.fw", 4 "app.bin",
    // 5 "dsp_image.bin", 6 "download.bat" missing.
    static int UnpackMcuToolBundle(const std::string& workDir, const std::u16string& controllerArchive,
                                   std::u16string& outFolder, std::u16string& outCommand);
    // Deletes a folder tree; links inside are removed, never followed. Errors are ignored.
    static void DeleteFolder(const std::string& path);
    static bool FileExists(const std::u16string& path);
    // Whether the skin archive carries the model's images (false, false without archive).
    static void CarriedImages(bool& mcu, bool& flash);
    std::string mFwWorkDir;  // the work folder of the preparation under way, or ""
    // ==== end of forced-update preparation ================================================

    // ==== Fields, in declaration order ====================================================
    kit::WindowHandle mMainWnd = 0;              // 1
    kit::PaintManager* mPaintManager = nullptr;  // 2
    std::int32_t mSceneId = 0;                   // 3
    std::u16string mWholeConfigPath;             // 4
    char mSceneNameToSave[16] = {};              // 5
    Profile mCurProfile;                         // 6
    CsAutoBlock mCsAuto;                         // 7
    Profile mSceneProfiles[10];                  // 8: scene s in element s-1
    char16_t mSceneNames[10][8] = {};            // 9: at most 7 UTF-16 units + NUL
    std::int32_t mValidSceneMask = 0;            // 10
    // ---- 11. Bound controls (control binding adds its pointers here) ----
    // ---- end of bound controls ----
    std::int32_t mAutoSaveSlot = 0;      // 12
    bool mForceUpdating = false;         // 13
    bool mUpgradeWndOpen = false;        // 14
    bool mLinkPhase = false;             // 15
    bool mLinkMute = false;              // 16
    bool mUsbUdpOrScp = false;           // 17
    std::u16string mMcuPath;             // 18
    std::u16string mMcuZipPath;          // 19
    std::u16string mMcuUnzipDirPath;     // 20
    std::u16string mFlashPath;           // 21
    std::u16string mSkinZipPath;         // 22
    std::u16string mSkinUnzipDirPath;    // 23
    bool mAutoSaveEnabled = false;       // 24
    DeviceLink mDeviceLink;              // 25
    std::int32_t mPartnerCh = -1;        // 26
    bool mPartnerValid = false;          // 27
    std::int32_t mResetMode = 1;         // 28
    std::int32_t mBridgeThreadPair = 0;  // 29
    std::int32_t mBridgeThreadOn = 0;    // 30
    std::int32_t mSendImmediate = 0;     // 31: never set, so edits are always queued

    // ==== Connection state (Connection.cpp) ================================================
    bool mShowFailMessage = false;  // of the Connect that started the read-back
    bool mHandshakeSilent = false;  // the last SyncCurrentScene got no handshake answer
    std::atomic<bool> mWorkerBusy{false};  // a connection thread runs and has not ended
    std::unique_ptr<WorkerThread> mConnectThread;
    // Runs `work` on the user-interface thread through the main window, in posting order;
    // dropped when the window or this controller has gone meanwhile.
    bool RunOnUi(std::function<void()> work);
    bool PostToMain(std::uint32_t message, std::uintptr_t wParam = 0);

private:
    // Lives as long as the controller; posted calls hold it weakly.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
