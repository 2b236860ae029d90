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

// ---- scenes ----
void EqualizerManager::SetReadProfileToView() {
    const int n = CurModelCfg().mOUT_CHANNEL_NUMBER;
    for (int c = 0; c < n; ++c) {
        const OutputChannel& ch = mCurProfile.mChannels[c];
        look::SetSelectedState(Ctlf("ch_mute_%d", c), ch.mute);
        look::SetSelectedState(Ctlf("ch_phase_%d", c), ch.phase);
        look::SetSelectedState(Ctlf("ch_solo_%d", c), ch.solo != 0);
        const int tenths = static_cast<int>(std::lround(ch.gain * 10.0f));
        look::SetSliderValue(Ctlf("slider_ch_volume_%d", c), tenths);
        SetChVolumeEditText(c, tenths);
        SetChDelayEditText(c, ch.delay);
    }
    look::SetSelectedState(Ctl("main_mute"), mCurProfile.mMainMute);
    look::SetSliderValue(Ctl("slider_main_volume"), mCurProfile.mMainVolume);
    SetMainVolumeEditText(static_cast<float>(mCurProfile.mMainVolume));
}

