// Channel delay and its units. The delay is stored in ms; the user sees and types it in
// ms, cm or inches (the selection of "comb_ch_unit": 0, 1, 2), and the slider holds µs.
// Without fractional delays a delay set in cm or inches is snapped to a whole unit, so
// that what is shown is what is stored and sent.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Slider.h"

namespace {

constexpr int kDelayStepUs = 21;

// A negative configured count becomes 0, so the channel loops do nothing and ValidOutput rejects
// every index; a count above kEqOutputs is cut down to it.
int Outputs() { return std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER, 0, kEqOutputs); }
bool ValidOutput(int ch) { return ch >= 0 && ch < Outputs(); }

double MaxMs() { return CurModelCfg().mMAX_DELAY_MS; }
// The unit maximum of cm (1) or inches (2).
double UnitMax(int unit) { return unit == 1 ? CurModelCfg().mMAX_DELAY_CM : CurModelCfg().mMAX_DELAY_INCH; }
bool WholeUnits(int unit) { return unit == 1 || unit == 2; }
// The finite test has to come first: NaN compares false with both bounds, so std::clamp would hand
// it through. Infinity also gives 0 here, not the maximum.
double ClampMs(double ms) {
    if (!std::isfinite(ms)) return 0.0;
    return std::clamp(ms, 0.0, MaxMs());
}
// The value's type picks the overload, so a format with %f belongs here and one with %ld to the
// other.
std::string Printf(const char* format, double v) {
    char b[48];
    std::snprintf(b, sizeof b, format, v);
    return b;
}
std::string Printf(const char* format, long v) {
    char b[48];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

}  // namespace

std::string FormatDelayText(int unit, double ms) {
    const ModelCfg& cfg = CurModelCfg();
    const double d = ClampMs(ms);
    const bool vertical = cfg.mENABLE_VERTICAL_SLIDER;
    if (!WholeUnits(unit)) return Printf(vertical ? "%.3f" : "%.3f ms", d);
    // Units are converted by the ratio of the two maxima. With maxima of 20 ms and 692 cm, 1 ms
    // gives 1 * 692 / 20 = 34.6 cm.
    const double value = d * UnitMax(unit) / MaxMs();
    if (cfg.mFLOAT_DELAY) {
        if (unit == 1) return Printf(vertical ? "%.2f" : "%.2f cm", value);
        return Printf(vertical ? "%.3f" : "%.2f in", value);
    }
    const long n = std::lround(value);
    if (unit == 1) return Printf(vertical ? "%ld" : "%ld cm", n);
    return Printf(vertical ? "%ld" : "%ld in", n);
}

double SnapDelayToUnit(int unit, double ms) {
    const ModelCfg& cfg = CurModelCfg();
    const double d = ClampMs(ms);
    if (!WholeUnits(unit)) return d;
    // With a vertical slider the delay is snapped even when fractional delays are on.
    if (cfg.mFLOAT_DELAY && !cfg.mENABLE_VERTICAL_SLIDER) return d;
    const double n = static_cast<double>(std::lround(d * UnitMax(unit) / MaxMs()));
    return n * MaxMs() / UnitMax(unit);
}

double DelayUnitValueToMs(int unit, double v, std::string* text) {
    const ModelCfg& cfg = CurModelCfg();
    if (!std::isfinite(v) || v < 0.0) v = 0.0;
    const bool vertical = cfg.mENABLE_VERTICAL_SLIDER;
    if (!WholeUnits(unit)) {
        const double ms = std::min(v, MaxMs());
        if (text) *text = Printf(vertical ? "%.3f" : "%.3f ms", ms);
        return ms;
    }
    const double max = UnitMax(unit);
    // This branch applies no upper limit; for a value from the edit field, SnapDelayToUnit clamps
    // the result before it is stored.
    if (cfg.mFLOAT_DELAY && !vertical) {
        if (text) *text = Printf(unit == 1 ? "%.2f cm" : "%.2f in", v);
        return v * MaxMs() / max;
    }
    // Comparing before rounding keeps an entry such as 1e300 away from lround, whose result is
    // unspecified when it does not fit a long.
    const long n = v > max ? std::lround(max) : std::lround(v);
    if (text) *text = Printf(vertical ? "%ld" : (unit == 1 ? "%ld cm" : "%ld in"), n);
    return static_cast<double>(n) * MaxMs() / max;
}

// A missing combo and an empty selection (negative index) both read as 0, that is ms.
int EqualizerManager::CurrentDelayUnit() const {
    auto* combo = dynamic_cast<kit::Combo*>(Ctl("comb_ch_unit"));
    const int sel = combo ? combo->GetCurSel() : 0;
    return sel < 0 ? 0 : sel;
}

// Snaps first, so that the profile, the text, the slider and the device all get the same delay. It
// does not touch tied channels, which is why the link methods can call it for each of them without
// starting another round of linking.
void EqualizerManager::SetChDelay(int ch, double ms) {
    if (!ValidOutput(ch)) return;
    const double d = SnapDelayToUnit(CurrentDelayUnit(), ms);
    mCurProfile.mChannels[ch].delay = static_cast<float>(d);
    SetChDelayEditText(ch, mCurProfile.mChannels[ch].delay);
    SetChDelaySliderPos(ch, d * 1000.0);
    UpdateSpeaker(ch);
    SendChDelay(ch, mCurProfile.mChannels[ch].delay, true);
}

// Entry for a user's change: applies it to ch, then carries it to the tied channels. The
// difference is taken between stored values, after snap and clamp: from 2 ms, a request for 25 ms
// with a 20 ms maximum moves the ties by 18, not 23.
void EqualizerManager::SetChDelayValue(int ch, double ms) {
    if (!ValidOutput(ch)) return;
    const ModelCfg& cfg = CurModelCfg();
    const double old = mCurProfile.mChannels[ch].delay;
    SetChDelay(ch, ms);
    FocusAndSelectAll(GetChDelayEdit(ch));
    const double now = mCurProfile.mChannels[ch].delay;
    const double diff = now - old;
    // A request that snaps back to the stored delay leaves the ties alone, which matters when they
    // follow by copying the value and not by difference.
    if (diff == 0.0) return;
    if (cfg.mLINK_SEL_CH_DELAY) SetLinkGroupChDelay(ch, now, diff);
    if (cfg.mLINK_LR_CH_DELAY) SetPartnerChDelay(ch, now, diff);
}

void EqualizerManager::SetChDelayEdit(int ch) {
    kit::Control* edit = GetChDelayEdit(ch);
    if (!edit || !ValidOutput(ch)) return;
    // A focus pass commits the rounded text the program wrote; reading it back would
    // move the delay by up to half a unit and shift every tie.
    if (IsUnchangedCommit(edit)) return;
    // strtod stops at the unit suffix, so "12.5 ms" reads as 12.5; text without a leading number
    // reads as 0.
    const double v = std::strtod(edit->GetText().c_str(), nullptr);
    const double ms = DelayUnitValueToMs(CurrentDelayUnit(), v, nullptr);
    DebugLog(L"%s %d ms_value = %d\n", L"EqualizerManager::SetChDelayEdit", ch, static_cast<int>(ms));
    SetChDelayValue(ch, ms);
}

void EqualizerManager::SetChDelaySlider(int ch) {
    if (kit::Slider* s = GetChDelaySlider(ch)) SetChDelayValue(ch, s->GetValue() * 0.001);
}

void EqualizerManager::SetChDelayUp(int ch, bool up) {
    DebugLog(L"SetChDelayUp %d \n", up ? 1 : 0);
    if (!ValidOutput(ch)) return;
    const int unit = CurrentDelayUnit();
    if (WholeUnits(unit) && !CurModelCfg().mFLOAT_DELAY) {
        // 21 µs is less than half a cm or inch, so the snap would undo it: one whole unit.
        const double max = UnitMax(unit);
        // Counts from the nearest whole unit: a stored 34.6 cm steps up to 36 and down to 34.
        const long n = std::lround(mCurProfile.mChannels[ch].delay * max / MaxMs()) + (up ? 1 : -1);
        const long limit = std::lround(max);
        // A step past either end is dropped, so nothing is stored or sent again at the limit.
        if (n < 0 || n > limit) return;
        SetChDelayValue(ch, static_cast<double>(n) * MaxMs() / max);
        return;
    }
    if (StepSlider(GetChDelaySlider(ch), up, kDelayStepUs)) SetChDelaySlider(ch);
}

void EqualizerManager::SetChDelayEditText(int ch, float ms) {
    WriteEditText(GetChDelayEdit(ch), FormatDelayText(CurrentDelayUnit(), ms));
}

void EqualizerManager::SetChDelaySliderPos(int ch, double us) { SetSliderClamped(GetChDelaySlider(ch), us); }

// With delta linking the offsets between channels survive: if ch goes from 2 to 5 ms, a tied
// channel at 3 ms goes to 6. Without it, that channel goes to 5.
double EqualizerManager::TiedDelay(int t, double ms, double diff) const {
    return CurModelCfg().mLINK_CH_DELAY_WITH_DELTA ? mCurProfile.mChannels[t].delay + diff : ms;
}

void EqualizerManager::SetLinkGroupChDelay(int ch, double ms, double diff) {
    if (!ValidOutput(ch)) return;
    const std::int32_t* groups =
        CurModelCfg().mHAS_DELAY_LINK_BUTTON ? mCurProfile.mDelayLinkGroup : mCurProfile.mLinkGroup;
    const int group = groups[ch];
    // Groups start at 1; 0 means the channel is in none.
    if (group < 1) return;
    // mPartnerCh and mPartnerValid are shared state. They are pointed at ch for this pass and
    // recomputed for the current channel at the end. The partner is skipped in the loop so that,
    // with both links on, a delta is not added to it twice.
    UpdatePartnerChannel(ch);
    const int partner = mPartnerValid ? mPartnerCh : -1;
    for (int t = 0; t < Outputs(); ++t)
        if (t != ch && t != partner && groups[t] == group) SetChDelay(t, TiedDelay(t, ms, diff));
    UpdatePartnerChannel(mCurProfile.mCurChannel);
}

void EqualizerManager::SetPartnerChDelay(int ch, double ms, double diff) {
    UpdatePartnerChannel(ch);
    if (mPartnerValid) SetChDelay(mPartnerCh, TiedDelay(mPartnerCh, ms, diff));
    UpdatePartnerChannel(mCurProfile.mCurChannel);
}

// Puts ch into delay group 1 to 6, or takes it out with 0. Other members keep their delays; at
// most the joining channel changes.
void EqualizerManager::SetChDelayLink(int ch, int group) {
    if (!ValidOutput(ch) || group < 0 || group > 6) return;
    kit::Control* button = Ctlf("delay_link_%d", ch);
    look::SetBkColor(button, LinkGroupColor(group));
    look::SetTextColor(button, LinkGroupColor(group));
    DebugLog(L"channel %d dealy link seleted %d\n", ch, group);
    mCurProfile.mDelayLinkGroup[ch] = group;
    if (!CurModelCfg().mLINK_CH_DELAY_WITH_DELTA && group > 0) {
        // The joining channel takes the delay of its new group, stored and sent, so that
        // what it shows is what the device has.
        int from = ch;
        // The member with the highest index wins. If the group has no other member, from stays ch
        // and the delay is kept.
        for (int t = 0; t < Outputs(); ++t)
            if (t != ch && mCurProfile.mDelayLinkGroup[t] == group) from = t;
        if (from != ch) SetChDelay(ch, mCurProfile.mChannels[from].delay);
    }
    UpdateLinkButton();
    SetCurChannelChange(ch);
}

void EqualizerManager::OnChDelayLink(int ch, int group) {
    if (!ValidOutput(ch)) return;
    SetChDelayLink(ch, group);
    // Bridged outputs are neighbours sharing one mBridge entry, and both join the group: for ch 5
    // the entry is 5 / 2 = 2 and the other half is 5 ^ 1 = 4.
    if (mCurProfile.mBridge[ch / 2] != 0) SetChDelayLink(ch ^ 1, group);
}

void EqualizerManager::HideAllChDelaySliders() {
    const ModelCfg& cfg = CurModelCfg();
    if (cfg.mENABLE_VERTICAL_SLIDER) return;
    for (int ch = 0; ch < Outputs(); ++ch) {
        look::SetVisible(Ctlf("slider_ch_delay_%d", ch), false);
        look::SetVisible(Ctlf("container_ch_delay_%d", ch), false);
        look::SetVisible(Ctlf("control_empty_%d", ch), true);
        if (!cfg.mENABLE_INPUT_MIXER) look::SetVisible(Ctlf("input_456_%d", ch), true);
    }
}

void EqualizerManager::ShowChDelaySlider(int ch) {
    const ModelCfg& cfg = CurModelCfg();
    if (cfg.mENABLE_VERTICAL_SLIDER || !ValidOutput(ch)) return;
    // Closing every row first leaves at most one delay slider open; each closed row shows its
    // placeholder instead.
    HideAllChDelaySliders();
    look::SetVisible(Ctlf("control_empty_%d", ch), false);
    look::SetVisible(Ctlf("slider_ch_delay_%d", ch), true);
    look::SetVisible(Ctlf("container_ch_delay_%d", ch), true);
    if (!cfg.mENABLE_INPUT_MIXER) look::SetVisible(Ctlf("input_456_%d", ch), false);
}

// Rewrites the texts from the stored ms and sends nothing. A delay that is not whole in the new
// unit keeps its exact value until it is next set.
void EqualizerManager::OnChDelayUnitChanged() {
    DebugLog(L"on eq comb_ch_unit valuechanged\n");
    for (int ch = 0; ch < Outputs(); ++ch) {
        SetChDelayEditText(ch, mCurProfile.mChannels[ch].delay);
        UpdateSpeaker(ch);
    }
}
