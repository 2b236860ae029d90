#pragma once
// CAutoCalWnd: the automatic room calibration. The user picks the outputs to measure, the
// test modules and an audio effect; the device measures with its microphone while a
// worker thread polls its status about once a second and fetches what each status
// announces (a channel's spectrum, its calibration EQ); the dialog shows the device's
// texts and progress and draws the results, then applies or discards them.
//
// Threads: the worker only sends requests and posts; every control, record and curve is
// handled on the user-interface thread. The device's replies reach the dialog through
// the link's calibration slot as WM_READ_IRC_VALUE. The worker is joined before the
// dialog goes (stop, close, system close, destruction): every request and pause of the
// worker looks at the stop flag first, so a join waits at most for the request in flight.
//
// The system close ends the program; during a run it tells the device to stop first.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "dialogs/AutoCalCurves.h"
#include "dialogs/base/DialogFrame.h"

class DeviceLink;
class EqualizerManager;
class UIEqualizerAc;
class WorkerThread;
class Profile;

namespace kit {
class Option;
class Progress;
}  // namespace kit

// Calibration statuses the device reports (wParam of WM_READ_IRC_VALUE 0..12).
enum IrcStatus : std::int32_t {
    IRC_RET_START_TEST = 0,
    IRC_RET_DETECT_SPEAKER = 1,
    IRC_RET_DETECT_LEVEL = 2,
    IRC_RET_DETECT_LOCATION = 3,
    IRC_RET_ADJUST_CH_VOLUME = 4,
    IRC_RET_COMPENSATE_EQ = 5,
    IRC_RET_TEST_FREQ_RESPONSE = 6,
    IRC_RET_SPEAKER_RTA_UPDATE = 7,
    IRC_RET_EQ_DATA_UPDATE = 8,
    IRC_RET_FREQ_RESPONSE_WAIT = 9,
    IRC_RET_TEST_COMPLETE = 10,
    IRC_RET_TEST_FAIL = 11,
    IRC_RET_TEST_EXIT = 12,
};

// Failure reasons that come with IRC_RET_TEST_FAIL (0..5, one tip each); the device names
// only the ends of the range.
enum IrcFailReason : std::int32_t {
    IRC_FAIL_NO_VAR = 0,
    IRC_FAIL_EQ = 5,
};

class CAutoCalWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "AutoCalWnd";
    static constexpr const char* kWindowName = "updatefwwnd";
    static constexpr kit::Color kDisabledBoxColor = 0xFF888888;

    CAutoCalWnd();
    ~CAutoCalWnd() override;

    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_AUTO_CAL"; }
    kit::Control* CreateControl(std::string_view tag) override;

    // Before Create: the controller, its live Profile (read only) and its link.
    void SetInputs(EqualizerManager* controller, const Profile* liveProfile, DeviceLink* link);

    void Notify(kit::NotifyMsg& msg) override;
    std::intptr_t HandleMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                platform::Payload* payload) override;
    std::intptr_t OnSysCommand(std::uintptr_t command, bool& handled) override;
    void OnFinalMessage() override;

    // State, for the opener and tests.
    bool IsRunning() const { return mIrcRunning.load() != 0; }
    bool IsResultReady() const { return mIrcResultReady.load() != 0; }
    bool IsHandled() const { return mIrcHandled != 0; }
    std::uint16_t ChannelMask() const { return mIrcCh.load(); }
    std::int32_t Modules() const { return mIrcModel.load(); }
    std::int32_t EqMode() const { return mIrcEqMode.load(); }
    bool ChannelShown(int c) const { return c >= 0 && c < kIrcChannels && mChShow[c] != 0; }
    const EqBand& IrcEqBand(int c, int b) const { return mIrcEqBands[c][b]; }
    const EqBand& IrcSpectrumPoint(int c, int k) const { return mIrcSpectrum[c][k]; }
    const EqBand& IrcTargetBand(int c, int b) const { return mIrcTargetBands[c][b]; }
    UIEqualizerAc* Curves() const { return mCurve; }
    // Waits for the worker to end (tests; the dialog itself joins on stop and close).
    void JoinWorker();

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    static void AutoCalThread(void* self);
    void RunWorker();
    // The worker's pause and its wait for the dialog; both end early on a stop.
    bool PauseMs(std::uint32_t ms);
    void WaitForDialog();
    bool Stopping() const { return mIrcStop.load() != 0; }
    void RequestStop();
    // A worker request, sent only while no stop is asked for; false when not sent or
    // unanswered.
    bool WorkerRequest(const std::function<bool(DeviceLink&)>& request);
    // The stop command to the device, never before a worker request in flight.
    void SendStop();
    void StopAndJoinWorker();
    void StartOrStop();
    void ApplyOrDiscard(bool apply);
    void CloseDialog();
    void OnStatus(std::uintptr_t status, platform::Payload* payload);
    void OnSelectChanged(kit::NotifyMsg& msg);

    void ComputeEqCurve(int c);
    void ComputeSpectrumCurve(int c);
    void ComputeTargetCurve(int c, int effect);
    int CurveCount() const;
    void PushEqCurves();
    void PushSpectrumCurves();
    void PushTargetCurves(bool shown);
    void SetTips(const char* text);
    void SetStartCaption(const char* text);
    void DisableBox(int n, bool tooltip);

    // ---- fields (the curve data first: the arrays keep room for 32 channels) ----
    std::uint8_t mChShow[kIrcChannels] = {};
    std::uint8_t mChHidden[kIrcChannels] = {};
    EqBand mIrcEqBands[kIrcChannels][kIrcBands];
    std::int32_t mIrcBandCount[kIrcChannels] = {};
    EqBand mIrcSpectrum[kIrcChannels][kIrcSpectrumPoints];
    EqBand mIrcTargetBands[kIrcChannels][kIrcSpectrumPoints];
    double mEqCurveX[kIrcChannels][kIrcCurvePoints] = {};
    double mEqCurveY[kIrcChannels][kIrcCurvePoints] = {};
    double mSpkCurveX[kIrcChannels][kIrcSpectrumPoints] = {};
    double mSpkCurveY[kIrcChannels][kIrcSpectrumPoints] = {};
    double mTargetCurveX[kIrcChannels][kIrcCurvePoints] = {};
    double mTargetCurveY[kIrcChannels][kIrcCurvePoints] = {};

    kit::Control* mReturnBtn = nullptr;
    kit::Option* mDisplaySpk = nullptr;
    kit::Option* mDisplayEq = nullptr;
    kit::Option* mDisplayTarget = nullptr;
    kit::Progress* mProgress = nullptr;
    kit::Control* mTips = nullptr;
    kit::Option* mChBoxes[kIrcChannels] = {};
    kit::Option* mEffects[9] = {};
    kit::Option* mIrcEq = nullptr;
    kit::Option* mIrcDelay = nullptr;
    kit::Option* mIrcPhase = nullptr;
    kit::Control* mStartBtn = nullptr;
    UIEqualizerAc* mCurve = nullptr;
    kit::Control* mSaveBtn = nullptr;
    kit::Control* mCancelBtn = nullptr;

    // Shared with the worker.
    std::atomic<std::uint16_t> mIrcCh{0};
    std::atomic<std::uint8_t> mIrcCurCh{0};
    std::atomic<std::uint8_t> mIrcRunning{0};
    std::atomic<std::uint8_t> mIrcStop{0};
    std::atomic<std::uint8_t> mIrcSkipProgress{0};
    std::atomic<std::int32_t> mIrcEqMode{0};
    std::atomic<std::int32_t> mIrcModel{7};
    std::atomic<std::int32_t> mIrcStatus{0};
    std::atomic<std::uint8_t> mIrcResultReady{0};
    std::atomic<std::int32_t> mIrcProgress{0};
    std::uint8_t mIrcHandled = 0;

    EqualizerManager* m_pEqualizerManager = nullptr;
    const Profile* m_pLiveProfile = nullptr;
    DeviceLink* m_pDeviceLink = nullptr;
    std::unique_ptr<WorkerThread> mWorker;
    kit::WindowHandle mWorkerTarget = 0;  // the handle the worker posts to

    // The worker's hand-over: after each answered status request it waits until the
    // dialog has handled what the request brought (a posted marker), or a stop.
    std::mutex mRequestLock;  // a worker request, or the stop command
    std::mutex mSyncLock;
    std::condition_variable mSync;
    std::uint64_t mMarkersPosted = 0, mMarkersRun = 0;

    std::uint8_t mShowEq = 1, mShowSpk = 1, mShowTarget = 1;
};

// Opens the calibration dialog over `owner` for `controller`: publishes it in
// g_AutoCalWnd, minimises the owner while it runs (not on X11, where the dialog would be
// minimised with it), restores it afterwards, releases the dialog and clears the slot.
// Returns the close code; 1 means the device's parameters may have changed.
int ShowAutoCalWnd(kit::WindowBase* owner, EqualizerManager* controller);
// The routes' whole action: the dialog, and on code 1 a new read-back of the device
// ("Auto cal finished, need to sync data from dsp again!"): Disconnect, then Connect.
int RunAutoCalibration(kit::WindowBase* owner, EqualizerManager* controller);
