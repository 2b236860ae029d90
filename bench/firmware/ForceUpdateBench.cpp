// A 1 MiB DSP flash image through the forced-update window's transfer thread, against a
// bare UpgradeStart + UpgradeStep loop on the same image, both at 1 ms per report on the
// real clock, the device in its loader (no restart wait). Counters: the window's time
// over the bare loop's (goal <= 1.02) and the progress messages the window got (goal
// <= 101, one per percent).
//
// Each transfer takes about 24 s of 1 ms report waits, so on a shared machine the load
// moves between two runs by more than the 2% the goal allows. The runs therefore come in
// the order bare, window, window, bare, which cancels a load that rises or falls evenly
// over the four, and the ratio is of the sums. While the window's thread transfers, the
// user-interface thread waits in the message loop as the program's does (it wakes for each
// message); a loop that polls instead would take a core from the transfer. The CPU time of
// the process per run is given as well (cpu_bare_ms, cpu_window_ms): the window's thread
// does the bare loop's work plus 101 posted messages, so the two stay close.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "controller/WindowMessages.h"
#include "dialogs/ForceUpdateWnd.h"
#include "kit/Application.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "link/DeviceLink.h"
#include "sim/Sim.h"

namespace {

double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

class CountingForceUpdateWnd : public CForceUpdateWnd {
public:
    int progressMessages = 0;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override {
        if (msg == WM_FW_PROGRESS) ++progressMessages;
        return CForceUpdateWnd::HandleCustomMessage(msg, wParam, lParam, payload, handled);
    }
};

std::unique_ptr<DeviceLink> OpenLoaderDevice() {
    sim::Simulator::Reset();
    sim::DeviceConfig cfg;
    cfg.latencyMs = 1;
    cfg.loaderMode = true;
    sim::Device& dev = sim::Simulator::Add(cfg);
    auto link = std::make_unique<DeviceLink>();
    link->SetModelConfig(sim::kModelId, 16, 14, 0, false);
    link->OpenHIDDevice(dev.Path());
    link->Hand_Connect(0);
    return link;
}

void BM_ForcedWindowTransfer(benchmark::State& state) {
    kit::TestDriver::EnsureApplication();
    const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
    if (zip.empty() || !kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")) ||
        !kit::Skin::LoadResourceList("xml\\res.xml")) {
        state.SkipWithError("no skin");
        return;
    }
    std::vector<std::uint8_t> data(1024 * 1024 - 14);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const auto image = sim::MakeFirmwareImage(sim::ImagePart::Dsp, sim::kModelId, data);
    std::string folder = (std::filesystem::temp_directory_path() / "korvel-fwbench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path file = std::filesystem::path(folder) / "bench_FLASH_UPG.bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    struct Run {
        double wallMs = 0, cpuMs = 0;
        int progress = 0;
        bool ok = false;
    };
    auto bareRun = [&file] {
        Run r;
        auto link = OpenLoaderDevice();
        const double t0 = WallMs(), c0 = CpuMs();
        if (link->UpgradeStart(file.wstring(), false) != 0) return r;
        int v = 0;
        while ((v = link->UpgradeStep()) <= 100) {
        }
        r.wallMs = WallMs() - t0;
        r.cpuMs = CpuMs() - c0;
        r.ok = v == 101;
        link->CloseHIDDevice(false);
        return r;
    };
    auto windowRun = [&file] {
        Run r;
        auto link = OpenLoaderDevice();
        CountingForceUpdateWnd w;
        w.SetLink(link.get());
        if (w.Create(nullptr, CForceUpdateWnd::kWindowName, kit::kStylePopup | kit::kStyleToolWindow) == 0) return r;
        kit::TestDriver(w).Open();
        w.SetPaths({}, {}, file.u16string());
        const double t0 = WallMs(), c0 = CpuMs();
        w.BeginUpdate();
        // The thread clears its flag before its closing message, which wakes the loop.
        kit::RunLoopUntil([&w] { return !w.WorkRunning(); });
        r.wallMs = WallMs() - t0;
        r.cpuMs = CpuMs() - c0;
        kit::TestDriver::PumpAll();
        r.progress = w.progressMessages;
        r.ok = !w.Finished() && w.Mode() == 2 && sim::Simulator::Find("sim:0") &&
               sim::Simulator::Find("sim:0")->LastUpgrade().finished;
        w.DestroyWindow();
        link->CloseHIDDevice(false);
        return r;
    };

    for (auto _ : state) {
        const Run b1 = bareRun();
        const Run w1 = windowRun();
        const Run w2 = windowRun();
        const Run b2 = bareRun();
        if (!b1.ok || !b2.ok) {
            state.SkipWithError("the bare transfer failed");
            break;
        }
        if (!w1.ok || !w2.ok) {
            state.SkipWithError("the window's transfer failed");
            break;
        }
        const double bare = b1.wallMs + b2.wallMs, window = w1.wallMs + w2.wallMs;
        state.SetIterationTime(window / 2 / 1e3);
        state.counters["bare_ms"] = bare / 2;
        state.counters["window_ms"] = window / 2;
        state.counters["ratio"] = window / bare;
        state.counters["cpu_bare_ms"] = (b1.cpuMs + b2.cpuMs) / 2;
        state.counters["cpu_window_ms"] = (w1.cpuMs + w2.cpuMs) / 2;
        state.counters["progress_msgs"] = std::max(w1.progress, w2.progress);
        // The four runs in their order, to show how far the load moved meanwhile.
        state.counters["run1_bare_ms"] = b1.wallMs;
        state.counters["run2_window_ms"] = w1.wallMs;
        state.counters["run3_window_ms"] = w2.wallMs;
        state.counters["run4_bare_ms"] = b2.wallMs;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    kit::Skin::Reset();
}

}  // namespace

BENCHMARK(BM_ForcedWindowTransfer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
