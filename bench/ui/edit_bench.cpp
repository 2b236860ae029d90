// Edits on the main window with the product skin.
//  - BM_VolumeStepWithTies: one arrow step of a channel volume whose channel has a bridged
//    partner and four link-group members, every change sent (the device is not connected,
//    so the commands end at the queue). User-interface time per step; goal under 1 ms.
//  - BM_OutputReset: the output reset with the default types against the simulator at
//    1 ms per report, on the real clock, from the answer until the busy window closes.
//    Counters: frames written, the goal (frames x the bare round trip, and 10% on top) and
//    the ratio to it (goal <= 1). The bare round trip swings between 1.1 and 2.3 ms from
//    one quarter second to the next on a shared machine, so it is measured before the
//    connection and again after the resets, and their mean is the one the goal takes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/link/SimRoundTrip.h"
#include "controller/EqualizerManager.h"
#include "controller/Login.h"
#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "platform/Settings.h"
#include "sim/Sim.h"
#include "ui/MainWnd.h"

namespace {

std::unique_ptr<CMainWnd> OpenMainWindow(std::unique_ptr<kit::TestDriver>& driver) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Settings of its own, with a remembered login as on an installer's machine: without one
    // the main window opens the login window at start-up and waits for it for ever.
    const std::string dir = std::filesystem::temp_directory_path() / ("edit_bench_cfg_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    SaveStoredCredential(platform::SettingsFilePath(), "bench", "bench");
    kit::TestDriver::EnsureApplication();
    kit::Skin::Reset();
    kit::Skin::SetResourcePath(std::string(KORVEL_SOURCE_DIR) + "/skin/KorvelPralin_skin2_Vantrel");
    kit::Skin::LoadResourceList("xml\\res.xml");
    kit::Language::Clear();
    kit::Language::Load("lan/lan_en.xml", "en");
    auto wnd = std::make_unique<CMainWnd>();
    wnd->Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    driver = std::make_unique<kit::TestDriver>(*wnd);
    driver->Open(96);
    return wnd;
}

void BM_VolumeStepWithTies(benchmark::State& state) {
    sim::Simulator::Reset();
    std::unique_ptr<kit::TestDriver> driver;
    auto wnd = OpenMainWindow(driver);
    EqualizerManager& m = wnd->Manager();
    Profile& p = m.mCurProfile;
    p.mBridge[0] = 1;  // partner of 0 is 1
    for (int ch : {0, 2, 4, 6, 8}) p.mLinkGroup[ch] = 1;
    m.SetCurChannelChange(0);
    bool up = false;
    for (auto _ : state) {
        m.mChVolumeLastSendTick = 0;  // every step goes out, none waits for the tick
        up = !up;
        m.SetChVolumeUp(0, up);
    }
    state.counters["goal_ms"] = 1.0;
    driver.reset();
    wnd.reset();
}
BENCHMARK(BM_VolumeStepWithTies)->Unit(benchmark::kMicrosecond);

// A bare host window for the controller: the reset's frames do not depend on controls.
class ResetHost : public kit::WindowBase {
public:
    std::string GetWindowClassName() const override { return "EditBenchWnd"; }
    std::string GetSkinFile() override { return "XML_EDIT_BENCH"; }
    void InitWindow() override { mgr.InitCore(&GetPaintManager(), GetHandle()); }
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t, platform::Payload* payload,
                                      bool&) override {
        switch (msg) {
        case WM_READ_DSP_VALUE: mgr.ReadDspValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        case WM_READ_MCU_VALUE: mgr.ReadMcuValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        case WM_SAVE_SENCE: mgr.ReadSenceValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        case WM_DSP_DISCONNECTED: failed = true; break;
        case WM_DSP_CONNECTED:
            mgr.RefreshConnectState();
            connected = true;
            break;
        case WM_CLOSE_LOADING: closed = true; break;
        default: break;
        }
        return 0;
    }
    EqualizerManager mgr;
    bool connected = false, failed = false, closed = false;
};

// A layout with the eight bridge buttons, so that every pair can be bridged and reset.
void WriteResetSkin() {
    const std::string dir = std::filesystem::temp_directory_path() / ("edit_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir + "/xml");
    std::ofstream(dir + "/xml/res.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Resources>\n"
                                           "  <Layout name=\"XML_EDIT_BENCH\" file=\"xml/bench.xml\"/>\n</Resources>\n";
    std::ofstream xml(dir + "/xml/bench.xml");
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Window size=\"400,100\">\n  <Container>\n";
    for (int p = 0; p < 8; ++p)
        xml << "    <Option name=\"ch_bridge_" << p << "\" float=\"true\" pos=\"" << 4 + 40 * p << ",4,"
            << 40 + 40 * p << ",24\"/>\n";
    xml << "  </Container>\n</Window>\n";
    xml.close();
    kit::Skin::Reset();
    kit::Skin::SetResourcePath(dir);
    kit::Skin::LoadResourceList("xml\\res.xml");
}

void BM_OutputReset(benchmark::State& state) {
    sim::Simulator::Reset();
    sim::DeviceConfig cfg;
    cfg.latencyMs = 1;
    sim::Device& dev = sim::Simulator::Add(cfg);
    const int trips = 400;
    const double bareBefore = bench_link::BareRoundTripsMs(dev.Path(), trips) / trips;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kit::TestDriver::EnsureApplication();
    WriteResetSkin();
    auto host = std::make_unique<ResetHost>();
    host->Create(nullptr, "editbench", kit::kStyleOverlapped);
    EqualizerManager& m = host->mgr;
    m.UpdateDeviceList();
    m.SelectFirstDevice();
    m.Connect(false);
    kit::RunLoopUntil([&] { return host->connected || host->failed; });
    // The connection thread clears its flag after its last post, so a loop that sleeps until
    // the flag is clear may never wake: join it instead. Its own closing message comes after
    // WM_DSP_CONNECTED; taken for the reset's, it would end the first iteration at once.
    m.JoinWorker();
    while (kit::PumpOnce()) {
    }
    if (!host->connected) {
        state.SkipWithError("the connection failed");
        return;
    }
    m.mAskButtons = [](const std::string&, int, const char* const*) { return 1; };  // "${default}"
    double totalMs = 0, totalFrames = 0;
    for (auto _ : state) {
        for (int p = 0; p < 8; ++p) m.mCurProfile.mBridge[p] = 1;  // every pair comes apart
        host->closed = false;
        const std::size_t before = dev.RequestCount();
        const double t0 = bench_link::WallMs();
        m.SetOutputReset();
        kit::RunLoopUntil([&] { return host->closed; });
        const double elapsed = bench_link::WallMs() - t0;
        state.SetIterationTime(elapsed / 1e3);
        totalMs += elapsed;
        totalFrames += static_cast<double>(dev.RequestCount() - before);
    }
    m.JoinEditWorker();
    host.reset();
    const double bareAfter = bench_link::BareRoundTripsMs(dev.Path(), trips) / trips;
    const double bare = (bareBefore + bareAfter) / 2;
    const double n = static_cast<double>(state.iterations());
    const double goal = 1.10 * totalFrames / n * bare;
    state.counters["frames"] = totalFrames / n;
    state.counters["ms"] = totalMs / n;
    state.counters["bare_rt_ms"] = bare;
    state.counters["bare_rt_before_ms"] = bareBefore;
    state.counters["bare_rt_after_ms"] = bareAfter;
    state.counters["goal_ms"] = goal;
    state.counters["ratio_to_goal"] = totalMs / n / goal;
    sim::Simulator::Reset();
}
BENCHMARK(BM_OutputReset)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
