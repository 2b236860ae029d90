// The per-channel senders: every output-channel command leaves the controller here. All
// of them are queued (mSendImmediate is never set), carry the live scene number, source 0
// and first = last = the channel.
//
// Monitor repetition: on models whose input side runs partly on a second DSP, the two
// channel records behind the outputs are monitor channels. A sender asked to repeat stores
// the value in every monitor channel the monitor map ties to the channel and sends the
// same command for it, once (the repeated send does not repeat again).
#include <algorithm>
#include <array>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"

// True for the two records just past the outputs, so with 8 outputs channels 8 and 9 qualify. The
// lower bound also rejects a negative map entry, which lets callers pass a mapped value straight
// in before indexing with it.
bool EqualizerManager::IsMonitorChannel(int t) {
    const ModelCfg& cfg = CurModelCfg();
    return cfg.mFIRST_IN_CH_RUN_ON_DSP2 >= 1 && t >= cfg.mOUT_CHANNEL_NUMBER && t < cfg.mOUT_CHANNEL_NUMBER + 2 &&
           t < kProfileChannels;
}

// Walks the monitor slots and calls each(t) for every slot whose mapped channel passes
// IsMonitorChannel. The slot count is capped at kMonitorSlots, and a zero or negative configured
// count makes no calls.
template <class F>
void EqualizerManager::ForEachMonitorOf(int ch, F&& each) {
    const int slotCount = std::min(CurModelCfg().mOUT_CHANNEL_MONITOR_NUMBER, kMonitorSlots);
    for (int m = 0; m < slotCount; ++m) {
        const int t = mCurProfile.GetMonitorMappedChannel(m, ch);
        if (IsMonitorChannel(t)) each(t);
    }
}

namespace {
// Wider than ValidOutput further down: monitor channels must pass too, because the repeated sends
// come back through the same senders with a monitor index.
bool ValidChannelRecord(int ch) { return ch >= 0 && ch < kProfileChannels; }
}  // namespace

// Writes the type only into the monitor records. The record of ch itself is the caller's job, and
// the same split holds for the other value-taking senders below.
void EqualizerManager::SendChType(int ch, int type, bool repeat) {
    if (!ValidChannelRecord(ch)) return;
    const std::uint8_t v = static_cast<std::uint8_t>(type);
    mDeviceLink.CH_Type_Ctrl(mCurProfile.mSceneNo, 0, ch, ch, std::span(&v, 1), mSendImmediate != 0);
    if (!repeat) return;
    ForEachMonitorOf(ch, [&](int t) {
        mCurProfile.mOutputs[t] = type;
        SendChType(t, type, false);
    });
}

void EqualizerManager::SendChDelay(int ch, float ms, bool repeat) {
    if (!ValidChannelRecord(ch)) return;
    mDeviceLink.Delay_Ctrl(mCurProfile.mSceneNo, 0, ch, ch, std::span(&ms, 1), mSendImmediate != 0);
    if (!repeat) return;
    ForEachMonitorOf(ch, [&](int t) {
        mCurProfile.mChannels[t].delay = ms;
        SendChDelay(t, ms, false);
    });
}

// Bounded by kEqOutputs rather than kProfileChannels, because the band table has rows only for the
// channels with an equalizer.
void EqualizerManager::SendChEqBand(int ch, int band, const EqBand& value, bool repeat) {
    if (ch < 0 || ch >= kEqOutputs || band < 0 || band >= kEqBandsPerOutput) return;
    const ModelCfg& cfg = CurModelCfg();
    // The device takes Q, gain and frequency only inside these ranges; the record keeps
    // what the user set (a band at +15 dB stays +15 dB and travels as +12 dB).
    const float q = std::clamp(value.Q, cfg.mEQ_FACTOR_MIN, std::max(cfg.mEQ_FACTOR_MIN, cfg.mEQ_FACTOR_MAX));
    // A disabled band still travels with its type, Q and frequency but at 0 dB. A band stored at
    // +6 dB with enable off is sent as 0 and keeps its +6 in the record.
    const float gain = value.enable ? std::clamp(value.gain, -18.0f, 12.0f) : 0.0f;
    const int freq = std::clamp(value.freq, cfg.mEQ_FREQ_MIN, std::max(cfg.mEQ_FREQ_MIN, 20000));
    mDeviceLink.EQ_Ctrl(mCurProfile.mSceneNo, 0, ch, band, freq, q, gain, value.type, mSendImmediate != 0);
    if (!repeat) return;
    ForEachMonitorOf(ch, [&](int t) {
        // A monitor channel can have a channel record yet lie beyond the band table; writing its
        // band would index out of range.
        if (t >= kEqOutputs) return;
        // Stores the unclamped value, so the monitor record matches what the user set rather than
        // what was sent.
        mCurProfile.mEqBands[t][band] = value;
        SendChEqBand(t, band, value, false);
    });
}

void EqualizerManager::SendChEqBand(int ch, int band, bool repeat) {
    if (ch < 0 || ch >= kEqOutputs || band < 0 || band >= kEqBandsPerOutput) return;
    // Works on a copy, so the value being sent does not depend on the profile writes made during
    // the repetition.
    const EqBand value = mCurProfile.mEqBands[ch][band];
    SendChEqBand(ch, band, value, repeat);
}

// kind picks which half of the crossover is sent. A caller that changed both halves has to send
// twice, once per kind, as SendChEqAll does.
void EqualizerManager::SendChFilter(int ch, int kind, const Crossover& value, bool repeat) {
    if (!ValidChannelRecord(ch) || (kind != kFilterLowPass && kind != kFilterHighPass)) return;
    const CrossoverFilter& f = kind == kFilterLowPass ? value.lp : value.hp;
    mDeviceLink.Filter_Ctrl(mCurProfile.mSceneNo, 0, ch, kind, f.type, f.fs, f.slope, mSendImmediate != 0);
    if (!repeat) return;
    ForEachMonitorOf(ch, [&](int t) {
        mCurProfile.mChannels[t].crossover = value;
        SendChFilter(t, kind, value, false);
    });
}

void EqualizerManager::SendChFilter(int ch, int kind, bool repeat) {
    if (!ValidChannelRecord(ch)) return;
    const Crossover value = mCurProfile.mChannels[ch].crossover;
    SendChFilter(ch, kind, value, repeat);
}

void EqualizerManager::SendChMute(int ch, bool mute, bool repeat) {
    if (!ValidChannelRecord(ch)) return;
    const std::uint8_t v = mute ? 1 : 0;
    mDeviceLink.Mute_Ch_Ctrl(mCurProfile.mSceneNo, 0, ch, ch, std::span(&v, 1), mSendImmediate != 0);
    if (!repeat) return;
    ForEachMonitorOf(ch, [&](int t) {
        mCurProfile.mChannels[t].mute = mute;
        SendChMute(t, mute, false);
    });
}

void EqualizerManager::SendChEqBypass(int ch, bool bypass, bool repeat) {
    if (!ValidChannelRecord(ch)) return;
    const std::uint8_t v = bypass ? 1 : 0;
    mDeviceLink.PEQ_Bypass_Ctrl(mCurProfile.mSceneNo, 0, ch, ch, std::span(&v, 1), mSendImmediate != 0);
    if (!repeat) return;
    ForEachMonitorOf(ch, [&](int t) {
        mCurProfile.mChannels[t].bypass = bypass;
        SendChEqBypass(t, bypass, false);
    });
}

void EqualizerManager::SendChPhase(int ch, bool phase, bool repeat) {
    if (!ValidChannelRecord(ch)) return;
    const std::uint8_t v = phase ? 1 : 0;
    mDeviceLink.Phase_Ctrl(mCurProfile.mSceneNo, 0, ch, ch, std::span(&v, 1), mSendImmediate != 0);
    if (!repeat) return;
    ForEachMonitorOf(ch, [&](int t) {
        mCurProfile.mChannels[t].phase = phase;
        SendChPhase(t, phase, false);
    });
}

void EqualizerManager::SendChVolume(int ch, float gainDb, bool repeat) {
    if (!ValidChannelRecord(ch)) return;
    // The device takes attenuation, so the sign flips: a gain of -6 dB is sent as a trim of 6. The
    // monitor records below store the gain, not the trim.
    const float trim = -gainDb;
    mDeviceLink.Trim_Ctrl(mCurProfile.mSceneNo, 0, ch, ch, std::span(&trim, 1), mSendImmediate != 0);
    if (!repeat) return;
    ForEachMonitorOf(ch, [&](int t) {
        mCurProfile.mChannels[t].gain = gainDb;
        SendChVolume(t, gainDb, false);
    });
}

// Stored-value forms.
void EqualizerManager::SendChType(int ch, bool repeat) {
    // In these two-argument forms the bool is repeat, not a value. SendChMute(ch, true) resends
    // the stored mute state and repeats it to the monitors; it does not mute the channel.
    if (ValidChannelRecord(ch)) SendChType(ch, mCurProfile.mOutputs[ch], repeat);
}
void EqualizerManager::SendChDelay(int ch, bool repeat) {
    if (ValidChannelRecord(ch)) SendChDelay(ch, mCurProfile.mChannels[ch].delay, repeat);
}
void EqualizerManager::SendChMute(int ch, bool repeat) {
    if (ValidChannelRecord(ch)) SendChMute(ch, mCurProfile.mChannels[ch].mute, repeat);
}
void EqualizerManager::SendChEqBypass(int ch, bool repeat) {
    if (ValidChannelRecord(ch)) SendChEqBypass(ch, mCurProfile.mChannels[ch].bypass, repeat);
}
void EqualizerManager::SendChPhase(int ch, bool repeat) {
    if (ValidChannelRecord(ch)) SendChPhase(ch, mCurProfile.mChannels[ch].phase, repeat);
}
void EqualizerManager::SendChVolume(int ch, bool repeat) {
    if (ValidChannelRecord(ch)) SendChVolume(ch, mCurProfile.mChannels[ch].gain, repeat);
}

// Sends the flags of all pairs in one command, so a change to one pair resends the others from the
// record. With 6 outputs three flags go out; an odd last output belongs to no pair.
void EqualizerManager::SendOutputBridges() {
    const int pairs = std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER / 2, 0, kBridgePairs);
    std::array<std::uint8_t, kBridgePairs> flags{};
    for (int p = 0; p < pairs; ++p) flags[p] = mCurProfile.mBridge[p] != 0 ? 1 : 0;
    mDeviceLink.Output_Bridge_Ctrl(mCurProfile.mSceneNo, 0, std::span(flags.data(), pairs), mSendImmediate != 0);
}

// Sends the channel's whole equalizer from the record: the bands, both crossover halves, then the
// bypass flag. Callers must have finished writing the record first.
void EqualizerManager::SendChEqAll(int ch) {
    if (ch < 0 || ch >= kEqOutputs) return;
    const int bands = std::clamp(mCurProfile.BandCount(ch), 0, kEqBandsPerOutput);
    for (int b = 0; b < bands; ++b) {
        // Changes the record as well as the device: every band within the band count ends up
        // enabled, so its stored gain is sent instead of 0 dB.
        mCurProfile.mEqBands[ch][b].enable = true;
        SendChEqBand(ch, b, true);
    }
    SendChFilter(ch, kFilterLowPass, true);
    SendChFilter(ch, kFilterHighPass, true);
    SendChEqBypass(ch, true);
}

// Sends one command per input source and mixer input, so the number of queued commands is the
// product of the two. The input count is clamped to the size of the trim table.
void EqualizerManager::SendChInputTrims(int ch) {
    if (ch < 0 || ch >= kProfileChannels) return;
    const ModelCfg& cfg = CurModelCfg();
    const int inputs = std::clamp(cfg.mMIXER_MAX_INPUT_CH + cfg.mSPLIT_CROSS_SOURCE_MIX_CH, 0, kMixInputs);
    for (int s = 0; s < kInputSources; ++s) {
        for (int i = 0; i < inputs; ++i) {
            // Only the low byte travels; a stored 300 would go out as 44.
            const std::uint8_t v = static_cast<std::uint8_t>(mCurProfile.mInputMixVolume[s][i][ch] & 0xFF);
            // The mixer trims are scene-independent: the scene field carries 0.
            mDeviceLink.Input_Mix_Trim_Ctrl(0, s, i, ch, ch, std::span(&v, 1), mSendImmediate != 0);
        }
    }
}

// ==== Channel switches, bridge, channel copy ================================================

namespace {
// Clamped to kEqOutputs, so an index that passes ValidOutput fits the equalizer tables and the
// solo flag array as well as the channel records.
int Outputs() { return std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER, 0, kEqOutputs); }
bool ValidOutput(int ch) { return ch >= 0 && ch < Outputs(); }
bool ValidPair(int pair) { return pair >= 0 && pair < std::min(Outputs() / 2, kBridgePairs); }
}  // namespace

// Changes one channel only: look, record and, if asked, the device. Spreading to the bridged half
// and the link group is left to SetChMuteOption.
void EqualizerManager::SetChMute(int ch, bool mute, bool send) {
    if (!ValidOutput(ch)) return;
    look::SetSelectedState(GetChMuteOption(ch), mute);
    DebugLog(L"channel %d mute seleted %d\n", ch, mute ? 1 : 0);
    mCurProfile.mChannels[ch].mute = mute;
    if (send) SendChMute(ch, mute, true);
}

// Takes the state from the record, not from the control, so the record must already hold the new
// mute when this runs. It then spreads that state to the bridged half and, with mLinkMute on, to
// the link group. Groups below 1 count as unlinked.
void EqualizerManager::SetChMuteOption(int ch) {
    if (!ValidOutput(ch) || !GetChMuteOption(ch)) return;
    const bool mute = mCurProfile.mChannels[ch].mute;
    SetChMute(ch, mute, true);
    // ch ^ 1 is the other half of the pair: 4 gives 5 and 5 gives 4.
    if (mCurProfile.mBridge[ch / 2] != 0) SetChMute(ch ^ 1, mute, true);
    const int group = mCurProfile.mLinkGroup[ch];
    if (!mLinkMute || group < 1) return;
    // The partner of the clicked channel, not the one left from the last computation.
    UpdatePartnerChannel(ch);
    const int partner = mPartnerValid ? mPartnerCh : -1;
    for (int i = 0; i < Outputs(); ++i)
        if (i != ch && i != partner && mCurProfile.mLinkGroup[i] == group) SetChMute(i, mute, true);
    // The partner fields are shared state. They are recomputed for the current channel so that
    // later readers do not see the partner of the clicked one.
    UpdatePartnerChannel(mCurProfile.mCurChannel);
}

void EqualizerManager::SetChPhase(int ch, bool phase, bool send) {
    if (!ValidOutput(ch)) return;
    DebugLog(L"channel %d phase seleted %d\n", ch, phase ? 1 : 0);
    // A missing control skips only the look and the text; the record and the device are still
    // updated.
    if (kit::Control* option = GetChPhaseOption(ch)) {
        look::SetSelectedState(option, phase);
        option->SetText(phase ? "${reverse_phase}" : "${positive_phase}");
    }
    mCurProfile.mChannels[ch].phase = phase;
    if (send) SendChPhase(ch, phase, true);
}

// Unlike the mute handler, this reads the new state from the control, so it has to run after the
// control has toggled.
void EqualizerManager::OnChPhaseClick(int ch) {
    kit::Control* option = ValidOutput(ch) ? GetChPhaseOption(ch) : nullptr;
    if (!option) return;
    const bool phase = look::IsSelected(option);
    SetChPhase(ch, phase, true);
    // Leaves before both spreading steps: on such models a phase click stays on the clicked
    // channel, even with mLinkPhase on.
    if (CurModelCfg().mNO_BRIDGE_PHASE) return;
    if (mCurProfile.mBridge[ch / 2] != 0) SetChPhase(ch ^ 1, phase, true);
    const int group = mCurProfile.mLinkGroup[ch];
    if (!mLinkPhase || group < 1) return;
    UpdatePartnerChannel(ch);
    const int partner = mPartnerValid ? mPartnerCh : -1;
    for (int i = 0; i < Outputs(); ++i)
        if (i != ch && i != partner && mCurProfile.mLinkGroup[i] == group) SetChPhase(i, phase, true);
    UpdatePartnerChannel(mCurProfile.mCurChannel);
}

void EqualizerManager::OnChSoloClick(int ch) {
    if (!ValidOutput(ch)) return;
    // Remembered so that ApplyChBridge can apply the solo again after a pair is split.
    mCurProfile.mSoloChannel = ch;
    if (kit::Control* option = GetChSoloOption(ch)) SetChSolo(ch, look::IsSelected(option));
    SetCurChannelChange(ch);
}

// Switching solo on is exclusive: every output except ch and its partner is cleared. Switching it
// off touches only those two. With 8 outputs, soloing channel 2 with partner 3 sends
// 0,0,1,1,0,0,0,0.
void EqualizerManager::SetChSolo(int ch, bool on) {
    if (!ValidOutput(ch)) return;
    DebugLog(L"channel %d solo seleted %d\n", ch, on ? 1 : 0);
    // Must come before the loop, which decides by the partner of ch and not by that of the current
    // channel.
    UpdatePartnerChannel(ch);
    const int n = Outputs();
    std::array<std::uint8_t, kEqOutputs> flags{};
    for (int i = 0; i < n; ++i) {
        if (i == ch || (mPartnerValid && i == mPartnerCh)) {
            mCurProfile.mChannels[i].solo = on ? 1 : 0;
            look::SetSelectedState(GetChSoloOption(i), on);
        } else if (on) {
            mCurProfile.mChannels[i].solo = 0;
            look::SetSelectedState(GetChSoloOption(i), false);
        }
        flags[i] = mCurProfile.mChannels[i].solo != 0 ? 1 : 0;
    }
    // One command covers outputs 0 to n - 1, because soloing one channel can clear others.
    mDeviceLink.Solo_Ctrl(mCurProfile.mSceneNo, 0, 0, n - 1, std::span(flags.data(), n), mSendImmediate != 0);
    UpdatePartnerChannel(mCurProfile.mCurChannel);
}

void EqualizerManager::SetChCompressor(int ch, bool on) {
    if (!ValidOutput(ch)) return;
    DebugLog(L"channel %d compressor seleted %d\n", ch, on ? 1 : 0);
    mCurProfile.mChannels[ch].compressorOn = on;
    const std::uint8_t v = on ? 1 : 0;
    mDeviceLink.Compressor_Ch_Ctrl(mCurProfile.mSceneNo, 0, ch, ch, std::span(&v, 1), mSendImmediate != 0);
}

void EqualizerManager::ShowBridgeHighlight(int pair, bool bridged) {
    if (kit::Control* hl = Ctlf("bridge_hl_%d", pair)) hl->SetBkImage(bridged ? "ch_in_selected.png" : "ch_in_type_normal.png");
}

// Records the bridge state and sends the flags. With apply set it also has ApplyChBridge carry out
// the channel changes, either in this call or on the edit worker.
void EqualizerManager::SetChBridge(int pair, bool bridged, bool apply, bool onThread) {
    if (pair < 0 || pair >= kBridgePairs) return;
    kit::Control* button = Ctlf("ch_bridge_%d", pair);
    kit::Control* box = Ctlf("bridge_checkbox_%d", pair);
    if (!button && !box) {
        // A pair with neither control cannot be switched by the user, so its stored flag is
        // cleared rather than left on.
        mCurProfile.mBridge[pair] = 0;
        return;
    }
    if (!ValidPair(pair)) return;
    mCurProfile.mBridge[pair] = bridged ? 1 : 0;
    look::SetSelectedState(button, bridged);
    if (!apply) look::SetSelectedState(box, bridged);
    ShowBridgeHighlight(pair, bridged);
    SendOutputBridges();
    if (!apply) return;
    if (!onThread) {
        ApplyChBridge(pair, bridged, false);
        return;
    }
    mBridgeThreadPair = pair;
    mBridgeThreadOn = bridged ? 1 : 0;
    DebugLog(L"set bridge thread start!\n");
    // ApplyChBridge gets wait = false here because the wait rounds are handed to StartEditWorker
    // instead.
    StartEditWorker([this, pair, bridged] { ApplyChBridge(pair, bridged, false); }, kBridgeWaitRounds, false);
}

void EqualizerManager::ToggleChBridge(int pair) {
    kit::Control* button = Ctlf("ch_bridge_%d", pair);
    // Without a button the pair is bridged; OnChBridgeClick falls back the other way and unbridges
    // when its box is missing.
    SetChBridge(pair, button ? !look::IsSelected(button) : true, true, true);
}

void EqualizerManager::OnChBridgeClick(int pair) {
    // The box reports the state it had before the click; the click then toggles it.
    kit::Control* box = Ctlf("bridge_checkbox_%d", pair);
    SetChBridge(pair, box ? !look::IsSelected(box) : false, true, true);
}

// Sends one mask per input source. Unlike the mixer trims, the masks carry the scene number.
void EqualizerManager::SendChMixMasks(int ch) {
    if (!ValidOutput(ch)) return;
    for (int s = 0; s < kInputSources; ++s) {
        const std::uint32_t mask = static_cast<std::uint32_t>(mCurProfile.mInputs[s][ch]);
        mDeviceLink.Mix_Ch_Ctrl(mCurProfile.mSceneNo, s, ch, ch, std::span(&mask, 1), mSendImmediate != 0);
    }
}

// Pair 2 covers channels 4 and 5, with the even one as master. Bridging copies the master's
// settings to the odd channel, refreshes its controls and sends them. Unbridging resets what the
// model's flags ask for. The bridge flag itself is set and sent beforehand by SetChBridge.
void EqualizerManager::ApplyChBridge(int pair, bool bridged, bool wait) {
    if (!ValidPair(pair)) return;
    const ModelCfg& cfg = CurModelCfg();
    const int c = 2 * pair, d = c + 1;
    if (bridged) {
        mCurProfile.CopyOutConfig(c, d, true);
        mCurProfile.mChannels[d].crossover = mCurProfile.mChannels[c].crossover;
        mCurProfile.mChannels[d].delay = mCurProfile.mChannels[c].delay;
        mCurProfile.mChannels[d].gain = mCurProfile.mChannels[c].gain;
        // Has to follow the crossover copy above, since it sends both filters from d's record.
        SendChEqAll(d);
        if (mCurProfile.mShowOutChEqualizer[d]) UpdateEqualizer(-1);
        if (d == mCurProfile.mCurChannel) UpdateEqView(d);
        // The volume controls work in tenths: a gain of -6.5 is passed as -65. The delay slider
        // below takes thousandths, so 1.25 becomes 1250.
        const double v = mCurProfile.mChannels[d].gain * 10.0;
        SetChVolumeEditText(d, v);
        SetChVolumeSliderPos(d, v);
        SendChVolume(d, mCurProfile.mChannels[d].gain, true);
        SetChDelayEditText(d, mCurProfile.mChannels[d].delay);
        SetChDelaySliderPos(d, mCurProfile.mChannels[d].delay * 1000.0);
        SetChDelay(d, mCurProfile.mChannels[c].delay);
        mCurProfile.CopyMixConfig(c, d);
        SendChMixMasks(d);
        SendChInputTrims(d);
        // The bridged half keeps the crossover copied from the master, not its type's default.
        ApplyOutputType(d, mCurProfile.mOutputs[c], true, false);
        if (!cfg.mNO_BRIDGE_PHASE) SetChPhase(d, mCurProfile.mChannels[c].phase, true);
        SetChSolo(d, mCurProfile.mChannels[c].solo != 0);
        SetChMute(d, mCurProfile.mChannels[c].mute, true);
        SetChSynchronize(d, mCurProfile.mLinkGroup[c]);
    } else {
        look::SetSelectedState(Ctlf("ch_bridge_%d", pair), false);
        look::SetSelectedState(Ctlf("bridge_checkbox_%d", pair), false);
        if (cfg.mSET_OUTPUT_TYPE_NULL_WHEN_UNBRIDGE) {
            ApplyOutputType(c, 0, false, true);
            ApplyOutputType(d, 0, false, true);
        } else {
            // Gives the odd channel back the type held in mOutputsBk; the master keeps its current
            // one.
            ApplyOutputType(d, mCurProfile.mOutputsBk[d], true, true);
        }
        if (cfg.mSET_PHASE_0_WHEN_UNBRIDGE) {
            SetChPhase(c, false, true);
            SetChPhase(d, false, true);
        }
        if (cfg.mCLEAR_MIXER_WHEN_UNBRIDGE) {
            // Clear first, then send: the mask and trim senders read the record, so the reverse
            // order would send the old mixer settings.
            mCurProfile.ClearMixConfig(c);
            mCurProfile.ClearMixConfig(d);
            SendChMixMasks(c);
            SendChMixMasks(d);
            SendChInputTrims(c);
            SendChInputTrims(d);
        }
        // Reapplying the solo recomputes the partner. If the solo is on, a channel that no longer
        // counts as the partner loses it.
        const int solo = mCurProfile.mSoloChannel;
        if (ValidOutput(solo)) SetChSolo(solo, mCurProfile.mChannels[solo].solo != 0);
    }
    ShowBridgeHighlight(pair, bridged);
    if (wait) {
        WaitQueueIdleRounds(kBridgeWaitRounds);
        PostToMain(WM_CLOSE_LOADING);
    }
}

// The source must have an equalizer row, but the target may be any channel record, including a
// monitor channel. All record writes come before the sends, because the senders called here read
// the target's stored values.
void EqualizerManager::CopyChannelConfig(int from, int to) {
    if (from < 0 || from >= kEqOutputs || to < 0 || to >= kProfileChannels || from == to) return;
    Profile& p = mCurProfile;
    // The band count table ends at kEqOutputs, so a target beyond it gets only eqSize.
    if (to < kEqOutputs) p.mBandCounts[to] = p.mBandCounts[from];
    p.mChannels[to].eqSize = p.mChannels[from].eqSize;
    p.CopyOutConfig(from, to, true);
    p.CopyMixConfig(from, to);
    p.mOutputs[to] = p.mOutputs[from];
    p.mChannels[to].gain = p.mChannels[from].gain;
    p.mChannels[to].delay = p.mChannels[from].delay;
    p.mChannels[to].phase = p.mChannels[from].phase;
    p.mChannels[to].mute = p.mChannels[from].mute;
    SendChEqAll(to);
    SendChInputTrims(to);
    SendChType(to, true);
    SendChVolume(to, true);
    SendChDelay(to, true);
    SendChPhase(to, true);
    SendChMute(to, true);
}

// Brings the monitor channels in line with the outputs they follow for the current input source.
// If slot 0 maps output 3 to channel 8, the configuration of 3 is copied to 8 and sent. When
// several outputs map to one monitor channel, the last one visited wins.
void EqualizerManager::SendMonitorChCfgs() {
    DebugLog(L"EqualizerManager::SendMonitorChCfgs");
    const ModelCfg& cfg = CurModelCfg();
    if (cfg.mFIRST_IN_CH_RUN_ON_DSP2 < 1) return;
    const int source = mCurProfile.mInputSource;
    if (source < 0 || source >= kInputSources) return;
    const int slotCount = std::min(cfg.mOUT_CHANNEL_MONITOR_NUMBER, kMonitorSlots);
    for (int m = 0; m < slotCount; ++m) {
        for (int ch = 0; ch < Outputs(); ++ch) {
            const int t = mCurProfile.mMonitorMap[source][m][ch];
            if (!IsMonitorChannel(t)) continue;
            DebugLog(L"monitor channel %d -> %d\n", ch, t);
            CopyChannelConfig(ch, t);
        }
    }
}
