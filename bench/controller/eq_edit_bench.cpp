// One drag notification of the EQ graph end to end: the controller's EqualizerCallback
// (store, curves of the channel, table and graph refresh; the device is not connected, so
// the commands are dropped at the queue) and a repaint of the graph with 16 curves, at
// DPI 96 and 144. Goal: under 10 ms at 144.
#include <benchmark/benchmark.h>

#include <QWidget>
#include <memory>

#include "bench/uicontrols/CurveFixture.h"
#include "controller/EqualizerManager.h"

namespace {

using namespace curvebench;

class EqWindow : public CurveWindow {
public:
    void InitWindow() override { mgr->InitCore(&GetPaintManager(), GetHandle()); }
    std::unique_ptr<EqualizerManager> mgr = std::make_unique<EqualizerManager>();
};

void Run(benchmark::State& state, bool phase) {
    const int dpi = static_cast<int>(state.range(0));
    LoadSkin();
    EqWindow w;
    w.Create(nullptr, "eqbench", kit::kStyleOverlapped);
    kit::TestDriver d(w);
    d.Open(dpi);
    EqualizerManager& m = *w.mgr;
    FillProfile(m.mCurProfile);
    m.mCurProfile.mCurChannel = 3;
    auto* eq = dynamic_cast<UIEqualizer*>(w.FindControl("equalizer"));
    eq->SetDragAllDirection(true);
    eq->SetShowPhaseCurve(phase);
    for (int ch = 0; ch < 16; ++ch) m.CalcChannelCurves(ch, false, kCurvePoints);
    m.UpdateEqualizer(7);
    QWidget* widget = w.GetWidget();
    EqBand points[31];
    float gain = 2.0f;
    for (auto _ : state) {
        for (int b = 0; b < 31; ++b) points[b] = eq->GetEqPoint(b);
        gain = gain > 0 ? -2.5f : 2.0f;
        points[7].gain = gain;
        eq->SetEqPoints(points, 31, 7);
        m.EqualizerCallback(7, 0, false);
        widget->repaint();
    }
    state.SetLabel(std::string("DPI ") + std::to_string(dpi) + (phase ? ", phase" : ""));
}

void BM_DragNotificationAndRepaint(benchmark::State& s) { Run(s, false); }
void BM_DragNotificationAndRepaintWithPhase(benchmark::State& s) { Run(s, true); }

BENCHMARK(BM_DragNotificationAndRepaint)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragNotificationAndRepaintWithPhase)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
