// Whole scenes against the simulator at 1 ms per report, on the real clock:
//  - a scene-file send (SetReadCurProfileToMCU, about 494 immediate round trips): goal
//    within 10% of its round trips times the bare round trip;
//  - showing the live Profile in every control of the product's main layout: goal < 100 ms;
//  - one auto-save of the live scene: goal < 20 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/link/SimRoundTrip.h"
#include "controller/EqualizerManager.h"
#include "kit/Application.h"
#include "kit/Builder.h"
#include "kit/Container.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/Window.h"
#include "sim/Sim.h"
#include "ui/controls/CircleProgress.h"
#include "ui/controls/SButton.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/controls/UIEqualizerAc.h"

namespace {

// Hosts an EqualizerManager in a real window, since the manager reports through window messages.
// Those are passed back to its callbacks from the message loop, and the two flags record how a
// connection attempt ended so that a benchmark can wait on them.
class SceneHost : public kit::WindowBase {
public:
    explicit SceneHost(bool mainLayout) : mMain(mainLayout) {}
    std::string GetWindowClassName() const override { return "SceneBenchWnd"; }
    std::string GetSkinFile() override { return mMain ? "XML_MAIN" : std::string(); }
    kit::Control* CreateControl(std::string_view tag) override {
        if (kit::EqualsNoCase(tag, "CircleProgress")) return new CCircleProgressUI;
        if (kit::EqualsNoCase(tag, "Curve")) return new UIEqualizer;
        if (kit::EqualsNoCase(tag, "CurveAc")) return new UIEqualizerAc;
        if (kit::EqualsNoCase(tag, "SButton")) return new CSButtonUI;
        return nullptr;
    }
    void InitWindow() override {
        // The mixer panel goes into its box before InitCore, so its controls can already be found
        // when the manager is given the paint manager; without the box the step is skipped.
        if (mMain)
            if (auto* box = dynamic_cast<kit::Container*>(FindControl("channel_settings")))
                kit::Builder::Build("xml/channel_settings_6in_mixer.xml", this, &GetPaintManager(), box);
        mgr.InitCore(&GetPaintManager(), GetHandle());
    }
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t, platform::Payload* payload,
                                      bool&) override {
        switch (msg) {
        case WM_READ_DSP_VALUE: mgr.ReadDspValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        case WM_READ_MCU_VALUE: mgr.ReadMcuValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        case WM_SAVE_SENCE: mgr.ReadSenceValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        case WM_DSP_DISCONNECTED: mgr.Disconnect(); failed = true; break;
        case WM_DSP_CONNECTED: mgr.RefreshConnectState(); connected = true; break;
        default: break;
        }
        return 0;
    }
    EqualizerManager mgr;
    bool connected = false, failed = false;

private:
    bool mMain;
};

bool LoadProductSkin() {
    const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
    // The chain stops at the first failure, so the resource list is read only from an accepted
    // archive and the language file is loaded last.
    return !zip.empty() && kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")) &&
           kit::Skin::LoadResourceList("xml\\res.xml") && kit::Language::Load("lan/lan_en.xml", "en");
}

void BM_SceneFileSend(benchmark::State& state) {
    sim::Simulator::Reset();
    sim::DeviceConfig cfg;
    cfg.latencyMs = 1;
    sim::Device& dev = sim::Simulator::Add(cfg);
    // Mean of 100 bare round trips, taken before the manager connects to the same device, so the
    // two do not compete for it.
    const double bareRt = bench_link::BareRoundTripsMs(dev.Path(), 100) / 100.0;
    auto host = std::make_unique<SceneHost>(false);
    host->Create(nullptr, "scenebench", kit::kStyleOverlapped);
    host->mgr.UpdateDeviceList();
    host->mgr.SelectFirstDevice();
    host->mgr.Connect(false);
    // Waiting for either flag keeps a reported failure from blocking the run for good.
    kit::RunLoopUntil([&] { return host->connected || host->failed; });
    // Joined before the flag is tested, so the early return below also comes after the worker has
    // ended.
    host->mgr.JoinWorker();
    if (!host->connected) {
        state.SkipWithError("the connection failed");
        return;
    }
    // A copy, so each iteration sends the same settings even if the live profile changes
    // meanwhile.
    const Profile profile = host->mgr.mCurProfile;
    for (auto _ : state) {
        EqualizerManager::SendTally tally;
        const double t0 = bench_link::WallMs();
        host->mgr.SetReadCurProfileToMCU(profile, tally);
        const double elapsed = bench_link::WallMs() - t0;
        state.SetIterationTime(elapsed / 1e3);
        // The goal scales with the commands actually sent: 494 round trips at 1.2 ms allow 1.10 *
        // 1.2 * 494, about 652 ms.
        const double goal = 1.10 * bareRt * tally.sent;
        state.counters["round_trips"] = tally.sent;
        state.counters["ms"] = elapsed;
        state.counters["goal_ms"] = goal;
        state.counters["ratio_to_goal"] = elapsed / goal;
        if (tally.failed) state.SkipWithError("a command failed");
        // Messages queued during the send are handled after the clock has been read, so they do
        // not count and do not pile up for the next iteration.
        kit::TestDriver::PumpAll();
    }
    host->mgr.Disconnect();
    host.reset();
}

void BM_SetReadProfileToView(benchmark::State& state) {
    if (!LoadProductSkin()) {
        state.SkipWithError("no product skin");
        return;
    }
    auto host = std::make_unique<SceneHost>(true);
    host->Create(nullptr, "scenebench", kit::kStyleOverlapped);
    kit::TestDriver d(*host);
    d.Open(96);
    EqualizerManager& m = host->mgr;
    for (int c = 0; c < 16; ++c) {
        // The values differ by channel: channel 15 gets gain -7.5 and delay 3.75.
        m.mCurProfile.mChannels[c].gain = -0.5f * c;
        m.mCurProfile.mChannels[c].delay = 0.25f * c;
        // Band gains run through -2, -1, 0, 1, 2 and start over: band 7 gives 7 % 5 - 2 = 0.
        for (int b = 0; b < 31; ++b) m.mCurProfile.mEqBands[c][b].gain = (b % 5) - 2.0f;
    }
    for (auto _ : state) {
        const double t0 = bench_link::WallMs();
        // The profile stays as filled above, so passes after the first show values the controls
        // were already given.
        m.SetReadProfileToView();
        const double elapsed = bench_link::WallMs() - t0;
        state.SetIterationTime(elapsed / 1e3);
        state.counters["ms"] = elapsed;
        state.counters["goal_ms"] = 100.0;
    }
    host.reset();
}

void BM_AutoSave(benchmark::State& state) {
    char pattern[] = "/tmp/korvel-autosave-XXXXXX";
    const char* dir = mkdtemp(pattern);
    // mkdtemp fills in the X's of pattern and returns that same buffer; moving there makes files
    // written by relative path land in the temporary folder.
    if (!dir || chdir(dir) != 0) {
        state.SkipWithError("no folder");
        return;
    }
    auto host = std::make_unique<SceneHost>(false);
    host->Create(nullptr, "scenebench", kit::kStyleOverlapped);
    EqualizerManager& m = host->mgr;
    m.mAutoSaveEnabled = true;
    // The slot labels the auto-save writes.
    if (auto* root = dynamic_cast<kit::Container*>(host->GetPaintManager().GetRoot()))
        for (int i = 0; i < 10; ++i) {
            auto* label = new kit::Control;
            label->SetName("autoSave" + std::to_string(i));
            root->Add(label);
        }
    for (auto _ : state) {
        const double t0 = bench_link::WallMs();
        m.AutoSaveScene();
        const double elapsed = bench_link::WallMs() - t0;
        state.SetIterationTime(elapsed / 1e3);
        state.counters["ms"] = elapsed;
        state.counters["goal_ms"] = 20.0;
    }
    host.reset();
    std::error_code ec;
    // The host is gone before the folder is deleted, and the error code form keeps a failed delete
    // from throwing.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

// Manual time makes the library use the durations handed to SetIterationTime, and the fixed count
// replaces its own choice of how many iterations to run.
BENCHMARK(BM_SceneFileSend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetReadProfileToView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AutoSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    // Both variables are set before the application object is made, because Qt reads them at that
    // point.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    auto app = kit::CreateApplication(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
