// A connection against the simulator at 1 ms per report, on the real clock: from Connect
// until the main window has handled WM_DSP_CONNECTED. Counters: the wall time, the goal
// (188 bare round trips, for the connect notice, the handshake and the 186 reads, plus the
// 1000 ms settling pause, and 5% on top), their ratio (goal <= 1), and the CPU time of the
// whole process over the wall time (goal < 5% for the read-back thread; the process figure
// bounds it from above: it also holds the device simulator and the user-interface thread).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include <QApplication>

#include "bench/link/SimRoundTrip.h"
#include "controller/EqualizerManager.h"
#include "kit/Application.h"
#include "kit/Window.h"
#include "sim/Sim.h"

namespace {

constexpr int kRoundTrips = 188;
constexpr double kSettleMs = 1000.0;

double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

class BenchHost : public kit::WindowBase {
public:
    std::string GetWindowClassName() const override { return "ControllerBenchWnd"; }
    std::string GetSkinFile() override { return {}; }
    void InitWindow() override { mgr.InitCore(&GetPaintManager(), GetHandle()); }
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t, platform::Payload* payload,
                                      bool&) override {
        switch (msg) {
        case WM_READ_DSP_VALUE: mgr.ReadDspValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        case WM_READ_MCU_VALUE: mgr.ReadMcuValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        case WM_SAVE_SENCE: mgr.ReadSenceValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        case WM_DSP_DISCONNECTED: mgr.Disconnect(); failed = true; break;
        case WM_DSP_CONNECTED:
            mgr.RefreshConnectState();
            connected = true;
            break;
        default: break;
        }
        return 0;
    }
    EqualizerManager mgr;
    bool connected = false, failed = false;
};

void BM_ConnectAndReadBack(benchmark::State& state) {
    sim::Simulator::Reset();
    sim::DeviceConfig cfg;
    cfg.latencyMs = 1;
    sim::Device& dev = sim::Simulator::Add(cfg);
    const double bare = bench_link::BareRoundTripsMs(dev.Path(), kRoundTrips);
    auto host = std::make_unique<BenchHost>();
    host->Create(nullptr, "benchhost", kit::kStyleOverlapped);
    host->mgr.UpdateDeviceList();
    host->mgr.SelectFirstDevice();
    for (auto _ : state) {
        host->connected = host->failed = false;
        const double cpu0 = CpuMs(), t0 = bench_link::WallMs();
        host->mgr.Connect(false);
        kit::RunLoopUntil([&] { return host->connected || host->failed; });
        const double elapsed = bench_link::WallMs() - t0;
        const double cpu = CpuMs() - cpu0;
        state.SetIterationTime(elapsed / 1e3);
        const double goal = 1.05 * (bare + kSettleMs);
        state.counters["ms"] = elapsed;
        state.counters["goal_ms"] = goal;
        state.counters["ratio_to_goal"] = elapsed / goal;
        state.counters["bare_rt_ms"] = bare / kRoundTrips;
        state.counters["cpu_pct"] = 100.0 * cpu / elapsed;
        if (!host->connected) state.SkipWithError("the connection failed");
        host->mgr.JoinWorker();
        host->mgr.Disconnect();
    }
    host.reset();
}

}  // namespace

BENCHMARK(BM_ConnectAndReadBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto app = kit::CreateApplication(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
