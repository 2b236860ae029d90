/*
 * Edits a run of EQ bands of one output through text edits, sliders, on/off buttons and points
 * dragged on a curve. Notify gets the band index from the control's name and passes the message
 * on. The step methods only rewrite an edit's text and leave parsing, limiting and storing to
 * SetChEqEdit; the slider, drag, button and reset handlers write the band themselves.
 * UpdateEqualizer and SendBand both read the Profile, so a band must be written before they are
 * called. Band is the way to the data, and its null result makes the handlers do nothing.
 */
#include "dialogs/CustomEqWnd.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "controller/EqualizerManager.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "kit/Types.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "model/FilterMath.h"
#include "model/Profile.h"
#include "platform/Clock.h"
#include "ui/controls/SButton.h"
#include "ui/controls/UIEqualizer.h"

namespace {
// The upper limit for typed and stepped frequencies; the lower one comes from the model's
// mEQ_FREQ_MIN.
constexpr int kMaxFreq = 20000;
// The reset grid: third octaves from 20 Hz.
constexpr int kResetFreqs[CCustomEqWnd::kBands] = {20,  25,  32,  40,  50,  63,  80,  100, 125,  160,
                                                   200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600};

std::string Fmt(const char* f, int i) {
    char b[32];
    std::snprintf(b, sizeof b, f, i);
    return b;
}
std::string Gain(double g) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", g);
    return b;
}
// The number of decimals depends on the model; limiting it to 0 to 6 guards the format against an
// odd configuration value.
std::string Q(double q) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", std::clamp(CurModelCfg().mEQ_FACTOR_PRECISION, 0, 6), q);
    return b;
}
// A missing control, text without a number, "inf" and "nan" all give 0, so callers need only limit
// the result.
double Num(const kit::Control* c) {
    const double v = c ? std::strtod(c->GetText().c_str(), nullptr) : 0.0;
    return std::isfinite(v) ? v : 0.0;
}
void SelectText(kit::Control* c) {
    if (auto* e = dynamic_cast<kit::Edit*>(c)) e->SetSelAll();
}
// Acts only on a CSButtonUI, the class CreateControl makes for the SButton tag; other controls and
// null are ignored.
void Select(kit::Control* c, bool on) {
    if (auto* b = dynamic_cast<CSButtonUI*>(c)) b->SetSelected(on);
}
// Slider units are tenths of a dB. Without a slider the range falls back to -18 to +12.
double GainMin(const kit::Slider* s) { return s ? s->GetMinValue() * 0.1 : -18.0; }
double GainMax(const kit::Slider* s) { return s ? s->GetMaxValue() * 0.1 : 12.0; }
// Rounds instead of truncating: a stored float 2.3 is slightly below 2.3 and would otherwise
// become 22 rather than 23.
int ToSlider(double g) { return static_cast<int>(std::lround(std::clamp(g, -1e6, 1e6) * 10.0)); }
}  // namespace

// Moves a frequency one place along a grid of 200 equal steps on a logarithmic axis from the
// model's minimum to 20 kHz. With a minimum of 20, 1000 lies nearest to place 113, so up gives
// place 114, 1026 Hz, and down gives place 112, 957 Hz.
int StepLogFrequency(int f, bool up) {
    const ModelCfg& m = CurModelCfg();
    // At least 1, because the logarithm below needs a positive number.
    const int lo = std::max(m.mEQ_FREQ_MIN, 1);
    // Models with this setting move by 1 Hz and do not use the grid.
    if (m.mENABLE_FREQ_ADJUST_SMALL) return up ? std::min(f + 1, kMaxFreq) : std::max(f - 1, lo);
    const double L = std::log10(static_cast<double>(lo)), H = std::log10(static_cast<double>(kMaxFreq));
    const long k = std::lround((std::log10(static_cast<double>(std::max(f, 1))) - L) * 200.0 / (H - L));
    auto at = [&](long idx) {
        // Holding the place within 0 to 200 makes the ends of the range the last results.
        idx = std::clamp(idx, 0L, 200L);
        return static_cast<int>(std::lround(std::pow(10.0, static_cast<double>(idx) * (H - L) / 200.0 + L)));
    };
    const int d = up ? 1 : -1;
    int r = at(k + d);
    // At low frequencies neighbouring places can round to the same whole Hz, and the step would
    // get stuck. With a minimum of 20, going up from 21 finds 21 again at place 2, so place 3 is
    // used, which is 22.
    if (r == f) r = at(k + 2 * d);
    return r;
}

// Reads plain Hz or a k notation in which one digit after the k counts hundreds: "800" is 800,
// "2k" is 2000, "1k5" is 1500. The result may lie outside the valid range; callers check it.
int ParseFrequency(const std::string& text) {
    // The search starts at the second character, so a k counts only when something stands before
    // it.
    const std::size_t k = text.find_first_of("kK", 1);
    // The limit keeps head * 1000 within a 32-bit long.
    const long head = std::clamp(std::strtol(text.c_str(), nullptr, 10), -1000000L, 1000000L);
    if (k == std::string::npos) return static_cast<int>(head);
    const int tenth = k + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[k + 1])) ? text[k + 1] - '0' : 0;
    return static_cast<int>(head * 1000 + tenth * 100);
}

CCustomEqWnd::CCustomEqWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

kit::Control* CCustomEqWnd::CreateControl(std::string_view tag) {
    if (kit::EqualsNoCase(tag, "Curve")) return new UIEqualizer();
    if (kit::EqualsNoCase(tag, "SButton")) return new CSButtonUI();
    return nullptr;
}

// The bands are read by index each time: the dialog keeps no pointer into the Profile.
EqBand* CCustomEqWnd::Band(int i) {
    // mChannel is negative when InitDialog found no bands for the current output.
    if (!m_pEqualizerManager || i < 0 || i >= kBands || mChannel < 0) return nullptr;
    EqBand* row = m_pEqualizerManager->mCurProfile.ChannelBands(mChannel);
    // Dialog band i is band kFirst + i of the channel; SendBand adds the same offset for the
    // device.
    return row ? row + kFirst + i : nullptr;
}

void CCustomEqWnd::InitDialog() {
    if (m_pEqualizerManager) {
        const int ch = m_pEqualizerManager->mCurProfile.mCurChannel;
        // The channel is taken once, here, so the dialog stays on the same output while it is
        // open.
        mChannel = m_pEqualizerManager->mCurProfile.ChannelBands(ch) ? ch : -1;
    }
    mCurve = dynamic_cast<UIEqualizer*>(FindControl("equalizer"));
    for (int i = 0; i < kBands; ++i) {
        mFreq[i] = FindControl(Fmt("eq_freq_%d", i));
        mQ[i] = FindControl(Fmt("eq_q_%d", i));
        mGain[i] = FindControl(Fmt("eq_gain_%d", i));
        mSlider[i] = dynamic_cast<kit::Slider*>(FindControl(Fmt("eq_slider_%d", i)));
        mEnable[i] = FindControl(Fmt("pt_enable_%d", i));
    }
    if (mCurve) mCurve->SetDragAllDirection(true);
    UpdateEqualizer(-1);
    RefreshBands();
}

void CCustomEqWnd::RefreshBands() {
    for (int i = 0; i < kBands; ++i) {
        const EqBand* b = Band(i);
        if (!b) continue;
        for (kit::Control* c : {mFreq[i], mQ[i], mGain[i], static_cast<kit::Control*>(mSlider[i]), mEnable[i]})
            if (c) c->SetEnabled(true);
        if (mFreq[i]) mFreq[i]->SetText(Fmt("%d", b->freq));
        if (mQ[i]) mQ[i]->SetText(Q(b->Q));
        // A switched-off band shows 0.0 although the Profile keeps its real gain, which OnEqEnable
        // needs to bring it back.
        if (mGain[i]) mGain[i]->SetText(Gain(b->enable ? b->gain : 0.0));
        if (mSlider[i]) mSlider[i]->SetValue(b->enable ? ToSlider(b->gain) : 0);
        // The button is lit only when the band has an effect: on, with a gain other than zero.
        Select(mEnable[i], b->enable && b->gain != 0.0f);
    }
}

// Recomputes the whole curve from the Profile and hands it to the curve control with the band
// points. sel is the band being worked on, or -1 for none.
void CCustomEqWnd::UpdateEqualizer(int sel) {
    DebugLog(L"UpdateEqualizer \n");
    const std::uint64_t start = platform::NowMs();
    EqBand points[kBands];
    // Built on the first call and reused, since it depends only on constants.
    static const std::vector<double> axis = MakeLogFreqAxis(48000.0, UIEqualizer::kPoints);
    static double freq[1][UIEqualizer::kPoints];
    static double mag[1][UIEqualizer::kPoints];
    static double phase[1][UIEqualizer::kPoints];
    // The arrays are static and keep the last call's sums, so they must be cleared before the
    // bands are added up again.
    std::fill(std::begin(mag[0]), std::end(mag[0]), 0.0);
    std::fill(std::begin(phase[0]), std::end(phase[0]), 0.0);
    std::vector<double> m(UIEqualizer::kPoints), ph(UIEqualizer::kPoints);
    for (int i = 0; i < kBands; ++i) {
        const EqBand* b = Band(i);
        if (!b) continue;
        // A switched-off band is drawn with gain 0, the same value SendBand sends for it.
        points[i] = EqBand(b->enable ? b->gain : 0.0f, b->Q, b->freq, b->enable, 0);
        std::fill(m.begin(), m.end(), 0.0);
        PeqBandResponse(48000.0, b->freq, b->enable ? b->gain : 0.0, b->Q, axis, m, ph, b->type);
        // The magnitudes of the bands are added point by point. The phase in ph is not added, so
        // the phase curve handed over stays at zero.
        for (int k = 0; k < UIEqualizer::kPoints; ++k) mag[0][k] += m[static_cast<std::size_t>(k)];
    }
    for (int k = 0; k < UIEqualizer::kPoints && k < static_cast<int>(axis.size()); ++k) freq[0][k] = axis[static_cast<std::size_t>(k)];
    if (mCurve) {
        mCurve->SetEqPoints(points, kBands, sel);
        mCurve->setCurEqHpLp(-1, -1);
        const std::uint8_t shown[2] = {1, 1};
        mCurve->SetResponseCurves(freq, mag, phase, 1, 0, shown);
    }
    DebugLog(L"UpdateEqualizer 1 cost time %d ms\n", static_cast<int>(platform::NowMs() - start));
}

void CCustomEqWnd::SendBand(int i) {
    const EqBand* b = Band(i);
    if (!b || !m_pDeviceLink) return;
    // Switching a band off reaches the device as a gain of 0; frequency, Q and type are sent as
    // they are.
    m_pDeviceLink->EQ_Ctrl(m_pEqualizerManager->mCurProfile.mSceneNo, 0, mChannel, kFirst + i, b->freq, b->Q,
                           b->enable ? b->gain : 0.0f, b->type, false);
}

void CCustomEqWnd::Focus(const char* format, int i) {
    // The index wraps, so callers may pass i - 1 or i + 1 unchecked: -1 becomes the last band and
    // kBands becomes 0.
    if (kit::Control* c = FindControl(Fmt(format, (i + kBands) % kBands))) {
        c->SetFocus();
        SelectText(c);
    }
}

// Takes all three edits of a band together, whichever one changed. It also serves the step
// methods, which put their new value into the text first.
void CCustomEqWnd::SetChEqEdit(int i) {
    EqBand* b = Band(i);
    if (!b) return;
    DebugLog(L"SetChEqEdit band=%d\n", i);
    const ModelCfg& m = CurModelCfg();
    int f = mFreq[i] ? ParseFrequency(mFreq[i]->GetText()) : b->freq;
    // A frequency out of range is dropped in favour of the stored one, whereas Q and gain are
    // moved to the nearest limit.
    if (f < m.mEQ_FREQ_MIN || f > kMaxFreq) f = b->freq;
    if (mFreq[i]) mFreq[i]->SetText(Fmt("%d", f));
    const double q = std::clamp(Num(mQ[i]), static_cast<double>(m.mEQ_FACTOR_MIN), static_cast<double>(m.mEQ_FACTOR_MAX));
    if (mQ[i]) mQ[i]->SetText(Q(q));
    const double typed = Num(mGain[i]);
    const double g = std::clamp(typed, GainMin(mSlider[i]), GainMax(mSlider[i]));
    // Rewrites the gain text only if the limits changed the number; otherwise it stays as typed.
    if (std::fabs(g - typed) > 0.001 && mGain[i]) mGain[i]->SetText(Gain(g));
    if (mSlider[i]) mSlider[i]->SetValue(ToSlider(g));
    DebugLog(L"freqValue(%d) ,qValue(%f) ,gainValue(%.1f)\n", f, q, g);
    // Leaving an edit of an enabled band without changing anything ends here, so moving the focus
    // around sends nothing. The tolerances absorb the rounding between text and float.
    if (f == b->freq && std::fabs(q - b->Q) < 0.01 && std::fabs(g - b->gain) < 0.01 && b->enable) return;
    b->Q = static_cast<float>(q);
    b->gain = static_cast<float>(g);
    b->freq = f;
    b->enable = true;
    Select(mEnable[i], true);
    UpdateEqualizer(i);
    SendBand(i);
}

void CCustomEqWnd::OnSlider(int i) {
    EqBand* b = Band(i);
    if (!b || !mSlider[i]) return;
    const double g = mSlider[i]->GetValue() * 0.1;
    // Frequency and Q are read from the edits as well, so text typed but not yet taken over is
    // stored along with the new gain.
    int f = mFreq[i] ? ParseFrequency(mFreq[i]->GetText()) : b->freq;
    if (f < CurModelCfg().mEQ_FREQ_MIN || f > kMaxFreq) f = b->freq;
    const double q = std::clamp(Num(mQ[i]), static_cast<double>(CurModelCfg().mEQ_FACTOR_MIN),
                                static_cast<double>(CurModelCfg().mEQ_FACTOR_MAX));
    if (mGain[i]) mGain[i]->SetText(Gain(g));
    DebugLog(L"sliderValue (%.1f) ,freqValue(%d) ,qValue(%f) @band(%d)\n", g, f, q, i);
    Focus("eq_gain_%d", i);
    b->Q = static_cast<float>(q);
    b->gain = static_cast<float>(g);
    b->freq = f;
    b->enable = true;
    Select(mEnable[i], true);
    UpdateEqualizer(i);
    SendBand(i);
}

void CCustomEqWnd::StepFreq(int i, bool up) {
    EqBand* b = Band(i);
    if (!b) return;
    DebugLog(L"SetEqFreqUp index(%d) up(%d)\n", i, up ? 1 : 0);
    Focus("eq_freq_%d", i);
    if ((up && b->freq >= kMaxFreq) || (!up && b->freq <= CurModelCfg().mEQ_FREQ_MIN)) return;
    // Steps from the stored frequency, not from the text; SetChEqEdit then reads the new text back
    // and stores it.
    if (mFreq[i]) mFreq[i]->SetText(Fmt("%d", StepLogFrequency(b->freq, up)));
    SetChEqEdit(i);
    // Focus selected the old text; the new one is selected again after it was replaced.
    SelectText(mFreq[i]);
}

void CCustomEqWnd::StepGain(int i, bool up) {
    EqBand* b = Band(i);
    if (!b) return;
    DebugLog(L"SetEqGainUp index(%d) up(%d)\n", i, up ? 1 : 0);
    Focus("eq_gain_%d", i);
    const double lo = GainMin(mSlider[i]), hi = GainMax(mSlider[i]);
    // Starts from the number shown, so a switched-off band steps from 0.0.
    const double g = Num(mGain[i]);
    // Compared with a tolerance because limits computed as tenths are not exact in binary.
    if ((up && std::fabs(g - hi) < 0.01) || (!up && std::fabs(g - lo) < 0.01)) return;
    if (mGain[i]) mGain[i]->SetText(Gain(std::clamp(g + (up ? 0.1 : -0.1), lo, hi)));
    SetChEqEdit(i);
    SelectText(mGain[i]);
}

void CCustomEqWnd::StepQ(int i, bool up) {
    EqBand* b = Band(i);
    if (!b) return;
    const ModelCfg& m = CurModelCfg();
    DebugLog(L"SetEqQUp index(%d) up(%d)\n", i, up ? 1 : 0);
    Focus("eq_q_%d", i);
    const double q = Num(mQ[i]), step = m.mEQ_FACTOR_STEP, near = step + 1e-6;
    if ((up && m.mEQ_FACTOR_MAX - q < near) || (!up && q - m.mEQ_FACTOR_MIN < near)) return;
    if (mQ[i]) mQ[i]->SetText(Q(std::clamp(q + (up ? step : -step), static_cast<double>(m.mEQ_FACTOR_MIN),
                                           static_cast<double>(m.mEQ_FACTOR_MAX))));
    SetChEqEdit(i);
    SelectText(mQ[i]);
}

// A drag stops early only when nothing changed at all.
void CCustomEqWnd::OnPointDragged(int i) {
    EqBand* b = Band(i);
    // An index of -1, passed when there is no curve, is caught by Band.
    if (!b || !mCurve) return;
    DebugLog(L"on DUI_MSGTYPE_EQUALIZERCHANGED index %d\n", i);
    DebugLog(L"%S cmd %d index %d\n", "EqualizerCallback", 0, i);
    const EqBand p = mCurve->GetEqPoint(i);
    const double near = CurModelCfg().mEQ_FACTOR_STEP + 1e-6;
    // No change means the same frequency, a Q less than about one step away and a gain within
    // 0.01, on a band that is on.
    if (p.freq == b->freq && std::fabs(p.Q - b->Q) < near && std::fabs(p.gain - b->gain) < 0.01 && b->enable) return;
    b->freq = p.freq;
    b->Q = p.Q;
    b->gain = p.gain;
    b->enable = true;
    Select(mEnable[i], p.gain != 0.0f);
    SendBand(i);
    RefreshBands();
    UpdateEqualizer(i);
    Focus("eq_gain_%d", i);
}

// Toggles a band without losing its gain. With 4.5 dB stored, switching off sets slider and text
// to 0 and sends 0, but b->gain stays 4.5; the next click sees the slider at 0, differing from
// 4.5, and restores slider 45 and text "4.5".
void CCustomEqWnd::OnEqEnable(int i) {
    EqBand* b = Band(i);
    if (!b) return;
    DebugLog(L"OnEqEnable mEqIndex %d\n", i);
    const int slider = mSlider[i] ? mSlider[i]->GetValue() : ToSlider(b->gain);
    if (b->enable && slider != 0) {
        b->enable = false;
        Select(mEnable[i], false);
        if (mSlider[i]) mSlider[i]->SetValue(0);
        if (mGain[i]) mGain[i]->SetText("0.0");
        SendBand(i);
    } else if (!b->enable && std::fabs(b->gain - slider * 0.1) > 0.001) {
        b->enable = true;
        Select(mEnable[i], true);
        if (mSlider[i]) mSlider[i]->SetValue(ToSlider(b->gain));
        if (mGain[i]) mGain[i]->SetText(Gain(b->gain));
        SendBand(i);
    } else {
        // Keep the button showing the band's state.
        Select(mEnable[i], b->enable && b->gain != 0.0f);
    }
    UpdateEqualizer(-1);
}

void CCustomEqWnd::Reset(bool factory) {
    DebugLog(L"on %S\n", factory ? "CCustomEqWnd::SetOutputEqRestore" : "CCustomEqWnd::SetOutputEqReset");
    // Goes on only if the message window returns 1; with another result the bands stay untouched.
    if (ShowMsgWnd(GetHandle(), "${tips}", factory ? "${restore_all_factory_eq_tips}" : "${reset_all_eq_tips}") != 1) return;
    const Profile& p = m_pEqualizerManager->mCurProfile;
    for (int i = 0; i < kBands; ++i) {
        EqBand* b = Band(i);
        if (!b) continue;
        int f = kResetFreqs[i];
        float g = 0.0f;
        // Factory values are used only when both tables exist; otherwise even a factory reset
        // falls back to the grid at 0 dB. Either way the band is replaced whole, ending up on,
        // with Q 5.8 and type 0.
        if (factory && p.mFactoryCustomEqFreqs && p.mFactoryCustomEqGains) {
            f = p.mFactoryCustomEqFreqs[static_cast<std::size_t>(i)];
            g = p.mFactoryCustomEqGains[static_cast<std::size_t>(i)];
        }
        *b = EqBand(g, 5.8f, f, true, 0);
        SendBand(i);
    }
    RefreshBands();
    UpdateEqualizer(-1);
}

namespace {
// "eq_gain_12" with prefix "eq_gain_": 12; -1 when it is not that control.
int Index(const std::string& name, const char* prefix) {
    const std::size_t n = std::char_traits<char>::length(prefix);
    if (name.size() <= n || !kit::EqualsNoCase(std::string_view(name).substr(0, n), prefix)) return -1;
    char* end = nullptr;
    const long v = std::strtol(name.c_str() + n, &end, 10);
    // The digits must run to the end of the name and lie below kBands, so "eq_gain_3x" gives -1
    // and the result can index the control arrays directly.
    return end && *end == 0 && v >= 0 && v < CCustomEqWnd::kBands ? static_cast<int>(v) : -1;
}
}  // namespace

void CCustomEqWnd::Notify(kit::NotifyMsg& msg) {
    if (msg.sender) {
        const std::string& name = msg.sender->GetName();
        const std::string& t = msg.type;
        const int fi = Index(name, "eq_freq_"), qi = Index(name, "eq_q_"), gi = Index(name, "eq_gain_");
        // The three prefixes exclude each other, so at most one index is set; edit holds it, while
        // fi, qi and gi still tell which kind of edit it was.
        const int edit = fi >= 0 ? fi : qi >= 0 ? qi : gi;
        if (t == "click" && kit::EqualsNoCase(name, "minbtn")) {
            Minimize();
            return;
        }
        if (t == "click") {
            if (const int e = Index(name, "pt_enable_"); e >= 0) OnEqEnable(e);
            else if (kit::EqualsNoCase(name, "btn_reset_eq")) Reset(false);
            else if (kit::EqualsNoCase(name, "btn_reset_custom_eq")) Reset(true);
        } else if (t == "valuechanged" || t == "movevaluechanged") {
            if (const int s = Index(name, "eq_slider_"); s >= 0) {
                DebugLog(L"on eq silder %S valuechanged index %d value %d\n", name, s, mSlider[s] ? mSlider[s]->GetValue() : 0);
                OnSlider(s);
            }
        } else if (t == "equalizer_eq" && kit::EqualsNoCase(name, "equalizer")) {
            OnPointDragged(mCurve ? mCurve->GetCurrentControlIndex() : -1);
        } else if (edit >= 0 && (t == "valuechangedup" || t == "valuechangeddown")) {
            const bool up = t == "valuechangedup";
            if (fi >= 0) StepFreq(fi, up);
            else if (qi >= 0) StepQ(qi, up);
            else StepGain(gi, up);
        } else if (edit >= 0 && t == "killfocus") {
            DebugLog(L"on eq %S killfocus index %d\n", name, edit);
            // Typed text is taken over when the edit loses the focus; the return key below only
            // moves the focus on.
            SetChEqEdit(edit);
        } else if (edit >= 0 && t == "setfocus") {
            DebugLog(L"on eq %S setfocus index %d\n", name, edit);
            // Redraws with the band whose edit was entered as the selected point.
            UpdateEqualizer(edit);
        } else if (edit >= 0 && (t == "valuechangedright" || t == "valuechangedleft" || t == "return")) {
            const int i = edit;
            if (t == "valuechangedright") {
                // Right runs through one kind of edit band by band, then on to the next kind:
                // frequencies, Qs, gains, and back to the first frequency.
                if (fi >= 0) i == kBands - 1 ? Focus("eq_q_%d", 0) : Focus("eq_freq_%d", i + 1);
                else if (qi >= 0) i == kBands - 1 ? Focus("eq_gain_%d", 0) : Focus("eq_q_%d", i + 1);
                else i == kBands - 1 ? Focus("eq_freq_%d", 0) : Focus("eq_gain_%d", i + 1);
            } else if (t == "valuechangedleft") {
                // From band 0 this relies on the wrap in Focus and lands on the last frequency.
                if (fi >= 0) Focus("eq_freq_%d", i - 1);
                else if (qi >= 0) i == 0 ? Focus("eq_freq_%d", kBands - 1) : Focus("eq_q_%d", i - 1);
                else if (i > 0) Focus("eq_gain_%d", i - 1);
                else {
                    const EqBand* last = Band(kBands - 1);
                    Focus(last && last->enable ? "eq_q_%d" : "eq_gain_%d", kBands - 1);
                }
            } else {
                // Return goes across a band instead: frequency, Q, gain, then the frequency of the
                // next band, with Focus wrapping after the last one.
                if (fi >= 0) Focus("eq_q_%d", i);
                else if (qi >= 0) Focus("eq_gain_%d", i);
                else Focus("eq_freq_%d", i + 1);
            }
        }
    }
    DialogFrame::Notify(msg);
}

int OpenCustomEqWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link) {
    CCustomEqWnd dlg;
    // Must come before RunModal, because InitDialog picks the channel from the manager.
    dlg.SetManager(&em, link);
    return RunModal(dlg, owner, CCustomEqWnd::kWindowName);
}
