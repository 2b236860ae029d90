// The main window on the product skin, offscreen at DPI 144, without a device.
// Goals: from the layout to the first painted frame (the layout built, InitWindow with
// the controller's set-up, the first paint) under 300 ms; a full repaint under 16 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QImage>

#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/PaintManager.h"
#include "kit/Resources.h"
#include "controller/Login.h"
#include "kit/TestDriver.h"
#include "platform/Settings.h"
#include "ui/MainWnd.h"

namespace {

void Environment() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    const std::string dir = (std::filesystem::temp_directory_path() / ("mainwnd_bench_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // A remembered login, as on an installer's machine: the start-up then opens no login window.
    SaveStoredCredential(platform::SettingsFilePath(), "bench", "bench");
    kit::TestDriver::EnsureApplication();
    const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
    kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel"));
    kit::Skin::LoadResourceList("xml\\res.xml");
}

void OpenToFirstPaint(benchmark::State& state) {
    Environment();
    for (auto _ : state) {
        auto wnd = std::make_unique<CMainWnd>();
        wnd->Create(nullptr, "mainwnd", kit::kStyleOverlapped);
        kit::TestDriver driver(*wnd);
        driver.Open(144);
        QImage frame = driver.Grab();
        benchmark::DoNotOptimize(frame.bits());
        state.PauseTiming();
        wnd.reset();
        kit::TestDriver::PumpAll();
        kit::ResetQuit();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void FullRepaint(benchmark::State& state) {
    Environment();
    auto wnd = std::make_unique<CMainWnd>();
    wnd->Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    kit::TestDriver driver(*wnd);
    driver.Open(144);
    driver.Grab();
    for (auto _ : state) {
        wnd->GetPaintManager().Invalidate();
        QImage frame = driver.Grab();
        benchmark::DoNotOptimize(frame.bits());
    }
    wnd.reset();
    kit::TestDriver::PumpAll();
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
