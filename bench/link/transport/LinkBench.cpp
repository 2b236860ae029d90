// Command round trips against the simulator at 1 ms per report, on the real clock:
// 1000 immediate commands, and 1000 queued commands drained by the command thread,
// each compared with 1000 bare hidapi write-and-read round trips on the same device.
// Counters: ms per command, the ratio to the bare round trip (goal <= 1.05), and the CPU
// time of the waiting thread over the wall time (goal < 5%: nobody spins while waiting):
// the caller for immediate commands, the command thread for queued ones (the process
// less the thread that queues and polls the idle flag).
#include <benchmark/benchmark.h>
#include <hidapi/hidapi.h>

#include <chrono>
#include <ctime>
#include <memory>

#include "bench/link/SimRoundTrip.h"
#include "link/DeviceLink.h"
#include "link/Frame.h"
#include "platform/Clock.h"
#include "sim/Sim.h"

namespace {

using bench_link::BareRoundTripsMs;
using bench_link::WallMs;

constexpr int kCommands = 1000;

double CpuMs(clockid_t which) {
    timespec ts{};
    clock_gettime(which, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

sim::Device& FreshDevice() {
    sim::Simulator::Reset();
    sim::DeviceConfig cfg;
    cfg.latencyMs = 1;
    return sim::Simulator::Add(cfg);
}

void Report(benchmark::State& state, double linkMs, double bareMs, double cpuMs) {
    state.SetIterationTime(linkMs / 1e3);
    state.counters["ms_per_cmd"] = linkMs / kCommands;
    state.counters["ratio_to_bare"] = bareMs > 0 ? linkMs / bareMs : 0;
    state.counters["cpu_pct"] = linkMs > 0 ? 100.0 * cpuMs / linkMs : 0;
}

void BM_ImmediateCommands(benchmark::State& state) {
    sim::Device& dev = FreshDevice();
    const double bare = BareRoundTripsMs(dev.Path(), kCommands);
    auto link = std::make_unique<DeviceLink>();
    link->OpenHIDDevice(dev.Path());
    for (auto _ : state) {
        const double cpu0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), t0 = WallMs();
        int answered = 0;
        for (int i = 0; i < kCommands; ++i) answered += link->Get_Acc();
        const double elapsed = WallMs() - t0;
        Report(state, elapsed, bare, CpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0);
        if (answered != kCommands) state.SkipWithError("a command went unanswered");
    }
    link->CloseHIDDevice(false);
}

void BM_QueuedCommands(benchmark::State& state) {
    sim::Device& dev = FreshDevice();
    const double bare = BareRoundTripsMs(dev.Path(), kCommands);
    auto link = std::make_unique<DeviceLink>();
    link->OpenHIDDevice(dev.Path());
    link->EnableCmdCtrl();
    for (auto _ : state) {
        const std::size_t before = dev.RequestCount();
        const double proc0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID), self0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double t0 = WallMs();
        for (int i = 0; i < kCommands; ++i) link->Set_Acc(i % 100, false);
        if (!link->WaitQueueIdle(60000)) state.SkipWithError("queue never became idle");
        const double elapsed = WallMs() - t0;
        const double others = (CpuMs(CLOCK_PROCESS_CPUTIME_ID) - proc0) - (CpuMs(CLOCK_THREAD_CPUTIME_ID) - self0);
        Report(state, elapsed, bare, others);
        if (dev.RequestCount() - before != static_cast<std::size_t>(kCommands))
            state.SkipWithError("a queued command was not written");
    }
    link->CloseHIDDevice(false);
}

}  // namespace

BENCHMARK(BM_ImmediateCommands)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueuedCommands)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
