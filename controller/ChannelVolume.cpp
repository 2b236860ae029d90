// Channel volume, the current channel, the partner channel and link groups.
//
// A volume change of the user goes out at most once per 200 ms per stream of changes; a
// throttled value is stored and shown at once and marked pending for its channel, and the
// main window's 100 ms tick (restarted by every throttled change) flushes every pending
// channel. The ties (link group, partner, side subwoofers) never throttle and never spread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Language.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "platform/Clock.h"

namespace {

// The comparison in SetChVolume is strict, so a change exactly 200 ms after the last send still
// waits.
constexpr std::uint64_t kChVolumeSendIntervalMs = 200;
constexpr std::uint32_t kChVolumeFlushMs = 100;

// Limits the model's output count to the size of the per-output arrays, so loops and local buffers
// sized by kEqOutputs stay in bounds even with an odd configuration.
int Outputs() { return std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER, 0, kEqOutputs); }
bool ValidOutput(int ch) { return ch >= 0 && ch < Outputs(); }

// Link-group colours (background and text), groups 0 to 6.
constexpr kit::Color kGroupColors[] = {0xFF666666, 0xFF0088FF, 0xFF00AEAE, 0xFF0000E3,
                                       0xFFFF0000, 0xFFFF8040, 0xFF8600FF};

// Accepts the raw token as well as its translation, since an edit may hand back either. The test
// for empty text keeps a blank edit from matching a blank translation.
bool IsOffText(const std::string& text) {
    return text == "${off}" || (!text.empty() && text == kit::Language::GetText("off"));
}

}  // namespace

// A group outside the table gets the colour of group 0, so a stored value can be passed in
// unchecked.
kit::Color EqualizerManager::LinkGroupColor(int group) {
    if (group < 0 || group >= static_cast<int>(std::size(kGroupColors))) group = 0;
    return kGroupColors[group];
}

// ---- texts the program wrote into edits ------------------------------------------------

void EqualizerManager::WriteEditText(kit::Control* edit, const std::string& text) {
    if (!edit) return;
    edit->SetText(text);
    // Remembered per control, so that IsUnchangedCommit can later tell this text from one the user
    // typed. Text set directly with SetText would be missed here and would count as an edit.
    mWrittenEditText[edit] = text;
}

// An edit that was never written through WriteEditText counts as changed, so its commit is carried
// out.
bool EqualizerManager::IsUnchangedCommit(kit::Control* edit) const {
    if (!edit) return false;
    const auto it = mWrittenEditText.find(edit);
    return it != mWrittenEditText.end() && it->second == edit->GetText();
}

// A hidden or disabled edit is left alone and the focus stays where it was.
void EqualizerManager::FocusAndSelectAll(kit::Control* edit) {
    if (!edit || !edit->IsVisible() || !edit->IsEnabled()) return;
    edit->SetFocus();
    if (auto* e = dynamic_cast<kit::Edit*>(edit)) e->SetSelAll();
}

// ---- partner and current channel --------------------------------------------------------

void EqualizerManager::UpdatePartnerChannel(int ch) {
    // Cleared first, so that each early return below leaves no partner behind from an earlier
    // channel.
    mPartnerValid = false;
    mPartnerCh = -1;
    if (!ValidOutput(ch)) return;
    // An explicit link wins over a bridge: with link mode on and a stored partner, the bridge
    // branch is not tried, even if that partner turns out to be unusable.
    const int linked = mCurProfile.mLinkPartner[ch];
    if (mCurProfile.mLinkMode && linked != -1) {
        // A stored partner outside the outputs (a damaged file or record) ties nothing.
        if (!ValidOutput(linked) || linked == ch) return;
        mPartnerCh = linked;
        mPartnerValid = true;
    } else if (ch / 2 < kBridgePairs && mCurProfile.mBridge[ch / 2] != 0 && ValidOutput(ch ^ 1)) {
        // Flipping the lowest bit gives the other half of a pair: 4 becomes 5 and 5 becomes 4.
        mPartnerCh = ch ^ 1;
        mPartnerValid = true;
    }
}

// Works through the channel's button, as a click would. A channel that is already current is
// skipped, so a running edit on it is not disturbed by a refresh.
void EqualizerManager::ActivateChEnable(int ch) {
    if (!ValidOutput(ch) || ch == mCurProfile.mCurChannel) return;
    look::Activate(Ctlf("ch_enable_%d", ch));
}

void EqualizerManager::SetCurChannelChange(int ch) {
    if (!ValidOutput(ch)) return;
    const ModelCfg& cfg = CurModelCfg();
    DebugLog(L"on SetCurChannelChange channel index %d\n", ch);
    if (cfg.mEQ_4BANDS_NOT_AJUST) {
        for (int b = 0; b < std::min(cfg.mOUTPUT_EQ_NUMBER, kEqBandsPerOutput); ++b) {
            // The four fixed bands are locked on output 0 alone; for other channels the same
            // controls are released again, which is why both states are written on each change.
            const bool fixed = ch == 0 && b < 4;
            for (const char* f : {"eq_freq_%d", "eq_q_%d", "eq_gain_%d"})
                if (auto* e = dynamic_cast<kit::Edit*>(Ctlf(f, b))) e->SetReadOnly(fixed);
            look::SetEnabled(Ctlf("eq_slider_%d", b), !fixed);
            look::SetEnabled(Ctlf("pt_enable_%d", b), !fixed);
        }
    }
    const int n = Outputs();
    for (int i = 0; i < n; ++i) look::SetSelectedState(Ctlf("ch_enable_%d", i), i == ch);
    // Has to be set before the volume, mute and phase controls are refreshed: on a skin with a
    // single shared control, the accessors return it for the current channel only.
    mCurProfile.mCurChannel = ch;
    UpdatePartnerChannel(ch);
    // Comes after the loop that deselects the other buttons, or the partner's mark would be lost.
    if (mPartnerValid) look::SetSelectedState(Ctlf("ch_enable_%d", mPartnerCh), true);
    char label[16];
    std::snprintf(label, sizeof label, "CH%d", ch + 1);
    look::SetText(Ctl("label_channel_name"), label);
    // Volumes travel in tenths of a dB, the unit of the sliders: a gain of -6.5 dB is -65 here.
    const double v = mCurProfile.mChannels[ch].gain * 10.0;
    if (Ctl("edit_ch_volume")) SetChVolumeEditText(ch, v);
    if (Ctl("slider_ch_volume")) SetChVolumeSliderPos(ch, v);
    SetChMute(ch, mCurProfile.mChannels[ch].mute, false);
    SetChPhase(ch, mCurProfile.mChannels[ch].phase, false);
    if (cfg.mENABLE_BODER) {
        for (int i = 0; i < n; ++i) {
            for (const char* f : {"ch_border_top_%d", "ch_border_buttom_%d", "ch_border_left_%d", "ch_border_right_%d"})
                look::SetVisible(Ctlf(f, i), i == ch);
            if (kit::Control* vl = Ctlf("ch_vl_%d", i)) vl->SetBorderSize(i == ch ? 2 : 0);
        }
    }
    const int shown = std::clamp(mCurProfile.mOutChannelCount, 0, kEqOutputs);
    for (int i = 0; i < shown; ++i) look::SetSelectedState(Ctlf("ch_show_%d", i), mCurProfile.mShowOutChEqualizer[i]);
    const int type = mCurProfile.mOutputs[ch];
    const int partnerType = mPartnerValid ? mCurProfile.mOutputs[mPartnerCh] : 0;
    for (int k = 0; k < 28; ++k) {
        const bool on = type == k + 1 || (mPartnerValid && partnerType >= 1 && partnerType == k + 1);
        look::SetSelectedState(Ctlf("speaker_%d", k), on);
    }
    SetFreqDivider(ch);
    UpdateEqView(ch);
    // The search ends at the first selected band, as one is enough to decide the text of the
    // bypass button.
    bool anyEnabled = false;
    for (int b = 0; b < kEqBandsPerOutput && !anyEnabled; ++b) anyEnabled = look::IsSelected(Ctlf("pt_enable_%d", b));
    SetBypassButtonText(anyEnabled);
    UpdateEqualizer(-1);
}

// ---- the volume road ---------------------------------------------------------------------

void EqualizerManager::SetChVolume(int ch, double v, bool user, bool force, bool flush) {
    if (!ValidOutput(ch)) return;
    const ModelCfg& cfg = CurModelCfg();
    const std::uint64_t now = platform::NowMs();
    // Programmatic re-applications (user 0) are never throttled: with several of them in a
    // row every one but the first would otherwise wait for a flush that activates channels.
    bool sendNow = flush || !user || !mChVolumeSent || now - mChVolumeLastSendTick > kChVolumeSendIntervalMs;
    // Keeps the throttle's verdict, because sendNow is cleared below when a whole group goes out
    // in one message, and that message still needs to know whether it may go.
    const bool wasSendNow = sendNow;
    if (sendNow) {
        // One time stamp serves all channels. Say changes arrive at 0, 50 and 100 ms: the first is
        // sent, the others wait, and the tick set at 100 flushes at about 200. The flush renews
        // the stamp, so a change at 250 ms waits again.
        mChVolumeLastSendTick = now;
        mChVolumeSent = true;
        mChVolumePending.reset(ch);
    } else {
        mChVolumePending.set(ch);
        if (kit::WindowBase* w = kit::WindowFromHandle(mMainWnd)) {
            // Stopping and setting the timer again starts its 100 ms afresh, so the flush follows
            // the last throttled change and does not fall in the middle of a fast drag.
            w->KillTimer(CACHE_CH_VOLUME_TIMER);
            w->SetTimer(CACHE_CH_VOLUME_TIMER, kChVolumeFlushMs);
        }
    }
    // Read before SetChVolumeValue overwrites it; the difference for the tied channels depends on
    // it.
    const float old = mCurProfile.mChannels[ch].gain;
    const bool together = cfg.mSEND_TOGETHER && mCurProfile.mLinkGroup[ch] > 0;
    // Suppresses the single messages of this channel and its ties; the block at the end sends all
    // trims at once instead.
    if (together) sendNow = false;
    SetChVolumeValue(ch, v, user, sendNow);
    if (user && (!flush || ch == mCurProfile.mCurChannel)) FocusAndSelectAll(GetChVolumeEdit(ch));
    // The stored gain is read back, not v, so the ties follow what the slider range let through.
    // From -1.0 dB with a request for +50 and a maximum of 0, diff is +1.0 and not +6.0.
    const float gain = mCurProfile.mChannels[ch].gain;
    const double diff = static_cast<double>(gain) - static_cast<double>(old);
    // A flush passes force because its value is already stored and diff is therefore 0. Without
    // it, linked channels that were stored but not sent during throttling would stay unsent.
    if (diff != 0.0 || force) {
        const double w = gain * 10.0;
        if (cfg.mHAS_LINK_SEL_CH_BUTTON) SetLinkGroupChVolume(ch, w, diff, user, sendNow);
        if (cfg.mLINK_LR_CH_VOL) SetPartnerChVolume(ch, w, diff, user, sendNow);
        if (cfg.mLINK_SUB_CH_VOL) SetSubChVolume(ch, w, user, sendNow);
    }
    // A throttled group change stops here; its pending bit brings it back through the flush, where
    // wasSendNow is true.
    if (!(together && wasSendNow)) return;
    const int n = Outputs();
    float trims[kEqOutputs];
    // The sign is turned for this message: a gain of -6.5 dB goes out as 6.5. The whole range 0 to
    // n - 1 is filled, because one call covers all outputs.
    for (int i = 0; i < n; ++i) trims[i] = -mCurProfile.mChannels[i].gain;
    mDeviceLink.Trim_Ctrl(mCurProfile.mSceneNo, 0, 0, n - 1, std::span<const float>(trims, n), mSendImmediate != 0);
    if (!user) return;
    // SetChVolumeValue lifts a mute only when it sends itself, which it did not do here. So the
    // members of the group are unmuted now, followed by one message with all mute states, and by
    // none if nothing changed.
    bool unmuted = false;
    for (int t = 0; t < n; ++t) {
        if (mCurProfile.mLinkGroup[t] != mCurProfile.mLinkGroup[ch]) continue;
        kit::Control* mute = GetChMuteOption(t);
        if (!look::IsSelected(mute)) continue;
        look::SetSelectedState(mute, false);
        mCurProfile.mChannels[t].mute = false;
        unmuted = true;
    }
    if (!unmuted) return;
    std::uint8_t mutes[kEqOutputs];
    for (int i = 0; i < n; ++i) mutes[i] = mCurProfile.mChannels[i].mute ? 1 : 0;
    mDeviceLink.Mute_Ch_Ctrl(mCurProfile.mSceneNo, 0, 0, n - 1, std::span<const std::uint8_t>(mutes, n),
                             mSendImmediate != 0);
}

void EqualizerManager::SetChVolumeSlider(int ch, bool user, bool force, bool flush) {
    if (!ValidOutput(ch)) return;
    // A flush sends a stored value; it never moves the current channel.
    if (user && !flush && ch != mCurProfile.mCurChannel) ActivateChEnable(ch);
    // Without a slider the stored gain is used, so a flush can still send a channel that has no
    // control of its own.
    kit::Slider* s = GetChVolumeSlider(ch);
    const double v = s ? s->GetValue() : mCurProfile.mChannels[ch].gain * 10.0;
    SetChVolume(ch, v, user, force, flush);
}

void EqualizerManager::SetChVolumeFromEdit(int ch, bool force) {
    if (!ValidOutput(ch)) return;
    // A commit of the text the program wrote (a focus pass) changes nothing: the text is
    // rounded, and reading it back would move the volume and every tie.
    if (IsUnchangedCommit(GetChVolumeEdit(ch))) return;
    if (ch != mCurProfile.mCurChannel) ActivateChEnable(ch);
    // The edit holds dB and the volume road takes tenths: "-12dB" is read as -12 and passed on as
    // -120.
    SetChVolume(ch, GetChVolumeFromEdit(ch) * 10.0, true, force, false);
}

void EqualizerManager::SetChVolumeUp(int ch, bool up) {
    DebugLog(L"SetChVolumeUp %d \n", up ? 1 : 0);
    if (!ValidOutput(ch)) return;
    // The slider is moved first and SetChVolumeSlider then reads its new position. At the end of
    // the range StepSlider reports no change and nothing is sent. With a step of 5, -598 goes down
    // to -600 and the next step does nothing.
    if (StepSlider(GetChVolumeSlider(ch), up, std::max(1, CurModelCfg().mChVolumeStep))) SetChVolumeSlider(ch, true, false, false);
}

// The common end of the user's changes, the ties and the flush: it limits, stores, sends if asked,
// and updates the edit. It neither throttles nor spreads to other channels, so the tie methods can
// call it without starting a loop.
void EqualizerManager::SetChVolumeValue(int ch, double v, bool user, bool send) {
    if (!ValidOutput(ch)) return;
    if (kit::Slider* s = GetChVolumeSlider(ch)) {
        ClampToSliderRange(s, v);
        SetSliderClamped(s, v);
        // The slider's own position is taken as the value, which rounds -123.4 to -123 and stores
        // -12.3 dB. If the user holds the thumb and the slider refuses the value, the stored gain
        // still matches what is shown.
        v = s->GetValue();
    } else if (kit::Slider* cur = GetChVolumeSlider(mCurProfile.mCurChannel)) {
        // A channel without a slider borrows the range of the current channel's one; its value is
        // limited but not rounded.
        v = std::clamp(v, static_cast<double>(cur->GetMinValue()), static_cast<double>(cur->GetMaxValue()));
    }
    mCurProfile.mChannels[ch].gain = static_cast<float>(v / 10.0);
    if (send) SendChVolume(ch, mCurProfile.mChannels[ch].gain, true);
    SetChVolumeEditText(ch, v);
    // A user's change lifts the mute only together with a send, so a throttled change leaves the
    // channel muted until the flush.
    if (user && send && mCurProfile.mChannels[ch].mute) SetChMute(ch, false, send);
}

// A channel gain as its edit box shows it: whole dB cut toward zero, or tenths where the model
// trims in fractions (cut to half a dB first where it trims in steps of 0.5 dB).
static std::string FormatChGainText(double db) {
    const ModelCfg& cfg = CurModelCfg();
    char buf[32];
    if (cfg.mSUPPORT_FLOAT_TRIM) {
        // For -6.7 dB: doubled -13.4, cut to -13, halved to -6.5.
        if (cfg.mAlignTrimTo5) db = std::trunc(db * 2.0) / 2.0;
        std::snprintf(buf, sizeof buf, "%.1fdB", db);
    } else {
        std::snprintf(buf, sizeof buf, "%ddB", static_cast<int>(std::trunc(db)));
    }
    return buf;
}

void EqualizerManager::SetChVolumeEditText(int ch, double v) {
    kit::Control* edit = GetChVolumeEdit(ch);
    if (!edit) return;
    const ModelCfg& cfg = CurModelCfg();
    std::string text;
    kit::Slider* first = GetFirstChVolumeSlider();
    // The lowest slider position reads as off instead of a number. The first channel's slider
    // supplies that minimum, which also covers channels without their own.
    if (first && std::lround(v) == first->GetMinValue()) {
        text = "${off}";
    } else {
        // The model's offset goes into the text alone; the stored gain is not touched by it.
        text = FormatChGainText(v * 0.1 + cfg.mChVolumeEditDiff);
    }
    WriteEditText(edit, text);
}

double EqualizerManager::GetChVolumeFromEdit(int ch) const {
    kit::Control* edit = GetChVolumeEdit(ch);
    if (!edit) return 0.0;
    const std::string text = edit->GetText();
    // The off text stands for -60 dB, which is -600 in slider units.
    if (IsOffText(text)) return -60.0;
    // strtod stops at the unit, so "-6.5dB" gives -6.5, and text without a number gives 0. It also
    // accepts words such as "inf" and "nan", which the next line turns into 0.
    double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v)) v = 0.0;
    if (CurModelCfg().mSUPPORT_FLOAT_TRIM) v -= CurModelCfg().mChVolumeEditDiff;
    return v;
}

void EqualizerManager::SetChVolumeSliderPos(int ch, double v) { SetSliderClamped(GetChVolumeSlider(ch), v); }

// ---- ties ----------------------------------------------------------------------------------

double EqualizerManager::TiedVolume(int t, double w, double diff) const {
    // With delta the distance between channels is kept: a tied channel at -4 dB and a diff of +3
    // gives -10, that is -1 dB. Otherwise it takes w, the volume of the changed channel. The
    // result may lie outside the range; SetChVolumeValue limits it.
    return CurModelCfg().mLINK_CH_VOL_WITH_DELTA ? (mCurProfile.mChannels[t].gain + diff) * 10.0 : w;
}

void EqualizerManager::SetLinkGroupChVolume(int ch, double w, double diff, bool user, bool send) {
    if (!ValidOutput(ch)) return;
    const int group = mCurProfile.mLinkGroup[ch];
    if (group < 1) return;
    // The partner of the channel the change starts from, not of the current one.
    UpdatePartnerChannel(ch);
    // The partner is left out of the group loop because SetPartnerChVolume may handle it
    // afterwards; in delta mode it would then move twice.
    const int partner = mPartnerValid ? mPartnerCh : -1;
    const int n = Outputs();
    // Marks channels already set. With channels 2 and 3 bridged and both in the group, 2 also sets
    // 3, and the loop must then pass over 3, or the delta would be added again.
    bool visited[kEqOutputs] = {};
    for (int i = 0; i < n; ++i) {
        if (i == ch || i == partner || visited[i] || mCurProfile.mLinkGroup[i] != group) continue;
        const double value = TiedVolume(i, w, diff);
        SetChVolumeValue(i, value, user, send);
        visited[i] = true;
        const int twin = i ^ 1;
        // The bridged twin follows even if it is not in the group itself, and it gets the value
        // worked out for i, so both halves of the bridge end up at the same volume.
        if (mCurProfile.mBridge[i / 2] != 0 && ValidOutput(twin) && twin != ch && twin != partner && !visited[twin]) {
            SetChVolumeValue(twin, value, user, send);
            visited[twin] = true;
        }
    }
    // mPartnerCh and mPartnerValid are shared state that describes the current channel elsewhere,
    // so they are put back after being borrowed for ch.
    UpdatePartnerChannel(mCurProfile.mCurChannel);
}

void EqualizerManager::SetPartnerChVolume(int ch, double w, double diff, bool user, bool send) {
    UpdatePartnerChannel(ch);
    if (mPartnerValid) SetChVolumeValue(mPartnerCh, TiedVolume(mPartnerCh, w, diff), user, send);
    UpdatePartnerChannel(mCurProfile.mCurChannel);
}

void EqualizerManager::SetSubChVolume(int ch, double w, bool user, bool send) {
    if (!ValidOutput(ch)) return;
    // Output types 22 and 23 are tied to each other here, whatever their link groups.
    const auto isSideSub = [&](int t) { return mCurProfile.mOutputs[t] == 22 || mCurProfile.mOutputs[t] == 23; };
    if (!isSideSub(ch)) return;
    const float gain = static_cast<float>(w * 0.1);
    // These channels take the absolute volume even in delta mode; one that already has this gain
    // is skipped.
    for (int t = 0; t < Outputs(); ++t)
        if (t != ch && isSideSub(t) && mCurProfile.mChannels[t].gain != gain) SetChVolumeValue(t, w, user, send);
}

// ---- the flush tick ------------------------------------------------------------------------

bool EqualizerManager::HasPendingChVolume() const { return mChVolumePending.any(); }

void EqualizerManager::FlushChVolumes() {
    const int cur = mCurProfile.mCurChannel;
    for (int ch = 0; ch < Outputs(); ++ch) {
        if (ch == cur || !mChVolumePending.test(ch)) continue;
        // The arguments after the channel are user, force and flush: flush gets past the throttle
        // and leaves the current channel alone, and force carries the value on to the ties
        // although the stored gain no longer changes.
        mChVolumePending.reset(ch);
        DebugLog(L"on volume silder CACHE_CH_VOLUME_TIMER index %d\n", ch);
        SetChVolumeSlider(ch, true, true, true);
    }
    // The current channel last, so that its edit keeps the focus.
    if (ValidOutput(cur) && mChVolumePending.test(cur)) {
        mChVolumePending.reset(cur);
        DebugLog(L"on volume silder CACHE_CH_VOLUME_TIMER index %d\n", cur);
        SetChVolumeSlider(cur, true, true, true);
    }
    // Also drops bits of channels beyond the present output count, which the loop above does not
    // reach; HasPendingChVolume would otherwise stay true.
    mChVolumePending.reset();
    // Nothing waits any more: the tick stops until the next throttled change sets it.
    if (kit::WindowBase* w = kit::WindowFromHandle(mMainWnd)) w->KillTimer(CACHE_CH_VOLUME_TIMER);
}

// ---- link groups ---------------------------------------------------------------------------

void EqualizerManager::SetChSynchronize(int ch, int group) {
    if (!ValidOutput(ch)) return;
    const ModelCfg& cfg = CurModelCfg();
    // Unlike LinkGroupColor, an unknown group is refused here, before anything is shown or stored.
    if (group < 0 || group >= static_cast<int>(std::size(kGroupColors))) return;
    kit::Control* button = Ctlf("ch_synchronize_%d", ch);
    if (cfg.mHAS_LINK_GROUP) {
        look::SetBkColor(button, LinkGroupColor(group));
        look::SetTextColor(button, LinkGroupColor(group));
    } else {
        look::SetSelectedState(button, group != 0);
    }
    DebugLog(L"channel %d synchronize seleted %d\n", ch, group);
    mCurProfile.mLinkGroup[ch] = group;
    // Copying of settings is limited to the first mOUT_LINK_NUMBER outputs; the adoption of volume
    // and delay further down looks at all outputs.
    const int linkCount = std::clamp(cfg.mOUT_LINK_NUMBER, 0, kEqOutputs);
    int adoptFrom = -1;
    if (group < 1) {
        look::SetSelectedState(Ctlf("ch_enable_%d", ch), false);
    } else {
        look::SetSelectedState(Ctlf("ch_enable_%d", ch), true);
        for (int i = 0; i < linkCount && ch < linkCount; ++i) {
            if (i == ch || mCurProfile.mLinkGroup[i] != mCurProfile.mLinkGroup[ch]) continue;
            if (!cfg.mONLY_COPY_SELECTED_EQ_POINT_WHEN_LINK) {
                // Runs for each fellow member in index order. The last argument is true only on
                // models without a separate delay link button.
                mCurProfile.CopyOutConfig(i, ch, !cfg.mHAS_DELAY_LINK_BUTTON);
                const int bands = std::clamp(mCurProfile.BandCount(ch), 0, kEqBandsPerOutput);
                for (int b = 0; b < bands; ++b) {
                    // The bands of the joining channel are switched on as they are sent, whatever
                    // their state was before.
                    mCurProfile.mEqBands[ch][b].enable = true;
                    SendChEqBand(ch, b, true);
                }
            }
            SendChFilter(ch, kFilterLowPass, true);
            SendChFilter(ch, kFilterHighPass, true);
        }
        // This is still the channel that was current before the call, because
        // SetCurChannelChange(ch) comes last. Its bypass state is what the members of its group
        // receive.
        const int cur = mCurProfile.mCurChannel;
        const int g = ValidOutput(cur) ? mCurProfile.mLinkGroup[cur] : 0;
        if (cfg.mHAS_LINK_SEL_CH_BUTTON && !cfg.mONLY_COPY_SELECTED_EQ_POINT_WHEN_LINK && g > 0) {
            for (int j = 0; j < linkCount; ++j) {
                if (mCurProfile.mLinkGroup[j] != g) continue;
                if (cur < linkCount) mCurProfile.mChannels[j].bypass = mCurProfile.mChannels[cur].bypass;
                SendChEqBypass(j, true);
            }
        }
        if (!cfg.mLINK_CH_VOL_WITH_DELTA) {
            // The loop does not stop at the first match, so the highest-numbered member other than
            // ch is used: if ch is 5 and members 1 and 3 are present, from is 3. With no such
            // member it stays ch, and the channel keeps its own volume.
            int from = ch;
            for (int j = 0; j < Outputs(); ++j)
                if (j != ch && mCurProfile.mLinkGroup[j] == g && g > 0) from = j;
            adoptFrom = from;
            const double v = mCurProfile.mChannels[from].gain * 10.0;
            SetChVolumeEditText(ch, v);
            SetChVolumeSliderPos(ch, v);
        }
        if (!cfg.mLINK_CH_DELAY_WITH_DELTA && !cfg.mHAS_DELAY_LINK_BUTTON) {
            int from = ch;
            for (int j = 0; j < Outputs(); ++j)
                if (j != ch && mCurProfile.mLinkGroup[j] == g && g > 0) from = j;
            const float d = mCurProfile.mChannels[from].delay;
            SetChDelayEditText(ch, d);
            SetChDelaySliderPos(ch, d * 1000.0);
        }
    }
    if (mCurProfile.mLinkGroup[ch] > 0) {
        // Stored gains are kept (reading them back from the rounded edit texts would move
        // them, and a channel without an edit would go to 0 dB); without delta the joining
        // channel takes the exact gain of the member it now shows.
        if (!cfg.mLINK_CH_VOL_WITH_DELTA && adoptFrom >= 0) mCurProfile.mChannels[ch].gain = mCurProfile.mChannels[adoptFrom].gain;
        for (int i = 0; i < Outputs(); ++i) SendChVolume(i, mCurProfile.mChannels[i].gain, true);
    }
    UpdateLinkButton();
    // Comes last, so that the refresh of the shared controls reads the group and gain stored
    // above.
    SetCurChannelChange(ch);
}

void EqualizerManager::OnChSynchronize(int ch, int group) {
    if (!ValidOutput(ch)) return;
    SetChSynchronize(ch, group);
    // The stored group is passed on, not the argument: if an unknown group was refused, the twin
    // gets the group that ch still has. The twin's call runs second and so leaves the twin as
    // current channel.
    if (mCurProfile.mBridge[ch / 2] != 0) SetChSynchronize(ch ^ 1, mCurProfile.mLinkGroup[ch]);
}

void EqualizerManager::ClearAllSynchronize() {
    // Each call also makes its channel current, so the last output is the current one afterwards.
    for (int i = 0; i < Outputs(); ++i) SetChSynchronize(i, 0);
}

void EqualizerManager::UpdateLinkButton() {
    // Membership in either a volume or a delay link group is enough to disable the button.
    bool any = false;
    for (int i = 0; i < Outputs(); ++i) any = any || mCurProfile.mLinkGroup[i] > 0 || mCurProfile.mDelayLinkGroup[i] > 0;
    look::SetEnabled(Ctl("btn_link_output"), !any);
}
