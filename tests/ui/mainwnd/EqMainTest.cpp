// EQ editing through the main window on the product skin, against the simulator: the
// graph, the band table, the bypass button and the crossover edits reach the device as the
// simulator's trace shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QTimer>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoginCloser.h"
#include "controller/EqualizerManager.h"
#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/controls/Edit.h"
#include "kit/TestDriver.h"
#include "platform/Clock.h"
#include "sim/Sim.h"
#include "tests/support/TempDir.h"
#include "ui/MainWnd.h"
#include "ui/controls/UIEqualizer.h"
#include "frame/ModelCfg.h"
#include "platform/Text.h"

namespace {

constexpr std::uint32_t VK_RETURN = 0x0D;

std::vector<int> Bytes(const std::vector<std::uint8_t>& frame) { return {frame.begin(), frame.end()}; }

class EqMainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::TestDriver::EnsureApplication(); }
    void SetUp() override {
        kit::ResetQuit();
        testsupport::LoginCloser::Install();
        clock = std::make_unique<platform::ScopedFakeClock>();
        sim::Simulator::Reset();
        gDevicePaths.clear();
        gSelectedDevicePath.clear();
        DeviceProfileMap.clear();
        setenv("XDG_CONFIG_HOME", (tmp.Path() / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", tmp.Path().c_str(), 1);
        char cwd[4096];
        oldCwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
        ASSERT_EQ(chdir(tmp.Path().c_str()), 0);
        kit::Skin::Reset();
        const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
        ASSERT_FALSE(zip.empty());
        ASSERT_TRUE(kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")));
        ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
        // Every message box is answered with its first button as soon as it shows.
        boxTimer.setInterval(0);
        QObject::connect(&boxTimer, &QTimer::timeout, [this] {
            for (kit::WindowBase* w : kit::FindWindowsByName("msgwnd")) {
                if (!w->IsWindow() || closing.count(w->GetHandle())) continue;
                kit::Control* text = w->FindControl("MessageText");
                boxes.push_back(text ? text->GetText() : std::string());
                closing.insert(w->GetHandle());
                w->Close(1);
            }
        });
        boxTimer.start();
        sim::Simulator::Add({});
        wnd = std::make_unique<CMainWnd>();
        wnd->mHotPlugSource = [] { return std::unique_ptr<platform::HidEventSource>(); };
        ASSERT_NE(wnd->Create(nullptr, platform::Utf16ToUtf8(CurModelCfg().mProgramTitle), kit::kStyleOverlapped), 0u);
        driver = std::make_unique<kit::TestDriver>(*wnd);
        driver->Open(96);
        Settle();
        Profile& p = M().mCurProfile;
        ASSERT_TRUE(M().GetDeviceLink()->IsDeviceOpen());
        for (int ch = 0; ch < 16; ++ch) p.mChannels[ch].bypass = false;
        p.mCurChannel = 0;
        gEqLastSendTick = 0;
        Settle();
        sim::Simulator::ClearTrace();
    }
    void TearDown() override {
        boxTimer.stop();
        driver.reset();
        wnd.reset();
        kit::TestDriver::PumpAll();
        kit::Language::Clear();
        kit::Skin::Reset();
        kit::ResetQuit();
        sim::Simulator::Reset();
        if (!oldCwd.empty()) (void)chdir(oldCwd.c_str());
    }
    EqualizerManager& M() { return wnd->Manager(); }
    kit::Control* Find(const std::string& name) { return wnd->FindControl(name); }
    void Settle() {
        for (;;) {
            kit::TestDriver::PumpAll();
            const bool busy = M().IsWorkerRunning() || !M().GetDeviceLink()->mQueueIdle.load();
            if (!busy && kit::PendingMessageCount() == 0) break;
            std::this_thread::yield();
        }
        kit::TestDriver::PumpAll();
    }
    // The DSP frames of one sub-command the program wrote since the last ClearTrace.
    std::vector<std::vector<int>> Sent(int sub) {
        Settle();
        std::vector<std::vector<int>> out;
        for (const sim::TraceEntry& e : sim::Simulator::Trace())
            if (e.dir == sim::Direction::HostToDevice && e.bytes.size() > 6 && e.bytes[3] == 0x01 && e.bytes[4] == sub)
                out.push_back(Bytes(e.bytes));
        return out;
    }
    void Clear() {
        Settle();
        sim::Simulator::ClearTrace();
    }

    testsupport::TempDir tmp;
    std::string oldCwd;
    std::unique_ptr<platform::ScopedFakeClock> clock;
    QTimer boxTimer;
    std::set<kit::WindowHandle> closing;
    std::vector<std::string> boxes;
    std::unique_ptr<CMainWnd> wnd;
    std::unique_ptr<kit::TestDriver> driver;
};

TEST_F(EqMainWindow, GraphDragTableEditBypassAndCrossover) {
    Profile& p = M().mCurProfile;
    p.mEqBands[0][10] = EqBand(0.0f, 2.0f, 1000, true, 0);
    M().UpdateEqView(0);
    M().UpdateEqualizer(10);
    auto* g = dynamic_cast<UIEqualizer*>(Find("equalizer"));
    ASSERT_NE(g, nullptr);
    Clear();

    // A drag on the graph: the band follows, the device hears it at the release at the latest.
    const kit::Point at = g->PointPos(10);
    driver->Drag(at, {at.x, at.y - 30}, 3);
    const std::vector<std::vector<int>> eq = Sent(0x06);
    ASSERT_FALSE(eq.empty());
    const std::vector<int>& last = eq.back();  // AA 55 LEN CMD SUB OP scene source channel band ...
    EXPECT_EQ(last[8], 0);   // channel
    EXPECT_EQ(last[9], 10);  // band
    EXPECT_GT(p.mEqBands[0][10].gain, 1.0f);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.1f", p.mEqBands[0][10].gain);
    EXPECT_EQ(Find("eq_gain_10")->GetText(), shown);

    // PEQ mode (the frequency and Q edits open), confirmed.
    driver->Click(Find("btn_arg_eq"));
    driver->Pump();
    EXPECT_TRUE(g->GetDragAllDirection());
    EXPECT_TRUE(Find("eq_freq_3")->IsEnabled());
    // Typing into the band table: Return moves on, the focus loss commits.
    Clear();
    kit::Control* freq = Find("eq_freq_3");
    driver->Click(freq);
    dynamic_cast<kit::Edit*>(freq)->SetSelAll();
    driver->Type("1K5");
    driver->Key(VK_RETURN);
    driver->Pump();
    EXPECT_EQ(p.mEqBands[0][3].freq, 1500);
    EXPECT_EQ(Sent(0x06).size(), 1u);
    // A pass over the row without typing sends nothing.
    Clear();
    driver->Click(Find("eq_gain_3"));
    driver->Click(Find("eq_q_4"));
    EXPECT_TRUE(Sent(0x06).empty());

    // Bypass, confirmed.
    Clear();
    driver->Click(Find("btn_bypass"));
    driver->Pump();
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(p.mChannels[0].bypass);
    EXPECT_EQ(Sent(0x12).size(), 1u);

    // The high-pass never passes the low-pass.
    p.mChannels[0].crossover = Crossover(100, 1, 2, 2000, 1, 2);
    M().SetFreqDivider(0);
    Clear();
    kit::Control* hp = Find("hp_freq");
    driver->Click(hp);
    dynamic_cast<kit::Edit*>(hp)->SetSelAll();
    driver->Type("3k");
    driver->Click(Find("eq_q_5"));
    EXPECT_EQ(p.mChannels[0].crossover.HpFs(), 2000);
    EXPECT_EQ(hp->GetText(), "2000Hz");
    const std::vector<std::vector<int>> filters = Sent(0x05);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0][9], 2);  // the high-pass
}

}  // namespace
