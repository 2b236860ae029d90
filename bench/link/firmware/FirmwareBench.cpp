// Whole firmware upgrades of a 1 MiB image against the simulator at 1 ms per report, on
// the real clock: a DSP-flash image (50-byte chunks) and a controller image (32-byte
// chunks), each from the application, so the 8000 ms restart wait is included.
// Counters: the chunk count, the bare round trip of the simulator (ms), the time the
// transfer should take (chunks x round trip + restart wait), the ratio of the measured
// time to it (goal <= 1.05), and how many progress updates a window posting only changed
// values would make (goal: at most one per percent).
// The round trip of a loaded, shared machine moves by several per cent within the 35-50 s
// of a transfer, so it is measured just before and just after the transfer (after it on a
// second simulated unit of the same timing, the upgraded one still restarts) and the mean is
// the one the expected time takes (rt_before_ms and rt_after_ms show how far it moved).
#include <benchmark/benchmark.h>
#include <hidapi/hidapi.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/link/SimRoundTrip.h"
#include "link/DeviceLink.h"
#include "link/Frame.h"
#include "sim/Sim.h"

namespace {

using bench_link::BareRoundTripsMs;
using bench_link::WallMs;

constexpr int kBareTrips = 500;

std::filesystem::path WriteImage(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string templ = (std::filesystem::temp_directory_path() / "korvel-fwbench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) return {};
    const std::filesystem::path p = std::filesystem::path(templ) / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
}

void BM_Upgrade(benchmark::State& state) {
    const bool dsp = state.range(0) == 0;
    const std::size_t fileSize = static_cast<std::size_t>(state.range(1)) * 1024;
    std::vector<std::uint8_t> data(fileSize - 14);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const auto image = sim::MakeFirmwareImage(dsp ? sim::ImagePart::Dsp : sim::ImagePart::Controller, sim::kModelId, data);
    const std::filesystem::path file = WriteImage(dsp ? "bench_FLASH_UPG.BIN" : "bench_MCU_UPG.BIN", image);
    const double chunks = dsp ? std::ceil(data.size() / 50.0) : std::ceil(data.size() / 32.0);

    for (auto _ : state) {
        sim::Simulator::Reset();
        sim::DeviceConfig cfg;
        cfg.latencyMs = 1;
        sim::Device& dev = sim::Simulator::Add(cfg);
        const double rtBefore = BareRoundTripsMs(dev.Path(), kBareTrips) / kBareTrips;
        auto link = std::make_unique<DeviceLink>();
        link->SetModelConfig(sim::kModelId, 16, 14, 0, false);
        link->OpenHIDDevice(dev.Path());
        link->Hand_Connect(0);

        int updates = 0, last = -1, v = 0;
        const double t0 = WallMs();
        if (link->UpgradeStart(file.wstring(), false) != 0) {
            state.SkipWithError("UpgradeStart failed");
            break;
        }
        while ((v = link->UpgradeStep()) <= 100) {
            if (v != last) ++updates;
            last = v;
        }
        const double elapsed = WallMs() - t0;
        link->CloseHIDDevice(false);
        if (v != 101 || !dev.LastUpgrade().accepted) state.SkipWithError("the transfer failed");
        // On a second unit of the same timing: the upgraded one is still restarting.
        sim::DeviceConfig other = cfg;
        other.path = "sim:roundtrip";
        const double rtAfter = BareRoundTripsMs(sim::Simulator::Add(other).Path(), kBareTrips) / kBareTrips;
        sim::Simulator::Remove(other.path);
        const double rt = (rtBefore + rtAfter) / 2;

        const double expected = chunks * rt + DeviceLink::UPG_RESTART_WAIT_MS;
        state.SetIterationTime(elapsed / 1e3);
        state.counters["chunks"] = chunks;
        state.counters["rt_ms"] = rt;
        state.counters["rt_before_ms"] = rtBefore;
        state.counters["rt_after_ms"] = rtAfter;
        state.counters["expected_ms"] = expected;
        state.counters["ratio"] = elapsed / expected;
        state.counters["progress_updates"] = updates;
    }
    std::error_code ec;
    std::filesystem::remove_all(file.parent_path(), ec);
}

}  // namespace

// Args: 0 DSP flash or 1 controller; file size in KiB.
BENCHMARK(BM_Upgrade)->Args({0, 1024})->Args({1, 1024})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
