// A 1 MiB DSP flash image through the forced-update window's transfer thread, against a
// bare UpgradeStart + UpgradeStep loop on the same image, both at 1 ms per report on the
// real clock, the device in its loader (no restart wait). Counters: the window's time
// over the bare loop's (goal <= 1.02) and the progress messages the window got (goal
// <= 101, one per percent).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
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

    for (auto _ : state) {
        // The bare loop.
        auto link = OpenLoaderDevice();
        double t0 = WallMs();
        if (link->UpgradeStart(file.wstring(), false) != 0) {
            state.SkipWithError("UpgradeStart failed");
            break;
        }
        int v = 0;
        while ((v = link->UpgradeStep()) <= 100) {
        }
        const double bare = WallMs() - t0;
        if (v != 101) state.SkipWithError("the bare transfer failed");
        link->CloseHIDDevice(false);

        // The window's thread, its messages handled as they come.
        link = OpenLoaderDevice();
        CountingForceUpdateWnd w;
        w.SetLink(link.get());
        if (w.Create(nullptr, CForceUpdateWnd::kWindowName, kit::kStylePopup | kit::kStyleToolWindow) == 0) {
            state.SkipWithError("no window");
            break;
        }
        kit::TestDriver(w).Open();
        w.SetPaths({}, {}, file.u16string());
        t0 = WallMs();
        w.BeginUpdate();
        while (w.WorkRunning()) kit::PumpOnce();
        const double windowMs = WallMs() - t0;
        const bool ok = !w.Finished() && w.Mode() == 2 && sim::Simulator::Find("sim:0") &&
                        sim::Simulator::Find("sim:0")->LastUpgrade().finished;
        if (!ok) state.SkipWithError("the window's transfer failed");
        w.DestroyWindow();
        link->CloseHIDDevice(false);

        state.SetIterationTime(windowMs / 1e3);
        state.counters["bare_ms"] = bare;
        state.counters["window_ms"] = windowMs;
        state.counters["ratio"] = windowMs / bare;
        state.counters["progress_msgs"] = w.progressMessages;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    kit::Skin::Reset();
}

}  // namespace

BENCHMARK(BM_ForcedWindowTransfer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
