// The EQ table, the crossover controls and the graph.
#include <cstdio>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "kit/Control.h"
#include "kit/controls/Slider.h"
#include "ui/MainWnd.h"
#include "ui/routes/Routes.h"

namespace routes {

// Return in a band edit moves on without committing (the focus loss commits): frequency
// to Q to gain, then the next band's frequency; after the last band the first.
void MoveEqFocusOnReturn(Context& c) {
    DebugLog(L"on eq %S killfocus index %d\n", c.name, c.idx);
    const int bands = c.em.mCurProfile.BandCount(c.em.mCurProfile.mCurChannel);
    const char* next = nullptr;
    int band = c.idx;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The index part of the name plays no role here; it arrives in c.idx.
    if (c.name.rfind("eq_freq_", 0) == 0) {
        next = "eq_q_%d";
    } else if (c.name.rfind("eq_q_", 0) == 0) {
        next = "eq_gain_%d";
    } else {
        next = "eq_freq_%d";
        // With 10 bands, gain 3 leads to eq_freq_4 and gain 9 wraps to eq_freq_0. The >= also
        // sends an index past the channel's last band back to 0.
        band = c.idx + 1 >= bands ? 0 : c.idx + 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, next, band);
    // If the window has no control of that name, the focus stays where it is.
    if (kit::Control* target = c.wnd.FindControl(name)) target->SetFocus();
}

void CommitEqEdit(Context& c) {
    DebugLog(L"on eq %S killfocus index %d\n", c.name, c.idx);
    c.em.SetChEqEdit(c.idx);
}

void OnEqEditFocus(Context& c) {
    DebugLog(L"on eq %S setfocus index %d\n", c.name, c.idx);
    c.em.UpdateEqualizer(c.idx);
}

void OnEqSlider(Context& c) {
    // The cast serves the log line alone, which shows 0 for a sender that is not a slider. The
    // manager gets just the band index, not the value.
    const auto* s = dynamic_cast<kit::Slider*>(c.sender);
    DebugLog(L"on eq silder %S valuechanged index %d value %d\n", c.name, c.idx, s ? s->GetValue() : 0);
    c.em.SetChEqSlider(c.idx);
}

// In the step handlers any non-zero c.up means up and zero means down.
void StepEqFreq(Context& c) { c.em.SetEqFreqUp(c.idx, c.up != 0); }
void StepEqQ(Context& c) { c.em.SetEqQUp(c.idx, c.up != 0); }
void StepEqGain(Context& c) { c.em.SetEqGainUp(c.idx, c.up != 0); }
void StepHpFreq(Context& c) { c.em.SetHpFreqUp(c.up != 0); }
void StepLpFreq(Context& c) { c.em.SetLpFreqUp(c.up != 0); }
void CommitHpFreq(Context& c) { c.em.SetHpFreq(); }
void CommitLpFreq(Context& c) { c.em.SetLpFreq(); }
void OnEqType(Context& c) { c.em.SetEqType(); }
void OnHpType(Context& c) {
    DebugLog(L"on eq hp_type %S valuechanged index %d\n", c.name, c.idx);
    c.em.SetHpType();
}
void OnLpType(Context& c) {
    DebugLog(L"on eq lp_type %S valuechanged index %d\n", c.name, c.idx);
    c.em.SetLpType();
}
void OnHpSlope(Context& c) {
    DebugLog(L"on eq hp_slop %S valuechanged index %d\n", c.name, c.idx);
    c.em.SetHpSlope();
}
void OnLpSlope(Context& c) {
    DebugLog(L"on eq lp_slop %S valuechanged index %d\n", c.name, c.idx);
    c.em.SetLpSlope();
}
void OnBandEnable(Context& c) { c.em.OnEqEnable(c.idx); }
void OnResetEq(Context& c) { c.em.SetOutputEqReset(); }
void OnBypass(Context& c) { c.em.SetOutputBypass(); }
void OnEqMode(Context& c) { c.em.SetOutputEqMode(); }
void OnPhaseCurveSwitch(Context& c) { c.em.OnPhaseCurveBtn(); }

namespace {
// Shared by the three graph handlers; kind tells the manager what was dragged: 0 a point, 1 the
// high-pass flag, 2 the low-pass flag.
void Graph(Context& c, int kind) {
    DebugLog(L"on DUI_MSGTYPE_EQUALIZERCHANGED index %d\n", c.idx);
    // The size test comes first because size() - 8 is unsigned and would wrap for a shorter type.
    // "equalizer_hp_release" has 20 characters, so the comparison starts at 12 and matches;
    // "equalizer_hp" compares "lizer_hp" and counts as a change still in progress.
    const bool release = c.type.size() > 8 && c.type.compare(c.type.size() - 8, 8, "_release") == 0;
    c.em.EqualizerCallback(c.idx, kind, release);
}
}  // namespace

void OnGraphPoint(Context& c) { Graph(c, 0); }
void OnGraphHighPass(Context& c) { Graph(c, 1); }
void OnGraphLowPass(Context& c) { Graph(c, 2); }
// A resize concerns no particular band, so index 0 is passed instead of c.idx.
void OnWindowSize(Context& c) { c.em.UpdateEqualizer(0); }

}  // namespace routes
