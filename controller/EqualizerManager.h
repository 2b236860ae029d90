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
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "controller/Boxes.h"
#include "controller/WindowMessages.h"
#include "dialogs/base/MsgLinkSelWnd.h"
#include "kit/Window.h"
#include "kit/controls/Menu.h"
#include "link/DeviceLink.h"
#include "link/WorkerThread.h"
#include "model/CurveEditorView.h"
#include "model/Profile.h"
#include "platform/HotPlug.h"
#include "platform/Post.h"

namespace kit {
class Control;
class PaintManager;
class Slider;
class MenuElement;
class MenuWnd;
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

// ---- EQ editing (EqEdit.cpp) -------------------------------------------------------------
// Row colours of the band table by band type 0..7 (type 0 has no background).
extern const std::uint32_t gEqTypeColors[8];
// Last throttled send of a graph drag (band point or handle), platform::NowMs.
extern std::uint64_t gEqLastSendTick;
inline constexpr std::uint64_t kEqSendIntervalMs = 500;
// A typed frequency: "1K5" 1500, "2k" 2000, "800" 800; 0 when it holds no number.
int ParseEqFrequency(const std::string& text);
// The next frequency of an arrow step from f (a 201-point logarithmic grid, or 1 Hz).
int StepFrequency(int f, bool up);

// ---- Conversions of the channel and device-wide edits ----------------------------------
// Delay units: 0 ms, 1 cm, 2 inches (the "comb_ch_unit" selection), by the current model's
// maxima and its fractional-delay and vertical-slider switches.
std::string FormatDelayText(int unit, double ms);  // the text shown for a stored delay
double SnapDelayToUnit(int unit, double ms);        // the value stored for a delay
// The ms value of a typed number; `text`, when given, gets the normalised text.
double DelayUnitValueToMs(int unit, double value, std::string* text);
// The device's main volume for a slider value.
double MapMainVolume(double v);
// Base names of the speaker pictures by SpeakerTypeGroup.
extern const char* const gSpeakerPictureNames[8];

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
    // WM_DSP_CONNECTED, WM_DSP_DISCONNECTED and WM_SHOW_CONNECT_FAIL of a connection thread
    // carry its connection (CONNECTION_MESSAGE_TAG); one handled after a newer Connect has
    // started is a late message of an aborted read-back and must be ignored. False for a
    // wParam without the tag (the link's own reports).
    bool IsStaleConnectionMessage(std::uintptr_t wParam) const;
    bool IsCurrentConnection(std::uintptr_t param) const;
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

    // ==== Control binding, slider helpers and pop-up menus (Binding.cpp, Menus.cpp) =====
    // Set-up of the main window's controls from the current model, once its skin is built.
    void Init(kit::PaintManager* paintManager, kit::WindowHandle mainWindow);
    // Per-channel controls; the volume, mute and phase ones fall back to the detail
    // panel's single control when `channel` is the current one.
    kit::Slider* GetChVolumeSlider(int channel) const;
    kit::Control* GetChVolumeEdit(int channel) const;
    kit::Control* GetChMuteOption(int channel) const;
    kit::Control* GetChPhaseOption(int channel) const;
    kit::Control* GetChSoloOption(int channel) const;
    kit::Slider* GetChDelaySlider(int channel) const;
    kit::Control* GetChDelayEdit(int channel) const;
    kit::Slider* GetFirstChVolumeSlider() const;
    // Integer sliders: clamp to [min, max]; true when the result differs from the value
    // (false without a slider).
    static bool ClampToSliderRange(kit::Slider* slider, double& value);
    // Clamps, then sets the value (rounded) when it differs; true when it changed.
    static bool SetSliderClamped(kit::Slider* slider, double value);
    // value +/- step, clamped; sets it when it differs and answers true.
    static bool StepSlider(kit::Slider* slider, bool up, int step);

    // The seven pop-up menus, opened under their buttons; the choice comes back to the
    // main window as WM_MENU_COMMAND. One menu is open at a time.
    void ShowAdvanceMenu();
    void ShowOutputMenu(int channel);
    void ShowLinkGroupMenu(int channel);
    void ShowDelayLinkGroupMenu(int channel);
    void ShowOptionMenu();
    void ShowSceneMenu();
    void ShowSourceMenu();
    void SetOutputMenuItem(kit::MenuElement* item, const char* key, int channel);
    void CloseMenu();
    // Whether the advance menu would show at least one item (and so its button).
    static bool AdvanceMenuHasItems();
    std::int32_t mMenuChannel = 0;               // the output a channel menu was opened for
    std::unique_ptr<kit::MenuWnd> m_pMenuWnd;    // the open pop-up menu, or none
    kit::MenuCheckMap* mMenuCheckMap = nullptr;  // the main window's tick states
    // Factory-EQ value of the settings file, read by the main window before Init.
    std::int32_t mFactoryEq = 0;

    // The dialogs the controller opens itself; the main window supplies the openers
    // (the dialogs live above the controller). Without one, nothing opens.
    std::function<int(kit::WindowHandle owner, int source)> mOpenMixerWnd;
    std::function<int(kit::WindowHandle owner, DeviceLink* link)> mOpenMemWrWnd;
    int OpenMixerWnd(kit::WindowHandle owner, int source);
    int ShowMixerWnd();
    int OpenMemWrWnd(kit::WindowHandle owner, DeviceLink* link);
    int ShowMemWrWnd();
    // ==== end of control binding ==========================================================

    // ==== Helpers other concerns own (minimal versions in StandIns.cpp) ==================
    // Read-back and connection call these. Each owning concern replaces the definition in
    // StandIns.cpp with its own (the declaration stays here or moves into its block).
    // -- scenes
    void SetReadProfileToView();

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
    // -- channel switches, bridge, copy (Senders.cpp)
    void SetChMute(int ch, bool mute, bool send);
    void SetChMuteOption(int ch);  // after the main window stored the option's state
    void SetChPhase(int ch, bool phase, bool send);
    void OnChPhaseClick(int ch);
    void OnChSoloClick(int ch);
    void SetChSolo(int ch, bool on);
    void SetChCompressor(int ch, bool on);
    // Bridge of `pair` (outputs 2p, 2p+1). Without `apply` only the flag, its controls and
    // the bridge command (read-back); with it the twin takes the master's settings, on the
    // edit worker behind the busy window when `onThread`.
    void SetChBridge(int pair, bool bridged, bool apply, bool onThread);
    void ApplyChBridge(int pair, bool bridged, bool wait);
    void ToggleChBridge(int pair);         // click of "ch_bridge_%d"
    void OnChBridgeClick(int pair);  // click of "bridge_checkbox_%d" (pre-click state)
    void CopyChannelConfig(int from, int to);
    void SendMonitorChCfgs();
    void SendChMixMasks(int ch);  // every source's routing mask of output ch
    void ShowBridgeHighlight(int pair, bool bridged);

    // -- channel volume, current channel, link groups (ChannelVolume.cpp)
    void UpdatePartnerChannel(int ch);  // the left/right link partner wins over the bridged twin
    void SetCurChannelChange(int ch);
    void ActivateChEnable(int ch);
    // Volumes in slider units (tenths of a dB).
    void SetChVolume(int ch, double v, bool user, bool force, bool flush);
    void SetChVolumeSlider(int ch, bool user, bool force, bool flush);
    void SetChVolumeFromEdit(int ch, bool force);  // a committed "edit_ch_volume_%d"
    void SetChVolumeUp(int ch, bool up);
    void SetChVolumeValue(int ch, double v, bool user, bool send);
    void SetChVolumeEditText(int ch, double v);
    double GetChVolumeFromEdit(int ch) const;  // dB
    void SetChVolumeSliderPos(int ch, double v);
    void SetLinkGroupChVolume(int ch, double w, double diff, bool user, bool send);
    void SetPartnerChVolume(int ch, double w, double diff, bool user, bool send);
    void SetSubChVolume(int ch, double w, bool user, bool send);
    double TiedVolume(int t, double w, double diff) const;
    void SetChSynchronize(int ch, int group);
    void OnChSynchronize(int ch, int group);
    void ClearAllSynchronize();
    void UpdateLinkButton();
    static kit::Color LinkGroupColor(int group);
    // The CACHE_CH_VOLUME_TIMER tick: sends every channel whose last change was throttled,
    // the current channel last; the current channel does not change.
    void FlushChVolumes();
    bool HasPendingChVolume() const;
    // Edits the program writes: a commit of exactly that text (a focus pass) is no edit.
    void WriteEditText(kit::Control* edit, const std::string& text);
    bool IsUnchangedCommit(kit::Control* edit) const;
    static void FocusAndSelectAll(kit::Control* edit);

    // -- channel delay (Delay.cpp); ms stored, µs on the slider
    int CurrentDelayUnit() const;  // "comb_ch_unit": 0 ms, 1 cm, 2 in
    void SetChDelay(int ch, double ms);
    void SetChDelayValue(int ch, double ms);
    void SetChDelayEdit(int ch);
    void SetChDelaySlider(int ch);
    void SetChDelayUp(int ch, bool up);
    void SetChDelayEditText(int ch, float ms);
    void SetChDelaySliderPos(int ch, double us);
    void SetLinkGroupChDelay(int ch, double ms, double diff);
    void SetPartnerChDelay(int ch, double ms, double diff);
    double TiedDelay(int t, double ms, double diff) const;
    void SetChDelayLink(int ch, int group);
    void OnChDelayLink(int ch, int group);
    void HideAllChDelaySliders();
    void ShowChDelaySlider(int ch);
    void OnChDelayUnitChanged();

    // -- main volume, ACC, sources, switches (DeviceWide.cpp)
    void SetMainVolumeSlider();
    void SetMainVolumeEdit();
    void SetMainVolumeUp(bool up);
    void SetMainVolumeEditText(float volume);
    void SetMainVolumeRelatedAfterDecidedValue(double v, bool send);
    void FlushMainVolume();  // the CACHE_MAIN_VOLUME_TIMER tick
    void SetMainMute();
    void SetMainMuteValue(bool mute);
    void SetAccSlider();
    void SetAccEdit();
    void SetAccUp(bool up);
    void SetAccRelatedAfterDecidedValue(int v);
    void InitSourceCombo(kit::Control* combo);
    void UpdateSourceComboItems(kit::Control* combo);
    void SetInputSource();
    void SetInputSourceTo(int source);  // a source outside 0..9 is ignored
    void SetInputIn(int input, int output);  // input counted from 1
    void SetUsbUdpOrScp(bool scp);
    void SetAmpButton(bool on);
    void SetRemOut1OnOffButton(bool on);
    void SetRemOut2OnOffButton(bool on);
    void SetSpkOhmButton(bool on);
    void SetSpkOhmButton13(bool on);
    void SetSpkOhmButton21(bool on);
    void SetNoiseGateButton(bool on);
    void ToggleAmp();
    void ToggleRemOut1();
    void ToggleRemOut2();
    void ToggleSpkOhm();
    void ToggleSpkOhm13();
    void ToggleSpkOhm21();
    void ToggleNoiseGate();
    void SetNoiseGate(bool on);
    void ToggleNoiseThreshold();
    void SetNoiseThresholdButton(bool on);
    void SetDspOnOff(bool immediate);  // "btn_auto_on": the option's state goes out
    bool ShowSwitch(const char* name, std::int32_t& flag, bool on, const char* onText, const char* offText);
    bool SwitchTarget(const char* name) const;
    void SendRemOut();
    void SendSpkOhm13_21();
    // Set by the main window: starts its main-volume poll after a source switch.
    std::function<void()> mStartMainVolumePoll;

    // -- output-wide operations and speaker map (OutputWide.cpp)
    void SetOutpuLock();
    void SetOutputLink();
    void SetOutputLinkBySelection();
    void RefuseLink();
    void SetOutputReset();
    void ResetOutputs();  // the user-interface part of the reset
    void SetOutputValue(int ch, const char* key, bool keepBackup);
    void ApplyOutputType(int ch, int type, bool keepBackup, bool resetCrossover, bool refreshView = true);
    void UpdateSpeaker(int channel);
    void SetSpeakerDelayText(int position, int channel = -1);  // -1 hides the position's box
    void SetSpeakerPictures(kit::Control* button, int type, int channel);
    void SetSpeakerFocus(int position);
    void SelectSpeakerChannel(int position);
    void SetSpeakerDelayUp(int position, bool up);
    void SetSpeakerDelayEdit(int position);
    int SpeakerOutput(int position) const;  // first output of that type, or -1
    std::string SpeakerDelayText(double ms) const;
    void ApplySpeakerDelay(int position, int output, double old, double now, const std::string& text);
    void EnableOutputButtons(bool on);
    void EnableGroupButtons(bool on);
    void ClearLinkPartners();
    void SendLink(std::span<const LinkPair> pairs);
    void SendCopiedOutConfig(int to);  // what CopyOutConfig gave output `to`, shown and sent
    void ActivateCurrentChannel();
    // Questions; tests answer them through mAskButtons / mAskLinkPairs (count 0: a plain
    // box, 2: the two-choice box).
    int AskButtons(const std::string& text, int count, const char* const captions[]);
    int AskBox(const std::string& text);
    int ShowMsgCheckBoxWnd(kit::WindowHandle owner, const std::string& title, const std::string& text,
                           const char* const captions[2]);
    int ShowMsgLinkSelWnd(kit::WindowHandle owner, int& count, LinkSelPair (&pairs)[kMaxLinkPairs]);
    std::function<int(const std::string& text, int count, const char* const captions[])> mAskButtons;
    std::function<int(int& count, LinkSelPair (&pairs)[kMaxLinkPairs])> mAskLinkPairs;

    // -- the edit worker behind the busy window (bridge, output reset): the control
    //    updates and sends run on the user-interface thread as one posted call; the
    //    worker then waits for the queue (100 ms rounds), rebuilds the monitor map when
    //    asked (reset), and closes the busy window.
    static constexpr int kBridgeWaitRounds = 100;
    static constexpr int kResetWaitRounds = 600;
    // False, and no busy window, while the previous worker runs.
    bool StartEditWorker(std::function<void()> uiWork, int waitRounds, bool rebuildMonitors);
    static void EditWorkerThread(void* manager);
    static void SetBridgeThread(void* manager);    // the bridge's worker
    static void ResetOutputThread(void* manager);  // the output reset's worker
    void WaitQueueIdleRounds(int rounds);
    bool IsEditWorkerRunning() const;
    void JoinEditWorker();

    // -- state
    // Throttles: the first change always goes out (the clock's origin is arbitrary).
    std::uint64_t mChVolumeLastSendTick = 0;
    bool mChVolumeSent = false;
    std::bitset<kEqOutputs> mChVolumePending;
    std::uint64_t mMainVolumeLastSendTick = 0;
    bool mMainVolumeSent = false;
    bool mMainVolumePending = false;
    std::int32_t mTickedSource = 0;
    std::unordered_map<const kit::Control*, std::string> mWrittenEditText;
    std::function<void()> mEditWork;
    int mEditWaitRounds = 0;
    bool mEditRebuildMonitors = false;
    std::atomic<bool> mEditWorkerBusy{false};
    std::atomic<bool> mEditStop{false};
    std::unique_ptr<WorkerThread> mEditThread;  // joined by the destructor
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

    // ==== Device scenes, scene files, auto-save, factory default and login ===============
    //   controller/Scenes.cpp      whole-Profile movers, view refresh, device scene threads,
    //                              factory default (also used by the firmware window)
    //   controller/SceneFiles.cpp  scene and whole-configuration files and their threads
    //   controller/AutoSave.cpp    the ten rotating auto-saves
    //   controller/Login.cpp       login value and the remembered credential (Login.h)
    // Threads started here run one at a time on mConnectThread (also the connection's),
    // send from snapshots taken at their start and change no Profile: what they change
    // runs on the user-interface thread as posted calls, after the records they need.

    // Opens the scene dialog in `mode` (0 load, 1 save as, 2 delete); the dialog layer
    // sets it (it sits above the controller). Returns the close code.
    std::function<int(EqualizerManager&, int mode)> mSceneWndOpener;
    // The file dialogs; tests replace it. Filters are {description, patterns} pairs.
    struct FileDialogRequest {
        bool save = false;
        std::vector<std::pair<std::string, std::string>> filters;
        std::string defaultExtension;
    };
    std::function<std::optional<std::string>(const FileDialogRequest&)> mFileDialog;

    void LoadSenceConfigFromDSP();
    void SaveSenceConfigToDSP();
    void DeleteDSPSenceConfig();
    void LoadSenceConfigFromFile();
    void SaveSenceConfigToFile();
    void LoadWholeConfigFromFile();
    void SaveWholeConfigToFile();
    // Auto-save: one save now (when on; the main window switches it and runs its timer);
    // a slot label clicked.
    void AutoSaveScene();
    void LoadAutoSaveScene(const std::string& label);
    // Asks, then resets the device to its factory settings (WM_MCU_REBOOT follows).
    void ResetMcuFactoryDefault();

    // Commands of a whole-Profile send, counted: two unanswered in a row end the send.
    struct SendTally {
        int sent = 0, failed = 0, silentInRow = 0;
        bool Count(bool ok);  // false once the send must stop
        bool Stopped() const { return silentInRow >= 2; }
    };
    void SendProfileToDevice(const Profile& profile, int scene, bool withMainVolume, bool currentSourceOnly,
                             SendTally& tally);
    void SendInputMixTrims(const Profile& profile, int scene, int count, int source, SendTally& tally);
    void SetMixerToMCU(const Profile& profile, int count, int source, SendTally& tally);
    void SetReadCurProfileToMCU(const Profile& profile, SendTally& tally);
    void SetReadWholeProfileToMCU(const Profile& live, const Profile* scenes, const char16_t (*names)[8],
                                  SendTally& tally);
    // Reads stored scene s into scene Profile s (through the records); false when the
    // device fell silent.
    bool ReadSceneFromDevice(int s);

    // Scene-dialog threads: mSceneId (and mSceneNameToSave) are taken at the start, and
    // WM_CLOSE_LOADING goes to `sceneWnd`. False when another transfer runs.
    bool StartSceneThread(void (*thread)(void*), kit::WindowHandle sceneWnd);
    static void DeleteSenceThread(void* manager);
    static void LoadSceneThread(void* manager);
    static void SaveSenceThread(void* manager);
    static void SaveWholeSceneThread(void* manager);
    static void SetCurSceneThread(void* manager);
    static void SetWholeProfileThread(void* manager);
    static void FactoryDefaultThread(void* manager);
    // Starts `thread` behind the main window's busy window (WM_SHOW_LOADING first).
    bool StartTransfer(void (*thread)(void*));
    // Speaker labels, output labels, curves and the graph after a scene came in.
    void RefreshSpeakersAndCurves();

    // The remembered login into the link (start-up); true when one was valid.
    bool ApplyRememberedLogin();

    // Thread inputs, set on the user-interface thread before the start.
    std::unique_ptr<Profile> mThreadProfile;            // the live Profile to send
    std::unique_ptr<Profile[]> mThreadScenes;           // the ten scene Profiles to send
    char16_t mThreadNames[10][8] = {};
    std::int32_t mThreadSceneId = 0;
    char mThreadNameToSave[16] = {};
    std::string mThreadFilePath;                        // SaveWholeSceneThread's target
    kit::WindowHandle mThreadSceneWnd = 0;
    // ==== end of device scenes ============================================================

    // ==== EQ graph, band editing and crossover (EqCurves.cpp, EqEdit.cpp, Crossover.cpp) ====
    // -- curves and view refresh (EqCurves.cpp)
    // The graph "equalizer" through its view, or null when the skin has none.
    CurveEditorView* Graph() const;
    // Row `channel` of the live Profile's curves; marks it for the next push to the graph.
    void CalcChannelCurves(int channel, bool bypass, int points);
    // Recomputes the current channel (and its partner and same-stage group members whose
    // curves are shown) and pushes points, handles and curves; sel: band to select, -1 none.
    void UpdateEqualizer(int sel);
    void UpdateEqView(int ch);  // the band table from channel ch
    void SetChShow(int ch);     // "ch_show_%d" changed
    // -- band editing and bypass (EqEdit.cpp)
    // kind 0 a band point, 1 the high-pass handle, 2 the low-pass handle; index from the
    // graph's user data.
    void EqualizerCallback(int index, int kind, bool release);
    void SetChEqEdit(int b);    // "return" / "killfocus" of the band's edits
    void SetChEqSlider(int b);  // "valuechanged" / "movevaluechanged" of "eq_slider_%d"
    void CommitEqEdit(int b);   // SetChEqEdit without the unchanged-text test (the steps)
    void ApplyBandEdit(int b, int freq, float q, float gain, bool fromSlider);
    void SetEqFreqUp(int b, bool up);
    void SetEqQUp(int b, bool up);
    void SetEqGainUp(int b, bool up);
    void SetEqType();          // "itemselect" of "comb_eq_type"
    void OnEqEnable(int b);    // "click" of "pt_enable_%d"
    void ClearChEqGains(int ch);
    void SetBypassButtonText(bool active);  // active: the EQ is in force
    void SetOutputBypass();    // "btn_bypass"
    void SetOutputEqMode();    // "btn_arg_eq"
    void SetOutputEqReset();   // "btn_reset_eq"
    // Channels of c's link group (c included), or none when c is in no group.
    std::vector<int> EqGroupMembers(int c) const;
    // Writes an edit's text and remembers it, so that a commit of the same text (a focus
    // pass without typing) changes nothing.
    void SetEditText(kit::Control* edit, const std::string& text);
    bool IsUnchangedText(kit::Control* edit) const;
    std::map<kit::Control*, std::string> mWrittenText;
    // -- crossover (Crossover.cpp)
    void SetFreqDivider(int ch);  // the six crossover controls from channel ch
    void SetHpFreq();
    void SetLpFreq();
    void SetHpFreqUp(bool up);
    void SetLpFreqUp(bool up);
    void SetHpSlope();
    void SetLpSlope();
    void SetHpType();
    void SetLpType();
    void UpdateSlopeItems(int type, const char* slopeCombo, bool adjust);
    void CommitHpFreq(bool high);  // SetHpFreq / SetLpFreq without the unchanged-text test
    // Rows recomputed since the graph last took them.
    std::uint32_t mCurveRowsChanged = 0;
    // ==== end of EQ graph, band editing and crossover ======================================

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
    // Counts the connection threads started (user-interface thread); the running thread's
    // message parameter is set before it starts and read by it alone.
    std::uint32_t mConnectionGeneration = 0;
    std::uintptr_t mWorkerConnectionParam = 0;
    // Starts a connection thread (the previous one joined) with a new connection number.
    void StartConnectionThread(void (*thread)(void*));
    // Runs `work` on the user-interface thread through the main window, in posting order;
    // dropped when the window or this controller has gone meanwhile.
    bool RunOnUi(std::function<void()> work);
    bool PostToMain(std::uint32_t message, std::uintptr_t wParam = 0);

private:
    // Lives as long as the controller; posted calls hold it weakly.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
