// Response curves of the outputs and the refresh of the graph and the band table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "model/ChannelCurves.h"
#include "platform/Clock.h"

namespace {

// Recomputes the response curves of the current output and of the shown outputs tied to it, then
// hands them to the graph together with the band points. Each recomputed row sets a bit in
// mCurveRowsChanged; the bits gather until a graph has received the curves and are then reset. A
// separate path fills the band table from the same profile. Texts written through SetEditText are
// remembered per control, so a later commit can tell typed text from the program's own.
std::string Fmt(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}
std::string FmtInt(int v) { return std::to_string(v); }
std::string FmtQ(double q) {
    char text[64];
    // The precision comes from the model settings and is held to 0 to 6; with 2, a Q of 1.414 is
    // shown as "1.41".
    std::snprintf(text, sizeof text, "%.*f", std::clamp(CurModelCfg().mEQ_FACTOR_PRECISION, 0, 6), q);
    return text;
}

// Both limits matter: kEqOutputs bounds the arrays, the model's number bounds the outputs in use.
bool OutputOk(int ch) { return ch >= 0 && ch < kEqOutputs && ch < CurModelCfg().mOUT_CHANNEL_NUMBER; }

}  // namespace

CurveEditorView* EqualizerManager::Graph() const {
    kit::Control* c = Ctl("equalizer");
    // The static_cast relies on the control returning a CurveEditorView under exactly this
    // interface name.
    return c ? static_cast<CurveEditorView*>(c->GetInterface("CurveEditorView")) : nullptr;
}

void EqualizerManager::CalcChannelCurves(int channel, bool bypass, int points) {
    // The bit is set only when the calculation reports a change: rows 0 and 3 give the mask 1 + 8
    // = 9. The shift needs a channel below 32, so callers check the channel first.
    if (::CalcChannelCurves(mCurProfile, channel, bypass, points)) mCurveRowsChanged |= 1u << channel;
}

// Takes the band to mark as selected, or -1 for none. Callers store their edits in the profile
// first, since curves and points are both read from there.
void EqualizerManager::UpdateEqualizer(int sel) {
    const ModelCfg& cfg = CurModelCfg();
    const int c = mCurProfile.mCurChannel;
    if (!OutputOk(c)) return;
    const std::uint64_t t0 = platform::NowMs();
    const Profile& p = mCurProfile;
    CalcChannelCurves(c, p.mChannels[c].bypass, kCurvePoints);
    // The tied channels change with c; a hidden row is recomputed when it is shown again.
    UpdatePartnerChannel(c);
    if (mPartnerValid && OutputOk(mPartnerCh) && p.mShowOutChEqualizer[mPartnerCh])
        CalcChannelCurves(mPartnerCh, p.mChannels[mPartnerCh].bypass, kCurvePoints);
    if (p.mLinkGroup[c] > 0 && c < cfg.mOUT_LINK_NUMBER) {
        for (int i = 0; i < cfg.mOUT_LINK_NUMBER && i < kEqOutputs; ++i) {
            // A linked output is recomputed only if it is in the same group and link stage and its
            // curve is shown.
            if (i == c || p.mLinkGroup[i] != p.mLinkGroup[c] || !p.SameLinkStage(i, c) || !p.mShowOutChEqualizer[i])
                continue;
            CalcChannelCurves(i, p.mChannels[i].bypass, kCurvePoints);
        }
    }
    const std::uint64_t t1 = platform::NowMs();
    DebugLog(L"UpdateEqualizer 0 cost time %d ms\n", static_cast<int>(t1 - t0));

    const int count = std::clamp(p.BandCount(c), 0, kEqBandsPerOutput);
    // A band past the end counts as no selection: with 10 bands, 10 becomes -1.
    if (sel >= count) sel = -1;
    if (CurveEditorView* g = Graph()) {
        // A local copy, so flattening a bypassed or disabled band for display leaves the stored
        // gain intact for a later restore.
        EqBand points[kEqBandsPerOutput];
        const bool bypassed = p.mChannels[c].bypass;
        for (int j = 0; j < count; ++j) {
            points[j] = p.mEqBands[c][j];
            if (bypassed || !points[j].enable) points[j].gain = 0.0f;
        }
        g->SetEqPoints(points, count, sel);
        g->setCurEqHpLp(p.mChannels[c].crossover.HpFs(), p.mChannels[c].crossover.LpFs());
        std::uint8_t shown[kEqOutputs];
        for (int i = 0; i < kEqOutputs; ++i) shown[i] = p.mShowOutChEqualizer[i] ? 1 : 0;
        CurveWork& w = mCurProfile.Curves();
        g->SetResponseCurves(w.freq, w.mag, w.phase, std::min(cfg.mOUT_CHANNEL_NUMBER, kEqOutputs), c, shown,
                             mCurveRowsChanged);
        // Cleared only once the graph has taken the rows; without a graph the bits stay set for
        // the next refresh.
        mCurveRowsChanged = 0;
    }
    if (kit::Control* combo = Ctl("comb_eq_type")) {
        combo->SetEnabled(sel != -1);
        // The combo reports "itemselect" when this changes its selection (SetEqType).
        if (sel != -1)
            if (auto* cb = dynamic_cast<kit::Combo*>(combo)) cb->SelectItem(p.mEqBands[c][sel].type, false, true);
    }
    DebugLog(L"UpdateEqualizer 1 cost time %d ms\n", static_cast<int>(platform::NowMs() - t1));
}

void EqualizerManager::UpdateEqView(int ch) {
    const ModelCfg& cfg = CurModelCfg();
    if (!OutputOk(ch)) return;
    kit::Control* mode = Ctl("btn_arg_eq");
    // Without the mode button the table behaves as in PEQ mode, with frequency and Q editable.
    const bool peq = mode ? look::IsSelected(mode) : true;
    const int count = std::clamp(mCurProfile.BandCount(ch), 0, kEqBandsPerOutput);
    const bool bypassed = mCurProfile.mChannels[ch].bypass;
    // The table can have more rows than this output has bands; the rows from count on are disabled
    // and zeroed below.
    const int rows = std::min(cfg.mOUTPUT_EQ_NUMBER, kEqBandsPerOutput);
    char img[64];
    for (int b = 0; b < rows; ++b) {
        kit::Control* freq = Ctlf("eq_freq_%d", b);
        kit::Control* q = Ctlf("eq_q_%d", b);
        kit::Control* gain = Ctlf("eq_gain_%d", b);
        kit::Control* slider = Ctlf("eq_slider_%d", b);
        kit::Control* enable = Ctlf("pt_enable_%d", b);
        kit::Control* row = Ctlf("eq_container_%d", b);
        if (cfg.mNEED_PER_CH_EQ_PIC) {
            if (auto* s = look::AsSlider(slider)) {
                // The pictures are chosen by output: output 2 uses "ch_thumb_2.png".
                std::snprintf(img, sizeof img, "ch_thumb_%d.png", ch);
                s->SetThumbImage(img);
                std::snprintf(img, sizeof img, "ch_v_slider_%d.png", ch);
                s->SetBkImage(img);
            }
            if (enable) {
                std::snprintf(img, sizeof img, "ch_eq_select_%d.png", ch);
                enable->SetAttribute("normalimage", img);
                enable->SetAttribute("selectedimage", img);
            }
        }
        if (b < count) {
            const EqBand& band = mCurProfile.mEqBands[ch][b];
            look::SetEnabled(freq, peq);
            look::SetEnabled(q, peq);
            if (!cfg.mEQ_4BANDS_NOT_AJUST) {
                // Only a peaking band has a gain to edit.
                const bool gainEditable = band.type == EQ_BAND_PEAKING;
                look::SetEnabled(enable, gainEditable);
                look::SetEnabled(gain, gainEditable);
                look::SetEnabled(slider, gainEditable);
            }
            SetEditText(freq, FmtInt(band.freq));
            SetEditText(q, FmtQ(band.Q));
            // A bypassed or disabled band reads as 0.0 although its gain is still stored, and
            // OnEqEnable and SetOutputBypass rely on the slider showing this.
            const bool flat = bypassed || !band.enable;
            SetEditText(gain, flat ? std::string("0.0") : Fmt("%.1f", band.gain));
            // The slider counts tenths of a dB, so -3.5 dB is -35. Rounding keeps a product just
            // short of a whole number from losing a step.
            look::SetSliderValue(slider, flat ? 0 : static_cast<int>(std::lround(band.gain * 10.0f)));
            look::SetSelectedState(enable, band.gain != 0.0f && band.enable && !bypassed);
            // The colour table has 8 entries, so a higher type takes the last one.
            look::SetBkColor(row, gEqTypeColors[std::min<int>(band.type, 7)]);
        } else {
            for (kit::Control* c : {freq, q, gain, slider, enable}) look::SetEnabled(c, false);
            look::SetSelectedState(enable, false);
            SetEditText(freq, "0");
            SetEditText(q, "0");
            SetEditText(gain, "0.0");
            look::SetSliderValue(slider, 0);
            look::SetBkColor(row, gEqTypeColors[0]);
        }
    }
}

void EqualizerManager::SetChShow(int ch) {
    if (!OutputOk(ch)) return;
    // Reads the button's state as it is now, so the button must have toggled before this call.
    mCurProfile.mShowOutChEqualizer[ch] = look::IsSelected(Ctlf("ch_show_%d", ch));
    // UpdateEqualizer skips hidden ties, so the row may be stale when it is switched on and is
    // recomputed here before it is drawn.
    CalcChannelCurves(ch, mCurProfile.mChannels[ch].bypass, kCurvePoints);
    if (CurveEditorView* g = Graph()) {
        std::uint8_t shown[kEqOutputs];
        for (int i = 0; i < kEqOutputs; ++i) shown[i] = mCurProfile.mShowOutChEqualizer[i] ? 1 : 0;
        CurveWork& w = mCurProfile.Curves();
        g->SetResponseCurves(w.freq, w.mag, w.phase, std::min(CurModelCfg().mOUT_CHANNEL_NUMBER, kEqOutputs),
                             mCurProfile.mCurChannel, shown, mCurveRowsChanged);
        mCurveRowsChanged = 0;
    }
}

void EqualizerManager::SetEditText(kit::Control* edit, const std::string& text) {
    if (!edit) return;
    edit->SetText(text);
    // Keyed by the control's address, so an entry is meaningful only as long as that control
    // exists.
    mWrittenText[edit] = text;
}

bool EqualizerManager::IsUnchangedText(kit::Control* edit) const {
    if (!edit) return true;
    const auto it = mWrittenText.find(edit);
    // A control the program has not written yet counts as changed, and so does one whose text
    // differs in a single character.
    return it != mWrittenText.end() && it->second == edit->GetText();
}
