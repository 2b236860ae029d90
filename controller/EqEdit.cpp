// EQ band editing: graph drags, typed values, the gain slider, arrow steps, band type,
// band on/off, bypass, PEQ/GEQ mode and reset. Every edit goes to the current channel and
// to the channels tied to it (its link group and its partner).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "model/ProfileDefaults.h"
#include "platform/Clock.h"

// Turns actions on the EQ controls into changes of the stored bands, sends them to the device and
// refreshes the table and the graph. Typed values and arrow steps meet in CommitEqEdit, which
// tidies the texts and passes the values to ApplyBandEdit; slider moves join there directly. Graph
// drags take their own route through EqualizerCallback, where sending is limited by a shared time
// stamp. On both routes, an edit that ends a bypass first zeroes the gains the bypass was hiding
// and only then stores the new value.
const std::uint32_t gEqTypeColors[8] = {0x00666666, 0xFF0088FF, 0xFF00AEAE, 0xFF0000E3,
                                        0xFFFF0000, 0xFFFF8040, 0xFF8600FF, 0xFF666666};
// Time of the last send during a graph drag, shared by band points and crossover handles.
std::uint64_t gEqLastSendTick = 0;

namespace {

constexpr float kGainMin = -18.0f, kGainMax = 12.0f;
constexpr int kFreqMax = 20000;

// The integer value of a text: a sign and digits after leading white space, else 0.
int IntValue(const std::string& text) {
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // long can be wider than int, so the value is clamped before the cast.
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}
double DecimalValue(const std::string& text) {
    const double v = std::strtod(text.c_str(), nullptr);
    // strtod also accepts "nan" and "inf"; they become 0 because neither could be rounded to a
    // slider position later.
    return std::isfinite(v) ? v : 0.0;
}

std::string Fmt1(double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", v);
    return t;
}
std::string FmtQ(double q) {
    char t[32];
    std::snprintf(t, sizeof t, "%.*f", std::clamp(CurModelCfg().mEQ_FACTOR_PRECISION, 0, 6), q);
    return t;
}

// Only the result 1 counts as consent; any other way of leaving the box declines.
bool Confirm(kit::WindowHandle owner, const char* key) { return ShowMsgWnd(owner, "${tips}", key) == 1; }

kit::Slider* SliderOf(kit::Control* c) { return dynamic_cast<kit::Slider*>(c); }
int SliderClamp(kit::Slider* s, int v) {
    if (!s) return v;
    // std::clamp needs its lower bound first, so the ends are sorted in case a slider has its
    // minimum above its maximum.
    return std::clamp(v, std::min(s->GetMinValue(), s->GetMaxValue()), std::max(s->GetMinValue(), s->GetMaxValue()));
}
void SelectAll(kit::Control* c) {
    if (auto* e = dynamic_cast<kit::Edit*>(c)) e->SetSelAll();
}

// The graph places a point to the pixel, finer than the band table shows it and the wire
// carries it (tenths of a dB, Q to the shown digits): a drag to 5.77 dB showed "5.8" and
// went out as 5.7. A dragged value is kept at that resolution, as typed ones are.
float SnapGain(float g) { return static_cast<float>(std::round(static_cast<double>(g) * 10.0) / 10.0); }
float SnapQ(float q) {
    // With 2 shown digits the factor is 100: a Q of 1.237 becomes 123.7, rounds to 124 and is kept
    // as 1.24.
    const double units = std::pow(10.0, std::clamp(CurModelCfg().mEQ_FACTOR_PRECISION, 0, 6));
    return static_cast<float>(std::round(static_cast<double>(q) * units) / units);
}

float ClampQ(float q) {
    const ModelCfg& m = CurModelCfg();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    return std::clamp(q, m.mEQ_FACTOR_MIN, std::max(m.mEQ_FACTOR_MIN, m.mEQ_FACTOR_MAX));
}
int ClampFreq(int f) { return std::clamp(f, CurModelCfg().mEQ_FREQ_MIN, std::max(CurModelCfg().mEQ_FREQ_MIN, kFreqMax)); }

// Adds absolute values, so +3 and -3 give 6 and not 0: the sum is 0 only when each band is flat.
// Disabled bands count too, because their gain is still stored.
float GainSum(const Profile& p, int ch) {
    float s = 0.0f;
    const int n = std::clamp(p.BandCount(ch), 0, kEqBandsPerOutput);
    for (int j = 0; j < n; ++j) s += std::fabs(p.mEqBands[ch][j].gain);
    return s;
}

}  // namespace

// Reads plain hertz or a K notation in which the digit after the K stands for hundreds: "1K5" is 1
// * 1000 + 5 * 100 = 1500, and "2k" is 2000.
int ParseEqFrequency(const std::string& text) {
    std::size_t p = text.find('K');
    // A K in first place has no number before it and is not taken as a thousands mark; such a text
    // ends in IntValue and gives 0.
    if (p == std::string::npos || p == 0) p = text.find('k');
    if (p != std::string::npos && p > 0) {
        const long long whole = IntValue(text.substr(0, p));
        const long long tenth = p + 1 < text.size() ? IntValue(text.substr(p + 1, 1)) : 0;
        // The sum is built in 64 bits because the thousands alone can exceed an int.
        return static_cast<int>(std::clamp<long long>(whole * 1000 + tenth * 100, INT_MIN, INT_MAX));
    }
    return IntValue(text);
}

int StepFrequency(int f, bool up) {
    const ModelCfg& m = CurModelCfg();
    // At least 1, because the logarithm below has no value for 0.
    const int fmin = std::max(1, m.mEQ_FREQ_MIN);
    if (m.mENABLE_FREQ_ADJUST_SMALL) return up ? std::min(f + 1, kFreqMax) : std::max(f - 1, fmin);
    // The range is split into 200 steps of equal ratio. From 20 Hz to 20000 Hz that is about 3.5
    // percent each, so 1000 sits nearest point 113 and steps up to 1026 or down to 957.
    const double lo = std::log10(static_cast<double>(fmin)), hi = std::log10(static_cast<double>(kFreqMax));
    // std::nearbyint rounds halves to even in the default rounding mode.
    auto point = [&](int k) { return static_cast<int>(std::nearbyint(std::pow(10.0, lo + k * (hi - lo) / 200.0))); };
    const int k0 = static_cast<int>(std::nearbyint((std::log10(static_cast<double>(std::max(f, 1))) - lo) * 200.0 / (hi - lo)));
    const int k = up ? std::min(k0 + 1, 200) : std::max(k0 - 1, 0);
    // At the low end neighbouring points can round to the same hertz. From 21, with a 20 Hz
    // minimum, the next point is 21 again, so the step goes one further and returns 22; without
    // this the arrow would stick.
    if (point(k) != f) return point(k);
    return point(up ? std::min(k0 + 2, 200) : std::max(k0 - 2, 0));
}

// The result includes c itself, so most callers skip it in their loops. It is empty when c is in
// no group or the model has no link button. Link stages are not compared here; callers that need
// that ask SameLinkStage.
std::vector<int> EqualizerManager::EqGroupMembers(int c) const {
    const ModelCfg& cfg = CurModelCfg();
    std::vector<int> out;
    if (!cfg.mHAS_LINK_SEL_CH_BUTTON || c < 0 || c >= kEqOutputs || mCurProfile.mLinkGroup[c] <= 0 ||
        c >= cfg.mOUT_LINK_NUMBER)
        return out;
    for (int i = 0; i < cfg.mOUT_LINK_NUMBER && i < kEqOutputs && i < cfg.mOUT_CHANNEL_NUMBER; ++i)
        if (mCurProfile.mLinkGroup[i] == mCurProfile.mLinkGroup[c]) out.push_back(i);
    return out;
}

void EqualizerManager::SetBypassButtonText(bool active) {
    kit::Control* b = Ctl("btn_bypass");
    // The text names what a click will do: bypass while the EQ is active, restore while it is not.
    look::SetText(b, active ? "${bypass_eq}" : "${restore_eq}");
    look::SetSelectedState(b, active);
}

void EqualizerManager::ClearChEqGains(int ch) {
    if (ch < 0 || ch >= kEqOutputs) return;
    const int n = std::clamp(mCurProfile.BandCount(ch), 0, kEqBandsPerOutput);
    for (int j = 0; j < n; ++j) {
        EqBand& b = mCurProfile.mEqBands[ch][j];
        // Bands that are already flat are neither sent nor changed, so their enable flag stays as
        // it was.
        if (std::fabs(b.gain) <= 0.001f) continue;
        b.gain = 0.0f;
        b.enable = true;
        SendChEqBand(ch, j, true);
    }
}

namespace {

// The bypass flags a band edit leaves on the edited channel and its ties: a tied channel
// is bypassed only when its own gains are all 0, and its bypass is lifted only where this
// edit cleared its stored gains (lifting it elsewhere would bring back gains the user had
// hidden).
struct BypassTies {
    // Outputs whose stored gains this edit has zeroed; applyBypass looks them up to decide where
    // the bypass may be lifted.
    std::set<int> cleared;
};

}  // namespace

// Handles a graph notification: kind 0 is a band point, 1 the high-pass handle and 2 the low-pass
// handle. The current output is stored at each accepted call, while sending waits for the interval
// or for the release.
void EqualizerManager::EqualizerCallback(int index, int kind, bool release) {
    DebugLog(L"%s cmd %d index %d\n", "EqualizerCallback", kind, index);
    const ModelCfg& cfg = CurModelCfg();
    const int c = mCurProfile.mCurChannel;
    CurveEditorView* g = Graph();
    if (!g || c < 0 || c >= kEqOutputs) return;
    const std::uint64_t now = platform::NowMs();

    if (kind == 1 || kind == 2) {
        const bool hp = kind == 1;
        const int f = hp ? g->GetHpFreq() : g->GetLpFreq();
        auto store = [&](int ch) {
            Crossover& x = mCurProfile.mChannels[ch].crossover;
            if (hp) x.SetHpFs(f);
            else x.SetLpFs(f);
        };
        store(c);
        const Crossover& x = mCurProfile.mChannels[c].crossover;
        // The frequency is read back from the crossover, so the text shows what was stored and not
        // what was asked for.
        SetEditText(Ctl(hp ? "hp_freq" : "lp_freq"), std::to_string(hp ? x.HpFs() : x.LpFs()) + "Hz");
        // A release is sent whatever the interval, so the final position of a drag reaches the
        // device.
        if (release || now - gEqLastSendTick > kEqSendIntervalMs) {
            gEqLastSendTick = now;
            // SendChFilter numbers the filters the other way round from kind: 2 is the high pass,
            // 1 the low pass.
            const int filter = hp ? 2 : 1;
            SendChFilter(c, filter, true);
            for (int i : EqGroupMembers(c)) {
                store(i);
                SendChFilter(i, filter, true);
            }
            UpdatePartnerChannel(c);
            if (mPartnerValid) {
                store(mPartnerCh);
                SendChFilter(mPartnerCh, filter, true);
            }
        }
        UpdateEqualizer(-1);
        return;
    }
    if (kind != 0) return;

    UpdatePartnerChannel(c);
    const int count = std::clamp(mCurProfile.BandCount(c), 0, kEqBandsPerOutput);
    if (index < 0 || index >= count) return;
    const EqBand point = g->GetEqPoint(index);
    const int F = point.freq;
    const float Q = SnapQ(point.Q), G = SnapGain(point.gain);
    const std::uint8_t T = point.type;
    // A reference, not a copy: when ClearChEqGains runs below, this gain changes with it.
    EqBand& stored = mCurProfile.mEqBands[c][index];
    const bool cBypassed = mCurProfile.mChannels[c].bypass;
    const float step = cfg.mEQ_FACTOR_STEP;

    // The graph reports a hover onto another point with that point's own values: nothing
    // changed, only the selection moves to it.
    if (!release) {
        // The Q test amounts to a difference of less than half a step: with a step of 0.1,
        // anything under 0.05 is the same Q. On a bypassed output the graph draws its points at 0,
        // so a gain near 0 counts as unchanged whatever is stored.
        const bool same = F == stored.freq && T == stored.type && step > std::fabs(Q - stored.Q) + step / 2 &&
                          (std::fabs(G - stored.gain) < 0.01f || (cBypassed && std::fabs(G) < 0.001f)) &&
                          stored.enable;
        if (same) {
            UpdateEqView(c);
            UpdateEqualizer(index);
            return;
        }
    }

    const std::vector<int> members = EqGroupMembers(c);
    const int partner = mPartnerValid ? mPartnerCh : -1;
    BypassTies ties;
    // A non-zero gain on a bypassed output ends the bypass. The hidden gains are zeroed first, or
    // they would all become audible again along with the one band being moved.
    if (cBypassed && std::fabs(G) > 0.001f) {
        ClearChEqGains(c);
        ties.cleared.insert(c);
        for (int i : members) {
            // A member that is not bypassed has audible gains, so those are kept.
            if (i == c || !mCurProfile.mChannels[i].bypass || !mCurProfile.SameLinkStage(i, c)) continue;
            ClearChEqGains(i);
            ties.cleared.insert(i);
        }
        if (partner >= 0) {
            ClearChEqGains(partner);
            ties.cleared.insert(partner);
        }
    }

    // Taken after the clearing and before the band is overwritten. With a hidden gain of 4 dB and
    // a drag to 3, the gain is already 0 here, so members move by +3 and not by -1.
    const float dQ = Q - stored.Q, dG = G - stored.gain;
    const int dF = F - stored.freq;
    stored = EqBand(G, Q, F, true, T);

    // Group members take the edit at every notification and are sent with c.
    std::vector<int> others;
    for (int i : members) {
        // Members may have fewer bands; one without this band is left out and not sent.
        if (i == c || index >= mCurProfile.BandCount(i)) continue;
        EqBand& b = mCurProfile.mEqBands[i][index];
        // In delta mode members keep their offset: if c goes from 2 to 5 dB, a member at -1 goes
        // to 2, and one at 11 stops at the 12 dB limit.
        if (cfg.mLINK_SELECTED_CH_EQ_WITH_DELTA)
            b = EqBand(std::clamp(b.gain + dG, kGainMin, kGainMax), ClampQ(b.Q + dQ), ClampFreq(b.freq + dF), true, T);
        else
            b = EqBand(G, Q, F, true, T);
        others.push_back(i);
    }
    if (partner >= 0 && index < mCurProfile.BandCount(partner)) mCurProfile.mEqBands[partner][index] = stored;

    bool newBypass = false;
    if (G != 0.0f) {
        look::SetSelectedState(Ctlf("pt_enable_%d", index), true);
        SetBypassButtonText(true);
    } else {
        look::SetSelectedState(Ctlf("pt_enable_%d", index), false);
        // When the last gain is dragged to 0 the output is flat, and that is recorded as bypassed.
        newBypass = GainSum(mCurProfile, c) == 0.0f;
        SetBypassButtonText(!newBypass);
    }

    // The notification that changes the bypass flag goes at once: it comes with the
    // clearing of the stored gains, which must not wait for a later move.
    const bool bypassChanges = mCurProfile.mChannels[c].bypass != newBypass;
    if (release || bypassChanges || now - gEqLastSendTick > kEqSendIntervalMs) {
        gEqLastSendTick = now;
        SendChEqBand(c, index, true);
        auto applyBypass = [&](int ch) {
            bool flag = mCurProfile.mChannels[ch].bypass;
            if (ch == c) flag = newBypass;
            else if (newBypass && GainSum(mCurProfile, ch) == 0.0f) flag = true;
            else if (!newBypass && ties.cleared.count(ch)) flag = false;
            // Sent only when the flag really changes, so a long drag does not repeat it at each
            // interval.
            if (flag != mCurProfile.mChannels[ch].bypass) {
                mCurProfile.mChannels[ch].bypass = flag;
                SendChEqBypass(ch, flag, true);
            }
        };
        applyBypass(c);
        for (int i : others) SendChEqBand(i, index, true);
        for (int i : members)
            if (i != c) applyBypass(i);
        if (partner >= 0 && index < mCurProfile.BandCount(partner)) {
            SendChEqBand(partner, index, true);
            applyBypass(partner);
        }
    }
    UpdateEqView(c);
    UpdateEqualizer(index);
}

// One changed text is enough to commit all three values of the row.
void EqualizerManager::SetChEqEdit(int b) {
    if (b < 0 || b >= kEqBandsPerOutput) return;
    kit::Control* freqEdit = Ctlf("eq_freq_%d", b);
    kit::Control* qEdit = Ctlf("eq_q_%d", b);
    kit::Control* gainEdit = Ctlf("eq_gain_%d", b);
    // A focus pass over the row without typing commits the texts the program wrote.
    if (IsUnchangedText(freqEdit) && IsUnchangedText(qEdit) && IsUnchangedText(gainEdit)) return;
    // The arrow steps call CommitEqEdit themselves and so are not subject to the check above.
    CommitEqEdit(b);
}

// Reads the three edits, corrects them, writes the accepted values back and passes them on. The
// write-back through SetEditText also marks the texts as the program's own, so the next focus pass
// does not commit them again.
void EqualizerManager::CommitEqEdit(int b) {
    if (b < 0 || b >= kEqBandsPerOutput) return;
    DebugLog(L"SetChEqEdit band=%d\n", b);
    const ModelCfg& cfg = CurModelCfg();
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs) return;
    EqBand& stored = mCurProfile.mEqBands[c][b];
    kit::Control* freqEdit = Ctlf("eq_freq_%d", b);
    kit::Control* qEdit = Ctlf("eq_q_%d", b);
    kit::Control* gainEdit = Ctlf("eq_gain_%d", b);
    kit::Slider* slider = SliderOf(Ctlf("eq_slider_%d", b));

    int F = freqEdit ? ParseEqFrequency(freqEdit->GetText()) : stored.freq;
    // A frequency out of range is dropped in favour of the stored one, whereas Q is pulled to its
    // nearest limit.
    if (F < cfg.mEQ_FREQ_MIN || F > kFreqMax) F = stored.freq;
    // The text is put into plain hertz: "1K5" becomes "1500".
    SetEditText(freqEdit, std::to_string(F));
    const float Q = ClampQ(static_cast<float>(qEdit ? DecimalValue(qEdit->GetText()) : stored.Q));
    SetEditText(qEdit, FmtQ(Q));
    float G = static_cast<float>(gainEdit ? DecimalValue(gainEdit->GetText()) : stored.gain);
    if (slider) {
        // The slider supplies the range and the resolution of the gain. The clamp to a million
        // keeps lround within what it can return, however large the typed number.
        slider->SetValue(SliderClamp(slider, static_cast<int>(std::lround(std::clamp(G * 10.0f, -1e6f, 1e6f)))));
        const float G2 = static_cast<float>(slider->GetValue() * 0.1);
        // Takes over the slider's value when it differs: 3.14 sets the slider to 31 and becomes
        // 3.1, and 40 with a slider maximum of 120 becomes 12.0.
        if (std::fabs(G2 - G) > 0.001f) G = G2;
    }
    SetEditText(gainEdit, Fmt1(G));
    if (slider) slider->SetValue(SliderClamp(slider, static_cast<int>(std::lround(G * 10.0f))));
    DebugLog(L"freqValue(%d) ,qValue(%f) ,gainValue(%.1f)\n", F, static_cast<double>(Q), static_cast<double>(G));
    // The row can lie beyond this output's bands; its texts are tidied but nothing is stored or
    // sent.
    if (b >= mCurProfile.BandCount(c)) return;
    ApplyBandEdit(b, F, Q, G, false);
}

void EqualizerManager::SetChEqSlider(int b) {
    if (b < 0 || b >= kEqBandsPerOutput) return;
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs) return;
    kit::Slider* slider = SliderOf(Ctlf("eq_slider_%d", b));
    if (!slider) return;
    const float G = static_cast<float>(slider->GetValue() / 10.0);
    // Frequency and Q as stored: the edits may hold a text that is not committed yet.
    const EqBand& stored = mCurProfile.mEqBands[c][b];
    const int F = stored.freq;
    const float Q = stored.Q;
    // Keeps the gain text in step with the slider and records it as written by the program.
    SetEditText(Ctlf("eq_gain_%d", b), Fmt1(G));
    DebugLog(L"sliderValue (%.1f) ,freqValue(%d) ,qValue(%f) @band(%d) @ channel(%d)\n", static_cast<double>(G), F,
             static_cast<double>(Q), b, c);
    if (b >= mCurProfile.BandCount(c)) return;
    ApplyBandEdit(b, F, Q, G, true);
}

// The shared part of a typed edit and a slider move: ties, bypass flags, refresh, send.
void EqualizerManager::ApplyBandEdit(int b, int F, float Q, float G, bool fromSlider) {
    const ModelCfg& cfg = CurModelCfg();
    const int c = mCurProfile.mCurChannel;
    EqBand& stored = mCurProfile.mEqBands[c][b];
    UpdatePartnerChannel(c);
    const int partner = mPartnerValid ? mPartnerCh : -1;
    const std::vector<int> members = EqGroupMembers(c);
    std::set<int> cleared;
    // Runs before the comparison and the differences below, so both measure the new gain from 0 on
    // a bypassed output and not from a gain the user could not hear.
    if (mCurProfile.mChannels[c].bypass) {
        ClearChEqGains(c);
        cleared.insert(c);
        for (int i : members) {
            if (i == c || !mCurProfile.mChannels[i].bypass || !mCurProfile.SameLinkStage(i, c)) continue;
            ClearChEqGains(i);
            cleared.insert(i);
        }
        if (partner >= 0) {
            ClearChEqGains(partner);
            cleared.insert(partner);
        }
    }
    // A typed edit that changes nothing ends here without being sent; a slider move goes on even
    // with the same values.
    if (!fromSlider) {
        const float step = cfg.mEQ_FACTOR_STEP;
        if (F == stored.freq && step > std::fabs(Q - stored.Q) + step / 2 && std::fabs(G - stored.gain) < 0.01f &&
            stored.enable)
            return;
    }
    // Must be taken before the stored band is overwritten, or the members would be moved by 0 in
    // delta mode.
    const float dQ = Q - stored.Q, dG = G - stored.gain;
    const int dF = F - stored.freq;
    stored.Q = Q;
    stored.gain = G;
    stored.freq = F;
    stored.enable = true;
    look::SetSelectedState(Ctlf("pt_enable_%d", b), true);
    for (int i : members) {
        // A member must share the link stage and have this band, otherwise the edit does not reach
        // it.
        if (i == c || !mCurProfile.SameLinkStage(i, c) || b >= mCurProfile.BandCount(i)) continue;
        EqBand& m = mCurProfile.mEqBands[i][b];
        // A delta edit leaves the member's own band type; the full copy below takes over the type
        // as well.
        if (cfg.mLINK_SELECTED_CH_EQ_WITH_DELTA)
            m = EqBand(std::clamp(m.gain + dG, kGainMin, kGainMax), ClampQ(m.Q + dQ), ClampFreq(m.freq + dF), true, m.type);
        else
            m = stored;
        SendChEqBand(i, b, true);
    }
    if (partner >= 0 && b < mCurProfile.BandCount(partner)) {
        mCurProfile.mEqBands[partner][b] = stored;
        SendChEqBand(partner, b, true);
    }
    bool newBypass = false;
    if (std::fabs(G) > 0.001f) {
        look::SetSelectedState(Ctlf("pt_enable_%d", b), true);
        SetBypassButtonText(true);
    } else {
        look::SetSelectedState(Ctlf("pt_enable_%d", b), false);
        const float s = GainSum(mCurProfile, c);
        // A slider move accepts a sum below 0.01 as flat, while a typed edit needs exactly 0.
        const bool zero = fromSlider ? s < 0.01f : s == 0.0f;
        SetBypassButtonText(!zero);
        newBypass = zero;
    }
    // Called once the members and the partner hold their new gains, because GainSum on a tied
    // output has to see the result of this edit. A tied output that still has gain stays out of
    // the bypass.
    auto applyBypass = [&](int ch) {
        bool flag = mCurProfile.mChannels[ch].bypass;
        if (ch == c) flag = newBypass;
        else if (newBypass && GainSum(mCurProfile, ch) == 0.0f) flag = true;
        else if (!newBypass && cleared.count(ch)) flag = false;
        if (flag != mCurProfile.mChannels[ch].bypass) {
            mCurProfile.mChannels[ch].bypass = flag;
            SendChEqBypass(ch, flag, true);
        }
    };
    applyBypass(c);
    for (int i : members)
        if (i != c) applyBypass(i);
    if (partner >= 0) applyBypass(partner);
    UpdateEqualizer(b);
    // The current output's band goes out after its ties and after the bypass flags. No interval
    // applies on this route, so each call that gets here sends.
    SendChEqBand(c, b, true);
}

// Steps from the stored frequency, not from the text in the edit, so a number typed but not
// committed is replaced.
void EqualizerManager::SetEqFreqUp(int b, bool up) {
    DebugLog(L"SetEqFreqUp index(%d) up(%d)\n", b, up ? 1 : 0);
    const int c = mCurProfile.mCurChannel;
    if (b < 0 || b >= kEqBandsPerOutput || c < 0 || c >= kEqOutputs) return;
    kit::Control* edit = Ctlf("eq_freq_%d", b);
    if (edit) edit->SetFocus();
    const int f = mCurProfile.mEqBands[c][b].freq;
    // At either end of the range nothing is written or sent.
    if ((up && f == kFreqMax) || (!up && f == CurModelCfg().mEQ_FREQ_MIN)) return;
    // The step is passed on as text: CommitEqEdit reads it back from the edit and treats it like a
    // typed value.
    look::SetText(edit, std::to_string(StepFrequency(f, up)));
    CommitEqEdit(b);
    // Selected again after the commit has rewritten the text, so typing replaces it at once.
    SelectAll(edit);
}

void EqualizerManager::SetEqQUp(int b, bool up) {
    DebugLog(L"SetEqQUp index(%d) up(%d)\n", b, up ? 1 : 0);
    const int c = mCurProfile.mCurChannel;
    if (b < 0 || b >= kEqBandsPerOutput || c < 0 || c >= kEqOutputs) return;
    const ModelCfg& m = CurModelCfg();
    kit::Control* edit = Ctlf("eq_q_%d", b);
    if (edit) edit->SetFocus();
    float q = mCurProfile.mEqBands[c][b].Q;
    const float step = m.mEQ_FACTOR_STEP;
    // Q is a float that has been rounded to the shown digits, so the ends are recognised within
    // half a step and not by equality.
    if ((up && std::fabs(q - m.mEQ_FACTOR_MAX) < step / 2) || (!up && std::fabs(q - m.mEQ_FACTOR_MIN) < step / 2)) return;
    // The last step may be shorter: with a step of 0.1 and a maximum of 10, a Q of 9.93 goes to 10
    // and not to 10.03.
    q = up ? std::min(q + step, m.mEQ_FACTOR_MAX) : std::max(q - step, m.mEQ_FACTOR_MIN);
    look::SetText(edit, FmtQ(q));
    CommitEqEdit(b);
    SelectAll(edit);
}

void EqualizerManager::SetEqGainUp(int b, bool up) {
    DebugLog(L"SetEqGainUp index(%d) up(%d)\n", b, up ? 1 : 0);
    if (b < 0 || b >= kEqBandsPerOutput) return;
    kit::Slider* slider = SliderOf(Ctlf("eq_slider_%d", b));
    if (!slider) return;
    const int before = slider->GetValue();
    // One slider unit is 0.1 dB, so 35 goes to 36 and the text becomes "3.6".
    slider->SetValue(SliderClamp(slider, before + (up ? 1 : -1)));
    // The slider did not move, so it is at its end and there is nothing to commit.
    if (slider->GetValue() == before) return;
    kit::Control* edit = Ctlf("eq_gain_%d", b);
    look::SetText(edit, Fmt1(slider->GetValue() * 0.1));
    CommitEqEdit(b);
    SelectAll(edit);
}

// Applies the type chosen in the combo, whose row number is the type itself, to the band selected
// in the graph. It also runs when UpdateEqualizer sets the combo; the colour and the enabled
// states are then renewed, but nothing is stored or sent.
void EqualizerManager::SetEqType() {
    auto* combo = dynamic_cast<kit::Combo*>(Ctl("comb_eq_type"));
    if (!combo) return;
    DebugLog(L"on eq comb_eq_type valuechanged\n");
    DebugLog(L"%S\n", combo->GetText());
    const int T = combo->GetCurSel();
    CurveEditorView* g = Graph();
    const int b = g ? g->GetCurrentControlIndex() : -1;
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs || b < 0 || b >= mCurProfile.BandCount(c) || b >= kEqBandsPerOutput || T < 0 || T > 7)
        return;
    look::SetBkColor(Ctlf("eq_container_%d", b), gEqTypeColors[T]);
    // Type 0 is the one with an editable gain, so the gain controls are locked for the others.
    for (const char* f : {"eq_gain_%d", "eq_slider_%d", "pt_enable_%d"}) look::SetEnabled(Ctlf(f, b), T == 0);
    DebugLog(L"SetEqType band=%d\n", b);
    EqBand& band = mCurProfile.mEqBands[c][b];
    // The refresh selects the selected band's own type; that is no choice of the user's.
    if (band.type == T) return;
    band.type = static_cast<std::uint8_t>(T);
    // The other types have no gain to edit, so a leftover value is zeroed; it would otherwise
    // still count in GainSum and keep the output from being seen as flat.
    if (T != 0) {
        band.gain = 0.0f;
        look::SetSliderValue(Ctlf("eq_slider_%d", b), 0);
        SetEditText(Ctlf("eq_gain_%d", b), "0.0");
    }
    for (int i : EqGroupMembers(c)) {
        if (i == c || !mCurProfile.SameLinkStage(i, c) || b >= mCurProfile.BandCount(i)) continue;
        EqBand& m = mCurProfile.mEqBands[i][b];
        // Members take over the type and keep their own frequency and Q, while the partner below
        // gets the whole band.
        m.type = static_cast<std::uint8_t>(T);
        if (T != 0) m.gain = 0.0f;
        SendChEqBand(i, b, true);
    }
    UpdatePartnerChannel(c);
    if (mPartnerValid && b < mCurProfile.BandCount(mPartnerCh)) {
        mCurProfile.mEqBands[mPartnerCh][b] = band;
        SendChEqBand(mPartnerCh, b, true);
    }
    UpdateEqualizer(b);
    SendChEqBand(c, b, true);
}

void EqualizerManager::OnEqEnable(int b) {
    DebugLog(L"OnEqEnable mEqIndex %d\n", b);
    const int c = mCurProfile.mCurChannel;
    if (b < 0 || b >= kEqBandsPerOutput || c < 0 || c >= kEqOutputs || b >= mCurProfile.BandCount(c)) return;
    kit::Slider* slider = SliderOf(Ctlf("eq_slider_%d", b));
    kit::Control* button = Ctlf("pt_enable_%d", b);
    // The slider tells what is audible: it is at 0 for a disabled or bypassed band even though the
    // gain is still stored.
    const float s = slider ? static_cast<float>(slider->GetValue() / 10.0) : 0.0f;
    EqBand& band = mCurProfile.mEqBands[c][b];
    if (band.enable && std::fabs(s) > 0.001f) {
        // Only the flag is cleared and the gain stays in the profile: a band at 4.5 dB shows 0.0
        // while off and returns to 4.5, slider 45, when switched on again.
        band.enable = false;
        look::SetSelectedState(button, false);
        if (slider) slider->SetValue(SliderClamp(slider, 0));
        SetEditText(Ctlf("eq_gain_%d", b), "0.0");
        SendChEqBand(c, b, true);
        UpdateEqualizer(-1);
    } else if (!band.enable && std::fabs(band.gain - s) > 0.001f) {
        look::SetSelectedState(button, true);
        band.enable = true;
        if (slider) slider->SetValue(SliderClamp(slider, static_cast<int>(std::lround(band.gain * 10.0f))));
        SetEditText(Ctlf("eq_gain_%d", b), Fmt1(band.gain));
        SendChEqBand(c, b, true);
        UpdateEqualizer(-1);
    }
    for (int i : EqGroupMembers(c)) {
        if (i == c || !mCurProfile.SameLinkStage(i, c) || b >= mCurProfile.BandCount(i)) continue;
        // Ties take over the on/off state alone; their gains remain their own.
        mCurProfile.mEqBands[i][b].enable = band.enable;
        SendChEqBand(i, b, true);
    }
    UpdatePartnerChannel(c);
    if (mPartnerValid && b < mCurProfile.BandCount(mPartnerCh)) {
        mCurProfile.mEqBands[mPartnerCh][b].enable = band.enable;
        SendChEqBand(mPartnerCh, b, true);
    }
    // The click may have toggled the button by itself, so its state is set from the slider: a flat
    // band is not shown as on.
    look::SetSelectedState(button, slider && slider->GetValue() != 0);
    bool any = false;
    // One lit band is enough for the bypass button to offer the bypass.
    for (int j = 0; j < mCurProfile.BandCount(c) && j < kEqBandsPerOutput; ++j)
        any = any || look::IsSelected(Ctlf("pt_enable_%d", j));
    SetBypassButtonText(any);
}

void EqualizerManager::SetOutputBypass() {
    DebugLog(L"on %s\n", "EqualizerManager::SetOutputBypass");
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs) return;
    const int n = std::clamp(mCurProfile.BandCount(c), 0, kEqBandsPerOutput);
    // Sums what the sliders show, while GainSum below sums what is stored. A non-zero slider sum
    // means there is something to bypass; sliders at 0 with stored gains mean there is something
    // to restore. With both at 0 no question is asked and the flag is simply cleared.
    long t = 0;
    for (int j = 0; j < n; ++j)
        if (auto* s = SliderOf(Ctlf("eq_slider_%d", j))) t += std::abs(s->GetValue());
    const float s = GainSum(mCurProfile, c);
    bool flag = false;
    if (t != 0) {
        // Declining returns before a flag, a text or the device has been touched.
        if (!Confirm(mMainWnd, "${bypass_all_eq_tips}")) return;
        SetBypassButtonText(false);
        flag = true;
    } else if (s != 0.0f) {
        if (!Confirm(mMainWnd, "${restore_all_eq_tips}")) return;
        SetBypassButtonText(true);
    }
    // The current output, its group and its partner all get the same flag, whatever each had
    // before.
    auto apply = [&](int ch) {
        mCurProfile.mChannels[ch].bypass = flag;
        SendChEqBypass(ch, flag, true);
    };
    apply(c);
    for (int i : EqGroupMembers(c))
        if (i != c) apply(i);
    UpdatePartnerChannel(c);
    if (mPartnerValid) apply(mPartnerCh);
    // Must follow the flags, because the table shows 0.0 or the stored gains depending on them.
    UpdateEqView(c);
    UpdateEqualizer(-1);
}

// Switches between PEQ and GEQ mode after a question. The mode lives in the button's selected
// state, and no band is changed or sent.
void EqualizerManager::SetOutputEqMode() {
    kit::Control* button = Ctl("btn_arg_eq");
    if (!button) return;
    const bool peq = look::IsSelected(button);
    if (peq) {
        if (!Confirm(mMainWnd, "${geq_mode_tips}")) return;
        look::SetSelectedState(button, false);
    } else {
        if (!Confirm(mMainWnd, "${peq_mode_tips}")) return;
        look::SetSelectedState(button, true);
    }
    const bool now = look::IsSelected(button);
    look::SetText(button, now ? "${peq_mode}" : "${geq_mode}");
    // Reads the button again to lock or unlock the frequency and Q edits, so the state has to be
    // set before this call.
    UpdateEqView(mCurProfile.mCurChannel);
    if (CurveEditorView* g = Graph()) g->SetDragAllDirection(now);
    UpdateEqualizer(-1);
}

void EqualizerManager::SetOutputEqReset() {
    DebugLog(L"on %s\n", "EqualizerManager::SetOutputEqReset");
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs) return;
    if (!Confirm(mMainWnd, "${reset_all_eq_tips}")) return;
    const int n = std::clamp(mCurProfile.BandCount(c), 0, kEqBandsPerOutput);
    InitEqBands(mCurProfile.mEqBands[c], n);
    // The group includes c, so a linked output also has its own bands sent one by one here. With
    // no group the loop is empty and the reset command below does the work.
    for (int j : EqGroupMembers(c)) {
        if (!mCurProfile.SameLinkStage(j, c)) continue;
        const int m = std::clamp(mCurProfile.BandCount(j), 0, kEqBandsPerOutput);
        InitEqBands(mCurProfile.mEqBands[j], m);
        for (int band = 0; band < m; ++band) SendChEqBand(j, band, true);
    }
    UpdatePartnerChannel(c);
    const int partner = mPartnerValid ? mPartnerCh : -1;
    // The partner is initialised with the band count of c and is not sent band by band; the reset
    // command names it instead.
    if (partner >= 0) InitEqBands(mCurProfile.mEqBands[partner], n);
    UpdateEqView(c);
    SetBypassButtonText(true);
    UpdateEqualizer(-1);
    // The second entry is 0 when there is no partner, and the span below then has length 1, so
    // that 0 is not taken for output 0.
    std::uint8_t list[2] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(partner >= 0 ? partner : 0)};
    mDeviceLink.PEQ_Reset_Ctrl(mCurProfile.mSceneNo, 0, std::span<const std::uint8_t>(list, partner >= 0 ? 2 : 1),
                               mSendImmediate != 0);
}
