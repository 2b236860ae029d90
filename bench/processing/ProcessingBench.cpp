// The mixer and the custom EQ on the product skin, offscreen, without a device.
// Goals: the mixer (about 1,400 controls) from the layout to the first painted frame at
// DPI 144 under 300 ms; one custom EQ drag step (store, send, curve sum of 20 bands,
// redraw) under 5 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <QImage>

#include "controller/EqualizerManager.h"
#include "dialogs/CustomEqWnd.h"
#include "dialogs/MixerWnd.h"
#include "kit/Application.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "ui/controls/UIEqualizer.h"

namespace {

// Both benchmarks call this first, so either can run alone; the static flag makes a second call
// return at once.
void Environment() {
    static bool done = false;
    if (done) return;
    done = true;
    // Qt reads its variables when the application object is created, so they must be set before
    // EnsureApplication.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    // The process id in the name gives concurrent runs separate directories. The permissions are
    // narrowed below because XDG_RUNTIME_DIR has to belong to its owner alone.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("processing_bench_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    kit::TestDriver::EnsureApplication();
    const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
    kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel"));
    kit::Skin::LoadResourceList("xml\\res.xml");
}

void MixerOpenToFirstPaint(benchmark::State& state) {
    Environment();
    EqualizerManager em;
    for (auto _ : state) {
        CMixerWnd w;
        w.SetInputs(4, &em, nullptr, &em.mCurProfile);
        w.Create(nullptr, "MixerWnd", kit::kStylePopup | kit::kStyleToolWindow);
        kit::TestDriver d(w);
        d.Open(144);
        QImage frame = d.Grab();
        benchmark::DoNotOptimize(frame.bits());
        // Closing the window and handling the events still pending from it stay out of the
        // measured time.
        state.PauseTiming();
        w.DestroyWindow();
        kit::TestDriver::PumpAll();
        state.ResumeTiming();
    }
}
BENCHMARK(MixerOpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// The window is opened once before the loop, so an iteration times only the new gain, the drag
// handler and the repaint.
void CustomEqDragStep(benchmark::State& state) {
    Environment();
    EqualizerManager em;
    em.mCurProfile.mCurChannel = 2;
    CCustomEqWnd w;
    w.SetManager(&em, nullptr);
    w.Create(nullptr, "msgwnd", kit::kStylePopup | kit::kStyleToolWindow);
    kit::TestDriver d(w);
    d.Open(144);
    auto* curve = dynamic_cast<UIEqualizer*>(w.FindControl("equalizer"));
    EqBand pts[20];
    // Bands 11 to 30 of channel 2, the channel selected above, are copied so that the loop changes
    // a local array.
    const EqBand* row = em.mCurProfile.ChannelBands(2) + 11;
    for (int i = 0; i < 20; ++i) pts[i] = row[i];
    int n = 0;
    for (auto _ : state) {
        // The gain climbs from -5.0 (n = 0) to 4.5 (n = 19) in steps of 0.5 and then starts again
        // at -5.0, so no step repeats the value before it.
        pts[3].gain = static_cast<float>((n++ % 20) - 10) * 0.5f;
        if (curve) curve->SetEqPoints(pts, 20, 3);
        w.OnPointDragged(3);
        QImage frame = d.Grab();
        benchmark::DoNotOptimize(frame.bits());
    }
    w.DestroyWindow();
    kit::TestDriver::PumpAll();
}
BENCHMARK(CustomEqDragStep)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
