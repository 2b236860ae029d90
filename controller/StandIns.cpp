// Minimal versions of helpers that other concerns own. Read-back and connection need
// them now; each stores what the read-back gives and updates the one control the value
// belongs to. The concern that builds the full helper deletes its version here.
#include <cmath>
#include <cstdio>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/ModelCfg.h"
#include "model/SpeakerType.h"

namespace {
std::string Format(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}
}  // namespace

// ---- EQ curves and view refresh ----
void EqualizerManager::UpdateEqualizer(int channel) { (void)channel; }
void EqualizerManager::CalcChannelCurves(int channel, bool bypass, int points) {
    (void)channel;
    (void)bypass;
    (void)points;
}

// ---- main volume, sources and switches ----
void EqualizerManager::SetInputSourceTo(int source) {
    if (source >= 0 && source < kInputSources) mCurProfile.mInputSource = source;
}
void EqualizerManager::SetMainVolumeEditText(float volume) {
    look::SetText(Ctl("edit_main_volume"), Format("%.0f", volume));
}
void EqualizerManager::SetDspOnOff(bool on) { mCurProfile.mAutoEffectOn = on ? 1 : 0; }
void EqualizerManager::SetUsbUdpOrScp(bool udp) { mUsbUdpOrScp = udp; }
void EqualizerManager::SetAmpButton(bool on) {
    mCurProfile.mAmpOn = on ? 1 : 0;
    look::SetSelectedState(Ctl("btn_amp_onoff"), on);
}
void EqualizerManager::SetRemOut1OnOffButton(bool on) {
    mCurProfile.mRemOut1On = on ? 1 : 0;
    look::SetSelectedState(Ctl("btn_rem_out1_onoff"), on);
}
void EqualizerManager::SetRemOut2OnOffButton(bool on) {
    mCurProfile.mRemOut2On = on ? 1 : 0;
    look::SetSelectedState(Ctl("btn_rem_out2_onoff"), on);
}
void EqualizerManager::SetSpkOhmButton(bool on) {
    mCurProfile.mSpk2Ohm = on ? 1 : 0;
    look::SetSelectedState(Ctl("btn_2ohm_spk"), on);
}
void EqualizerManager::SetSpkOhmButton13(bool on) {
    mCurProfile.mSpk2Ohm13 = on ? 1 : 0;
    look::SetSelectedState(Ctl("btn_2ohm_spk_13"), on);
}
void EqualizerManager::SetSpkOhmButton21(bool on) {
    mCurProfile.mSpk2Ohm21 = on ? 1 : 0;
    look::SetSelectedState(Ctl("btn_2ohm_spk_21"), on);
}
void EqualizerManager::SetNoiseGateButton(bool on) {
    mCurProfile.mNoiseGateOn = on ? 1 : 0;
    look::SetSelectedState(Ctl("btn_noise_gate"), on);
}

// ---- channel strip ----
void EqualizerManager::SetChDelayEditText(int channel, float ms) {
    look::SetText(Ctlf("edit_ch_delay_%d", channel), Format("%.3f", ms));
}
void EqualizerManager::SetChVolumeEditText(int channel, int tenthsDb) {
    look::SetText(Ctlf("edit_ch_volume_%d", channel), Format("%.1fdB", tenthsDb / 10.0));
}
void EqualizerManager::SetBypassButtonText(bool bypassed) {
    look::SetSelectedState(Ctl("btn_bypass"), bypassed);
}
void EqualizerManager::SetChBridge(int pair, bool on, bool send, bool ask) {
    (void)send;
    (void)ask;
    if (pair < 0 || pair >= kBridgePairs) return;
    mCurProfile.mBridge[pair] = on ? 1 : 0;
    look::SetSelectedState(Ctlf("ch_bridge_%d", pair), on);
    look::SetSelectedState(Ctlf("bridge_checkbox_%d", pair), on);
}

// ---- output-wide ----
void EqualizerManager::UpdateSpeaker(int channel) { (void)channel; }
void EqualizerManager::SetSpeakerDelayText(int position) { (void)position; }
