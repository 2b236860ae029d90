// Repainting the calibration graph with everything shown: 16 spectra, 16 EQ curves and
// 16 target curves on a plot of the dialog's size at DPI 144 (1140 x 450 pixels).
// Goal: under 16 ms per paint, so a result that arrives mid-run never drops a frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kit/TestDriver.h"
#include "model/FilterMath.h"
#include "ui/controls/UIEqualizerAc.h"

namespace {

// The curves are made and handed over once; the loop times painting alone, into an image of the
// graph's own size.
void RepaintAllCurves(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kit::TestDriver::EnsureApplication();
    auto graph = std::make_unique<UIEqualizerAc>();
    const kit::Rect pos{0, 0, 1140, 450};
    graph->SetPos(pos, false);
    graph->SetBkColor(0xFF0B0E11);

    constexpr int kN = UIEqualizerAc::kMaxCurves;
    // Each array is one heap block of kN rows, and get() yields the pointer to its first row that
    // the setters take.
    auto eqX = std::make_unique<double[][UIEqualizerAc::kCurvePoints]>(kN);
    auto eqY = std::make_unique<double[][UIEqualizerAc::kCurvePoints]>(kN);
    auto tY = std::make_unique<double[][UIEqualizerAc::kCurvePoints]>(kN);
    auto spX = std::make_unique<double[][UIEqualizerAc::kSpectrumPoints]>(kN);
    auto spY = std::make_unique<double[][UIEqualizerAc::kSpectrumPoints]>(kN);
    const std::vector<double> axis = MakeLogFreqAxis(kFilterSampleRate, kCurvePointCount);
    for (int c = 0; c < kN; ++c) {
        for (int k = 0; k < UIEqualizerAc::kCurvePoints; ++k) {
            eqX[c][k] = axis[static_cast<std::size_t>(k)];
            // Adding c shifts each curve by one radian from the one before, so the lines do not
            // coincide.
            eqY[c][k] = 8 * std::sin(k / 40.0 + c);
            tY[c][k] = 4 * std::cos(k / 90.0 + c);
        }
        for (int k = 0; k < UIEqualizerAc::kSpectrumPoints; ++k) {
            // The points are log-spaced from 20: k = 40 gives 200, k = 80 gives 2000 and k = 120
            // gives 20000.
            spX[c][k] = 20 * std::pow(1000.0, k / 120.0);
            spY[c][k] = 12 * std::sin(k / 9.0 + c);
        }
    }
    std::uint8_t show[kN];
    for (auto& s : show) s = 1;
    graph->SetEqCurves(eqX.get(), eqY.get(), kN, show);
    // The target curves share the x values of the EQ curves, so only their heights differ.
    graph->SetTargetCurves(eqX.get(), tY.get(), kN, show);
    graph->SetSpectrumCurves(spX.get(), spY.get(), kN, show);

    QImage image(pos.Width(), pos.Height(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        graph->DoPaint(painter, pos);
        // The painter must be finished before the pixels are read; constBits reads them without
        // the detach that bits() may cause.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(RepaintAllCurves)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
