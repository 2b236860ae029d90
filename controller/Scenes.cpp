// Whole scenes: the movers that send a Profile, read a stored scene or show the live one,
// the device scene threads the scene dialog starts, and the factory default.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "controller/Boxes.h"
#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "controller/ReadBackTable.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "model/SpeakerType.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

constexpr std::uint32_t kAfterWholeSendMs = 200;
constexpr std::uint32_t kStoredScenePrepareMs = 1000;
constexpr int kSpeakerPositions = 28;

// The clamp keeps loops over the outputs inside arrays of kEqOutputs elements. A result of 0 has
// to be handled by senders that use n - 1 as the last output.
int Outputs() { return std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER, 0, kEqOutputs); }

// Inputs of each source, in source order (optical .. A2B).
int SourceInputs(const ModelCfg& cfg, int source) {
    // The position in this table is the source number used throughout, so a new source must be
    // inserted at its matching index. A source outside the table has 0 inputs, and SetMixerToMCU
    // then sends nothing for it.
    const std::int32_t counts[kInputSources] = {
        cfg.mOPT_INPUT_CHANNEL_NUMBER, cfg.mCOAX_INPUT_CHANNEL_NUMBER, cfg.mBT_INPUT_CHANNEL_NUMBER,
        cfg.mAUX_INPUT_CHANNEL_NUMBER, cfg.mLOW_INPUT_CHANNEL_NUMBER,  cfg.mHI_INPUT_CHANNEL_NUMBER,
        cfg.mDMP_INPUT_CHANNEL_NUMBER, cfg.mUDP_INPUT_CHANNEL_NUMBER,  cfg.mSCP_INPUT_CHANNEL_NUMBER,
        cfg.mA2B_INPUT_CHANNEL_NUMBER};
    return source >= 0 && source < kInputSources ? counts[source] : 0;
}

// The device's main volume for the slider value v.
int DeviceMainVolume(const ModelCfg& cfg, int v) {
    // Without a volume map the slider value is merely shifted by a fixed difference.
    if (!cfg.mVOLUME_MAP) return v + cfg.mMAIN_VOLUME_VALUE_DIFF_TO_UI;
    if (v <= cfg.mMAIN_VOLUME_SLIDER_MIN) return cfg.mMAIN_VOLUME_MIN;
    if (v >= cfg.mMAIN_VOLUME_SLIDER_MAX) return cfg.mMAIN_VOLUME_MAX;
    // Reached only strictly between the slider ends, so with a slider minimum of 0 or more the
    // logarithm never sees zero. With a device minimum of 0, v = 10 gives 41.25 and v = 20 gives
    // 53.67, which the cast cuts to 41 and 53.
    return static_cast<int>(41.25 * std::log10(static_cast<double>(v)) + cfg.mMAIN_VOLUME_MIN);
}

// A scene name slot as the 16 zeroed Windows-1252 bytes the device stores.
std::array<std::uint8_t, 16> SceneNameBytes(const char16_t (&slot)[8]) {
    std::array<std::uint8_t, 16> out{};
    char narrow[16] = {};
    platform::WideToAnsi(slot, narrow, 8);
    std::memcpy(out.data(), narrow, sizeof narrow);
    return out;
}

// The requests that read stored scene s into scene Profile s.
std::vector<ReadRequest> StoredSceneReadBack(const ModelCfg& cfg, const Profile& bands, int s) {
    // The band and input counts come from the Profile passed as bands, which is the live one in
    // ReadSceneFromDevice, while the answers belong to scene s. The order of the list is the order
    // of the requests.
    std::vector<ReadRequest> t;
    const int n = cfg.mOUT_CHANNEL_NUMBER;
    using K = ReadKind;
    // The first number is the scene in all requests except SceneName, where it is the name being
    // asked for, and the cross-source ones, which use 0. Arguments left out are sent as 0.
    auto add = [&](K k, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) { t.push_back({k, a, b, c, d, e}); };
    add(K::ChType, s, 0, 0, n - 1);
    add(K::ChLink, s);
    add(K::ChLock, s);
    add(K::ChSolo, s, 0, 0, n - 1);
    // Outputs are asked for in blocks of four: with n = 8 the requests cover 0 to 3 and 4 to 7.
    for (int k = 0; k < n; k += 4) add(K::Filter, s, 0, k, k + 3);
    if (cfg.mENABLE_COMPRESSOR)
        for (int k = 0; k < n; k += 4) add(K::Compressor, s, 0, k, k + 3);
    if (cfg.mENABLE_COMPRESSOR_ON) add(K::CompressorChOn, s, 0, 0, n - 1);
    if (cfg.mENABLE_COMPRESSOR2)
        for (int c = 0; c < n; ++c) add(K::Compressor2, s, 0, c, c);
    add(K::PeqBypass, s, 0, 0, n - 1);
    for (int c = 0; c < n; ++c) {
        int m = bands.BandCount(c);
        // On this model the first six outputs are read with 20 bands more than BandCount reports,
        // so a count of 10 becomes 30 here.
        if (cfg.mSwModelID == 47 && c < 6) m += 20;
        // Seven bands fit one request, and the last block is cut to the bands that exist: m = 30
        // gives 0..6, 7..13, 14..20, 21..27 and 28..29.
        for (int b = 0; b < m; b += 7) add(K::Eq, s, 0, c, b, std::min(b + 6, m - 1));
    }
    add(K::Delay, s, 0, 0, n - 1);
    add(K::Trim, s, 0, 0, n - 1);
    add(K::MuteCh, s, 0, 0, n - 1);
    add(K::ChSolo, s, 0, 0, n - 1);
    add(K::Phase, s, 0, 0, n - 1);
    for (int src = 0; src < kInputSources; ++src) {
        // Same split as in SendProfileToDevice: one request for all outputs up to 16 inputs,
        // otherwise blocks of eight outputs. With n = 12 these are 0..7 and 8..11.
        if (cfg.mMAX_INPUT_CHANNEL_NUMBER <= 16) add(K::MixCh, s, src, 0, n - 1);
        else
            for (int k = 0; k < n; k += 8) add(K::MixCh, s, src, k, std::min(k + 8, n) - 1);
    }
    if (cfg.mENABLE_INPUT_MIXER) {
        for (int src = 0; src < kInputSources; ++src) {
            int count = bands.SourceInputCount(src);
            if (cfg.mENABLE_SPLIT_CROSS_SOURCE_MIX) count += cfg.mSPLIT_CROSS_SOURCE_MIX_CH;
            for (int i = 0; i < count; ++i) add(K::InputMixTrim, s, src, i, 0, n - 1);
        }
    }
    // The cross-source values are asked for the live scene: whether the device answers
    // them for a stored scene is not known, and twenty silent requests would cost 200 s.
    if (cfg.mENABLE_CROSS_SOURCE_MIX || cfg.mSPLIT_CROSS_SOURCE_MIX_CH > 0) {
        const K kind = cfg.mMXIER_CMD_FORMAT_CS47048 ? K::MixSource2CS47048 : K::MixSource2;
        for (int src = 0; src < kInputSources; ++src) {
            // Split models have a fixed number of cross-source channels per source; on the others
            // each input of the source is asked for.
            const int m = cfg.mENABLE_SPLIT_CROSS_SOURCE_MIX ? cfg.mSPLIT_CROSS_SOURCE_MIX_CH
                                                             : bands.SourceInputCount(src);
            for (int i = 0; i < m; ++i) add(kind, 0, src, i);
        }
    }
    // All ten names are requested with every scene, not just the name of scene s.
    for (int k = 1; k <= 10; ++k) add(K::SceneName, k);
    return t;
}

}  // namespace

// ---- counting a whole-Profile send -----------------------------------------------------

bool EqualizerManager::SendTally::Count(bool ok) {
    // The result says whether to go on, not whether this command succeeded. A success clears the
    // run of silent commands but not the total: failure, success, failure leaves sent = 3, failed
    // = 2 and silentInRow = 1.
    ++sent;
    if (ok) {
        silentInRow = 0;
        return true;
    }
    ++failed;
    ++silentInRow;
    return !Stopped();
}

// ---- movers ----------------------------------------------------------------------------

void EqualizerManager::SendProfileToDevice(const Profile& p, int scene, bool withMainVolume, bool currentSourceOnly,
                                           SendTally& t) {
    // Sends one Profile into the given scene, 0 being the live one. Each command goes through
    // Count, and the first false result returns at once, so a broken-off send leaves the device
    // with the earlier part of the Profile and its old values for the rest.
    const ModelCfg& cfg = CurModelCfg();
    const int n = Outputs();
    DeviceLink& l = mDeviceLink;
    // With no outputs the range 0 to n - 1 would be 0 to -1, so nothing is sent, not even the main
    // volume.
    if (n == 0 || t.Stopped()) return;
    if (withMainVolume) {
        // The device is told the distance below its maximum, not the level: with a maximum of 0 a
        // level of -20 goes out as 20, and full volume as 0.
        const float volume = static_cast<float>(cfg.mMAIN_VOLUME_MAX - DeviceMainVolume(cfg, p.mMainVolume));
        if (!t.Count(l.Main_Volume_Ctrl(volume, true))) return;
        if (!t.Count(l.Mute_Ctrl(p.mMainMute ? 1 : 0, true))) return;
    }
    // std::clamp is undefined when its upper bound is below the lower one. Raising both upper
    // bounds to at least the minimum keeps the calls below valid with any such configuration, for
    // example a Q maximum left at 0.
    const float qMax = std::max(cfg.mEQ_FACTOR_MIN, cfg.mEQ_FACTOR_MAX);
    const int fMax = std::max(cfg.mEQ_FREQ_MIN, 20000);
    for (int c = 0; c < n; ++c) {
        const Crossover& x = p.mChannels[c].crossover;
        if (!t.Count(l.Filter_Ctrl(scene, 0, c, kFilterLowPass, x.lp.type, x.lp.fs, x.lp.slope, true))) return;
        if (!t.Count(l.Filter_Ctrl(scene, 0, c, kFilterHighPass, x.hp.type, x.hp.fs, x.hp.slope, true))) return;
        // The band count is limited to the size of mEqBands. Filters and bands go out one command
        // each, so an output with 31 bands costs 33 commands, by far the largest part of the send.
        const int bands = std::clamp(p.BandCount(c), 0, kEqBandsPerOutput);
        for (int b = 0; b < bands; ++b) {
            const EqBand& e = p.mEqBands[c][b];
            // A band switched off plays flat; the device has no switch of its own.
            const float gain = e.enable ? e.gain : 0.0f;
            if (!t.Count(l.EQ_Ctrl(scene, 0, c, b, std::clamp(e.freq, cfg.mEQ_FREQ_MIN, fMax),
                                   std::clamp(e.Q, cfg.mEQ_FACTOR_MIN, qMax), gain, e.type, true)))
                return;
        }
    }
    // The remaining channel values are first collected per kind, so that each kind takes one
    // command for all outputs instead of one per output.
    std::array<std::uint8_t, kEqOutputs> types{}, mute{}, phase{}, solo{}, bypass{}, compOn{};
    std::array<float, kEqOutputs> trims{}, delays{};
    for (int c = 0; c < n; ++c) {
        const OutputChannel& ch = p.mChannels[c];
        types[c] = static_cast<std::uint8_t>(p.mOutputs[c]);
        // The device takes attenuation, the Profile holds gain: a gain of -6 is sent as a trim of
        // 6.
        trims[c] = -ch.gain;
        mute[c] = ch.mute ? 1 : 0;
        phase[c] = ch.phase ? 1 : 0;
        solo[c] = ch.solo != 0 ? 1 : 0;
        delays[c] = ch.delay;
        bypass[c] = ch.bypass ? 1 : 0;
        compOn[c] = ch.compressorOn ? 1 : 0;
    }
    // The spans point into the array passed in and do not copy it, so these helpers must be given
    // the named arrays above and not temporaries.
    const auto u8 = [n](const std::array<std::uint8_t, kEqOutputs>& a) { return std::span(a.data(), n); };
    const auto f32 = [n](const std::array<float, kEqOutputs>& a) { return std::span(a.data(), n); };
    if (!t.Count(l.CH_Type_Ctrl(scene, 0, 0, n - 1, u8(types), true))) return;
    if (!t.Count(l.Trim_Ctrl(scene, 0, 0, n - 1, f32(trims), true))) return;
    if (!t.Count(l.Mute_Ch_Ctrl(scene, 0, 0, n - 1, u8(mute), true))) return;
    if (!t.Count(l.Phase_Ctrl(scene, 0, 0, n - 1, u8(phase), true))) return;
    if (!t.Count(l.Solo_Ctrl(scene, 0, 0, n - 1, u8(solo), true))) return;
    if (!t.Count(l.Delay_Ctrl(scene, 0, 0, n - 1, f32(delays), true))) return;
    if (!t.Count(l.PEQ_Bypass_Ctrl(scene, 0, 0, n - 1, u8(bypass), true))) return;
    if (cfg.mENABLE_COMPRESSOR) {
        for (int c = 0; c < n; ++c)
            if (!t.Count(l.Compressor_Ctrl(scene, 0, c, p.mCompBypass[c], p.mCompThreshold[c], p.mCompRatio[c],
                                           p.mCompKnee[c], p.mCompAttack[c], p.mCompRelease[c], true)))
                return;
    }
    if (cfg.mENABLE_COMPRESSOR_ON && !t.Count(l.Compressor_Ch_Ctrl(scene, 0, 0, n - 1, u8(compOn), true))) return;
    if (cfg.mENABLE_COMPRESSOR2) {
        for (int c = 0; c < n; ++c) {
            // A negative release time is raised to 0 before the cast; otherwise -1 would become
            // 4294967295.
            const Compressor2Entry e{p.mCompThreshold[c], p.mCompAttack[c],
                                     static_cast<std::uint32_t>(std::max(0, p.mCompRelease[c]))};
            if (!t.Count(l.Compressor_Ctrl2(scene, 0, c, c, std::span(&e, 1), true))) return;
        }
    }
    std::array<std::uint32_t, kEqOutputs> masks{};
    for (int s = 0; s < kInputSources; ++s) {
        // With currentSourceOnly the routing of the other sources is left as the device has it.
        // Only the live part of a whole-configuration send passes false here.
        if (currentSourceOnly && s != p.mInputSource) continue;
        for (int c = 0; c < n; ++c) masks[c] = static_cast<std::uint32_t>(p.mInputs[s][c]);
        if (cfg.mMAX_INPUT_CHANNEL_NUMBER <= 16) {
            if (!t.Count(l.Mix_Ch_Ctrl(scene, s, 0, n - 1, std::span(masks.data(), n), true))) return;
            continue;
        }
        // Above 16 inputs a command carries at most eight outputs. With n = 10 the ranges are 0..7
        // and 8..9, and the spans hold 8 and 2 masks.
        for (int k = 0; k < n; k += 8) {
            const int last = std::min(k + 8, n) - 1;
            if (!t.Count(l.Mix_Ch_Ctrl(scene, s, k, last, std::span(masks.data() + k, last - k + 1), true))) return;
        }
    }
}

void EqualizerManager::SendInputMixTrims(const Profile& p, int scene, int count, int source, SendTally& t) {
    const int n = Outputs();
    if (count <= 0 || n == 0 || source < 0 || source >= kInputSources) return;
    std::array<std::uint8_t, kEqOutputs> trims{};
    // One command per mixer input, each with the trims of all outputs. The count is cut to
    // kMixInputs because callers may add split channels to it. The result of Count can be ignored,
    // as the loop condition checks Stopped itself.
    for (int i = 0; i < std::min(count, kMixInputs) && !t.Stopped(); ++i) {
        // Only the low byte is sent, so a trim of -6 travels as 250.
        for (int c = 0; c < n; ++c) trims[c] = static_cast<std::uint8_t>(p.mInputMixVolume[source][i][c] & 0xFF);
        t.Count(mDeviceLink.Input_Mix_Trim_Ctrl(scene, source, i, 0, n - 1, std::span(trims.data(), n), true));
    }
}

void EqualizerManager::SetMixerToMCU(const Profile& p, int count, int source, SendTally& t) {
    DebugLog(L"%S\n", "EqualizerManager::SetMixerToMCU");
    if (count < 1 || source < 0 || source >= kInputSources) return;
    const ModelCfg& cfg = CurModelCfg();
    // Split cross-source channels follow directly behind the inputs of the source, so 2 inputs and
    // 2 split channels send the mixer rows 0 to 3.
    SendInputMixTrims(p, 0, count + cfg.mSPLIT_CROSS_SOURCE_MIX_CH, source, t);
    if (t.Stopped()) return;
    // Queued like the mixer dialog's own changes; they go out behind the immediate ones.
    for (int k = 0; k < 2; ++k) {
        // The two cross-source entries lie behind the inputs of the source in the CS47048 format
        // and at the start of the table otherwise: with count = 4 the indexes are 4 and 5, or else
        // 0 and 1.
        const int index = cfg.mMXIER_CMD_FORMAT_CS47048 ? count + k : k;
        if (index < 0 || index >= kMixInputs) continue;
        const int viceSource = p.mCsmViceSource[source][index];
        const int viceInput = p.mCsmViceCh[source][index];
        if (cfg.mMXIER_CMD_FORMAT_CS47048) {
            mDeviceLink.Cross_Source_Mix_Ctrl_CS47048(0, source, viceSource, viceInput, index, false);
        } else {
            const int stored = p.mCsmViceGain[source][index];
            // The offset of 32 applies before the value is cut to a byte: a stored -10 becomes 22
            // with it and 246 without it. The CS47048 command takes no gain at all.
            const int gain = (cfg.mENABLE_CROSS_SOURCE_MIX ? stored + 32 : stored) & 0xFF;
            // Queued commands are not counted in the tally, so a failure of one of them does not
            // show up in the caller's error box.
            mDeviceLink.Cross_Source_Mix_Ctrl(0, source, k, viceSource, viceInput, gain, false);
        }
    }
}

void EqualizerManager::SetReadCurProfileToMCU(const Profile& p, SendTally& t) {
    DebugLog(L">%S\n", "SetReadCurProfileToMCU");
    const ModelCfg& cfg = CurModelCfg();
    // Only the channel routing is limited to the selected source; the mixers below are sent for
    // all sources but the coaxial one.
    SendProfileToDevice(p, 0, true, true, t);
    if (cfg.mENABLE_INPUT_MIXER) {
        // Coaxial (source 1) has no mixer of its own.
        for (int s = 0; s < kInputSources && !t.Stopped(); ++s)
            if (s != SOURCE_COAXIAL) SetMixerToMCU(p, SourceInputs(cfg, s), s, t);
    }
    // Models with a second DSP repeat the monitor-mapped channels here; this model has none.
    DebugLog(L"<%S\n", "SetReadCurProfileToMCU");
}

void EqualizerManager::SetReadWholeProfileToMCU(const Profile& live, const Profile* scenes,
                                                const char16_t (*names)[8], SendTally& t) {
    const ModelCfg& cfg = CurModelCfg();
    // The ten stored scenes go first and the live Profile last. Device scenes count from 1 and the
    // arrays from 0, hence the s - 1. A broken-off run can leave the earlier scenes already saved
    // and the later ones unchanged.
    for (int s = 1; s <= 10 && !t.Stopped(); ++s) {
        DebugLog(L"set scene(%d)\n", s);
        const Profile& p = scenes[s - 1];
        SendProfileToDevice(p, s, false, true, t);
        if (cfg.mENABLE_INPUT_MIXER)
            for (int src = 0; src < kInputSources && !t.Stopped(); ++src)
                SendInputMixTrims(p, s, SourceInputs(cfg, src), src, t);
        if (t.Stopped()) break;
        const std::array<std::uint8_t, 16> name = SceneNameBytes(names[s - 1]);
        // The name has to be set before SaveScene, the same order SaveSenceThread uses.
        if (!t.Count(mDeviceLink.SetSceneName(s, name.data(), 16))) break;
        t.Count(mDeviceLink.SaveScene(s, 1));
    }
    if (t.Stopped()) return;
    // The live Profile goes out with main volume and the routing of every source, which the stored
    // scenes above were sent without.
    SendProfileToDevice(live, 0, true, false, t);
    if (cfg.mENABLE_INPUT_MIXER)
        for (int s = 0; s < kInputSources && !t.Stopped(); ++s)
            if (s != SOURCE_COAXIAL) SetMixerToMCU(live, SourceInputs(cfg, s), s, t);
    // The last cross-source commands were only queued, so they may still be going out when the
    // loop ends.
    platform::SleepMs(kAfterWholeSendMs);
}

bool EqualizerManager::ReadSceneFromDevice(int s) {
    DebugLog(L"read scene sceneId(%d)\n", s);
    // The result is not used; whether the scene could be read shows in the read-back. The pause
    // after it gives the device time to prepare the scene before the first request.
    mDeviceLink.ReadScene(s, 255);
    platform::SleepMs(kStoredScenePrepareMs);
    if (RunReadBack(mDeviceLink, StoredSceneReadBack(CurModelCfg(), mCurProfile, s))) return true;
    DebugLog(L"ReadSceneFromDevice: %d requests in a row unanswered, stop\n", 2);
    return false;
}

// ---- showing the live Profile ------------------------------------------------------------

void EqualizerManager::SetReadProfileToView() {
    DebugLog(L">SetReadProfileToView\n");
    const ModelCfg& cfg = CurModelCfg();
    // Redraws the main window from the live Profile. It works on controls and also writes
    // mLinkPartner, so the worker threads hand it to RunOnUi.
    const Profile& p = mCurProfile;
    const int n = Outputs();
    SetInputSourceTo(p.mInputSource);
    look::SetSliderValue(Ctl("slider_main_volume"), p.mMainVolume);
    look::SetSelectedState(Ctl("main_mute"), p.mMainMute);
    SetMainVolumeEditText(static_cast<float>(p.mMainVolume));
    if (kit::Control* mode = Ctl("btn_arg_eq")) {
        // This model's Profile keeps no PEQ/GEQ flag: the button keeps its state and its
        // caption follows it.
        const bool peq = look::IsSelected(mode);
        look::SetText(mode, peq ? "${peq_mode}" : "${geq_mode}");
    }
    SetNoiseGateButton(p.mNoiseGateOn != 0);
    SetAmpButton(p.mAmpOn != 0);
    // All positions are emptied and hidden first. UpdateSpeaker below runs only for outputs in
    // use, so a speaker no longer assigned would otherwise stay on screen.
    for (int pos = 1; pos <= kSpeakerPositions; ++pos) {
        look::SetText(Ctlf("spk_delay_%d", pos), "");
        look::SetVisible(Ctlf("speaker_%d", pos), false);
    }
    // Each input is one bit of a routing mask, and the limit of 32 keeps the shift below within
    // the mask.
    const int inputs = std::clamp(cfg.mMAX_INPUT_CHANNEL_NUMBER, 0, 32);
    const int source = std::clamp(p.mInputSource, 0, kInputSources - 1);
    for (int c = 0; c < n; ++c) {
        const OutputChannel& ch = p.mChannels[c];
        look::SetText(Ctlf("ch_output_btn_%d", c), SpeakerTypeLongLabel(p.mOutputs[c]));
        UpdateSpeaker(c);
        // The slider counts tenths: a gain of -3.5 becomes -35. Rounding matters because a float
        // just short of a tenth would lose a whole step if it were cut off.
        const int tenths = static_cast<int>(std::lround(ch.gain * 10.0f));
        look::SetSliderValue(Ctlf("slider_ch_volume_%d", c), tenths);
        SetChVolumeEditText(c, tenths);
        look::SetSelectedState(Ctlf("ch_mute_%d", c), ch.mute);
        look::SetSelectedState(Ctlf("ch_solo_%d", c), ch.solo != 0);
        look::SetSelectedState(Ctlf("ch_phase_%d", c), ch.phase);
        SetChDelayEditText(c, ch.delay);
        look::SetSliderValue(Ctlf("slider_ch_delay_%d", c), static_cast<int>(std::lround(ch.delay * 1000.0f)));
        for (int i = 0; i < inputs; ++i)
            look::SetSelectedState(Ctlf("option_ch_in%d_%d", i + 1, c), ((p.mInputs[source][c] >> i) & 1) != 0);
    }
    DebugLog(L"link_mode = %d", p.mLinkMode ? 1 : 0);
    look::SetSelectedState(Ctl("btn_link_output"), p.mLinkMode);
    // Linked outputs are shown as locked too, and the speaker choice below is disabled in either
    // mode.
    look::SetSelectedState(Ctl("btn_lock_output"), p.mLinkMode || p.mLockMode);
    for (int c = 0; c < n; ++c) {
        look::SetEnabled(Ctlf("ch_synchronize_%d", c), !p.mLinkMode);
        look::SetEnabled(Ctlf("ch_output_btn_%d", c), !p.mLinkMode && !p.mLockMode);
    }
    // Runs over all kEqOutputs entries, not just the n in use, so that unused outputs do not keep
    // an old partner. The first other output with the matching speaker type and the same link
    // stage wins; -1 means none.
    for (int o = 0; o < kEqOutputs; ++o) {
        std::int32_t partner = -1;
        const std::int32_t type = o < n ? p.mOutputs[o] : kSpeakerTypeEmpty;
        if (p.mLinkMode && cfg.mSELECT_LINK_CHANNEL && type != kSpeakerTypeEmpty) {
            const std::int32_t partnerType = SpeakerTypePartner(type);
            for (int j = 0; j < n && partner < 0; ++j)
                if (j != o && p.mOutputs[j] == partnerType && p.SameLinkStage(o, j)) partner = j;
        }
        // Without link mode the partner is reset to -1. In link mode it is recomputed only on
        // models that select link channels; on the others the present entry stays.
        if (!p.mLinkMode || cfg.mSELECT_LINK_CHANNEL) mCurProfile.mLinkPartner[o] = partner;
    }
    // The inner max keeps the upper bound at 0 or more when there are no outputs.
    look::Activate(Ctlf("ch_enable_%d", std::clamp(p.mCurChannel, 0, std::max(0, n - 1))));
    for (int c = 0; c < n; ++c) CalcChannelCurves(c, p.mChannels[c].bypass, kCurvePoints);
    // A bridge needs two outputs, so 5 outputs give pairs 0 and 1 and the fifth has none.
    for (int k = 0; k < n / 2 && k < kBridgePairs; ++k) SetChBridge(k, mCurProfile.mBridge[k] != 0, false, false);
    UpdateEqualizer(-1);
    DebugLog(L"<SetReadProfileToView\n");
}

void EqualizerManager::RefreshSpeakersAndCurves() {
    // The smaller redraw after a stored scene was loaded: speakers, labels and curves, but no
    // volumes, delay sliders or link state.
    const int n = Outputs();
    for (int pos = 1; pos <= kSpeakerPositions; ++pos) {
        look::SetText(Ctlf("spk_delay_%d", pos), "");
        kit::Control* spk = Ctlf("speaker_%d", pos);
        look::SetText(spk, "");
        look::SetVisible(spk, false);
    }
    for (int c = 0; c < n; ++c) {
        const int type = mCurProfile.mOutputs[c];
        look::SetText(Ctlf("ch_output_btn_%d", c), SpeakerTypeLongLabel(type));
        // The speaker type doubles as the position number in the control names, so types outside 1
        // to 28 have no picture to show.
        if (type > 0 && type <= kSpeakerPositions) {
            SetSpeakerDelayText(type);
            look::SetVisible(Ctlf("speaker_%d", type), true);
        }
    }
    for (int c = 0; c < n; ++c) CalcChannelCurves(c, mCurProfile.mChannels[c].bypass, kCurvePoints);
    UpdateEqualizer(-1);
}

// ---- device scene threads ------------------------------------------------------------------

bool EqualizerManager::StartSceneThread(void (*thread)(void*), kit::WindowHandle sceneWnd) {
    if (IsWorkerRunning()) return false;
    // No worker is running at this point, but a finished one may still have to be joined before
    // mConnectThread is replaced.
    JoinWorker();
    // The dialog's choices are copied before the thread starts, so later changes in the dialog do
    // not reach a job under way.
    mThreadSceneId = mSceneId;
    std::memcpy(mThreadNameToSave, mSceneNameToSave, sizeof mThreadNameToSave);
    mThreadSceneWnd = sceneWnd;
    // Set before the thread exists. A short job could otherwise clear the flag first, and the late
    // assignment would leave it set with nothing running.
    mWorkerBusy = true;
    mConnectThread = std::make_unique<WorkerThread>(thread, this);
    return true;
}

bool EqualizerManager::StartTransfer(void (*thread)(void*)) {
    if (IsWorkerRunning()) return false;
    JoinWorker();
    // Posted before the thread is created, so the closing message of even a very quick worker
    // comes behind it.
    PostToMain(WM_SHOW_LOADING);
    mWorkerBusy = true;
    mConnectThread = std::make_unique<WorkerThread>(thread, this);
    return true;
}

void EqualizerManager::DeleteSenceThread(void* manager) {
    auto* self = static_cast<EqualizerManager*>(manager);
    DebugLog(L"DeleteSenceThread start!\n");
    self->mDeviceLink.DeleteScene(self->mThreadSceneId);
    // The acknowledgement (if any) was posted to the dialog before this.
    platform::PostMessageTo(self->mThreadSceneWnd, WM_CLOSE_LOADING);
    DebugLog(L"DeleteSenceThread end!\n");
    self->mWorkerBusy = false;
}

void EqualizerManager::SaveSenceThread(void* manager) {
    auto* self = static_cast<EqualizerManager*>(manager);
    DebugLog(L"SaveSenceThread start!\n");
    DeviceLink& l = self->mDeviceLink;
    // Sixteen bytes are read whatever the length of the name, so mThreadNameToSave must be at
    // least that large.
    l.SetSceneName(self->mThreadSceneId, reinterpret_cast<const std::uint8_t*>(self->mThreadNameToSave), 16);
    l.SaveScene(self->mThreadSceneId, 0);
    platform::PostMessageTo(self->mThreadSceneWnd, WM_CLOSE_LOADING);
    DebugLog(L"SaveSenceThread end!\n");
    self->mWorkerBusy = false;
}

void EqualizerManager::LoadSceneThread(void* manager) {
    auto* self = static_cast<EqualizerManager*>(manager);
    DebugLog(L"[trace] LoadSceneThread start param=%p\n", manager);
    DeviceLink& l = self->mDeviceLink;
    // Window and connection are taken into locals because the lambdas below run later, when the
    // members may already belong to another job.
    const kit::WindowHandle sceneWnd = self->mThreadSceneWnd;
    const std::uintptr_t conn = self->mWorkerConnectionParam;  // the connection loaded on
    // Queueing stays off during the read-back. It returns only after a completed sync in normal
    // mode; with other results this function leaves it off.
    l.DisableCmdCtrl();
    // A load the device did not confirm still reads back, so the program shows what the
    // device plays.
    const bool loaded = l.ReadScene(self->mThreadSceneId, 0);
    const std::int32_t rc = self->SyncCurrentScene();
    // After a model change nothing is redrawn or enabled here.
    if (rc != SYNC_MODEL_CHANGED) {
        // After the read-back records: queueing comes back only once they are applied.
        self->RunOnUi([self, rc] {
            self->RefreshSpeakersAndCurves();
            if (rc == SYNC_DONE && self->mDeviceLink.mNormalMode.load()) self->mDeviceLink.EnableCmdCtrl();
        });
    }
    DebugLog(L"[trace] LoadSceneThread PostMessage WM_CLOSE_LOADING hwnd=%p\n", reinterpret_cast<void*>(sceneWnd));
    platform::PostMessageTo(sceneWnd, WM_CLOSE_LOADING);
    if (rc == SYNC_NO_ANSWER) {
        self->RunOnUi([self, sceneWnd, conn] {
            if (!self->IsCurrentConnection(conn)) return;  // unplugged and connected again since
            // The scene dialog may have been closed by now, in which case the main window owns the
            // box.
            ShowTipsBox(kit::WindowFromHandle(sceneWnd) ? sceneWnd : self->mMainWnd, "${device_connect_fail}");
            self->Disconnect();
        });
    } else if (!loaded && rc == SYNC_DONE) {
        self->RunOnUi([self, sceneWnd] {
            ShowTipsBox(kit::WindowFromHandle(sceneWnd) ? sceneWnd : self->mMainWnd, "${load_scene_fail}");
        });
    }
    DebugLog(L"[trace] LoadSceneThread end manager=%p mainWnd=%p senceWnd=%p\n", manager,
             reinterpret_cast<void*>(self->mMainWnd), reinterpret_cast<void*>(sceneWnd));
    self->mWorkerBusy = false;
}

// ---- factory default ---------------------------------------------------------------------

void EqualizerManager::ResetMcuFactoryDefault() {
    DebugLog(L"%S\n", "EqualizerManager::ResetMcuFactoryDefault");
    // Any answer other than 1 leaves the device untouched.
    if (ShowMsgWnd(mMainWnd, "${tips}", "${factory_default_tips}") != 1) return;
    StartTransfer(&EqualizerManager::FactoryDefaultThread);
}

void EqualizerManager::FactoryDefaultThread(void* manager) {
    auto* self = static_cast<EqualizerManager*>(manager);
    DebugLog(L"Factory default thread start!\n");
    self->mDeviceLink.Factory_Default_Ctrl();
    // Takes the place of the WM_CLOSE_LOADING that the other StartTransfer threads post at their
    // end.
    self->PostToMain(WM_MCU_REBOOT);
    DebugLog(L"Factory default thread end!\n");
    self->mWorkerBusy = false;
}

// ---- the scene dialog --------------------------------------------------------------------

namespace {
// Without an opener the call does nothing and returns 0. The mode selects the dialog's task: 0
// loads, 1 saves and 2 deletes a scene.
int OpenScene(EqualizerManager& m, int mode) { return m.mSceneWndOpener ? m.mSceneWndOpener(m, mode) : 0; }
}  // namespace

void EqualizerManager::LoadSenceConfigFromDSP() {
    DebugLog(L"%S\n", "EqualizerManager::LoadSenceConfigFromDSP");
    OpenScene(*this, 0);
}

void EqualizerManager::SaveSenceConfigToDSP() {
    DebugLog(L"%S\n", "EqualizerManager::SaveSenceConfigToDSP");
    OpenScene(*this, 1);
}

void EqualizerManager::DeleteDSPSenceConfig() {
    DebugLog(L"%S\n", "EqualizerManager::DeleteDSPSenceConfig");
    OpenScene(*this, 2);
}
