// Control binding: the main window's controls set up from the current model once its
// skin is built, the per-channel accessors and the integer-slider helpers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/PaintManager.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "model/SpeakerType.h"

namespace {

void SetItemHeights(kit::Control* c, int height) {
    auto* combo = dynamic_cast<kit::Combo*>(c);
    if (!combo) return;
    for (int i = 0; i < combo->GetCount(); ++i)
        if (kit::Control* item = combo->GetItemAt(i)) item->SetFixedHeight(height);
}

void SetReadOnly(kit::Control* c) {
    if (auto* e = dynamic_cast<kit::Edit*>(c)) e->SetReadOnly(true);
}

bool FlagFileExists(const char* name) {
    std::error_code ec;
    return std::filesystem::exists(name, ec);
}

}  // namespace

void EqualizerManager::Init(kit::PaintManager* paintManager, kit::WindowHandle mainWindow) {
    const ModelCfg& cfg = CurModelCfg();
    // 1. window, paint manager, the link's reply window, the model check.
    InitCore(paintManager, mainWindow);
    // 2. the debug button only with the flag file.
    look::SetVisible(Ctl("btn_debug"), FlagFileExists("debug.ini"));
    // 3. the advance button.
    look::SetVisible(Ctl("btn_advance"), AdvanceMenuHasItems());
    // 4. device and source combos.
    if (kit::Control* source = Ctl("btn_input_source")) InitSourceCombo(source);
    if (cfg.mENABLE_SOURCE_TICK)
        if (auto* combo = CtlAs<kit::Combo>("btn_input_source"))
            if (kit::Control* item = combo->GetItemAt(2)) item->SetBkImage("source_select.png");
    // 5. phase curve switch: with it the graph starts without the phase curve.
    look::SetVisible(Ctl("phaseCurveBtn"), true);
    if (CurveEditorView* graph = Graph()) graph->SetShowPhaseCurve(cfg.mSHOW_PHASE && !Ctl("phaseCurveBtn"));
    // 6. main volume and ACC.
    if (kit::Slider* s = look::AsSlider(Ctl("slider_main_volume"))) {
        s->SetMinValue(cfg.mMAIN_VOLUME_SLIDER_MIN);
        s->SetMaxValue(cfg.mMAIN_VOLUME_SLIDER_MAX);
        s->SetValue(cfg.mMAIN_VOLUME_SLIDER_DEFAULT);
    }
    // 7. combo items of the delay unit and the filters: the items are 16 high at the DPI
    //    the kit scales by, so the skin value stays in skin units.
    for (const char* name : {"comb_ch_unit", "hp_type", "lp_type", "hp_slop", "lp_slop"})
        SetItemHeights(Ctl(name), 24);
    // The skin's unit box has no chosen item, so it stood empty while the delays were shown
    // in milliseconds (the unit of no selection): it opens on that unit, silently.
    if (auto* unit = dynamic_cast<kit::Combo*>(Ctl("comb_ch_unit")); unit && unit->GetCurSel() < 0)
        unit->SelectItem(0, false, false);
    // 8. bands: with the four fixed bands their controls are read-only.
    for (int b = 0; b < cfg.mOUTPUT_EQ_NUMBER && b < kEqBandsPerOutput; ++b) {
        if (cfg.mEQ_4BANDS_NOT_AJUST && b <= 3) {
            SetReadOnly(Ctlf("eq_freq_%d", b));
            SetReadOnly(Ctlf("eq_q_%d", b));
            SetReadOnly(Ctlf("eq_gain_%d", b));
            look::SetEnabled(Ctlf("eq_slider_%d", b), false);
            look::SetEnabled(Ctlf("pt_enable_%d", b), false);
        }
    }
    // 11. model-dependent switches.
    if (cfg.mENABLE_AUTO_ON) {
        kit::Control* on = Ctl("btn_auto_on");
        look::SetVisible(on, true);
        look::SetText(on, "DSP ON");
        look::SetSelectedState(on, true);
    }
    if (cfg.mENABLE_CS_AUTO) mCsAuto.SetDefaults();
    if (cfg.mENABLE_NOISE_SWITCH) {
        look::SetVisible(Ctl("option_noise"), true);
        look::SetSelectedState(Ctl("option_noise"), true);
    }
    // The tool-row buttons of the optional dialogs: the skin holds them hidden, so without
    // this a model that has the dialog could never open it from its button.
    look::SetVisible(Ctl("btn_irc"), cfg.mENABLE_AUTO_CALIBRATION);
    look::SetVisible(Ctl("btn_costom_eq"), cfg.mENABLE_CUSTOM_EQ);
    look::SetVisible(Ctl("btn_compressor"), cfg.mENABLE_COMPRESSOR || cfg.mENABLE_COMPRESSOR2);
    // 12. the strips.
    const int n = cfg.mOUT_CHANNEL_NUMBER;
    for (int c = 0; c < n; ++c) {
        look::SetVisible(Ctlf("ch_show_%d", c), true);
        look::SetVisible(Ctlf("ch_enable_%d", c), true);
        look::SetVisible(Ctlf("ch_output_btn_%d", c), cfg.mOUTPUT_VISIBLE);
        if (kit::Slider* s = look::AsSlider(Ctlf("slider_ch_volume_%d", c))) {
            s->SetEnabled(true);
            s->SetMinValue(-600);
            s->SetMaxValue(0);
            s->SetChangeStep(cfg.mChVolumeStep);
        }
        for (const char* f : {"ch_volume_bg_%d", "edit_ch_volume_%d", "ch_mute_%d", "ch_solo_%d", "ch_phase_%d"})
            look::SetVisible(Ctlf(f, c), true);
        if (cfg.mHAS_LINK_SEL_CH_BUTTON) {
            look::SetVisible(Ctlf("ch_synchronize_%d", c), true);
            look::SetVisible(Ctlf("delay_link_%d", c), true);
            mCurProfile.mLinkGroup[c] = 0;
            mCurProfile.mDelayLinkGroup[c] = 0;
        }
        if (!cfg.mENABLE_VERTICAL_SLIDER) {
            look::SetVisible(Ctlf("slider_ch_delay_%d", c), false);
            look::SetVisible(Ctlf("container_ch_delay_%d", c), false);
        }
        for (const char* f : {"delay_lable_%d", "edit_ch_delay_%d", "control_empty_%d"}) look::SetVisible(Ctlf(f, c), true);
        // 13. routing options of the current source.
        const int source = mCurProfile.mInputSource;
        const int inputs = mCurProfile.SourceInputCount(source);
        for (int i = 0; i < cfg.mMAX_INPUT_CHANNEL_NUMBER && i < 32; ++i) {
            kit::Control* o = Ctlf("option_ch_in%d_%d", i + 1, c);
            look::SetSelectedState(o, (mCurProfile.mInputs[source][c] >> i) & 1);
            look::SetVisible(o, i < inputs);
            look::SetEnabled(o, i < inputs);
        }
        if (cfg.mENABLE_INPUT_MIXER) {
            look::SetVisible(Ctlf("input_123_%d", c), false);
            look::SetVisible(Ctlf("input_456_%d", c), false);
        }
    }
    // 14. speaker positions start hidden and empty.
    for (int p = 1; p <= 28; ++p) {
        kit::Control* sp = Ctlf("speaker_%d", p);
        look::SetText(sp, "");
        look::SetVisible(sp, false);
        look::SetVisible(Ctlf("spk_con_%d", p), false);
        look::SetVisible(Ctlf("spk_delay_%d", p), false);
    }
    // 15. EQ mode button unselected with the graph's drag-all mode off; without the
    //     button the graph drags in every direction.
    look::SetSelectedState(Ctl("btn_arg_eq"), false);
    if (CurveEditorView* graph = Graph()) graph->SetDragAllDirection(Ctl("btn_arg_eq") == nullptr);
    // 16. main volume from the live scene; the source.
    look::SetSliderValue(Ctl("slider_main_volume"), mCurProfile.mMainVolume);
    SetMainVolumeSlider();
    {
        auto* combo = CtlAs<kit::Combo>("btn_input_source");
        SetInputSourceTo(combo && combo->GetCurSel() >= 0 ? combo->GetCurSel() : 5);
    }
    // 17. version labels.
    if (cfg.mHAS_MAIN_DLG_VERSION) UpdateVersionLabels();
    // 19. channel 0 current, as a click on its button.
    look::Activate(Ctlf("ch_enable_%d", 0));
    // 20. output types on the strips and the speaker map.
    for (int c = 0; c < n; ++c) {
        const char* label = SpeakerTypeLongLabel(mCurProfile.mOutputs[c]);
        look::SetText(Ctlf("ch_output_btn_%d", c), label ? label : "${empty}");
        if (mCurProfile.mOutputs[c] > 0) UpdateSpeaker(c);
    }
    // 21. the connect button takes the keyboard.
    if (kit::Control* connect = Ctl("btnConnect")) connect->SetFocus();
    DebugLog(L"EqualizerManager::Init done\n");
}

// ---- accessors ----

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

// ---- integer sliders ----

bool EqualizerManager::ClampToSliderRange(kit::Slider* slider, double& value) {
    if (!slider) return false;
    value = std::clamp(value, static_cast<double>(slider->GetMinValue()), static_cast<double>(slider->GetMaxValue()));
    return value != slider->GetValue();
}

// A slider whose thumb the user holds refuses the value; that is no change.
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

// ---- dialogs the controller opens ----

int EqualizerManager::OpenMixerWnd(kit::WindowHandle owner, int source) {
    return mOpenMixerWnd ? mOpenMixerWnd(owner, source) : 0;
}
int EqualizerManager::ShowMixerWnd() { return OpenMixerWnd(mMainWnd, mCurProfile.mInputSource); }
int EqualizerManager::OpenMemWrWnd(kit::WindowHandle owner, DeviceLink* link) {
    return mOpenMemWrWnd ? mOpenMemWrWnd(owner, link) : 0;
}
int EqualizerManager::ShowMemWrWnd() { return OpenMemWrWnd(mMainWnd, &mDeviceLink); }
