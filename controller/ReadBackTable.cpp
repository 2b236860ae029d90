/*
 * Turns a model record and a Profile into an ordered list of read requests, sends them one by one
 * over the DeviceLink, and compares version pairs. BuildLiveReadBack decides which blocks the
 * model has and how their ranges are cut; RunReadBack walks the list, and IssueReadRequest maps
 * each entry to a link call. The order matters, because the record handlers use values read
 * earlier: the source and output types come before links and mixes, the bypass flags before the EQ
 * bands, and the input masks before the mix trims. A new request must keep these dependencies.
 */
#include "controller/ReadBackTable.h"

#include <algorithm>

#include "frame/ModelCfg.h"
#include "link/DeviceLink.h"
#include "model/Profile.h"

std::vector<ReadRequest> BuildLiveReadBack(const ModelCfg& cfg, const Profile& profile) {
    std::vector<ReadRequest> t;
    const int n = cfg.mOUT_CHANNEL_NUMBER;
    // Arguments left out become 0, which is also the live scene, so a request names just what
    // differs from that.
    auto add = [&](ReadKind k, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) {
        t.push_back(ReadRequest{k, a, b, c, d, e});
    };
    using K = ReadKind;
    for (K k : {K::Source, K::MainVolume, K::Acc, K::RemOutDelay, K::UsbPowerPin, K::SubwooferVolume, K::Mute,
                K::AmpMute, K::RemOut, K::SpkOhm, K::SpkOhm13_21, K::NoiseGate, K::NoiseGateGain,
                K::NoiseGateThreshold, K::SpeakerConfig, K::SceneValid})
        add(k);
    add(K::Delay, 0, 0, 0, n - 1);
    add(K::ChType, 0, 0, 0, n - 1);
    add(K::ChSolo, 0, 0, 0, n - 1);
    add(K::ChLink, 0);
    add(K::ChLock, 0);
    for (int k = 0; k < n; k += 4) add(K::Filter, 0, 0, k, k + 3);
    if (cfg.mENABLE_COMPRESSOR)
        for (int k = 0; k < n; k += 4) add(K::Compressor, 0, 0, k, k + 3);
    if (cfg.mENABLE_COMPRESSOR_ON) add(K::CompressorChOn, 0, 0, 0, n - 1);
    // This block is asked one channel at a time, with first and last equal, unlike the groups of
    // four above.
    if (cfg.mENABLE_COMPRESSOR2)
        for (int c = 0; c < n; ++c) add(K::Compressor2, 0, 0, c, c);
    if (cfg.mENABLE_AUTO_ON) add(K::AutoOn);
    // Kept ahead of the EQ bands: the band handler looks at the bypass flag to decide whether to
    // show the gain or 0, and the bypass handler does not redraw the sliders.
    add(K::PeqBypass, 0, 0, 0, n - 1);
    for (int c = 0; c < n; ++c) {
        int m = profile.BandCount(c);
        // The handler for EQ records adds the same 20 bands for this model; if the two drift
        // apart, bands are asked for and then dropped on arrival.
        if (cfg.mSwModelID == 47 && c < 6) m += 20;
        // At most seven bands fit one request here, and the last is cut at the final band. With m
        // = 31 the ranges are 0-6, 7-13, 14-20, 21-27 and 28-30; with m = 0 nothing is asked.
        for (int b = 0; b < m; b += 7) add(K::Eq, 0, 0, c, b, std::min(b + 6, m - 1));
    }
    add(K::Trim, 0, 0, 0, n - 1);
    add(K::MuteCh, 0, 0, 0, n - 1);
    add(K::Phase, 0, 0, 0, n - 1);
    add(K::ChSolo, 0, 0, 0, n - 1);
    for (int s = 0; s < kInputSources; ++s) {
        if (cfg.mMAX_INPUT_CHANNEL_NUMBER <= 16) {
            add(K::MixCh, 0, s, 0, n - 1);
        } else {
            // Models with more than 16 inputs are asked for eight outputs at a time. With n = 12
            // this gives 0-7 and 8-11.
            for (int k = 0; k < n; k += 8) add(K::MixCh, 0, s, k, std::min(k + 8, n) - 1);
        }
    }
    if (cfg.mENABLE_INPUT_MIXER) {
        for (int s = 0; s < kInputSources; ++s) {
            int count = profile.SourceInputCount(s);
            if (cfg.mENABLE_SPLIT_CROSS_SOURCE_MIX) count += cfg.mSPLIT_CROSS_SOURCE_MIX_CH;
            // One request per input covers its trims to all n outputs. The masks were asked for
            // above, since the trim handler tests them for routed inputs.
            for (int i = 0; i < count; ++i) add(K::InputMixTrim, 0, s, i, 0, n - 1);
        }
    }
    if (cfg.mENABLE_CROSS_SOURCE_MIX || cfg.mSPLIT_CROSS_SOURCE_MIX_CH > 0) {
        const K kind = cfg.mMXIER_CMD_FORMAT_CS47048 ? K::MixSource2CS47048 : K::MixSource2;
        for (int s = 0; s < kInputSources; ++s) {
            // With the split form the count is the fixed split number for every source; otherwise
            // it follows the source's own inputs.
            const int m = cfg.mENABLE_SPLIT_CROSS_SOURCE_MIX ? cfg.mSPLIT_CROSS_SOURCE_MIX_CH
                                                             : profile.SourceInputCount(s);
            for (int i = 0; i < m; ++i) add(kind, 0, s, i);
        }
    }
    if (cfg.mENABLE_NOISE_THRESHOLD) add(K::InputThreshold, 0, 0, 1);
    if (cfg.mENABLE_NOISE_SWITCH) add(K::InputThreshold, 0, 0, 1);
    if (cfg.mENABLE_POWEROFF_DELAY) add(K::PowerOffDelay);
    if (cfg.mENABLE_KTV)
        for (K k : {K::KtvHowling, K::KtvMicVol, K::KtvMusicVol, K::KtvVoiceChanger, K::KtvEchoLevel,
                    K::KtvEchoDelay, K::KtvReverbLevel, K::KtvReverbTime})
            add(k);
    for (int s = 1; s <= 10; ++s) add(K::SceneName, s);
    add(K::OutputBridge, 0, 0, n / 2);
    return t;
}

bool RunReadBack(DeviceLink& link, const std::vector<ReadRequest>& table) {
    for (const ReadRequest& r : table)
        if (!IssueReadRequest(link, r) && !IssueReadRequest(link, r)) return false;
    return true;
}

// Picks the link call for the request's kind and passes on the fields that call takes; the others
// are ignored. A new ReadKind needs a case here, or it counts as unanswered.
bool IssueReadRequest(DeviceLink& l, const ReadRequest& r) {
    using K = ReadKind;
    switch (r.kind) {
    case K::Source: return l.Get_Source();
    case K::MainVolume: return l.Get_Main_Volume();
    case K::Acc: return l.Get_Acc();
    case K::RemOutDelay: return l.Get_RemOutDelay();
    case K::UsbPowerPin: return l.Get_Usb_Power_Pin();
    case K::SubwooferVolume: return l.Get_Subwoofer_Volume();
    case K::Mute: return l.Get_Mute();
    case K::AmpMute: return l.Get_Amp_Mute();
    case K::RemOut: return l.Get_Rem_Out();
    case K::SpkOhm: return l.Get_Spk_Ohm();
    case K::SpkOhm13_21: return l.Get_Spk_Ohm13_21();
    case K::NoiseGate: return l.Get_Noise_Gate();
    case K::NoiseGateGain: return l.Get_Noise_Gate_Gain();
    case K::NoiseGateThreshold: return l.Get_Noise_Gate_Threshold();
    case K::SpeakerConfig: return l.Get_Speaker_Config();
    case K::SceneValid: return l.Get_Scene_Valid();
    case K::Delay: return l.Get_Delay(r.a, r.b, r.c, r.d);
    case K::ChType: return l.Get_CH_Type(r.a, r.b, r.c, r.d);
    case K::ChSolo: return l.Get_Ch_Solo(r.a, r.b, r.c, r.d);
    case K::ChLink: return l.Get_CH_Link(r.a);
    case K::ChLock: return l.Get_CH_Lock(r.a);
    case K::Filter: return l.Get_Filter(r.a, r.b, r.c, r.d);
    case K::Compressor: return l.Get_Compressor(r.a, r.b, r.c, r.d);
    case K::CompressorChOn: return l.Get_Compressor_Ch_On(r.a, r.b, r.c, r.d);
    case K::Compressor2: return l.Get_Compressor2(r.a, r.b, r.c, r.d);
    case K::AutoOn: return l.Get_AUTO_ON();
    case K::PeqBypass: return l.Get_PEQ_Bypass(r.a, r.b, r.c, r.d);
    case K::Eq: return l.Get_EQ(r.a, r.b, r.c, r.d, r.e);
    case K::Trim: return l.Get_Trim(r.a, r.b, r.c, r.d);
    case K::MuteCh: return l.Get_Mute_Ch(r.a, r.b, r.c, r.d);
    case K::Phase: return l.Get_Phase(r.a, r.b, r.c, r.d);
    case K::MixCh: return l.Get_Mix_Ch(r.a, r.b, r.c, r.d);
    case K::InputMixTrim: return l.Get_Input_Mix_CH_Trim(r.a, r.b, r.c, r.d, r.e);
    case K::MixSource2CS47048: return l.Get_Mix_Source2_CS47048(r.a, r.b, r.c);
    case K::MixSource2: return l.Get_Mix_Source2(r.a, r.b, r.c);
    // The third field travels as an int and becomes a flag here; the table sets it to 1.
    case K::InputThreshold: return l.Get_Input_Threshold(r.a, r.b, r.c != 0);
    case K::PowerOffDelay: return l.Get_Delay_Power_Off_Time();
    case K::KtvHowling: return l.Get_KTV_Howling(0, 0);
    case K::KtvMicVol: return l.Get_KTV_Mic_Vol(0, 0);
    case K::KtvMusicVol: return l.Get_KTV_Music_Vol(0, 0);
    case K::KtvVoiceChanger: return l.Get_KTV_Voice_Changer(0, 0);
    case K::KtvEchoLevel: return l.Get_KTV_Echo_Level(0, 0);
    case K::KtvEchoDelay: return l.Get_KTV_Echo_Delay(0, 0);
    case K::KtvReverbLevel: return l.Get_KTV_Reverb_Level(0, 0);
    case K::KtvReverbTime: return l.Get_KTV_Reverb_Time(0, 0);
    case K::SceneName: return l.Get_Scene_Name(r.a);
    case K::OutputBridge: return l.Get_Ouput_Bridge(r.a, r.b, r.c);
    }
    // Reached for a kind without a case. RunReadBack treats this as a missing reply, tries again
    // and then stops the whole run.
    return false;
}

int CompareVersions(std::int32_t deviceMain, std::int32_t deviceSub, std::int32_t carriedMain,
                    std::int32_t carriedSub) {
    if (deviceMain == carriedMain && deviceSub == carriedSub) return 0;
    if (carriedMain > deviceMain || (carriedMain == deviceMain && carriedSub > deviceSub)) return -1;
    return 1;
}
