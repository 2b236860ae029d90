// Minimal versions of helpers that other concerns own. Read-back and connection need
// them now; each stores what the read-back gives and updates the one control the value
// belongs to. The concern that builds the full helper deletes its version here.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/ModelCfg.h"
#include "kit/controls/Slider.h"
#include "model/SpeakerType.h"

// ---- control accessors and slider helpers ----
kit::Slider* EqualizerManager::GetChVolumeSlider(int channel) const {
    if (auto* s = look::AsSlider(Ctlf("slider_ch_volume_%d", channel))) return s;
    return channel == mCurProfile.mCurChannel ? look::AsSlider(Ctl("slider_ch_volume")) : nullptr;
}
kit::Control* EqualizerManager::GetChVolumeEdit(int channel) const {
    if (kit::Control* c = Ctlf("edit_ch_volume_%d", channel)) return c;
    return channel == mCurProfile.mCurChannel ? Ctl("edit_ch_volume") : nullptr;
}
kit::Control* EqualizerManager::GetChMuteOption(int channel) const {
    if (kit::Control* c = Ctlf("ch_mute_%d", channel)) return c;
    return channel == mCurProfile.mCurChannel ? Ctl("ch_mute") : nullptr;
}
kit::Control* EqualizerManager::GetChPhaseOption(int channel) const {
    if (kit::Control* c = Ctlf("ch_phase_%d", channel)) return c;
    return channel == mCurProfile.mCurChannel ? Ctl("ch_phase") : nullptr;
}
kit::Control* EqualizerManager::GetChSoloOption(int channel) const { return Ctlf("ch_solo_%d", channel); }
kit::Slider* EqualizerManager::GetChDelaySlider(int channel) const {
    return look::AsSlider(Ctlf("slider_ch_delay_%d", channel));
}
kit::Control* EqualizerManager::GetChDelayEdit(int channel) const { return Ctlf("edit_ch_delay_%d", channel); }
kit::Slider* EqualizerManager::GetFirstChVolumeSlider() const {
    if (auto* s = look::AsSlider(Ctlf("slider_ch_volume_%d", 0))) return s;
    return look::AsSlider(Ctl("slider_ch_volume"));
}
bool EqualizerManager::ClampToSliderRange(kit::Slider* slider, double& value) {
    if (!slider) return false;
    value = std::clamp(value, static_cast<double>(slider->GetMinValue()), static_cast<double>(slider->GetMaxValue()));
    return value != slider->GetValue();
}
bool EqualizerManager::SetSliderClamped(kit::Slider* slider, double value) {
    if (!ClampToSliderRange(slider, value)) return false;
    const int v = static_cast<int>(std::lround(value));
    if (v == slider->GetValue()) return false;
    slider->SetValue(v);
    return slider->GetValue() == v;
}
bool EqualizerManager::StepSlider(kit::Slider* slider, bool up, int step) {
    if (!slider) return false;
    return SetSliderClamped(slider, static_cast<double>(slider->GetValue()) + (up ? step : -step));
}
