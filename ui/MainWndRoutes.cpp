#include "ui/MainWndRoutes.h"

#include <cstdio>
#include <cstdlib>

#include "controller/EqualizerManager.h"
#include "frame/ModelCfg.h"
#include "kit/Types.h"
#include "ui/routes/Routes.h"

namespace routes {

namespace {
constexpr Match E = Match::Equal;
constexpr Match P = Match::Prefix;
constexpr Match NC = Match::NoCase;
constexpr Index NONE = Index::None;
constexpr Index CH = Index::Channel;
constexpr Index BAND = Index::Band;
}  // namespace

const std::vector<Route>& Table() {
    static const std::vector<Route> table = {
        // ---- clicks: the first matching row, then the final tests ----
        {"click", 0, P, "ch_output_btn", CH, false, OnOutputTypeButton},
        {"click", 0, E, "login_status_btn", NONE, false, OnLoginButton},
        {"click", 0, E, "btnConnect", NONE, false, OnConnectButton},
        {"click", 0, E, "ch_select_0", NONE, false, OnChannelPage0},
        {"click", 0, E, "ch_select_1", NONE, false, OnChannelPage1},
        {"click", 0, E, "enableAutoSave", NONE, false, OnAutoSaveSwitch},
        {"click", 0, E, "btn_costom_eq", NONE, false, OnCustomEqButton},
        {"click", 0, E, "btn_compressor", NONE, false, OnCompressorButton},
        {"click", 0, E, "btn_option", NONE, false, OnOptionButton},
        {"click", 0, E, "btn_scene", NONE, false, OnSceneButton},
        {"click", 1, E, "advance_item_mixer", NONE, false, OnMixerButton},
        {"click", 2, E, "win_btn_noise_gate", NONE, false, OnNoiseGateButton},
        {"click", 3, E, "advance_item_noise_threshold", NONE, false, OnNoiseThresholdButton},
        {"click", 3, E, "btn_debug", NONE, false, OnDebugButton},
        {"click", 3, E, "btn_advance", NONE, false, OnAdvanceButton},
        {"click", 3, E, "btn_source", NONE, false, OnSourceButton},
        {"click", 3, E, "btn_irc", NONE, false, OnCalibrationButton},
        // ---- double clicks ----
        {"dbclick", 0, E, "btn_devices", NONE, false, OnDeviceComboDoubleClick},
        // ---- options ----
        {"selectchanged", 0, E, "phaseCurveBtn", NONE, false, OnPhaseCurveSwitch},
        {"selectchanged", 0, P, "delay_link_", CH, false, OnDelayLinkButton},
        // ---- edits: Return, focus loss, focus ----
        {"return", 0, P, "eq_freq_", BAND, false, MoveEqFocusOnReturn},
        {"return", 0, P, "eq_q_", BAND, false, MoveEqFocusOnReturn},
        {"return", 0, P, "eq_gain_", BAND, false, MoveEqFocusOnReturn},
        {"return", 0, P, "edit_device_name", NONE, false, OnDeviceNameCommit},
        {"killfocus", 0, P, "edit_device_name", NONE, false, OnDeviceNameCommit},
        // ---- Left and Right between the edit boxes ----
        {"ring", 0, P, "", NONE, false, MoveFocusAlongRing},
        // ---- combos ----
        {"itemselect", 1, E, "btn_devices", NONE, false, OnDeviceComboSelect},
        // ---- window ----
        {"windowsize", 0, P, "", NONE, false, OnWindowSize},
        // ---- pop-up menu choices ----
        {"menu", 0, P, "option_item_firmware_upgrade", NONE, false, OnMenuFirmwareUpgrade},
        {"menu", 0, P, "option_item_preference", NONE, false, OnMenuPreference},
        {"menu", 0, P, "option_item_about", NONE, false, OnMenuAbout},
        {"menu", 0, NC, "option_item_language", NONE, false, OnMenuLanguageToggle},
        {"menu", 0, NC, "option_item_language_en", NONE, false, OnMenuLanguage},
        {"menu", 0, NC, "option_item_language_cn", NONE, false, OnMenuLanguage},
        {"menu", 0, NC, "option_item_language_ru", NONE, false, OnMenuLanguage},
        {"menu", 0, NC, "option_item_language_de", NONE, false, OnMenuLanguage},
        {"menu", 0, P, "advance_item_", NONE, false, OnMenuAdvance},
        {"menu", 0, P, "source_item_", Index::Source, false, OnMenuSource},
    };
    (void)BAND;
    return table;
}

bool Matches(const Route& r, std::string_view name) {
    switch (r.match) {
    case Match::Equal: return name == r.name;
    case Match::Prefix: return name.substr(0, std::string_view(r.name).size()) == r.name;
    case Match::NoCase: return kit::EqualsNoCase(name, r.name);
    }
    return false;
}

namespace {

// The user data as a decimal number: leading digits after an optional sign, 0 for none.
int ParseIndex(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

bool ParseInputOutput(const std::string& name, int& input, int& output) {
    int consumed = 0;
    if (std::sscanf(name.c_str(), "option_ch_in%d_%d%n", &input, &output, &consumed) != 2) return false;
    return static_cast<std::size_t>(consumed) == name.size();
}

}  // namespace

bool ResolveIndex(const Route& r, Context& ctx) {
    const ModelCfg& m = CurModelCfg();
    if (r.index == Index::InputOutput) {
        int in = 0, out = 0;
        if (!ParseInputOutput(ctx.name, in, out)) return false;
        if (in < 1 || in > m.mMAX_INPUT_CHANNEL_NUMBER || out < 0 || out >= m.mOUT_CHANNEL_NUMBER) return false;
        ctx.input = in;
        ctx.idx = out;
        return true;
    }
    ctx.idx = ParseIndex(ctx.userData);
    auto within = [&](int lo, int hi) { return ctx.idx >= lo && ctx.idx <= hi; };
    switch (r.index) {
    case Index::None: return true;
    case Index::Channel: return within(0, m.mOUT_CHANNEL_NUMBER - 1);
    case Index::Pair: return within(0, m.mOUT_CHANNEL_NUMBER / 2 - 1);
    case Index::Band: return within(0, std::min(m.mOUTPUT_EQ_NUMBER, 31) - 1);
    case Index::Speaker: return within(1, 28);
    case Index::Slot: return within(0, 9);
    case Index::Group: return within(0, 6);
    case Index::Source: return within(0, 9);
    case Index::InputOutput: return false;
    }
    return false;
}

bool GuardBlocks(const Context& ctx) {
    return CurModelCfg().mEQ_4BANDS_NOT_AJUST && ctx.idx <= 3 && ctx.em.mCurProfile.mCurChannel == 0;
}

int Dispatch(std::string_view type, Context& ctx) {
    int ran = 0;
    int stage = -1;
    bool stageDone = false;
    for (const Route& r : Table()) {
        if (type != r.type) continue;
        if (r.stage != stage) {
            stage = r.stage;
            stageDone = false;
        }
        if (stageDone || !Matches(r, ctx.name)) continue;
        stageDone = true;
        if (!ResolveIndex(r, ctx)) continue;
        if (r.guarded && GuardBlocks(ctx)) continue;
        r.handler(ctx);
        ++ran;
    }
    return ran;
}

}  // namespace routes
