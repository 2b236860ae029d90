// Device-wide controls: main volume and mute, ACC delay, input source and routing, and
// the on/off switches. Each operation stores the value in the live scene, shows it and
// sends it (queued).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Language.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Slider.h"
#include "platform/Clock.h"

namespace {

// While the slider is dragged, a volume is sent at once only if more than this time has passed
// since the last such send.
constexpr std::uint64_t kMainVolumeSendIntervalMs = 200;
// How long the slider must rest before a held-back volume is sent.
constexpr std::uint32_t kMainVolumeFlushMs = 100;

// The field may hold the key itself or its translation, so both count as off. The empty test keeps
// a cleared field from matching should the translation be empty too.
bool IsOffText(const std::string& text) {
    return text == "${off}" || (!text.empty() && text == kit::Language::GetText("off"));
}

// Names one source twice: key is the text shown on btn_source, item the name of its entry in the
// source combo.
struct SourceInfo {
    const char* key;
    const char* item;
};
// The position here is the source number. It has to agree with the cases of SourceInputCount and
// the order of the combo entries, and it also indexes the stored routing and gives the id sent to
// the device.
constexpr SourceInfo kSources[kInputSources] = {
    {"${source_opt}", "source_opt"}, {"${source_coax}", "source_coax"}, {"${source_bt}", "source_bt"},
    {"${source_aux}", "source_aux"}, {"${source_low}", "source_low"},   {"${source_hi}", "source_hi"},
    {"${source_dmp}", "source_dmp"}, {"${source_udp}", "source_udp"},   {"${source_scp}", "source_scp"},
    {"${source_a2b}", "source_a2b"},
};

// Zero stands for a source the model does not have; its combo entry is then hidden and its routing
// options are switched off.
int SourceInputCount(int s) {
    const ModelCfg& c = CurModelCfg();
    switch (s) {
    case 0: return c.mOPT_INPUT_CHANNEL_NUMBER;
    case 1: return c.mCOAX_INPUT_CHANNEL_NUMBER;
    case 2: return c.mBT_INPUT_CHANNEL_NUMBER;
    case 3: return c.mAUX_INPUT_CHANNEL_NUMBER;
    case 4: return c.mLOW_INPUT_CHANNEL_NUMBER;
    case 5: return c.mHI_INPUT_CHANNEL_NUMBER;
    case 6: return c.mDMP_INPUT_CHANNEL_NUMBER;
    case 7: return c.mUDP_INPUT_CHANNEL_NUMBER;
    case 8: return c.mSCP_INPUT_CHANNEL_NUMBER;
    case 9: return c.mA2B_INPUT_CHANNEL_NUMBER;
    default: return 0;
    }
}

int Outputs() { return std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER, 0, kEqOutputs); }

// Searches the direct children by name. A null combo, or one that is not a container, gives null.
kit::Control* ComboItem(kit::Control* combo, const char* name) {
    auto* c = dynamic_cast<kit::Container*>(combo);
    if (!c) return nullptr;
    for (int i = 0; i < c->GetCount(); ++i)
        if (kit::Control* item = c->GetItemAt(i); item && item->GetName() == name) return item;
    return nullptr;
}

}  // namespace

// Maps a slider position to the volume scale of the device. Without the map it is a plain offset.
// With it, the curve is logarithmic: position 10 lies 41.25 above the minimum and position 100
// lies 82.5 above it, as long as the slider's range includes them.
double MapMainVolume(double v) {
    const ModelCfg& cfg = CurModelCfg();
    if (!cfg.mVOLUME_MAP) return v + cfg.mMAIN_VOLUME_VALUE_DIFF_TO_UI;
    // The test against 0 protects log10 when the slider's own minimum is below zero.
    if (v <= cfg.mMAIN_VOLUME_SLIDER_MIN || v <= 0.0) return cfg.mMAIN_VOLUME_MIN;
    if (v >= cfg.mMAIN_VOLUME_SLIDER_MAX) return cfg.mMAIN_VOLUME_MAX;
    return 41.25 * std::log10(v) + cfg.mMAIN_VOLUME_MIN;
}

// ---- main volume ---------------------------------------------------------------------------

void EqualizerManager::SetMainVolumeSlider() {
    auto* slider = look::AsSlider(Ctl("slider_main_volume"));
    const double v = slider ? slider->GetValue() : mCurProfile.mMainVolume;
    DebugLog(L"SetMainVolumeSlider %g\n", v);
    const std::uint64_t now = platform::NowMs();
    const bool sendNow = !mMainVolumeSent || now - mMainVolumeLastSendTick > kMainVolumeSendIntervalMs;
    if (sendNow) {
        mMainVolumeLastSendTick = now;
        mMainVolumeSent = true;
        // This value replaces any held-back one. A timer still running then finds nothing pending
        // in FlushMainVolume.
        mMainVolumePending = false;
    } else {
        mMainVolumePending = true;
        if (kit::WindowBase* w = kit::WindowFromHandle(mMainWnd)) {
            // Restarting the timer on each held-back move makes it count from the latest one.
            w->KillTimer(CACHE_MAIN_VOLUME_TIMER);
            w->SetTimer(CACHE_MAIN_VOLUME_TIMER, kMainVolumeFlushMs);
        }
    }
    // Storing and showing happen on every move; only the send can wait.
    SetMainVolumeRelatedAfterDecidedValue(v, sendNow);
}

// Works as a one-shot: the timer is stopped before anything else, even when there is nothing to
// send. The value comes from the scene, where the last move left it, not from the slider.
void EqualizerManager::FlushMainVolume() {
    if (kit::WindowBase* w = kit::WindowFromHandle(mMainWnd)) w->KillTimer(CACHE_MAIN_VOLUME_TIMER);
    if (!mMainVolumePending) return;
    mMainVolumePending = false;
    DebugLog(L"on volume silder CACHE_MAIN_VOLUME_TIMER\n");
    SetMainVolumeRelatedAfterDecidedValue(mCurProfile.mMainVolume, true);
}

void EqualizerManager::SetMainVolumeRelatedAfterDecidedValue(double v, bool send) {
    const ModelCfg& cfg = CurModelCfg();
    DebugLog(L"SetMainVolumeRelatedAfterDecidedValue %g\n", v);
    mCurProfile.mMainVolume = static_cast<std::int32_t>(std::lround(v));
    // The device is sent the distance below the maximum, not the volume: with the map on, the top
    // of the slider sends 0 and larger numbers are quieter.
    if (send)
        mDeviceLink.Main_Volume_Ctrl(static_cast<float>(cfg.mMAIN_VOLUME_MAX - MapMainVolume(v)), mSendImmediate != 0);
    SetMainVolumeEditText(static_cast<float>(v));
    FocusAndSelectAll(Ctl("edit_main_volume"));
    // Changing the volume lifts the mute, unless the model rules that out. SetMainMuteValue clears
    // the flag, so a long drag sends the unmute once, and it does so even when the volume itself
    // is held back.
    if (!cfg.mNO_MUTE_ON_MAIN_VOL && mCurProfile.mMainMute) SetMainMuteValue(false);
}

void EqualizerManager::SetMainVolumeEditText(float v) {
    const ModelCfg& cfg = CurModelCfg();
    const double r = static_cast<double>(std::lround(v));
    std::string text;
    if (cfg.mVOLUME_SHOW_NO_OFF && r == cfg.mMAIN_VOLUME_SLIDER_MIN) {
        text = "${off}";
        DebugLog(L"SetMainVolumeEditText OFF\n");
    } else {
        char b[32];
        // The value is already whole, so %g prints no decimals: -12.4 shows as -12dB.
        std::snprintf(b, sizeof b, cfg.mVOLUME_SHOW_NO_DB ? "%g" : "%gdB", r);
        text = b;
    }
    DebugLog(L"SetMainVolumeEditText %S\n", text);
    WriteEditText(Ctl("edit_main_volume"), text);
}

void EqualizerManager::SetMainVolumeEdit() {
    kit::Control* edit = Ctl("edit_main_volume");
    if (!edit || IsUnchangedCommit(edit)) return;
    const std::string text = edit->GetText();
    DebugLog(L"SetMainVolumeEdit %S\n", text);
    const ModelCfg& cfg = CurModelCfg();
    // strtod ignores what follows the number, so "-12dB" reads as -12, and text without a number
    // reads as 0.
    double v = IsOffText(text) ? cfg.mMAIN_VOLUME_SLIDER_MIN : std::strtod(text.c_str(), nullptr);
    // strtod also accepts "nan" and "inf", and NaN would pass through the clamp below.
    if (!std::isfinite(v)) v = 0.0;
    if (auto* slider = look::AsSlider(Ctl("slider_main_volume"))) {
        // The value goes through the slider and is read back, so that what is stored and sent is
        // what the slider shows.
        SetSliderClamped(slider, v);
        v = slider->GetValue();
    } else {
        v = std::clamp(v, static_cast<double>(cfg.mMAIN_VOLUME_SLIDER_MIN), static_cast<double>(cfg.mMAIN_VOLUME_SLIDER_MAX));
    }
    // A typed volume skips the drag limit. If a held-back send is still due, it reads the scene
    // and so repeats this value, not an older one.
    SetMainVolumeRelatedAfterDecidedValue(v, true);
}

void EqualizerManager::SetMainVolumeUp(bool up) {
    DebugLog(L"SetMainVolumeUp %d \n", up ? 1 : 0);
    // Going through SetMainVolumeSlider puts repeated presses under the same send limit as a drag.
    if (StepSlider(look::AsSlider(Ctl("slider_main_volume")), up, 1)) SetMainVolumeSlider();
}

// Takes the state from the button, which the click has already changed. SetMainMuteValue goes the
// other way and sets the button from a given state.
void EqualizerManager::SetMainMute() {
    const bool m = look::IsSelected(Ctl("main_mute"));
    DebugLog(L"set main mute to %d\n", m ? 1 : 0);
    mCurProfile.mMainMute = m;
    mDeviceLink.Mute_Ctrl(m ? 1 : 0, mSendImmediate != 0);
}

void EqualizerManager::SetMainMuteValue(bool m) {
    look::SetSelectedState(Ctl("main_mute"), m);
    DebugLog(L"set main mute to %d\n", m ? 1 : 0);
    mCurProfile.mMainMute = m;
    mDeviceLink.Mute_Ctrl(m ? 1 : 0, mSendImmediate != 0);
}

// ---- ACC -----------------------------------------------------------------------------------

void EqualizerManager::SetAccRelatedAfterDecidedValue(int v) {
    DebugLog(L"SetAccRelatedAfterDecidedValue %d\n", v);
    mCurProfile.mAccDelay = v;
    mDeviceLink.Set_Acc(v, mSendImmediate != 0);
    std::string text = std::to_string(v);
    auto* slider = look::AsSlider(Ctl("slider_acc"));
    if (!CurModelCfg().mNO_OFF_FOR_ACC && slider && v == slider->GetMinValue()) text = "${off}";
    kit::Control* edit = Ctl("edit_acc");
    WriteEditText(edit, text);
    FocusAndSelectAll(edit);
}

void EqualizerManager::SetAccSlider() {
    auto* slider = look::AsSlider(Ctl("slider_acc"));
    // Without a slider the stored delay is simply applied and sent again.
    const int v = slider ? slider->GetValue() : mCurProfile.mAccDelay;
    DebugLog(L"SetAccSlider %g\n", static_cast<double>(v));
    SetAccRelatedAfterDecidedValue(v);
}

void EqualizerManager::SetAccEdit() {
    kit::Control* edit = Ctl("edit_acc");
    if (!edit || IsUnchangedCommit(edit)) return;
    const std::string text = edit->GetText();
    DebugLog(L"SetAccEdit %S\n", text);
    auto* slider = look::AsSlider(Ctl("slider_acc"));
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (slider) {
        // Off has no number of its own; it is the slider's minimum, the same position that is
        // shown as off.
        if (IsOffText(text)) v = slider->GetMinValue();
        SetSliderClamped(slider, static_cast<double>(v));
        v = slider->GetValue();
    } else {
        // The value travels as one byte.
        v = std::clamp(v, 0L, 255L);
    }
    SetAccRelatedAfterDecidedValue(static_cast<int>(v));
}

void EqualizerManager::SetAccUp(bool up) {
    DebugLog(L"SetAccUp %d \n", up ? 1 : 0);
    if (StepSlider(look::AsSlider(Ctl("slider_acc")), up, 1)) SetAccSlider();
}

// ---- sources and routing ---------------------------------------------------------------------

void EqualizerManager::InitSourceCombo(kit::Control* combo) {
    auto* c = dynamic_cast<kit::Combo*>(combo);
    if (!c) return;
    for (int s = 0; s <= 6; ++s) look::SetVisible(ComboItem(c, kSources[s].item), SourceInputCount(s) != 0);
    // Source 9 is hidden when it has no inputs; otherwise its visibility is left as it is.
    if (SourceInputCount(9) == 0) look::SetVisible(ComboItem(c, kSources[9].item), false);
    UpdateSourceComboItems(c);
}

// Where the model offers the USB option, at most one of the two entries is visible: source_scp
// when mUsbUdpOrScp is set, source_udp when it is not. Without the option only the input counts
// matter.
void EqualizerManager::UpdateSourceComboItems(kit::Control* combo) {
    const bool option = CurModelCfg().mSUPPORT_USB_DEVICE_OPTION;
    look::SetVisible(ComboItem(combo, "source_udp"), SourceInputCount(7) != 0 && (!option || !mUsbUdpOrScp));
    look::SetVisible(ComboItem(combo, "source_scp"), SourceInputCount(8) != 0 && (!option || mUsbUdpOrScp));
}

void EqualizerManager::SetInputSource() {
    auto* combo = dynamic_cast<kit::Combo*>(Ctl("btn_input_source"));
    const int s = combo ? combo->GetCurSel() : -1;
    DebugLog(L"on %s index %d\n", L"EqualizerManager::SetInputSource", s);
    // With no combo or no selection the index is -1, and the current source stays.
    if (s < 0 || s >= kInputSources) return;
    if (CurModelCfg().mENABLE_SOURCE_TICK) {
        // Every entry gets its image again, so the tick leaves the old source as it reaches the
        // new one.
        for (int i = 0; i < kInputSources; ++i)
            if (kit::Control* item = ComboItem(combo, kSources[i].item))
                item->SetBkImage(i == s ? "source_select.png" : "source_normal.png");
        mTickedSource = s;
    }
    SetInputSourceTo(s);
}

// Makes s the source of the live scene, rebuilds the routing options from the masks stored for it,
// and tells the device if connected. Each source has its own masks, so switching back brings the
// earlier routing back.
void EqualizerManager::SetInputSourceTo(int s) {
    DebugLog(L"on %s index %d\n", L"EqualizerManager::SetInputSourceTo", s);
    // A source outside the ten would index the routing tables and send source id 0.
    if (s < 0 || s >= kInputSources) return;
    const ModelCfg& cfg = CurModelCfg();
    mCurProfile.mInputSource = s;
    look::ComboSelect(Ctl("btn_input_source"), s);
    // A routing mask has 32 bits, one for each input, so more inputs than that cannot be shown.
    const int count = std::clamp(SourceInputCount(s), 0, 32);
    // The key, not its text: the button follows a later language switch.
    look::SetText(Ctl("btn_source"), kSources[s].key);
    const int maxInputs = std::clamp(cfg.mMAX_INPUT_CHANNEL_NUMBER, 0, 32);
    for (int o = 0; o < Outputs(); ++o) {
        const std::uint32_t mask = static_cast<std::uint32_t>(mCurProfile.mInputs[s][o]);
        // Runs over the model's maximum, not the source's count, so that options left from a
        // source with more inputs are cleared and hidden. With 2 inputs and mask 0x5, option 1 is
        // selected, option 2 is not, and option 3 is hidden although its bit stays stored.
        for (int i = 0; i < maxInputs; ++i) {
            kit::Control* option = Ctlf("option_ch_in%d_%d", i + 1, o);
            if (!option) continue;
            const bool used = i < count;
            look::SetSelectedState(option, used && (mask & (1u << i)) != 0);
            option->SetVisible(used);
            option->SetEnabled(used);
        }
    }
    // Offline the source is stored and shown but not sent. The ids follow the source number: 81
    // for source 0 up to 90 for source 9.
    if (look::IsSelected(Ctl("btnConnect"))) {
        mDeviceLink.Source_Switch_Ctrl(81 + s, mSendImmediate != 0);
        if (mStartMainVolumePoll) mStartMainVolumePoll();
    }
    if (cfg.mENABLE_CS_AUTO) {
        if (kit::Control* on = Ctl("btn_auto_on")) {
            // The button must be selected before the call, because SetDspOnOff takes the state to
            // store and send from it.
            look::SetSelectedState(on, true);
            SetDspOnOff(false);
        }
    }
}

// Inputs count from 1, as in the control names, and outputs from 0. Routing is changed for the
// current source only.
void EqualizerManager::SetInputIn(int input, int output) {
    DebugLog(L"SetInputIn in %d out %d\n", input - 1, output);
    const int s = mCurProfile.mInputSource;
    // The limit of 32 keeps the shift below within the width of the mask; the others keep the
    // table indexes in range.
    if (input < 1 || input > 32 || input > kMixInputs || output < 0 || output >= Outputs() || s < 0 || s >= kInputSources) return;
    const bool on = look::IsSelected(Ctlf("option_ch_in%d_%d", input, output));
    std::uint32_t mask = static_cast<std::uint32_t>(mCurProfile.mInputs[s][output]);
    const std::uint32_t bit = 1u << (input - 1);
    // Other inputs of the output keep their bits: from 0x5, switching input 2 on gives 0x7, and
    // switching input 1 off gives 0x4.
    mask = on ? (mask | bit) : (mask & ~bit);
    mCurProfile.mInputs[s][output] = static_cast<std::int32_t>(mask);
    DebugLog(L"outCh %d input = 0x%x\n", output, mask);
    mDeviceLink.Mix_Ch_Ctrl(mCurProfile.mSceneNo, s, output, output, std::span(&mask, 1), mSendImmediate != 0);
    std::int32_t& volume = mCurProfile.mInputMixVolume[s][input - 1][output];
    // A level already set is kept, and removing a route leaves its level stored, so routing the
    // input again restores it.
    if (on && volume == 0) {
        // A newly routed input plays at full mix level.
        volume = 100;
        const std::uint8_t v = 100;
        mDeviceLink.Input_Mix_Trim_Ctrl(0, s, input - 1, output, output, std::span(&v, 1), mSendImmediate != 0);
    }
}

// True selects source 8 and false source 7; the power pin gets the opposite value.
void EqualizerManager::SetUsbUdpOrScp(bool v) {
    mUsbUdpOrScp = v;
    DebugLog(L"mUsbUdpOrScp %d\n", v ? 1 : 0);
    mDeviceLink.Set_Usb_Power_Pin(v ? 0 : 1, mSendImmediate != 0);
    kit::Control* combo = Ctl("btn_input_source");
    if (!combo && !Ctl("btn_source")) return;
    if (combo) UpdateSourceComboItems(combo);
    // If the active source is the one just ruled out, its counterpart takes over. The entries are
    // updated first, so the combo is current when the new source is selected in it.
    if (mCurProfile.mInputSource == 7 && v) SetInputSourceTo(8);
    else if (mCurProfile.mInputSource == 8 && !v) SetInputSourceTo(7);
}

// ---- switches ------------------------------------------------------------------------------

bool EqualizerManager::ShowSwitch(const char* name, std::int32_t& flag, bool on, const char* onText, const char* offText) {
    kit::Control* button = Ctl(name);
    if (!button) {
        // Without the button the flag becomes 1 whatever was asked for, so a switch the model does
        // not show counts as on.
        flag = 1;
        return false;
    }
    flag = on ? 1 : 0;
    button->SetText(on ? onText : offText);
    look::SetSelectedState(button, on);
    if (CurModelCfg().mTitleBarSButtonNeedChangeColor) button->SetTextColor(on ? 0xFFFFFFFF : 0xFFFF0000);
    return true;
}

// The state a toggle should move to, read from the button's present look. A missing button gives
// on, in line with ShowSwitch.
bool EqualizerManager::SwitchTarget(const char* name) const {
    kit::Control* button = Ctl(name);
    return button ? !look::IsSelected(button) : true;
}

// Stores and shows the state without sending it, like the other setters built on ShowSwitch; the
// Toggle methods do the sending.
void EqualizerManager::SetAmpButton(bool on) { ShowSwitch("btn_amp_onoff", mCurProfile.mAmpOn, on, "${amp_on}", "${amp_off}"); }
void EqualizerManager::SetRemOut1OnOffButton(bool on) {
    DebugLog(L"SetRemOut1OnOffButton : %d\n", on ? 1 : 0);
    ShowSwitch("btn_rem_out1_onoff", mCurProfile.mRemOut1On, on, "${rem_out1_on}", "${rem_out1_off}");
}
void EqualizerManager::SetRemOut2OnOffButton(bool on) {
    DebugLog(L"SetRemOut2OnOffButton : %d\n", on ? 1 : 0);
    ShowSwitch("btn_rem_out2_onoff", mCurProfile.mRemOut2On, on, "${rem_out2_on}", "${rem_out2_off}");
}
void EqualizerManager::SetSpkOhmButton(bool on) {
    DebugLog(L"SetSpkOhmButton : %d\n", on ? 1 : 0);
    ShowSwitch("btn_2ohm_spk", mCurProfile.mSpk2Ohm, on, "${btn_2ohm_spk}", "${btn_4ohm_spk}");
}
void EqualizerManager::SetSpkOhmButton13(bool on) {
    DebugLog(L"SetSpkOhmButton13 : %d\n", on ? 1 : 0);
    ShowSwitch("btn_2ohm_spk_13", mCurProfile.mSpk2Ohm13, on, "${btn_2ohm_spk_13}", "${btn_4ohm_spk_13}");
}
void EqualizerManager::SetSpkOhmButton21(bool on) {
    DebugLog(L"SetSpkOhmButton21 : %d\n", on ? 1 : 0);
    ShowSwitch("btn_2ohm_spk_21", mCurProfile.mSpk2Ohm21, on, "${btn_2ohm_spk_21}", "${btn_4ohm_spk_21}");
}
void EqualizerManager::SetNoiseGateButton(bool on) {
    DebugLog(L"SetNoiseGateButton : %d\n", on ? 1 : 0);
    // The noise-gate flag is stored by SetNoiseGate, not by its look.
    std::int32_t unused = 0;
    ShowSwitch("btn_noise_gate", unused, on, "${btn_noise_gate_on}", "${btn_noise_gate_off}");
}

void EqualizerManager::ToggleAmp() {
    const bool on = SwitchTarget("btn_amp_onoff");
    SetAmpButton(on);
    // The command carries a mute, so amplifier on is sent as 0.
    mDeviceLink.Amp_Mute_Ctrl(on ? 0 : 1, mSendImmediate != 0);
}
// One command carries both outputs, so toggling either sends both flags. The new state must be
// stored before this runs.
void EqualizerManager::SendRemOut() {
    mDeviceLink.Rem_Out_Ctrl(mCurProfile.mRemOut1On != 0 ? 1 : 0, mCurProfile.mRemOut2On != 0 ? 1 : 0, mSendImmediate != 0);
}
void EqualizerManager::ToggleRemOut1() {
    SetRemOut1OnOffButton(SwitchTarget("btn_rem_out1_onoff"));
    SendRemOut();
}
void EqualizerManager::ToggleRemOut2() {
    SetRemOut2OnOffButton(SwitchTarget("btn_rem_out2_onoff"));
    SendRemOut();
}
void EqualizerManager::ToggleSpkOhm() {
    SetSpkOhmButton(SwitchTarget("btn_2ohm_spk"));
    // The stored flag is sent, not the toggle's target, so the device gets exactly what ShowSwitch
    // decided.
    mDeviceLink.Spk_Ohm_Ctrl(mCurProfile.mSpk2Ohm != 0 ? 1 : 0, mSendImmediate != 0);
}
// Both settings share one command, so each toggle also repeats the other's stored value.
void EqualizerManager::SendSpkOhm13_21() {
    mDeviceLink.Spk_Ohm13_21_Ctrl(mCurProfile.mSpk2Ohm13 != 0 ? 1 : 0, mCurProfile.mSpk2Ohm21 != 0 ? 1 : 0,
                                  mSendImmediate != 0);
}
void EqualizerManager::ToggleSpkOhm13() {
    SetSpkOhmButton13(SwitchTarget("btn_2ohm_spk_13"));
    SendSpkOhm13_21();
}
void EqualizerManager::ToggleSpkOhm21() {
    SetSpkOhmButton21(SwitchTarget("btn_2ohm_spk_21"));
    SendSpkOhm13_21();
}
void EqualizerManager::ToggleNoiseGate() {
    const bool on = SwitchTarget("btn_noise_gate");
    SetNoiseGateButton(on);
    SetNoiseGate(on);
}
// Writes the same flag as ToggleNoiseThreshold, but sends a different command.
void EqualizerManager::SetNoiseGate(bool on) {
    mCurProfile.mNoiseGateOn = on ? 1 : 0;
    mDeviceLink.Noise_Gate_Ctrl(on ? 1 : 0, mSendImmediate != 0);
}

void EqualizerManager::ToggleNoiseThreshold() {
    if (!CurModelCfg().mENABLE_NOISE_SWITCH) return;
    // The option's own state is taken as the new one, where ToggleNoiseGate inverts the state of
    // its button.
    const bool on = look::IsSelected(Ctl("option_noise"));
    mCurProfile.mNoiseGateOn = on ? 1 : 0;
    SetNoiseThresholdButton(on);
}

// Unlike the ShowSwitch setters, this one also sends, and without the option it does neither. It
// does not store the flag; ToggleNoiseThreshold does that beforehand.
void EqualizerManager::SetNoiseThresholdButton(bool on) {
    kit::Control* option = Ctl("option_noise");
    if (!option) return;
    option->SetText(on ? "${noise_open}" : "${noise_close}");
    look::SetSelectedState(option, on);
    // Travels as the signed byte 196 (on) or 156 (off).
    mDeviceLink.Input_Ch_Threshold_Ctrl(on ? -60 : -100, mSendImmediate != 0);
}

// Label, stored flag and command all follow the button's selected state, so a caller that wants a
// certain state sets the button first. The caller also decides on immediate sending, instead of
// mSendImmediate.
void EqualizerManager::SetDspOnOff(bool immediate) {
    kit::Control* option = Ctl("btn_auto_on");
    const bool on = look::IsSelected(option);
    look::SetText(option, on ? "DSP ON" : "DSP OFF");
    mCurProfile.mAutoEffectOn = on ? 1 : 0;
    mDeviceLink.Auto_Effect_Ctrl(mCurProfile.mSceneNo, on ? 1 : 0, immediate);
}
