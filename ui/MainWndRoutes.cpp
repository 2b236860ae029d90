/*
 * Routes a control's notification to its handler by way of one table. Dispatch walks the rows in
 * order, looks at those of the given type, and gives the first row with a matching name in each
 * stage its try. ResolveIndex then reads the number the row asks for and checks it against the
 * current model, GuardBlocks may refuse a locked band, and after that the handler runs. The order
 * of the rows is therefore part of the behaviour, and a row that is refused does not hand over to
 * a later one of its stage.
 */
#include "ui/MainWndRoutes.h"

#include <cstdio>
#include <cstdlib>

#include "controller/EqualizerManager.h"
#include "frame/ModelCfg.h"
#include "kit/Types.h"
#include "ui/routes/Routes.h"

namespace routes {

namespace {
// Short names that keep a table row on one line. The first three choose how Matches compares the
// name, the others which range ResolveIndex applies.
constexpr Match E = Match::Equal;
constexpr Match P = Match::Prefix;
constexpr Match NC = Match::NoCase;
constexpr Index NONE = Index::None;
constexpr Index CH = Index::Channel;
constexpr Index BAND = Index::Band;
constexpr Index PAIR = Index::Pair;
constexpr Index SPK = Index::Speaker;
}  // namespace

// Built on the first call and shared from then on. A row holds type, stage, kind of match, name,
// kind of index, guard flag and handler. Rows of one type have to stay grouped by stage, and a
// narrow name has to come before a wider one that would also match. "ch_mute" is matched whole, so
// "ch_mute_3" passes it by and reaches the prefix row "ch_mute_"; as a prefix, "ch_mute" would
// take both.
const std::vector<Route>& Table() {
    static const std::vector<Route> table = {
        // ---- clicks: the first matching row, then the final tests (stages 1 to 3) ----
        {"click", 0, P, "ch_output_btn", CH, false, OnOutputTypeButton},
        {"click", 0, E, "login_status_btn", NONE, false, OnLoginButton},
        {"click", 0, E, "btnConnect", NONE, false, OnConnectButton},
        {"click", 0, E, "ch_select_0", NONE, false, OnChannelPage0},
        {"click", 0, E, "ch_select_1", NONE, false, OnChannelPage1},
        {"click", 0, E, "enableAutoSave", NONE, false, OnAutoSaveSwitch},
        {"click", 0, P, "autoSave", NONE, false, OnAutoSaveSlot},
        {"click", 0, E, "btn_amp_onoff", NONE, false, OnAmp},
        {"click", 0, E, "btn_costom_eq", NONE, false, OnCustomEqButton},
        {"click", 0, E, "btn_compressor", NONE, false, OnCompressorButton},
        {"click", 0, E, "btn_rem_out1_onoff", NONE, false, OnRemOut1},
        {"click", 0, E, "btn_rem_out2_onoff", NONE, false, OnRemOut2},
        {"click", 0, E, "btn_2ohm_spk", NONE, false, OnSpkOhm},
        {"click", 0, E, "btn_2ohm_spk_13", NONE, false, OnSpkOhm13},
        {"click", 0, E, "btn_2ohm_spk_21", NONE, false, OnSpkOhm21},
        {"click", 0, E, "btn_noise_gate", NONE, false, OnNoiseGateSwitch},
        {"click", 0, E, "btn_option", NONE, false, OnOptionButton},
        {"click", 0, E, "btn_scene", NONE, false, OnSceneButton},
        {"click", 0, E, "btn_reset_eq", NONE, false, OnResetEq},
        {"click", 0, E, "btn_bypass", NONE, false, OnBypass},
        {"click", 0, E, "btn_reset_output", NONE, false, OnResetOutput},
        {"click", 0, P, "ch_enable_", CH, false, OnChannelButton},
        {"click", 0, P, "ch_bridge_", PAIR, false, OnBridgeButton},
        {"click", 0, P, "bridge_checkbox_", PAIR, false, OnBridgeBox},
        {"click", 0, P, "speaker_", SPK, false, OnSpeaker},
        {"click", 0, P, "pt_enable_", BAND, false, OnBandEnable},
        {"click", 0, E, "btn_lock_output", NONE, false, OnLockOutput},
        {"click", 0, E, "btn_link_output", NONE, false, OnLinkOutput},
        {"click", 0, E, "btn_link_select", NONE, false, OnLinkSelect},
        {"click", 0, E, "btn_reset_link", NONE, false, OnResetLink},
        {"click", 0, E, "btn_delay_down", NONE, false, OnDelayDown},
        {"click", 0, E, "btn_delay_up", NONE, false, OnDelayUp},
        {"click", 1, E, "advance_item_mixer", NONE, false, OnMixerButton},
        {"click", 2, E, "win_btn_noise_gate", NONE, false, OnNoiseGateButton},
        {"click", 3, E, "advance_item_noise_threshold", NONE, false, OnNoiseThresholdButton},
        {"click", 3, E, "btn_debug", NONE, false, OnDebugButton},
        {"click", 3, E, "btn_arg_eq", NONE, false, OnEqMode},
        {"click", 3, E, "btn_advance", NONE, false, OnAdvanceButton},
        {"click", 3, E, "btn_source", NONE, false, OnSourceButton},
        {"click", 3, E, "btn_irc", NONE, false, OnCalibrationButton},
        // ---- double clicks ----
        {"dbclick", 0, E, "btn_devices", NONE, false, OnDeviceComboDoubleClick},
        // ---- options ----
        {"selectchanged", 0, P, "ch_show_", CH, false, OnChShow},
        {"selectchanged", 0, E, "phaseCurveBtn", NONE, false, OnPhaseCurveSwitch},
        {"selectchanged", 0, E, "ch_mute", NONE, false, OnCurrentChMute},
        {"selectchanged", 0, P, "ch_mute_", CH, false, OnChMute},
        {"selectchanged", 0, E, "ch_phase", NONE, false, OnCurrentChPhase},
        {"selectchanged", 0, P, "ch_phase_", CH, false, OnChPhase},
        {"selectchanged", 0, P, "ch_solo_", CH, false, OnChSolo},
        {"selectchanged", 0, P, "ch_synchronize_", CH, false, OnChLinkButton},
        {"selectchanged", 0, P, "delay_link_", CH, false, OnDelayLinkButton},
        {"selectchanged", 0, P, "btn_auto_on", NONE, false, OnAutoOn},
        {"selectchanged", 0, P, "option_noise", NONE, false, OnNoiseSwitch},
        {"selectchanged", 0, P, "main_mute", NONE, false, OnMainMute},
        {"selectchanged", 0, P, "option_ch_in", Index::InputOutput, false, OnRouting},
        // ---- sliders, while dragged and when let go ----
        {"valuechanged", 0, P, "eq_slider_", BAND, true, OnEqSlider},
        {"valuechanged", 0, P, "slider_main_volume", NONE, false, OnMainVolumeSlider},
        {"valuechanged", 0, P, "slider_acc", NONE, false, OnAccSlider},
        {"valuechanged", 0, E, "slider_ch_volume", NONE, false, OnCurrentChVolumeSlider},
        {"valuechanged", 0, P, "slider_ch_volume_", CH, false, OnChVolumeSlider},
        {"valuechanged", 0, P, "slider_ch_delay_", CH, false, OnChDelaySlider},
        // ---- Up and Down (arrow keys, wheel) in the edit boxes ----
        {"step", 0, P, "eq_freq_", BAND, true, StepEqFreq},
        {"step", 0, P, "eq_q_", BAND, true, StepEqQ},
        {"step", 0, P, "eq_gain_", BAND, true, StepEqGain},
        {"step", 0, P, "hp_freq", NONE, false, StepHpFreq},
        {"step", 0, P, "lp_freq", NONE, false, StepLpFreq},
        {"step", 0, P, "edit_main_volume", NONE, false, StepMainVolume},
        {"step", 0, P, "edit_acc", NONE, false, StepAcc},
        {"step", 0, E, "edit_ch_volume", NONE, false, StepCurrentChVolume},
        {"step", 0, P, "edit_ch_volume_", CH, false, StepChVolume},
        {"step", 0, P, "edit_ch_delay_", CH, false, StepChDelay},
        {"step", 0, P, "spk_delay_", SPK, false, StepSpeakerDelay},
        // ---- Left and Right between the edit boxes ----
        {"ring", 0, P, "", NONE, false, MoveFocusAlongRing},
        // ---- Return and focus loss commit ----
        {"return", 0, E, "edit_main_volume", NONE, false, CommitMainVolume},
        {"return", 0, E, "edit_acc", NONE, false, CommitAcc},
        {"return", 0, P, "eq_freq_", BAND, false, MoveEqFocusOnReturn},
        {"return", 0, P, "eq_q_", BAND, false, MoveEqFocusOnReturn},
        {"return", 0, P, "eq_gain_", BAND, false, MoveEqFocusOnReturn},
        {"return", 0, P, "hp_freq", NONE, false, CommitHpFreq},
        {"return", 0, P, "lp_freq", NONE, false, CommitLpFreq},
        {"return", 0, P, "edit_ch_delay_", CH, false, CommitChDelay},
        {"return", 0, E, "edit_ch_volume", NONE, false, CommitCurrentChVolume},
        {"return", 0, P, "edit_ch_volume_", CH, false, CommitChVolume},
        {"return", 0, P, "spk_delay_", SPK, false, CommitSpeakerDelay},
        {"return", 0, P, "edit_device_name", NONE, false, OnDeviceNameCommit},
        {"killfocus", 0, E, "edit_main_volume", NONE, false, CommitMainVolume},
        {"killfocus", 0, E, "edit_acc", NONE, false, CommitAcc},
        {"killfocus", 0, P, "eq_freq_", BAND, true, CommitEqEdit},
        {"killfocus", 0, P, "eq_q_", BAND, true, CommitEqEdit},
        {"killfocus", 0, P, "eq_gain_", BAND, true, CommitEqEdit},
        {"killfocus", 0, P, "hp_freq", NONE, false, CommitHpFreq},
        {"killfocus", 0, P, "lp_freq", NONE, false, CommitLpFreq},
        {"killfocus", 0, P, "edit_ch_delay_", CH, false, CommitChDelay},
        {"killfocus", 0, E, "edit_ch_volume", NONE, false, CommitCurrentChVolume},
        {"killfocus", 0, P, "edit_ch_volume_", CH, false, CommitChVolume},
        {"killfocus", 0, P, "spk_delay_", SPK, false, CommitSpeakerDelayOnFocusLoss},
        {"killfocus", 0, P, "edit_device_name", NONE, false, OnDeviceNameCommit},
        // ---- focus: the delay sliders, then what the focused box selects ----
        {"setfocus", 0, P, "edit_ch_delay_", CH, false, OnDelayEditFocus},
        {"setfocus", 0, P, "slider_ch_delay_", CH, false, OnDelayEditFocus},
        {"setfocus", 0, P, "", NONE, false, OnOtherFocus},
        {"setfocus", 1, P, "eq_freq_", BAND, false, OnEqEditFocus},
        {"setfocus", 1, P, "eq_q_", BAND, false, OnEqEditFocus},
        {"setfocus", 1, P, "eq_gain_", BAND, false, OnEqEditFocus},
        {"setfocus", 1, P, "spk_delay_", SPK, false, OnSpeakerDelayFocus},
        {"setfocus", 1, P, "edit_ch_volume_", CH, false, OnStripFocus},
        {"setfocus", 1, P, "edit_ch_delay_", CH, false, OnStripFocus},
        {"setfocus", 1, P, "slider_ch_volume_", CH, false, OnStripFocus},
        {"setfocus", 1, P, "slider_ch_delay_", CH, false, OnStripFocus},
        // ---- combos: the delay unit always, then the first match ----
        {"itemselect", 0, P, "comb_ch_unit", NONE, false, OnDelayUnit},
        {"itemselect", 1, P, "comb_eq_type", NONE, false, OnEqType},
        {"itemselect", 1, P, "hp_type", NONE, false, OnHpType},
        {"itemselect", 1, P, "lp_type", NONE, false, OnLpType},
        {"itemselect", 1, P, "hp_slop", NONE, false, OnHpSlope},
        {"itemselect", 1, P, "lp_slop", NONE, false, OnLpSlope},
        {"itemselect", 1, E, "btn_input_source", NONE, false, OnSourceCombo},
        {"itemselect", 1, E, "btn_devices", NONE, false, OnDeviceComboSelect},
        // ---- the graph ----
        {"equalizer_eq", 0, E, "equalizer", Index::Point, true, OnGraphPoint},
        {"equalizer_eq_release", 0, E, "equalizer", Index::Point, true, OnGraphPoint},
        {"equalizer_hp", 0, E, "equalizer", Index::Point, false, OnGraphHighPass},
        {"equalizer_hp_release", 0, E, "equalizer", Index::Point, false, OnGraphHighPass},
        {"equalizer_lp", 0, E, "equalizer", Index::Point, false, OnGraphLowPass},
        {"equalizer_lp_release", 0, E, "equalizer", Index::Point, false, OnGraphLowPass},
        {"windowsize", 0, P, "", NONE, false, OnWindowSize},
        // ---- pop-up menu choices ----
        {"menu", 0, P, "output_menu", NONE, false, OnMenuOutputType},
        {"menu", 0, P, "output_item", NONE, false, OnMenuOutputType},
        {"menu", 0, P, "link_group_", Index::Group, false, OnMenuLinkGroup},
        {"menu", 0, P, "delay_link_group_", Index::Group, false, OnMenuDelayLinkGroup},
        {"menu", 0, P, "option_item_firmware_upgrade", NONE, false, OnMenuFirmwareUpgrade},
        {"menu", 0, P, "option_item_preference", NONE, false, OnMenuPreference},
        {"menu", 0, P, "option_item_about", NONE, false, OnMenuAbout},
        {"menu", 0, E, "option_item_reset_default", NONE, false, OnMenuFactoryDefault},
        {"menu", 0, P, "scene_item_", NONE, false, OnMenuScene},
        {"menu", 0, NC, "option_item_language", NONE, false, OnMenuLanguageToggle},
        {"menu", 0, NC, "option_item_language_en", NONE, false, OnMenuLanguage},
        {"menu", 0, NC, "option_item_language_cn", NONE, false, OnMenuLanguage},
        {"menu", 0, NC, "option_item_language_ru", NONE, false, OnMenuLanguage},
        {"menu", 0, NC, "option_item_language_de", NONE, false, OnMenuLanguage},
        {"menu", 0, P, "advance_item_", NONE, false, OnMenuAdvance},
        {"menu", 0, P, "source_item_", Index::Source, false, OnMenuSource},
    };
    return table;
}

// Compares a control's name with a row. Equal and Prefix mind the case, so "Btn_scene" does not
// match the row "btn_scene".
bool Matches(const Route& r, std::string_view name) {
    switch (r.match) {
    case Match::Equal: return name == r.name;
    // A name shorter than the prefix is compared as it is and fails, without reading past its end.
    // An empty prefix matches every name, even an empty one, which makes such a row the catch-all
    // of its stage.
    case Match::Prefix: return name.substr(0, std::string_view(r.name).size()) == r.name;
    case Match::NoCase: return kit::EqualsNoCase(name, r.name);
    }
    return false;
}

namespace {

// The user data as a decimal number: leading digits after an optional sign, 0 for none.
int ParseIndex(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// Reads both numbers from the control's name. "option_ch_in2_5" gives input 2 and output 5.
bool ParseInputOutput(const std::string& name, int& input, int& output) {
    int consumed = 0;
    // %n stores the characters read but does not add to the result of sscanf, so 2 means both
    // numbers were found.
    if (std::sscanf(name.c_str(), "option_ch_in%d_%d%n", &input, &output, &consumed) != 2) return false;
    // Refuses text after the second number. "option_ch_in2_5" reads 15 characters of 15 and
    // passes; "option_ch_in2_5x" reads 15 of 16 and fails.
    return static_cast<std::size_t>(consumed) == name.size();
}

}  // namespace

// Finds the number a handler works on and says whether it is in range for the current model. For
// InputOutput both numbers come from the name, and idx and input change just on success. For the
// other kinds the number comes from the user data, idx is written even if the result is false, and
// input is left alone.
bool ResolveIndex(const Route& r, const std::string& name, const std::string& userData, int& idx, int& input) {
    const ModelCfg& m = CurModelCfg();
    if (r.index == Index::InputOutput) {
        // Parsed into locals because sscanf may fill the first number and then fail on the second;
        // the caller's values must not change in that case.
        int in = 0, out = 0;
        if (!ParseInputOutput(name, in, out)) return false;
        // Inputs count from 1, outputs from 0. With 6 inputs and 8 outputs "option_ch_in6_7"
        // passes, while "option_ch_in0_7" and "option_ch_in6_8" are refused.
        if (in < 1 || in > m.mMAX_INPUT_CHANNEL_NUMBER || out < 0 || out >= m.mOUT_CHANNEL_NUMBER) return false;
        input = in;
        // The output takes the place a channel has in other rows, and the input travels beside it.
        idx = out;
        return true;
    }
    // A control without user data gives 0. That passes the ranges that start at 0, but not the
    // speakers, which count from 1.
    idx = ParseIndex(userData);
    auto within = [&](int lo, int hi) { return idx >= lo && idx <= hi; };
    switch (r.index) {
    // Such a row accepts any number, yet idx has been set above, so its handler can still read the
    // user data as a number.
    case Index::None: return true;
    case Index::Channel: return within(0, m.mOUT_CHANNEL_NUMBER - 1);
    // Two neighbouring outputs make one pair, so 8 outputs allow 0 to 3. With an odd count the
    // last output belongs to no pair: 5 outputs allow 0 and 1.
    case Index::Pair: return within(0, m.mOUT_CHANNEL_NUMBER / 2 - 1);
    // The smaller of the model's band count and 31 sets the limit: 10 bands allow 0 to 9, and 40
    // would still allow just 0 to 30.
    case Index::Band: return within(0, std::min(m.mOUTPUT_EQ_NUMBER, 31) - 1);
    case Index::Speaker: return within(1, 28);
    case Index::Slot: return within(0, 9);
    case Index::Group: return within(0, 6);
    case Index::Source: return within(0, 9);
    // Only the lower end is tested here; no upper limit is applied to graph points.
    case Index::Point: return idx >= 0;
    // Answered at the top of the function already; the case completes the switch.
    case Index::InputOutput: return false;
    }
    return false;
}

// On models with this flag the first four bands of channel 0 are locked. Band 3 of channel 0 is
// blocked, while band 4 of channel 0 and band 3 of channel 1 are not. It applies to rows with the
// guard flag: the EQ sliders, the steps and focus-loss commits of the EQ boxes, and the EQ points
// of the graph.
bool GuardBlocks(int idx, int currentChannel) {
    return CurModelCfg().mEQ_4BANDS_NOT_AJUST && idx <= 3 && currentChannel == 0;
}

// Returns how many handlers ran, at most one for each stage; 0 means that nothing matched or every
// match was refused. For "setfocus" on "edit_ch_delay_2" with user data "2", stage 0 runs
// OnDelayEditFocus and skips the catch-all row after it, then stage 1 runs OnStripFocus, and the
// result is 2.
int Dispatch(std::string_view type, Context& ctx) {
    int ran = 0;
    // No row uses -1, so the first row of the wanted type opens its stage.
    int stage = -1;
    bool stageDone = false;
    for (const Route& r : Table()) {
        if (type != r.type) continue;
        // Any change of the number opens a new stage, not just a higher one. A stage 0 row placed
        // after the stage 3 rows of its type would get a second try, which is why the rows of a
        // stage must stay together.
        if (r.stage != stage) {
            stage = r.stage;
            stageDone = false;
        }
        if (stageDone || !Matches(r, ctx.name)) continue;
        // Set before the index and the guard are tested, so a refusal ends the stage too. On a
        // model with 8 outputs a click on a "ch_enable_" button with user data "9" is refused, and
        // no later stage 0 row is tried; stages 1 to 3 still are.
        stageDone = true;
        if (!ResolveIndex(r, ctx.name, ctx.userData, ctx.idx, ctx.input)) continue;
        // Has to follow ResolveIndex, which puts the band of this row into ctx.idx; before that
        // the field may hold the number of an earlier stage.
        if (r.guarded && GuardBlocks(ctx.idx, ctx.em.mCurProfile.mCurChannel)) continue;
        // The walk goes on after the handler and reads the context again for later stages. A
        // handler may close the window, but the context and the controller have to stay alive, and
        // a changed ctx.name would alter what matches next.
        r.handler(ctx);
        ++ran;
    }
    return ran;
}

}  // namespace routes
