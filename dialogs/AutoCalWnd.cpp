/*
 * Runs the device's room calibration from a modal dialog: the user picks channels and modules, a
 * worker thread starts the run and polls the device, and tips and curves follow the answers. These
 * reach OnStatus as posted messages; it stores status, channel and progress in members that the
 * worker reads to choose its next request. WaitForDialog keeps the two in step. A stop during a
 * run takes RequestStop, then SendStop, then StopAndJoinWorker. ShowAutoCalWnd owns the dialog,
 * and RunAutoCalibration reconnects the device when it ends with 1.
 */
#include "dialogs/AutoCalWnd.h"

#include <QGuiApplication>
#include <algorithm>
#include <functional>
#include <cstdlib>
#include <string>

#include "controller/EqualizerManager.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/Constants.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Messages.h"
#include "kit/controls/Button.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "link/Messages.h"
#include "link/ReplyRecords.h"
#include "link/WorkerThread.h"
#include "platform/Clock.h"
#include "model/Profile.h"
#include "ui/controls/SButton.h"
#include "ui/controls/UIEqualizerAc.h"

namespace {

// The worker pauses twice in a full pass, so the device is polled about once a second at most.
constexpr std::uint32_t kPollPauseMs = 500;
constexpr int kSpectrumBlock = 9;   // points per spectrum request: 13 blocks of 9, then 117..120
// Also the band whose arrival makes OnStatus recompute the EQ curve.
constexpr int kLastEqBand = 10;     // the device computes 11 calibration bands
constexpr int kMaskBits = 16;       // the start command's channel mask is 16 bits
constexpr int kEffects = 9;

const char* const kFailTips[] = {"${irc_failed_level}",  "${irc_failed_mic}",       "${irc_failed_speaker}",
                                 "${irc_failed_delay}",  "${irc_failed_ch_volume}", "${irc_failed_eq}"};
// A failure code added to this range without a text of its own stops the build.
static_assert(std::size(kFailTips) == IRC_FAIL_EQ - IRC_FAIL_NO_VAR + 1);

bool IsSubwoofer(std::int32_t type) { return type >= 22 && type <= 24; }

std::string NameOf(const kit::NotifyMsg& msg) { return msg.sender ? msg.sender->GetName() : std::string(); }

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A missing payload, or one of another kind, reads as 0.
std::intptr_t ValueOf(platform::Payload* payload) {
    const auto* v = platform::PayloadAs<LParamValue>(payload);
    return v ? v->value : 0;
}

}  // namespace

CAutoCalWnd::CAutoCalWnd() : DialogFrame(SysClosePolicy::EndProgram) {
    const ModelCfg& cfg = CurModelCfg();
    const int outputs = std::clamp(cfg.mOUT_CHANNEL_NUMBER, 0, kIrcChannels);
    // Start of the placeholder spectrum. With 20 Hz the points run from 20 to 19834 Hz, as 19980 *
    // 120 / 121 is 19814 in integers.
    const int fmin = cfg.mEQ_FREQ_MIN;
    for (int c = 0; c < outputs; ++c) {
        // The count limits the band loops and the curve computation, so it must stay within the
        // row size of the band arrays.
        mIrcBandCount[c] = std::clamp(cfg.mOUT_CH_EQ_BANDS[c], 0, kIrcBands);
        for (int j = 0; j < mIrcBandCount[c]; ++j) {
            mIrcEqBands[c][j] = EqBand(0.0f, 5.8f, gThirdOctaveFreqs[j], true, EQ_BAND_PEAKING);
            mIrcTargetBands[c][j] = mIrcEqBands[c][j];
        }
        // The points start evenly spaced (not on the log axis) until the device's arrive.
        for (int k = 0; k < kIrcSpectrumPoints; ++k)
            mIrcSpectrum[c][k] = EqBand(0.0f, 15.0f, fmin + (20000 - fmin) * k / kIrcSpectrumPoints, true, EQ_BAND_PEAKING);
        mChShow[c] = 1;
        // This mask stays zero. The push methods pass it to hide a whole set of curves while
        // mChShow keeps the user's choice of channels.
        mChHidden[c] = 0;
    }
}

// The worker runs on this object, so it must end before the members go. The link and the global
// handle are cleared only if they still name this window; one opened since keeps its registration.
CAutoCalWnd::~CAutoCalWnd() {
    StopAndJoinWorker();
    const kit::WindowHandle mine = GetLastHandle();
    if (m_pDeviceLink && mine) {
        platform::WindowHandle expected = mine;
        m_pDeviceLink->mAutoCalWnd.compare_exchange_strong(expected, 0);
    }
    if (mine && g_AutoCalWnd == mine) g_AutoCalWnd = 0;
}

// Call this before the dialog opens: InitDialog already reads the profile and registers with the
// link. Null pointers are accepted; without a link the requests are skipped.
void CAutoCalWnd::SetInputs(EqualizerManager* controller, const Profile* liveProfile, DeviceLink* link) {
    m_pEqualizerManager = controller;
    m_pLiveProfile = liveProfile;
    m_pDeviceLink = link;
}

kit::Control* CAutoCalWnd::CreateControl(std::string_view tag) {
    if (kit::EqualsNoCase(tag, "CurveAc")) return new UIEqualizerAc;
    if (kit::EqualsNoCase(tag, "SButton")) return new CSButtonUI;
    return nullptr;
}

// ---- set-up --------------------------------------------------------------------------

void CAutoCalWnd::InitDialog() {
    const ModelCfg& cfg = CurModelCfg();
    if (cfg.mENABLE_AUTO_RETURN) {
        mReturnBtn = FindControl("returnBtn");
        if (mReturnBtn) mReturnBtn->SetVisible(true);
    }
    mDisplaySpk = dynamic_cast<kit::Option*>(FindControl("display_spk"));
    mDisplayEq = dynamic_cast<kit::Option*>(FindControl("display_eq"));
    if (cfg.mENABLE_IRC_TARGET_CURVE) {
        mDisplayTarget = dynamic_cast<kit::Option*>(FindControl("display_target"));
    } else if (kit::Control* c = FindControl("display_target")) {
        c->SetVisible(false);  // the layout carries it for the models that have the curve
    }
    mProgress = dynamic_cast<kit::Progress*>(FindControl("progress"));
    mTips = FindControl("tips");

    const int boxes = std::clamp(cfg.mAUTO_CAL_CHANNEL_NUM, 0, kIrcChannels);
    for (int n = 0; n < boxes; ++n) {
        mChBoxes[n] = dynamic_cast<kit::Option*>(FindControl("ch_checkbox_" + std::to_string(n)));
        kit::Option* box = mChBoxes[n];
        if (!box) continue;
        box->SetVisible(true);
        box->Selected(true, false);
        // Channels are bridged in pairs, and the odd one gives up its box: box 3 looks at
        // mBridge[1].
        if (m_pLiveProfile && n % 2 == 1 && m_pLiveProfile->mBridge[n / 2]) DisableBox(n, false);
        if (cfg.mENABLE_FACTORY_TEST && n != 0) box->Selected(false, false);
        // Comes after the bridge and factory steps because it copies the selection they leave. On
        // models that detect subwoofers only, visibility decides instead.
        mChShow[n] = cfg.mENABLE_DETECT_SUBWOOFER_ONLY ? box->IsVisible() : box->IsSelected();
    }
    for (int k = 0; k < kEffects; ++k)
        mEffects[k] = dynamic_cast<kit::Option*>(FindControl("audio_effect_" + std::to_string(k)));
    mIrcEq = dynamic_cast<kit::Option*>(FindControl("irc_eq"));
    mIrcDelay = dynamic_cast<kit::Option*>(FindControl("irc_delay"));
    mIrcPhase = dynamic_cast<kit::Option*>(FindControl("irc_phase"));
    mStartBtn = FindControl("start_auto_cal");
    mCurve = dynamic_cast<UIEqualizerAc*>(FindControl("equalizer_ac"));
    mSaveBtn = FindControl("irc_save_data");
    mCancelBtn = FindControl("irc_cancel_data");
    // The module mask follows the layout's initial states.
    std::int32_t model = mIrcModel.load();
    // The bits are 1 for EQ, 2 for delay and 4 for phase, so EQ and phase without delay give 5. An
    // option the layout lacks keeps the bit mIrcModel started with.
    auto moduleBit = [&](kit::Option* o, std::int32_t bit) {
        if (o) model = o->IsSelected() ? (model | bit) : (model & ~bit);
    };
    moduleBit(mIrcEq, 1);
    moduleBit(mIrcDelay, 2);
    moduleBit(mIrcPhase, 4);
    mIrcModel = model;
    if (mDisplayEq) mShowEq = mDisplayEq->IsSelected();
    if (mDisplaySpk) mShowSpk = mDisplaySpk->IsSelected();
    if (mDisplayTarget) mShowTarget = mDisplayTarget->IsSelected();

    const int outputs = std::clamp(cfg.mOUT_CHANNEL_NUMBER, 0, kIrcChannels);
    for (int c = 0; c < outputs; ++c) {
        ComputeEqCurve(c);
        ComputeSpectrumCurve(c);
        if (cfg.mENABLE_IRC_TARGET_CURVE) ComputeTargetCurve(c, 0);
        // Without a profile the type counts as 1, which disables no box.
        const std::int32_t type = m_pLiveProfile ? m_pLiveProfile->mOutputs[c] : 1;
        if (type == 0) DisableBox(c, false);
        else if (!cfg.mENABLE_DETECT_SUBWOOFER && IsSubwoofer(type)) DisableBox(c, true);
    }
    // The curves are pushed after the loop, since DisableBox may have cleared flags in the mChShow
    // mask they are pushed with.
    PushEqCurves();
    PushSpectrumCurves();
    if (cfg.mENABLE_IRC_TARGET_CURVE) PushTargetCurves(mShowTarget != 0);

    SetTips("${irc_idle_tips}");
    // Registered last, when the controls are found and the first curves are in place. The
    // destructor takes the handle back.
    if (m_pDeviceLink) m_pDeviceLink->mAutoCalWnd = GetHandle();
}

// Clears the channel's curve flag even when the layout has no box for it, since a model can have
// more outputs than calibration boxes.
void CAutoCalWnd::DisableBox(int n, bool tooltip) {
    if (n >= 0 && n < kIrcChannels) mChShow[n] = 0;
    kit::Option* box = n >= 0 && n < kIrcChannels ? mChBoxes[n] : nullptr;
    if (!box) return;
    box->Selected(false, false);
    box->SetEnabled(false);
    box->SetTextColor(kDisabledBoxColor);
    box->SetBorderColor(kDisabledBoxColor);
    if (tooltip) box->SetToolTip("${irc_subwoof_not_test}");
}

// ---- curves ----------------------------------------------------------------------------

void CAutoCalWnd::ComputeEqCurve(int c) { IrcEqCurve(mIrcEqBands[c], mIrcBandCount[c], mEqCurveX[c], mEqCurveY[c]); }

void CAutoCalWnd::ComputeSpectrumCurve(int c) { IrcSpectrumCurve(mIrcSpectrum[c], mSpkCurveX[c], mSpkCurveY[c]); }

// With tables in use the whole row of 31 bands is filled, but the curve sums just the channel's
// own count: 10 bands use the entries from 20 to 160 Hz. A channel with no bands keeps its old
// curve.
void CAutoCalWnd::ComputeTargetCurve(int c, int effect) {
    IrcTargetBands(effect, mIrcBandCount[c], CurModelCfg().mENABLE_TARGET_EQ, mIrcTargetBands[c]);
    IrcEqCurve(mIrcTargetBands[c], mIrcBandCount[c], mTargetCurveX[c], mTargetCurveY[c]);
}

// Bounded by what the curve control can hold, which is a separate limit from kIrcChannels.
int CAutoCalWnd::CurveCount() const { return std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER, 0, UIEqualizerAc::kMaxCurves); }

void CAutoCalWnd::PushEqCurves() {
    if (mCurve) mCurve->SetEqCurves(mEqCurveX, mEqCurveY, CurveCount(), mShowEq ? mChShow : mChHidden);
}

void CAutoCalWnd::PushSpectrumCurves() {
    if (mCurve) mCurve->SetSpectrumCurves(mSpkCurveX, mSpkCurveY, CurveCount(), mShowSpk ? mChShow : mChHidden);
}

void CAutoCalWnd::PushTargetCurves(bool shown) {
    if (mCurve) mCurve->SetTargetCurves(mTargetCurveX, mTargetCurveY, CurveCount(), shown ? mChShow : mChHidden);
}

void CAutoCalWnd::SetTips(const char* text) {
    if (mTips) mTips->SetText(text);
}

void CAutoCalWnd::SetStartCaption(const char* text) {
    if (mStartBtn) mStartBtn->SetText(text);
}

// ---- notifications ---------------------------------------------------------------------

void CAutoCalWnd::Notify(kit::NotifyMsg& msg) {
    if (msg.type == "selectchanged") OnSelectChanged(msg);
    DialogFrame::Notify(msg);
}

void CAutoCalWnd::OnSelectChanged(kit::NotifyMsg& msg) {
    const std::string name = NameOf(msg);
    auto* option = dynamic_cast<kit::Option*>(msg.sender);
    const bool on = option && option->IsSelected();
    // Text without a number gives 0. The index matters to the channel boxes alone.
    const int index = msg.sender ? std::atoi(msg.sender->GetUserData().c_str()) : 0;
    DebugLog(L"on option %S DUI_MSGTYPE_SELECTCHANGED index %d\n", name, index);
    const ModelCfg& cfg = CurModelCfg();
    if (name == "display_eq") {
        mShowEq = on;
        PushEqCurves();
    } else if (name == "display_spk") {
        mShowSpk = on;
        PushSpectrumCurves();
    } else if (name == "display_target") {
        if (!cfg.mENABLE_IRC_TARGET_CURVE) return;
        mShowTarget = on;
        PushTargetCurves(mShowTarget != 0);
    } else if (name == "audio_effect_null" || name == "audio_effect_0") {
        // The option that loses its selection also lands here and is ignored; the curves follow
        // the one that gains it.
        if (!cfg.mENABLE_IRC_TARGET_CURVE || !on) return;
        const int effect = name == "audio_effect_0" ? 1 : 0;
        const int outputs = std::clamp(cfg.mOUT_CHANNEL_NUMBER, 0, kIrcChannels);
        for (int c = 0; c < outputs; ++c) ComputeTargetCurve(c, effect);
        PushTargetCurves(mShowTarget != 0);
    } else if (StartsWith(name, "ch_checkbox_")) {
        // The user data names the channel; a box the model does not have is ignored.
        if (index < 0 || index >= std::clamp(cfg.mAUTO_CAL_CHANNEL_NUM, 0, kIrcChannels)) return;
        mChShow[index] = on;
        PushEqCurves();
        PushSpectrumCurves();
    } else if (name == "irc_eq" || name == "irc_delay" || name == "irc_phase") {
        const std::int32_t bit = name == "irc_eq" ? 1 : name == "irc_delay" ? 2 : 4;
        // The worker copies this mask once when it begins, so a change during a run counts from
        // the next one.
        mIrcModel = on ? (mIrcModel.load() | bit) : (mIrcModel.load() & ~bit);
        DebugLog(L"mIrcModel %02x\n", mIrcModel.load());
        if (name == "irc_phase") DebugLog(L"mOptionIrcDelay %d\n", on ? 1 : 0);
    }
}

void CAutoCalWnd::OnClick(kit::NotifyMsg& msg) {
    const std::string name = NameOf(msg);
    if (name == "closebtn" || (name == "returnBtn" && CurModelCfg().mENABLE_AUTO_RETURN)) {
        CloseDialog();
        return;
    }
    if (name == "start_auto_cal") {
        StartOrStop();
        return;
    }
    if (name == "irc_save_data" || name == "irc_cancel_data") {
        ApplyOrDiscard(name == "irc_save_data");
        return;
    }
    DialogFrame::OnClick(msg);
}

// ---- start, stop, apply, close ------------------------------------------------------------

void CAutoCalWnd::StartOrStop() {
    if (mIrcModel.load() == 0) {
        const char* const captions[] = {"${confirm}"};
        ShowMsgWndButtons(GetHandle(), "${tips}", "${irc_option_warning_tips}", 1, captions);
        return;
    }
    // 0 stands for no numbered effect. Otherwise the first selected option wins, with its number
    // plus one: "audio_effect_3" gives mode 4.
    std::int32_t mode = 0;
    for (int k = 0; k < kEffects; ++k)
        if (mEffects[k] && mEffects[k]->IsSelected()) {
            mode = k + 1;
            break;
        }
    mIrcEqMode = mode;
    std::uint16_t mask = 0;
    // Box n sets bit n, so boxes 0, 1 and 3 give 0x0b. Boxes from 16 up have no bit in the command
    // and are left out.
    const int boxes = std::min(std::clamp(CurModelCfg().mAUTO_CAL_CHANNEL_NUM, 0, kIrcChannels), kMaskBits);
    for (int n = 0; n < boxes; ++n)
        if (mChBoxes[n] && mChBoxes[n]->IsSelected()) mask = static_cast<std::uint16_t>(mask | (1u << n));
    mIrcCh = mask;
    DebugLog(L"mIrcCh = 0x%x\n", static_cast<unsigned>(mask));

    if (IsRunning()) {
        // The worker learns of the stop first, so that it sends nothing after the request
        // it may have in flight; the stop command waits for that request's answer.
        RequestStop();
        SendStop();
        // Blocks the user interface until the worker has finished its current pause or request.
        StopAndJoinWorker();
        if (mCloseBtn) mCloseBtn->SetEnabled(true);
        SetStartCaption("${start_irc}");
        SetTips("${irc_stoped}");
        // Makes ApplyOrDiscard refuse and CloseDialog skip its question, as a stopped run has
        // nothing to apply.
        mIrcResultReady = 0;
    } else {
        if (CurModelCfg().mENABLE_3POINT_SPK_IRC) {
            const char* const captions[] = {"${confirm}", "${cancel}"};
            // Answer 0 leaves before the flags are reset, so an earlier result and its handled
            // state stay as they were.
            if (ShowMsgWndButtons(GetHandle(), "${tips}", "${irc_warning_tips}", 2, captions) == 0) return;
        }
        SetStartCaption("${stop}");
        SetTips("${start_irc_tips}");
        if (mCloseBtn) mCloseBtn->SetEnabled(false);
        mWorker.reset();  // a worker left from an earlier run has ended
        // Set here, before the thread exists: a stop pressed at once is never lost, and
        // "running" holds from this moment until the worker's last step.
        mIrcResultReady = 0;
        mIrcSkipProgress = 0;
        mIrcStatus = 0;
        mIrcStop = 0;
        mIrcRunning = 1;
        // The worker posts to this copy, so it must be set before the thread starts.
        mWorkerTarget = GetHandle();
        mWorker = std::make_unique<WorkerThread>(&CAutoCalWnd::AutoCalThread, this);
    }
    mIrcHandled = 0;
}

// A result can be applied or discarded once, and not before the worker has ended. In the calls of
// this dialog IRC_Ctrl takes 0 to stop, 1 to start, 2 to apply and 3 to discard.
void CAutoCalWnd::ApplyOrDiscard(bool apply) {
    if (IsRunning() || !mIrcResultReady.load() || mIrcHandled) {
        SetTips("${irc_start_tips}");
        return;
    }
    if (m_pDeviceLink) {
        if (apply) m_pDeviceLink->IRC_Ctrl(2, 0, mIrcEqMode.load(), true);
        else m_pDeviceLink->IRC_Ctrl(3, 0, 0, true);
    }
    SetTips(apply ? "${irc_applyed}" : "${irc_canceled}");
    // Set for a discard too: CloseDialog then ends with 1 in both cases, and RunAutoCalibration
    // reads the device again.
    mIrcHandled = 1;
}

// Ends with 1 if the result was dealt with earlier or is applied now, else with 0. The join comes
// first, so that no worker request mixes with the final command. Without a ready result the
// discard command is still sent, and no question is asked.
void CAutoCalWnd::CloseDialog() {
    StopAndJoinWorker();
    if (mIrcHandled) {
        Close(1);
        return;
    }
    if (mIrcResultReady.load()) {
        if (ShowMsgWnd(GetHandle(), "${tips}", "${irc_apply_tips}") == 1) {
            if (m_pDeviceLink) m_pDeviceLink->IRC_Ctrl(2, 0, mIrcEqMode.load(), true);
            Close(1);
        } else {
            if (m_pDeviceLink) m_pDeviceLink->IRC_Ctrl(3, 0, 0, true);
            Close(0);
        }
        return;
    }
    if (m_pDeviceLink) m_pDeviceLink->IRC_Ctrl(3, 0, 0, true);
    Close(0);
}

std::intptr_t CAutoCalWnd::OnSysCommand(std::uintptr_t command, bool& handled) {
    // Ending the program mid-run would leave the device measuring: it is told to stop.
    if ((command & 0xFFF0) == kit::SC_CLOSE && IsRunning()) {
        RequestStop();
        SendStop();
    }
    return DialogFrame::OnSysCommand(command, handled);
}

void CAutoCalWnd::OnFinalMessage() {
    // The native window is gone (a close of any kind): nothing may post to it any more.
    StopAndJoinWorker();
    DialogFrame::OnFinalMessage();
}

// ---- messages ----------------------------------------------------------------------------

std::intptr_t CAutoCalWnd::HandleMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                         platform::Payload* payload) {
    const std::intptr_t result = DialogFrame::HandleMessage(msg, wParam, lParam, payload);
    if (msg == WM_READ_IRC_VALUE) {
        OnStatus(wParam, payload);
    } else if (msg == WM_AUTOCAL_PROGRESS) {
        // The bar moves in a detour: OnStatus stores the progress, the worker posts it, and it is
        // shown here on the window's own thread.
        if (mProgress) mProgress->SetValue(static_cast<int>(ValueOf(payload)));
    }
    return result;
}

void CAutoCalWnd::OnStatus(std::uintptr_t status, platform::Payload* payload) {
    // Stored before the stop check, and for result records as well as status replies. The worker
    // therefore asks for a fresh status in each pass before it acts.
    mIrcStatus = static_cast<std::int32_t>(status);
    if (Stopping()) return;  // a late answer of a stopped run changes nothing
    const std::intptr_t value = ValueOf(payload);
    auto progress = [&] { mIrcProgress = static_cast<std::int32_t>(value); };
    auto idle = [&] {
        SetStartCaption("${start_irc}");
        if (mStartBtn) mStartBtn->SetEnabled(true);
        if (mCloseBtn) mCloseBtn->SetEnabled(true);
    };
    switch (status) {
    case IRC_RET_START_TEST: progress(); break;
    case IRC_RET_DETECT_SPEAKER: SetTips("${detect_speaker}"); progress(); break;
    case IRC_RET_DETECT_LEVEL: SetTips("${detect_level}"); progress(); break;
    case IRC_RET_DETECT_LOCATION: SetTips("${detect_location}"); progress(); break;
    case IRC_RET_ADJUST_CH_VOLUME: SetTips("${adjust_ch_volume}"); progress(); break;
    case IRC_RET_COMPENSATE_EQ: SetTips("${compensate_eq}"); progress(); break;
    case IRC_RET_TEST_FREQ_RESPONSE: SetTips("${test_freq_response}"); progress(); break;
    case IRC_RET_SPEAKER_RTA_UPDATE:
    case IRC_RET_EQ_DATA_UPDATE:
        // The worker requests this channel's data next. The clamp keeps the number inside the
        // arrays and the byte: -1 becomes 0, 40 becomes 31.
        mIrcCurCh = static_cast<std::uint8_t>(std::clamp<std::intptr_t>(value, 0, kIrcChannels - 1));
        break;
    case IRC_RET_FREQ_RESPONSE_WAIT:
        SetTips("${test_freq_response}");
        // Each wait reply sets this and the worker's pass clears it, so the bar stands still while
        // the device waits.
        mIrcSkipProgress = 1;
        break;
    case IRC_RET_TEST_COMPLETE:
    case IRC_RET_TEST_EXIT:
        SetTips("${irc_completed}");
        idle();
        // The worker still finishes its pass, which posts this last progress. Until it has ended,
        // ApplyOrDiscard turns the user away.
        mIrcResultReady = 1;
        progress();
        break;
    case IRC_RET_TEST_FAIL:
        idle();
        mIrcResultReady = 0;
        if (value >= IRC_FAIL_NO_VAR && value <= IRC_FAIL_EQ) SetTips(kFailTips[value]);
        break;
    case 0x16: {
        const auto* r = platform::PayloadAs<IrcEqBandRecord>(payload);
        // Channel and band come from the device and index the arrays below, so a record outside
        // them is dropped.
        if (!r || r->channel < 0 || r->channel >= kIrcChannels || r->band < 0 || r->band >= kIrcBands) break;
        DebugLog(L"message DSP_IRC_EQ\n");
        EqBand& b = mIrcEqBands[r->channel][r->band];
        b.freq = r->freq;
        b.Q = r->q;
        b.gain = r->gain;
        DebugLog(L"ch(%d), band(%d), freq=%d, Q=%1.2f, Gain=%.2f\n", r->channel, r->band, r->freq, r->q, r->gain);
        // The worker asks for bands 0..5 and then 6..10, so band 10 closes the set and the curve
        // is computed once rather than per band.
        if (r->band >= kLastEqBand) {
            DebugLog(L"update EQ response\n");
            ComputeEqCurve(r->channel);
            PushEqCurves();
            DebugLog(L"update EQ response end\n");
        }
        break;
    }
    case 0x1A: {
        const auto* r = platform::PayloadAs<IrcSpectrumRecord>(payload);
        if (!r || r->channel < 0 || r->channel >= kIrcChannels || r->point < 0 || r->point >= kIrcSpectrumPoints) break;
        EqBand& p = mIrcSpectrum[r->channel][r->point];
        p.gain = r->level;
        // A frequency the int cannot hold is no frequency the graph shows either.
        p.freq = r->freq >= 0 && r->freq < 1.0e9f ? static_cast<std::int32_t>(r->freq) : 0;
        // Point 120 ends the last block the worker requests; redrawing waits for it.
        if (r->point == kIrcSpectrumPoints - 1) {
            ComputeSpectrumCurve(r->channel);
            PushSpectrumCurves();
        }
        break;
    }
    default:
        break;  // 13..19 and the other result records: nothing
    }
}

// ---- the worker ---------------------------------------------------------------------------

void CAutoCalWnd::AutoCalThread(void* self) { static_cast<CAutoCalWnd*>(self)->RunWorker(); }

// Returns false once a stop is requested. The sleep itself is not cut short, so a join may have to
// wait it out.
bool CAutoCalWnd::PauseMs(std::uint32_t ms) {
    if (Stopping()) return false;
    platform::SleepMs(ms);
    return !Stopping();
}

// Blocks the worker until the dialog has handled the messages posted before its marker. Tickets
// keep growing across runs: if a run stopped at ticket 5 and its marker runs late, the next run,
// waiting for 6, is not released by it.
void CAutoCalWnd::WaitForDialog() {
    std::uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(mSyncLock);
        ticket = ++mMarkersPosted;
    }
    // Runs on the user-interface thread after every message the request brought.
    const bool posted = kit::PostCall(mWorkerTarget, [this, ticket] {
        std::lock_guard<std::mutex> lock(mSyncLock);
        mMarkersRun = std::max(mMarkersRun, ticket);
        mSync.notify_all();
    });
    // No marker will run, so waiting for it could last until a stop.
    if (!posted) return;
    std::unique_lock<std::mutex> lock(mSyncLock);
    // The stop condition is vital: the user-interface thread may already sit in Join, where it
    // cannot run the marker, and both threads would wait for each other.
    mSync.wait(lock, [&] { return mMarkersRun >= ticket || Stopping(); });
}

bool CAutoCalWnd::WorkerRequest(const std::function<bool(DeviceLink&)>& request) {
    std::lock_guard<std::mutex> lock(mRequestLock);
    // Checked under the lock. Checked before it, the worker could pass, wait while SendStop holds
    // the lock, and then send its request after the stop.
    if (Stopping() || !m_pDeviceLink) return false;
    return request(*m_pDeviceLink);
}

void CAutoCalWnd::SendStop() {
    // Taken after the stop flag is set: the worker's request in flight ends first, and no
    // request of the worker can follow the stop on the wire.
    std::lock_guard<std::mutex> lock(mRequestLock);
    if (m_pDeviceLink) m_pDeviceLink->IRC_Ctrl(0, 0, 0, true);
}

// The flag changes under the lock that WaitForDialog waits with. Otherwise the wake-up could fall
// between its check and its sleep and be lost.
void CAutoCalWnd::RequestStop() {
    std::lock_guard<std::mutex> lock(mSyncLock);
    mIrcStop = 1;
    mSync.notify_all();
}

// Does nothing without a worker, so the closing paths can each call it. It sends no stop to the
// device; callers that need one use SendStop. Call it without holding mSyncLock or mRequestLock,
// which the worker may need in order to finish.
void CAutoCalWnd::StopAndJoinWorker() {
    if (!mWorker) return;
    RequestStop();
    mWorker->Join();
    mWorker.reset();
    mIrcRunning = 0;
}

// Requests no stop. On the user-interface thread during a run this would hang, as the worker's
// markers need that thread.
void CAutoCalWnd::JoinWorker() {
    if (mWorker) mWorker->Join();
}

void CAutoCalWnd::RunWorker() {
    DebugLog(L"AutoCalThread begin\n");
    auto finished = [&] {
        const std::int32_t s = mIrcStatus.load();
        return s == IRC_RET_TEST_COMPLETE || s == IRC_RET_TEST_FAIL || s == IRC_RET_TEST_EXIT;
    };
    // Copied once, so that the commands below describe one consistent choice even if the options
    // change meanwhile.
    const std::int32_t modules = mIrcModel.load(), mask = mIrcCh.load(), mode = mIrcEqMode.load();
    // The module choice goes out before the start command. A failed request does not end the run:
    // the loop goes on polling until a final status or a stop.
    WorkerRequest([&](DeviceLink& l) { return l.IRC_Sel_Test_Module(modules, true); });
    WorkerRequest([&](DeviceLink& l) { return l.IRC_Ctrl(1, mask, mode, true); });
    while (!finished() && !Stopping()) {
        // The status reply arrives as a posted message; the worker goes on once the dialog
        // has taken it, so it acts on the status the dialog saw.
        if (WorkerRequest([](DeviceLink& l) { return l.IRC_Get(); })) WaitForDialog();
        if (!PauseMs(kPollPauseMs)) break;
        const std::int32_t status = mIrcStatus.load();
        const int ch = mIrcCurCh.load();
        if (status == IRC_RET_SPEAKER_RTA_UPDATE) {
            for (int first = 0; first < kIrcSpectrumPoints && !Stopping(); first += kSpectrumBlock) {
                // The last block is cut short: from 117 it would reach 125 and ends at 120.
                const int last = std::min(first + kSpectrumBlock - 1, kIrcSpectrumPoints - 1);
                WorkerRequest([&](DeviceLink& l) { return l.IRC_Get_Spectrum(ch, first, last); });
            }
        } else if (status == IRC_RET_EQ_DATA_UPDATE) {
            WorkerRequest([&](DeviceLink& l) { return l.IRC_Get_EQ(ch, 0, 5); });
            WorkerRequest([&](DeviceLink& l) { return l.IRC_Get_EQ(ch, 6, kLastEqBand); });
        } else if (status == IRC_RET_FREQ_RESPONSE_WAIT && mIrcSkipProgress.load()) {
            mIrcSkipProgress = 0;
        } else {
            const std::int32_t progress = mIrcProgress.load();
            // Posted rather than set directly, because the progress control belongs to the
            // user-interface thread.
            platform::PostMessageTo(mWorkerTarget, WM_AUTOCAL_PROGRESS, static_cast<std::uintptr_t>(progress),
                                    platform::MakePayload(LParamValue{progress}));
        }
        if (!PauseMs(kPollPauseMs)) break;
    }
    DebugLog(L"AutoCalThread end, pwm->mIrcStatus=0x%x\n", static_cast<unsigned>(mIrcStatus.load()));
    // Cleared before the wake-up, so the woken loop finds the run ended. The thread object stays
    // until the next start or a join.
    mIrcRunning = 0;
    // Wakes the user-interface loop, so that a loop waiting for the run to end sees it now
    // rather than at the next unrelated message.
    kit::PostCall(mWorkerTarget, [] {});
}

// ---- opener -------------------------------------------------------------------------------

int ShowAutoCalWnd(kit::WindowBase* owner, EqualizerManager* controller) {
    auto dialog = std::make_unique<CAutoCalWnd>();
    // Without a controller the dialog still opens, with no profile and no link.
    dialog->SetInputs(controller, controller ? &controller->mCurProfile : nullptr,
                      controller ? controller->GetDeviceLink() : nullptr);
    // X11 window managers minimise a dialog together with the window it stands over, which
    // would leave the user with no window at all: the owner stays up there.
    const bool minimiseOwner = owner && QGuiApplication::platformName() != QLatin1String("xcb");
    // Taken before the modal run, since the owner may be gone afterwards; the handle can then be
    // looked up without touching the pointer.
    const kit::WindowHandle ownerHandle = owner ? owner->GetHandle() : 0;
    const int code = RunModal(*dialog, ownerHandle, CAutoCalWnd::kWindowName, [&] {
        g_AutoCalWnd = dialog->GetHandle();
        if (minimiseOwner) owner->Minimize();
    });
    if (minimiseOwner && kit::WindowFromHandle(ownerHandle)) owner->Restore();
    // Destroys the dialog here, which joins any worker and withdraws the handle from the link
    // before the caller can disconnect.
    dialog.reset();
    g_AutoCalWnd = 0;
    return code;
}

// Code 0 leaves the connection alone. Code 1 drops the remembered profile first and then
// reconnects, so the new connection cannot pick up the old one.
int RunAutoCalibration(kit::WindowBase* owner, EqualizerManager* controller) {
    const int code = ShowAutoCalWnd(owner, controller);
    if (code == 1 && controller) {
        DebugLog(L"Auto cal finished, need to sync data from dsp again!\n");
        // A Profile remembered for the device from before would be shown in place of the
        // device's new parameters: the connection must read them.
        DeviceProfileMap.erase(gSelectedDevicePath);
        controller->Disconnect();
        controller->Connect(false);
    }
    return code;
}
