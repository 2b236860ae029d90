// The graph's share of a drag: the curve of the dragged channel and its push into the
// control; a refresh of all 16 outputs beside the plain formulas; and a repaint of 16
// curves at DPI 96 and 144 with every row new. A drag itself repaints only the dragged
// channel over a kept picture of the others (the controller's benchmark measures that).
// Goals: a drag event at most 0.2 ms, the 16-output refresh at most a tenth of the plain
// evaluation.
#include <benchmark/benchmark.h>

#include <QWidget>
#include <vector>

#include "bench/uicontrols/CurveFixture.h"

namespace {

using namespace curvebench;

Profile& Live() {
    static Profile* p = [] {
        auto* q = new Profile;
        FillProfile(*q);
        return q;
    }();
    return *p;
}

void BM_DragEvent(benchmark::State& state) {
    Profile& p = Live();
    UIEqualizer eq;
    std::uint8_t shown[32] = {};
    CurveWork& w = p.Curves();
    for (auto _ : state) {
        p.mEqBands[0][5].gain = p.mEqBands[0][5].gain > 0 ? -3.0f : 3.0f;
        CalcChannelCurves(p, 0, false);
        eq.SetResponseCurves(w.freq, w.mag, w.phase, 16, 0, shown, 1u << 0);
        benchmark::DoNotOptimize(w.mag[0][100]);
    }
}

void BM_Refresh16_Fast(benchmark::State& state) {
    Profile& p = Live();
    for (auto _ : state) {
        for (int ch = 0; ch < 16; ++ch) CalcChannelCurves(p, ch, false);
        benchmark::DoNotOptimize(p.Curves().mag[15][100]);
    }
}

// The same 16 curves with the plain formulas, wrapped and stored as the fast path does.
void BM_Refresh16_Plain(benchmark::State& state) {
    std::vector<plainresp::ChannelSetup> chans;
    for (int ch = 0; ch < 16; ++ch) chans.push_back(plainresp::MakeChannel(ch, 31));
    std::vector<double> mag, phase;
    CurveWork& w = Live().Curves();
    for (auto _ : state) {
        for (int ch = 0; ch < 16; ++ch) {
            plainresp::PlainChannel(chans[ch], mag, phase);
            for (int i = 0; i < 512; ++i) {
                w.mag[ch][i] = mag[i];
                w.phase[ch][i] = WrapPhase(phase[i]) * 12.0 / std::numbers::pi;
            }
        }
        benchmark::DoNotOptimize(w.mag[15][100]);
    }
}

void BM_Repaint16(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    LoadSkin();
    Graph g;
    g.Open(dpi);
    g.eq->SetDragAllDirection(true);
    g.eq->SetShowPhaseCurve(state.range(1) != 0);
    g.Show(Live(), 16, 3, 7);
    QWidget* widget = g.window->GetWidget();
    CurveWork& w = Live().Curves();
    std::uint8_t shown[32];
    for (int ch = 0; ch < 32; ++ch) shown[ch] = 1;
    // Every row new (a scene load, a channel change): nothing of the last paint is kept.
    for (auto _ : state) {
        g.eq->SetResponseCurves(w.freq, w.mag, w.phase, 16, 3, shown, 0xFFFFu);
        widget->repaint();
    }
    state.SetLabel("DPI " + std::to_string(dpi));
}

BENCHMARK(BM_DragEvent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refresh16_Fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refresh16_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint16)->Args({96, 1})->Args({144, 1})->Args({144, 0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
