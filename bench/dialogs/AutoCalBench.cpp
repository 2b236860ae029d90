// Opening the room calibration dialog's curves: for 16 outputs of 31 bands, the summed EQ
// response and the target curve over 512 points, loaded into the graph as the dialog
// does when it opens. Goal: under 20 ms, so the dialog opens without a visible wait.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "dialogs/AutoCalCurves.h"
#include "frame/Constants.h"
#include "kit/TestDriver.h"
#include "ui/controls/UIEqualizerAc.h"

namespace {

struct Curves {
    double eqX[kIrcChannels][kIrcCurvePoints], eqY[kIrcChannels][kIrcCurvePoints];
    double tX[kIrcChannels][kIrcCurvePoints], tY[kIrcChannels][kIrcCurvePoints];
    EqBand eq[kIrcChannels][kIrcBands];
    EqBand target[kIrcChannels][kIrcSpectrumPoints];
};

void OpenCurves(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kit::TestDriver::EnsureApplication();
    auto graph = std::make_unique<UIEqualizerAc>();
    auto c = std::make_unique<Curves>();
    for (int ch = 0; ch < 16; ++ch)
        for (int b = 0; b < kIrcBands; ++b)
            c->eq[ch][b] = EqBand(static_cast<float>((b % 7) - 3), 1.4f, gThirdOctaveFreqs[b], true, EQ_BAND_PEAKING);
    std::uint8_t show[kIrcChannels] = {};
    for (int ch = 0; ch < 16; ++ch) show[ch] = 1;
    IrcCurveAxis();  // the axis is made once per program
    for (auto _ : state) {
        for (int ch = 0; ch < 16; ++ch) {
            IrcEqCurve(c->eq[ch], kIrcBands, c->eqX[ch], c->eqY[ch]);
            IrcTargetBands(0, kIrcBands, true, c->target[ch]);
            IrcEqCurve(c->target[ch], kIrcBands, c->tX[ch], c->tY[ch]);
        }
        graph->SetEqCurves(c->eqX, c->eqY, 16, show);
        graph->SetTargetCurves(c->tX, c->tY, 16, show);
        benchmark::DoNotOptimize(graph->EqLevel(15, 200));
    }
}
BENCHMARK(OpenCurves)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
