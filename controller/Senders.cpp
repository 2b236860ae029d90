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

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"

bool EqualizerManager::IsMonitorChannel(int t) {
    const ModelCfg& cfg = CurModelCfg();
    return cfg.mFIRST_IN_CH_RUN_ON_DSP2 >= 1 && t >= cfg.mOUT_CHANNEL_NUMBER && t < cfg.mOUT_CHANNEL_NUMBER + 2 &&
           t < kProfileChannels;
}

template <class F>
void EqualizerManager::ForEachMonitorOf(int ch, F&& each) {
    const int slotCount = std::min(CurModelCfg().mOUT_CHANNEL_MONITOR_NUMBER, kMonitorSlots);
    for (int m = 0; m < slotCount; ++m) {
        const int t = mCurProfile.GetMonitorMappedChannel(m, ch);
        if (IsMonitorChannel(t)) each(t);
    }
}

namespace {
bool ValidChannelRecord(int ch) { return ch >= 0 && ch < kProfileChannels; }
}  // namespace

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

void EqualizerManager::SendChEqBand(int ch, int band, const EqBand& value, bool repeat) {
    if (ch < 0 || ch >= kEqOutputs || band < 0 || band >= kEqBandsPerOutput) return;
    const ModelCfg& cfg = CurModelCfg();
    // The device takes Q, gain and frequency only inside these ranges; the record keeps
    // what the user set (a band at +15 dB stays +15 dB and travels as +12 dB).
    const float q = std::clamp(value.Q, cfg.mEQ_FACTOR_MIN, std::max(cfg.mEQ_FACTOR_MIN, cfg.mEQ_FACTOR_MAX));
    const float gain = value.enable ? std::clamp(value.gain, -18.0f, 12.0f) : 0.0f;
    const int freq = std::clamp(value.freq, cfg.mEQ_FREQ_MIN, std::max(cfg.mEQ_FREQ_MIN, 20000));
    mDeviceLink.EQ_Ctrl(mCurProfile.mSceneNo, 0, ch, band, freq, q, gain, value.type, mSendImmediate != 0);
    if (!repeat) return;
    ForEachMonitorOf(ch, [&](int t) {
        if (t >= kEqOutputs) return;
        mCurProfile.mEqBands[t][band] = value;
        SendChEqBand(t, band, value, false);
    });
}

void EqualizerManager::SendChEqBand(int ch, int band, bool repeat) {
    if (ch < 0 || ch >= kEqOutputs || band < 0 || band >= kEqBandsPerOutput) return;
    const EqBand value = mCurProfile.mEqBands[ch][band];
    SendChEqBand(ch, band, value, repeat);
}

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

void EqualizerManager::SendOutputBridges() {
    const int pairs = std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER / 2, 0, kBridgePairs);
    std::array<std::uint8_t, kBridgePairs> flags{};
    for (int p = 0; p < pairs; ++p) flags[p] = mCurProfile.mBridge[p] != 0 ? 1 : 0;
    mDeviceLink.Output_Bridge_Ctrl(mCurProfile.mSceneNo, 0, std::span(flags.data(), pairs), mSendImmediate != 0);
}

void EqualizerManager::SendChEqAll(int ch) {
    if (ch < 0 || ch >= kEqOutputs) return;
    const int bands = std::clamp(mCurProfile.BandCount(ch), 0, kEqBandsPerOutput);
    for (int b = 0; b < bands; ++b) {
        mCurProfile.mEqBands[ch][b].enable = true;
        SendChEqBand(ch, b, true);
    }
    SendChFilter(ch, kFilterLowPass, true);
    SendChFilter(ch, kFilterHighPass, true);
    SendChEqBypass(ch, true);
}

void EqualizerManager::SendChInputTrims(int ch) {
    if (ch < 0 || ch >= kProfileChannels) return;
    const ModelCfg& cfg = CurModelCfg();
    const int inputs = std::clamp(cfg.mMIXER_MAX_INPUT_CH + cfg.mSPLIT_CROSS_SOURCE_MIX_CH, 0, kMixInputs);
    for (int s = 0; s < kInputSources; ++s) {
        for (int i = 0; i < inputs; ++i) {
            const std::uint8_t v = static_cast<std::uint8_t>(mCurProfile.mInputMixVolume[s][i][ch] & 0xFF);
            // The mixer trims are scene-independent: the scene field carries 0.
            mDeviceLink.Input_Mix_Trim_Ctrl(0, s, i, ch, ch, std::span(&v, 1), mSendImmediate != 0);
        }
    }
}
