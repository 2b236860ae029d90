// Output-wide operations: lock, left/right link, reset, the output type of one output,
// and the speaker map (one picture and delay box per speaker position 1..28).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "controller/Boxes.h"
#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "dialogs/base/MsgCheckBoxWnd.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/controls/Edit.h"
#include "model/ProfileDefaults.h"
#include "model/SpeakerType.h"
#include "platform/Clock.h"

// Indexed by the result of SpeakerTypeGroup. Entry 0 doubles as the fallback for a group outside
// 0..7, and SetSpeakerPictures adds the state and output number to these stems.
const char* const gSpeakerPictureNames[8] = {"speaker_no_pic",   "speaker_left_hi",   "speaker_left_all",
                                             "speaker_right_hi", "speaker_right_all", "speaker_center_hi",
                                             "speaker_center_all", "speaker_sub"};

namespace {

constexpr int kSpeakerPositions = 28;
// The change made by one up or down step in the speaker map: 0.050 ms becomes 0.071 or 0.029.
constexpr double kSpeakerDelayStepMs = 0.021;

// Clamped to kEqOutputs so that a model's configured count cannot run past the per-output arrays.
// Loops and index checks here should use this, not the raw model value.
int Outputs() { return std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER, 0, kEqOutputs); }
bool ValidOutput(int ch) { return ch >= 0 && ch < Outputs(); }
// Positions start at 1, because a position is the same number as the speaker type shown there and
// type 0 means no speaker.
bool ValidPosition(int p) { return p >= 1 && p <= kSpeakerPositions; }

}  // namespace

// ---- the question boxes (replaceable for tests) ----------------------------------------

int EqualizerManager::AskButtons(const std::string& text, int count, const char* const captions[]) {
    // A set mAskButtons answers in place of a window, so flows that ask a question can run without
    // one.
    if (mAskButtons) return mAskButtons(text, count, captions);
    return ShowMsgWndButtons(mMainWnd, "${tips}", text, count, captions);
}

int EqualizerManager::AskBox(const std::string& text) {
    // A count of 0 with no captions tells the replacement that this is the plain question box.
    if (mAskButtons) return mAskButtons(text, 0, nullptr);
    return ShowMsgWnd(mMainWnd, "${tips}", text);
}

int EqualizerManager::ShowMsgCheckBoxWnd(kit::WindowHandle owner, const std::string& title, const std::string& text,
                                         const char* const captions[2]) {
    if (mAskButtons) return mAskButtons(text, 2, captions);
    return ::ShowMsgCheckBoxWnd(owner, title, text, captions);
}

int EqualizerManager::ShowMsgLinkSelWnd(kit::WindowHandle owner, int& count, LinkSelPair (&pairs)[kMaxLinkPairs]) {
    // The array is passed by reference with its size in the type, so both the replacement and the
    // real window write into the caller's array.
    if (mAskLinkPairs) return mAskLinkPairs(count, pairs);
    return ::ShowMsgLinkSelWnd(owner, mCurProfile, count, pairs);
}

// ---- worker behind the busy window ---------------------------------------------------------

void EqualizerManager::WaitQueueIdleRounds(int rounds) {
    // Sleeps before testing, so even an idle queue costs 100 ms. Ten rounds wait at most about a
    // second, and running out of rounds is not reported as an error.
    for (int i = 0; i < rounds && !mEditStop.load(); ++i) {
        platform::SleepMs(100);
        if (mDeviceLink.mQueueIdle.load()) break;
    }
}

// Paces an edit without doing it: the work is handed to the user-interface thread, then this
// thread waits for it and for the send queue, and finally asks for the busy window to be closed.
void EqualizerManager::EditWorkerThread(void* manager) {
    auto* self = static_cast<EqualizerManager*>(manager);
    // Reading these members without a lock works because StartEditWorker writes them before it
    // creates the thread and refuses to write them again while the busy flag is set.
    std::function<void()> work = std::move(self->mEditWork);
    const int rounds = self->mEditWaitRounds;
    const bool rebuildMonitors = self->mEditRebuildMonitors;
    // The control updates and the sends run on the user-interface thread; the queue is
    // waited for only once that call has queued everything (or was dropped with the window).
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    // The closure holds its own share of the promise. After a stop the worker may return first,
    // and a reference to its stack would then dangle if the call still ran.
    self->RunOnUi([work, done] {
        work();
        done->set_value();
    });
    // Polled so that the controller's destructor, which joins this thread on the
    // user-interface thread, never waits for a call that can no longer run.
    while (ran.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready && !self->mEditStop.load()) {
    }
    // Returns at once when mEditStop is set, so a shutdown does not sit through the remaining
    // rounds.
    self->WaitQueueIdleRounds(rounds);
    // Runs after the wait for the queue, and as a second call on the user-interface thread,
    // because the profile is changed there and not on this thread. Only a start with
    // rebuildMonitors, such as the reset, asks for it.
    if (rebuildMonitors) {
        auto rebuilt = std::make_shared<std::promise<void>>();
        std::future<void> rebuiltDone = rebuilt->get_future();
        self->RunOnUi([self, rebuilt] {
            self->mCurProfile.mix2monitorChIdxs();
            rebuilt->set_value();
        });
        while (rebuiltDone.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
               !self->mEditStop.load()) {
        }
    }
    // Free before the close goes out: the user-interface thread may start the next edit the
    // moment it has closed the busy window, and a start refused then would never close its own.
    self->mEditWorkerBusy = false;
    self->PostToMain(WM_CLOSE_LOADING);
}

// Both entry points run the same body; StartEditWorker picks one by its rebuildMonitors argument.
void EqualizerManager::SetBridgeThread(void* manager) { EditWorkerThread(manager); }
void EqualizerManager::ResetOutputThread(void* manager) { EditWorkerThread(manager); }

// Must be called on the thread that owns the edit members. False means that an edit is still
// running and `uiWork` was dropped, not queued for later.
bool EqualizerManager::StartEditWorker(std::function<void()> uiWork, int waitRounds, bool rebuildMonitors) {
    if (mEditWorkerBusy.load()) return false;  // the busy window is open: one at a time
    // The previous worker has already cleared the busy flag, so this waits for no more than its
    // last steps. The thread object has to be joined before it is replaced below.
    if (mEditThread) mEditThread->Join();
    // Shown only for a worker that runs: only the worker closes it.
    PostToMain(WM_SHOW_LOADING);
    mEditWork = std::move(uiWork);
    mEditWaitRounds = waitRounds;
    mEditRebuildMonitors = rebuildMonitors;
    // Set before the thread exists. Set afterwards, it could overwrite the false of a worker that
    // had already finished, and each later start would be refused.
    mEditWorkerBusy = true;
    mEditThread = std::make_unique<WorkerThread>(
        rebuildMonitors ? &EqualizerManager::ResetOutputThread : &EqualizerManager::SetBridgeThread, this);
    return true;
}

bool EqualizerManager::IsEditWorkerRunning() const { return mEditWorkerBusy.load(); }

void EqualizerManager::JoinEditWorker() {
    // On the user-interface thread mEditStop must be set before this call. Otherwise the worker
    // may be polling for a call that this blocked thread can no longer run, and neither would go
    // on.
    if (mEditThread) mEditThread->Join();
    mEditThread.reset();
}

// ---- lock and link -------------------------------------------------------------------------

void EqualizerManager::EnableOutputButtons(bool on) {
    for (int i = 0; i < Outputs(); ++i) look::SetEnabled(Ctlf("ch_output_btn_%d", i), on);
}

void EqualizerManager::EnableGroupButtons(bool on) {
    // Models without the link selection have no such buttons to switch.
    if (!CurModelCfg().mHAS_LINK_SEL_CH_BUTTON) return;
    for (int i = 0; i < Outputs(); ++i) {
        look::SetEnabled(Ctlf("ch_synchronize_%d", i), on);
        look::SetEnabled(Ctlf("delay_link_%d", i), on);
    }
}

void EqualizerManager::ClearLinkPartners() {
    // -1 marks an output without a partner; 0 would name the first output.
    std::fill(std::begin(mCurProfile.mLinkPartner), std::end(mCurProfile.mLinkPartner), -1);
}

void EqualizerManager::SendLink(std::span<const LinkPair> pairs) {
    // The mode is taken from the profile, so callers set mLinkMode before calling. An empty list
    // with the mode off undoes the link on the device.
    mDeviceLink.CH_Link_Ctrl(0, mCurProfile.mLinkMode ? 1 : 0, pairs, mSendImmediate != 0);
}

// The link command only pairs the outputs: the receiving output kept its own EQ and
// crossover on the device while the window showed the copied ones, and a read-back brought
// the old ones back.
void EqualizerManager::SendCopiedOutConfig(int to) {
    if (!ValidOutput(to)) return;
    const ModelCfg& cfg = CurModelCfg();
    // The band count depends on the output, and the clamp keeps the loop within the fixed band
    // array.
    const int bands = std::clamp(mCurProfile.BandCount(to), 0, kEqBandsPerOutput);
    for (int b = 0; b < bands; ++b) SendChEqBand(to, b, true);
    SendChFilter(to, kFilterLowPass, true);
    SendChFilter(to, kFilterHighPass, true);
    SendChEqBypass(to, true);
    const OutputChannel& out = mCurProfile.mChannels[to];
    // Models that link volume or delay by difference skip the matching block, so that value is
    // neither redrawn nor sent here.
    if (!cfg.mLINK_CH_VOL_WITH_DELTA) {
        // The volume controls count in tenths and the delay slider in thousandths: a gain of -3.5
        // goes in as -35, a delay of 1.5 ms as 1500.
        SetChVolumeEditText(to, out.gain * 10.0);
        SetChVolumeSliderPos(to, out.gain * 10.0);
        SendChVolume(to, true);
    }
    if (!cfg.mLINK_CH_DELAY_WITH_DELTA) {
        SetChDelayEditText(to, out.delay);
        SetChDelaySliderPos(to, out.delay * 1000.0);
        SendChDelay(to, true);
    }
    // A redraw is needed only when the receiving output's curve is on screen.
    if (mCurProfile.mShowOutChEqualizer[to]) UpdateEqualizer(-1);
}

void EqualizerManager::ActivateCurrentChannel() {
    const int cur = mCurProfile.mCurChannel;
    if (!ValidOutput(cur)) return;
    // The kit's activation selects the option and sends its "click" even when it is the
    // current channel already; the main window answers it by refreshing the strip.
    look::Activate(Ctlf("ch_enable_%d", cur));
}

void EqualizerManager::SetOutpuLock() {
    DebugLog(L"on %s\n", L"EqualizerManager::SetOutpuLock");
    bool lock;
    // Answer 1 confirms and any other answer keeps the present state. A locked set therefore stays
    // locked unless unlocking is confirmed, and an unlocked one stays unlocked unless locking is.
    if (mCurProfile.mLockMode)
        lock = AskBox("${unlock_output_tips}") != 1;
    else
        lock = AskBox("${lock_output_tips}") == 1;
    // Written whatever the answer was, so that the button matches the lock state even when nothing
    // changed.
    look::SetSelectedState(Ctl("btn_lock_output"), lock);
    mCurProfile.mLockMode = lock;
    if (!lock) EnableGroupButtons(true);
    EnableOutputButtons(!lock);
    if (!lock) {
        // Linking also locks the outputs, so giving up the lock gives up the link too. mLinkMode
        // is cleared before SendLink because the command takes the mode from it.
        if (mCurProfile.mLinkMode) {
            mCurProfile.mLinkMode = false;
            ClearLinkPartners();
            look::SetSelectedState(Ctl("btn_link_output"), false);
            SendLink({});
        }
        ActivateCurrentChannel();
    }
    mDeviceLink.CH_Lock_Ctrl(0, lock ? 1 : 0, mSendImmediate != 0);
}

void EqualizerManager::SetOutputLink() {
    const ModelCfg& cfg = CurModelCfg();
    // Models with a pair selection use a separate flow, in which the user names the pairs instead
    // of having them found by speaker type.
    if (cfg.mSELECT_LINK_CHANNEL) {
        SetOutputLinkBySelection();
        return;
    }
    DebugLog(L"on %s\n", L"EqualizerManager::SetOutputLink");
    const bool paired = mCurProfile.HasPairedOutputs();
    const bool wasLinked = mCurProfile.mLinkMode;
    std::vector<LinkPair> pairs;
    // Tested ahead of the linked state, so with no pairable outputs a press is refused whether or
    // not a link was on.
    if (!paired) {
        RefuseLink();
        return;
    }
    // A press while linked takes the link and the lock off together. `pairs` stays empty on this
    // path, so the SendLink at the end sends an empty list with the mode off.
    if (wasLinked) {
        EnableGroupButtons(true);
        mCurProfile.mLinkMode = false;
        look::SetSelectedState(Ctl("btn_link_output"), false);
        ClearLinkPartners();
        mCurProfile.mLockMode = false;
        look::SetSelectedState(Ctl("btn_lock_output"), false);
        mDeviceLink.CH_Lock_Ctrl(0, 0, mSendImmediate != 0);
        EnableOutputButtons(true);
        ActivateCurrentChannel();
    } else {
        static const char* const kChoices[2] = {"${copy_left_to_right}", "${copy_right_to_left}"};
        const int d = ShowMsgCheckBoxWnd(mMainWnd, "${tips}", "${link_tips}", kChoices);
        // Nothing in the profile or on the device has changed yet, so leaving here only has to put
        // the button back.
        if (d != 1 && d != 2) {
            look::SetSelectedState(Ctl("btn_link_output"), false);
            return;
        }
        EnableGroupButtons(false);
        DebugLog(L"CMsgCheckBoxWnd %d\n", d);
        mCurProfile.mLinkMode = true;
        look::SetSelectedState(Ctl("btn_link_output"), true);
        mCurProfile.mLockMode = true;
        look::SetSelectedState(Ctl("btn_lock_output"), true);
        mDeviceLink.CH_Lock_Ctrl(0, 1, mSendImmediate != 0);
        EnableOutputButtons(false);

        const int n = Outputs();
        Profile& p = mCurProfile;
        // Finds each output's counterpart: the first other output that has the partner type and
        // the same link stage. Empty outputs and those without a match keep -1 and are skipped by
        // the copying loop.
        for (int i = 0; i < n; ++i) {
            p.mLinkPartner[i] = -1;
            if (p.mOutputs[i] == 0) continue;
            const int want = SpeakerTypePartner(p.mOutputs[i]);
            for (int j = 0; j < n; ++j) {
                if (j != i && p.mOutputs[j] == want && p.SameLinkStage(i, j)) {
                    p.mLinkPartner[i] = j;
                    break;
                }
            }
        }
        for (int i = 0; i < n; ++i) {
            const int j = p.mLinkPartner[i];
            if (j < 0) continue;
            // Each pair turns up twice, once from either end, and the strict comparison lets one
            // end through as the source. For types numbered 3 and 9, choice 1 copies from the
            // output with 3 to the one with 9, and choice 2 the other way.
            if ((d == 1 && p.mOutputs[i] < p.mOutputs[j]) || (d == 2 && p.mOutputs[i] > p.mOutputs[j])) {
                // Tested before the copy, so an output that does not fit in the list keeps its own
                // settings.
                if (pairs.size() >= kMaxLinkPairs) {
                    DebugLog(L"link pair list full, output %d not linked\n", i);
                    continue;
                }
                // The copy must come first: SendCopiedOutConfig reads the receiver's new settings
                // from the profile.
                p.CopyOutConfig(i, j, true);
                SendCopiedOutConfig(j);
                pairs.push_back(LinkPair{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j)});
                SetChVolumeSlider(i, false, true, false);
            }
        }
        // The strip may be showing an output that has just received other settings, so its volume
        // and delay are drawn again before it is activated.
        const int c = p.mCurChannel;
        if (ValidOutput(c)) {
            SetChVolumeSliderPos(c, p.mChannels[c].gain * 10.0);
            SetChDelaySlider(c);
            if (kit::Control* enable = Ctlf("ch_enable_%d", c)) enable->SetFocus();
            ActivateCurrentChannel();
        }
    }
    const int solo = mCurProfile.mSoloChannel;
    // The solo state is applied again from the profile after the outputs were linked or released.
    if (ValidOutput(solo)) SetChSolo(solo, mCurProfile.mChannels[solo].solo != 0);
    SendLink(pairs);
}

void EqualizerManager::RefuseLink() {
    look::SetSelectedState(Ctl("btn_link_output"), false);
    mCurProfile.mLinkMode = false;
    SendLink({});
    static const char* const kConfirm[1] = {"${confirm}"};
    // Asked last, so the button, the profile and the device already agree while the box is open.
    // The answer is not used, as there is one button.
    AskButtons("${not_linkable_tips}", 1, kConfirm);
}

void EqualizerManager::SetOutputLinkBySelection() {
    if (!mCurProfile.HasPairedOutputs()) {
        RefuseLink();
        return;
    }
    int count = 0;
    LinkSelPair chosen[kMaxLinkPairs] = {};
    // Any result other than 1 leaves the link, the lock and the device as they were.
    if (ShowMsgLinkSelWnd(mMainWnd, count, chosen) != 1) return;
    // Confirming with no pairs chosen means unlinking, and the lock is released along with it.
    if (count <= 0) {
        mCurProfile.mLinkMode = false;
        look::SetSelectedState(Ctl("btn_link_output"), false);
        mCurProfile.mLockMode = false;
        look::SetSelectedState(Ctl("btn_lock_output"), false);
        mDeviceLink.CH_Lock_Ctrl(0, 0, mSendImmediate != 0);
        EnableOutputButtons(true);
        SendLink({});
        ActivateCurrentChannel();
        return;
    }
    // Keeps the loop inside `chosen`, whatever count the window or its replacement returned.
    count = std::min(count, kMaxLinkPairs);
    ClearLinkPartners();
    std::vector<LinkPair> list;
    for (int k = 0; k < count; ++k) {
        const int first = chosen[k].first, second = chosen[k].second;
        // An entry naming an output this model lacks, or pairing an output with itself, is skipped
        // without giving up the rest.
        if (!ValidOutput(first) || !ValidOutput(second) || first == second) continue;
        mCurProfile.CopyOutConfig(first, second, true);
        SendCopiedOutConfig(second);
        // Recorded from both ends, so that the partner can be looked up from either output.
        mCurProfile.mLinkPartner[first] = second;
        mCurProfile.mLinkPartner[second] = first;
        list.push_back(LinkPair{static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(first)});
    }
    mCurProfile.mLinkMode = true;
    look::SetSelectedState(Ctl("btn_link_output"), true);
    mCurProfile.mLockMode = true;
    look::SetSelectedState(Ctl("btn_lock_output"), true);
    EnableOutputButtons(false);
    // Follows the setting of mLinkMode above, since the command sends that flag along with the
    // list.
    SendLink(list);
    mDeviceLink.CH_Lock_Ctrl(0, 1, mSendImmediate != 0);
    ActivateCurrentChannel();
}

// ---- reset ---------------------------------------------------------------------------------

void EqualizerManager::SetOutputReset() {
    DebugLog(L"on %s\n", L"EqualizerManager::SetOutputReset");
    static const char* const kChoices[3] = {"${default}", "${cancel}", "${emptied}"};
    const int a = AskButtons("${empty_output_tips}", 3, kChoices);
    if (a != 1 && a != 2) return;
    // Stored before the worker starts, because ResetOutputs reads it later from the queued call.
    mResetMode = a;
    DebugLog(L"reset output thread start!\n");
    // The final true has the monitor channels rebuilt once the outputs have been reset and the
    // queue has been waited for.
    StartEditWorker([this] { ResetOutputs(); }, kResetWaitRounds, true);
}

// Runs on the user-interface thread as the work of StartEditWorker. The order matters: types come
// first, then lock, link, solo and groups, and volumes only when all gains are final.
void EqualizerManager::ResetOutputs() {
    const ModelCfg& cfg = CurModelCfg();
    const int n = Outputs();
    // An odd last output belongs to no pair: 7 outputs give 3 pairs, further limited by
    // kBridgePairs.
    const int pairs = std::min(n / 2, kBridgePairs);
    // Only bridged pairs are taken apart: unbridging a pair that never was one would wipe
    // its routing, mix levels and phases.
    if (cfg.mRESET_OUTPUT_DISABLE_BRIDGE)
        for (int p = 0; p < pairs; ++p)
            if (mCurProfile.mBridge[p] != 0) SetChBridge(p, false, true, false);
    for (int i = 0; i < n; ++i) {
        int t = 0;
        // Type 0 empties the output. Defaults are used only for mode 1 and a model whose default
        // is not the empty state; any other case leaves all outputs empty.
        if (mResetMode == 1 && !cfg.mDEFAULT_IS_EMPTIED) t = OutputTypeDefaults(mCurProfile.mOutChannelCount, i);
        // Types 25 to 28 belong to the brand set, so a default from that range becomes empty on a
        // model that does not use it.
        if (!cfg.mUSE_BREVIK_OUTPUT_TYPE && t >= 25 && t <= 28) t = 0;
        // The backup type is overwritten and the crossover reset, but the view refresh is off so
        // that the curves are not redrawn for each output.
        ApplyOutputType(i, t, false, true, false);
    }
    mCurProfile.mLockMode = false;
    look::SetSelectedState(Ctl("btn_lock_output"), false);
    mDeviceLink.CH_Lock_Ctrl(0, 0, mSendImmediate != 0);
    EnableOutputButtons(true);
    mCurProfile.mLinkMode = false;
    SendLink({});
    ClearLinkPartners();
    look::SetSelectedState(Ctl("btn_link_output"), false);
    const int solo = mCurProfile.mSoloChannel;
    if (ValidOutput(solo)) SetChSolo(solo, false);
    for (int i = 0; i < n; ++i) {
        // Leaving a group sends nothing; the view is refreshed once below.
        look::SetSelectedState(Ctlf("ch_synchronize_%d", i), false);
        if (cfg.mHAS_LINK_GROUP) {
            look::SetBkColor(Ctlf("ch_synchronize_%d", i), LinkGroupColor(0));
            look::SetTextColor(Ctlf("ch_synchronize_%d", i), LinkGroupColor(0));
        }
        mCurProfile.mLinkGroup[i] = 0;
    }
    UpdateLinkButton();
    // Where the two sub types share a volume, the first output of type 22 gives its gain to each
    // output of type 23. Without a type 22 output the gains stay as they are.
    if (cfg.mLINK_SUB_CH_VOL) {
        int k = -1;
        for (int i = 0; i < n && k < 0; ++i)
            if (mCurProfile.mOutputs[i] == 22) k = i;
        if (k >= 0) {
            for (int i = 0; i < n; ++i) {
                if (mCurProfile.mOutputs[i] != 23) continue;
                mCurProfile.mChannels[i].gain = mCurProfile.mChannels[k].gain;
                SetChVolumeEditText(i, mCurProfile.mChannels[i].gain * 10.0);
                SetChVolumeSliderPos(i, mCurProfile.mChannels[i].gain * 10.0);
            }
        }
    }
    // Sent after the sub gains have been matched, so each output gets its final volume.
    for (int i = 0; i < n; ++i) SendChVolume(i, mCurProfile.mChannels[i].gain, true);
    if (n > 0) {
        look::Activate(Ctlf("ch_enable_%d", 0));
        // Catches the case where activating the first output's control did not make it current,
        // for example when the control is missing.
        if (mCurProfile.mCurChannel != 0) SetCurChannelChange(0);
    }
    // Models that keep their bridges through a reset have each pair's present state applied again
    // after the types have changed. The others took theirs apart at the start.
    if (!cfg.mRESET_OUTPUT_DISABLE_BRIDGE)
        for (int p = 0; p < pairs; ++p) SetChBridge(p, mCurProfile.mBridge[p] != 0, true, false);
}

// ---- output type ---------------------------------------------------------------------------

void EqualizerManager::SetOutputValue(int ch, const char* key, bool keepBackup) {
    DebugLog(L"SetOutputValue channel %d selected value %S\n", ch, key ? key : "");
    if (!ValidOutput(ch) || !key) return;
    const int type = SpeakerTypeFromMenuKey(key);
    // Group headings of the output menu carry no type.
    if (type < 0) return;
    ApplyOutputType(ch, type, keepBackup, true);
}

// The common path for a new speaker type, from the menu and from the reset. The profile is changed
// first, then the controls are redrawn from it, and the device commands come last.
void EqualizerManager::ApplyOutputType(int ch, int type, bool keepBackup, bool resetCrossover, bool refreshView) {
    if (!ValidOutput(ch) || type < kSpeakerTypeEmpty || type > kSpeakerTypeLast) return;
    const ModelCfg& cfg = CurModelCfg();
    Profile& p = mCurProfile;
    const char* label = SpeakerTypeLongLabel(type);
    look::SetText(Ctlf("ch_output_btn_%d", ch), label ? label : "");
    p.mOutputs[ch] = type;
    // With keepBackup the earlier entry in mOutputsBk survives, so it can differ from the type now
    // in use.
    if (!keepBackup) p.mOutputsBk[ch] = type;
    // Has to happen before the divider is drawn and the two filters are sent, as both should show
    // the new crossover.
    if (resetCrossover) p.mChannels[ch].crossover = DefaultCrossoverForType(type);
    if (ch == p.mCurChannel) SetFreqDivider(ch);
    // The map is rebuilt from nothing: all 28 positions are hidden, then each output shows its own
    // again. Hiding just the old position could blank one that another output still uses.
    for (int pos = 1; pos <= kSpeakerPositions; ++pos) {
        SetSpeakerDelayText(pos, -1);
        look::SetVisible(Ctlf("speaker_%d", pos), false);
    }
    for (int i = 0; i < Outputs(); ++i) {
        const char* l = SpeakerTypeLongLabel(p.mOutputs[i]);
        look::SetText(Ctlf("ch_output_btn_%d", i), l ? l : "");
        UpdateSpeaker(i);
    }
    if (refreshView) {
        UpdateEqualizer(-1);
        // Choosing a type for another output also makes that output the current one; the current
        // output needs no second activation.
        if (ch != p.mCurChannel) look::Activate(Ctlf("ch_enable_%d", ch));
    }
    SendChType(ch, type, true);
    SendChFilter(ch, kFilterLowPass, true);
    SendChFilter(ch, kFilterHighPass, true);
    std::vector<int> changed;
    // Types 22 and 23 share one volume on these models, and the output just changed sets it. If it
    // becomes 23, each output of type 22 takes over its gain.
    if (cfg.mLINK_SUB_CH_VOL && (type == 22 || type == 23)) {
        const int other = type == 22 ? 23 : 22;
        for (int i = 0; i < Outputs(); ++i) {
            if (i == ch || p.mOutputs[i] != other) continue;
            p.mChannels[i].gain = p.mChannels[ch].gain;
            SetChVolumeEditText(i, p.mChannels[i].gain * 10.0);
            SetChVolumeSliderPos(i, p.mChannels[i].gain * 10.0);
            changed.push_back(i);
        }
    }
    SendChVolume(ch, p.mChannels[ch].gain, true);
    // Sent after the changed output's own volume, which the others follow.
    for (int i : changed) SendChVolume(i, p.mChannels[i].gain, true);
}

// ---- speaker map ---------------------------------------------------------------------------

std::string EqualizerManager::SpeakerDelayText(double ms) const {
    const ModelCfg& cfg = CurModelCfg();
    char text[32];
    // Distances are scaled from the delay by the model's two maxima and rounded to whole units.
    // With limits of 20 ms and 680 cm, 5 ms is shown as 170.
    switch (CurrentDelayUnit()) {
    case 1:
        std::snprintf(text, sizeof text, "%ld", std::lround(cfg.mMAX_DELAY_CM * ms / cfg.mMAX_DELAY_MS));
        break;
    case 2:
        std::snprintf(text, sizeof text, "%ld", std::lround(cfg.mMAX_DELAY_INCH * ms / cfg.mMAX_DELAY_MS));
        break;
    default:
        std::snprintf(text, sizeof text, "%.3f", ms);
        break;
    }
    return text;
}

void EqualizerManager::SetSpeakerDelayText(int position, int channel) {
    if (!ValidPosition(position)) return;
    kit::Control* box = Ctlf("spk_delay_%d", position);
    kit::Control* con = Ctlf("spk_con_%d", position);
    // Any invalid channel, by convention -1, hides the delay box and its connector;
    // ApplyOutputType clears the map this way.
    if (!ValidOutput(channel)) {
        look::SetVisible(box, false);
        look::SetVisible(con, false);
        return;
    }
    if (box) {
        WriteEditText(box, SpeakerDelayText(mCurProfile.mChannels[channel].delay));
        box->SetVisible(true);
    }
    look::SetVisible(con, true);
}

void EqualizerManager::UpdateSpeaker(int channel) {
    if (!ValidOutput(channel)) return;
    const int t = mCurProfile.mOutputs[channel];
    // The type is used directly as the position number, so an empty output or a type beyond the
    // map shows nothing.
    if (t < 1 || t > kSpeakerPositions) return;
    SetSpeakerDelayText(t, channel);
    kit::Control* button = Ctlf("speaker_%d", t);
    look::SetVisible(button, true);
    SetSpeakerPictures(button, t, channel);
}

void EqualizerManager::SetSpeakerPictures(kit::Control* button, int type, int channel) {
    if (!CurModelCfg().mNEED_PER_CH_SPK_PIC || !button) return;
    const int group = SpeakerTypeGroup(type);
    // An unknown group falls back to the first stem. Group 7 on output 3 gives speaker_sub_3.png,
    // speaker_sub_focus_3.png and speaker_sub_selected_3.png.
    const char* base = gSpeakerPictureNames[group >= 0 && group < 8 ? group : 0];
    char name[96];
    std::snprintf(name, sizeof name, "%s_%d.png", base, channel);
    button->SetAttribute("normalimage", name);
    std::snprintf(name, sizeof name, "%s_focus_%d.png", base, channel);
    button->SetAttribute("hotimage", name);
    std::snprintf(name, sizeof name, "%s_selected_%d.png", base, channel);
    button->SetAttribute("selectedimage", name);
    // A selected speaker looks the same with the pointer over it.
    button->SetAttribute("selectedhotimage", name);
}

void EqualizerManager::SetSpeakerFocus(int position) {
    DebugLog(L"on %s index %d\n", L"EqualizerManager::SetSpeakerFocus", position);
    if (!ValidPosition(position)) return;
    look::SetSelectedState(Ctlf("speaker_%d", position), true);
    const int n = std::clamp(mCurProfile.mOutChannelCount, 0, Outputs());
    // The loop does not stop at the first match: when several outputs have this speaker type, each
    // is activated and the last one is activated last.
    for (int i = 0; i < n; ++i)
        if (mCurProfile.mOutputs[i] == position) look::Activate(Ctlf("ch_enable_%d", i));
}

// Gives the lowest-numbered output with this type, or -1 when the position is invalid or unused.
// Callers must test for -1 before indexing.
int EqualizerManager::SpeakerOutput(int position) const {
    if (!ValidPosition(position)) return -1;
    for (int i = 0; i < Outputs(); ++i)
        if (mCurProfile.mOutputs[i] == position) return i;
    return -1;
}

void EqualizerManager::SelectSpeakerChannel(int position) {
    const int o = SpeakerOutput(position);
    if (o < 0) return;
    SetCurChannelChange(o);
    // Selecting the text lets typing replace the old delay. The cast gives null for a missing box
    // or another kind of control.
    if (auto* e = dynamic_cast<kit::Edit*>(Ctlf("spk_delay_%d", position))) e->SetSelAll();
}

// The last step for both the up/down buttons and typed values. `now` must already be within the
// model's range, and `text` is its form in the unit on display.
void EqualizerManager::ApplySpeakerDelay(int position, int o, double old, double now, const std::string& text) {
    const ModelCfg& cfg = CurModelCfg();
    kit::Control* box = Ctlf("spk_delay_%d", position);
    mCurProfile.mChannels[o].delay = static_cast<float>(now);
    WriteEditText(box, text);
    if (auto* e = dynamic_cast<kit::Edit*>(box)) e->SetSelAll();
    // The strip shows the new delay too, so that a later commit of its edit keeps it.
    SetChDelayEditText(o, mCurProfile.mChannels[o].delay);
    SetChDelaySliderPos(o, now * 1000.0);
    // Taken from the stored float, since `old` came from that float too. At a limit nothing moves,
    // the difference is exactly 0, and linked outputs are left alone.
    const double diff = static_cast<double>(mCurProfile.mChannels[o].delay) - old;
    if (diff != 0.0) {
        // Linked outputs receive both the new value and the difference, so they can either match
        // this output or keep their distance to it.
        if (cfg.mLINK_SEL_CH_DELAY) SetLinkGroupChDelay(o, now, diff);
        if (cfg.mLINK_LR_CH_DELAY) SetPartnerChDelay(o, now, diff);
    }
    SendChDelay(o, mCurProfile.mChannels[o].delay, true);
}

void EqualizerManager::SetSpeakerDelayUp(int position, bool up) {
    if (!ValidPosition(position) || !Ctlf("spk_delay_%d", position)) return;
    const int o = SpeakerOutput(position);
    if (o < 0) return;
    const double max = CurModelCfg().mMAX_DELAY_MS;
    const double old = mCurProfile.mChannels[o].delay;
    // The clamp stops the last step at the limit: 0.010 ms minus 0.021 gives 0, not a negative
    // delay.
    const double now = std::clamp(old + (up ? kSpeakerDelayStepMs : -kSpeakerDelayStepMs), 0.0, max);
    DebugLog(L"speaker %d channel %d delay edit value %.3f\n", position, o, now);
    ApplySpeakerDelay(position, o, old, now, SpeakerDelayText(now));
}

void EqualizerManager::SetSpeakerDelayEdit(int position) {
    kit::Control* box = ValidPosition(position) ? Ctlf("spk_delay_%d", position) : nullptr;
    if (!box) return;
    const int o = SpeakerOutput(position);
    if (o < 0) return;
    // The box shows a rounded value, so reading unchanged text back could shift the stored delay a
    // little.
    if (IsUnchangedCommit(box)) return;
    const ModelCfg& cfg = CurModelCfg();
    const double old = mCurProfile.mChannels[o].delay;
    // Text that does not begin with a number, or an empty box, reads as 0 and so sets the delay to
    // 0. Typed "inf" or "nan" is brought to 0 by the next line.
    double v = std::strtod(box->GetText().c_str(), nullptr);
    if (!std::isfinite(v)) v = 0.0;
    DebugLog(L"speaker %d channel %d delay edit value %.3f\n", position, o, v);
    const int unit = CurrentDelayUnit();
    double now;
    char text[32];
    if (unit == 1 || unit == 2) {
        const double unitMax = unit == 1 ? cfg.mMAX_DELAY_CM : cfg.mMAX_DELAY_INCH;
        long k = std::lround(v);
        // The limits are tested on v instead of k, because a number too large for a long gives no
        // usable rounding result; it still ends at the maximum.
        if (v > unitMax) k = std::lround(unitMax);
        if (v < 0) k = 0;
        std::snprintf(text, sizeof text, "%ld", k);
        // Derived from the rounded count, so the delay and the box agree. With limits of 20 ms and
        // 680 cm, typing 170.4 stores 5 ms and shows 170.
        now = static_cast<double>(k) * cfg.mMAX_DELAY_MS / unitMax;
    } else {
        // Milliseconds are limited but not rounded: the box shows three decimals while the value
        // passed on keeps what was typed.
        now = std::max(std::min(v, static_cast<double>(cfg.mMAX_DELAY_MS)), 0.0);
        std::snprintf(text, sizeof text, "%.3f", now);
    }
    ApplySpeakerDelay(position, o, old, now, text);
}
