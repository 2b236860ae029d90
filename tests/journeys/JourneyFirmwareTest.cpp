// The forced update through the whole program: a device with older firmware is plugged, the
// program asks, the forced-update window writes the two images this test build carries (the
// DSP flash image, the device's restart, the controller image, its restart) and the program
// reads the device back with its new version. And the device leaving the bus in the middle
// of the transfer: the window says so, nothing hangs, nothing set is lost, and the program
// takes the device back when it returns.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/EveryTurn.h"
#include "dialogs/ForceUpdateWnd.h"
#include "dialogs/UpdateFwWnd.h"
#include "frame/ModelCfg.h"
#include "kit/controls/Menu.h"
#include "kit/controls/Slider.h"
#include "tests/journeys/Journey.h"
#include "tests/model/TestModel.h"

namespace {

namespace fs = std::filesystem;

// The question the program asks of a device with v1.28 (the build carries v1.29).
constexpr const char* kQuestion =
    "The device runs firmware v1.28; this program carries v1.29. Update the device now? "
    "Keep it connected until the update has finished.";
// Fake time the forced window may take, far beyond two transfers and three restarts.
constexpr std::uint64_t kWindowBudgetMs = 10 * 60 * 1000;

using testsupport::EveryTurn;

class FirmwareJourney : public journeys::Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        // This build's record, but its skin archive is the one that carries the images.
        model = std::make_unique<ScopedModel>([](ModelCfg& m) {
            const std::u16string name = u"IDR_VantrelFw";
            std::copy(name.begin(), name.end(), m.mSkinZipIDR);
            m.mSkinZipIDR[name.size()] = 0;
        });
        work = tmp.Path() / "work";
        fs::create_directories(work);
        setenv("TMPDIR", work.c_str(), 1);
        modals->code = [this](kit::WindowBase& w) { return Answer(w); };
    }
    void TearDown() override {
        Journey::TearDown();
        model.reset();
        unsetenv("TMPDIR");
    }

    // How the user answers the windows that open: the forced window is driven by the
    // journey; the update question takes the next planned answer; the about box is read.
    int Answer(kit::WindowBase& w) {
        if (w.GetCreationName() == CForceUpdateWnd::kWindowName) return -1;
        kit::Control* text = w.FindControl("MessageText");
        if (text && text->GetText() == kQuestion) {
            ++questions;
            if (answers.empty()) return 0;
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        if (kit::Control* fw = w.FindControl("fw_version")) {
            aboutFw = fw->GetText();
            kit::Control* inner = w.FindControl("inner_fw_version");
            aboutInner = inner ? inner->GetText() : "";
        }
        return 1;
    }

    sim::Device& PlugOld(const std::string& path, std::vector<sim::FaultRule> faults = {}) {
        sim::DeviceConfig c;
        c.path = path;
        c.mainVersion = 1;
        c.subVersion = 28;
        c.verifyImages = true;  // the device checks what it is given
        c.faults = std::move(faults);
        return sim::Simulator::Add(c);
    }
    static CForceUpdateWnd* Forced() {
        return dynamic_cast<CForceUpdateWnd*>(kit::WindowFromHandle(g_ForceUpdateWnd));
    }
    static std::string Text(kit::WindowBase& w, const char* name) {
        kit::Control* c = w.FindControl(name);
        return c ? c->GetText() : "(missing)";
    }
    static bool Enabled(kit::WindowBase& w, const char* name) {
        kit::Control* c = w.FindControl(name);
        return c && c->IsEnabled();
    }
    static int Bar(kit::WindowBase& w, const char* name) {
        auto* p = dynamic_cast<kit::Progress*>(w.FindControl(name));
        return p ? p->GetValue() : -1;
    }
    // Fake time for the device's restarts while no thread of the window works (a transfer
    // passes its own time).
    void LetTimePass(CForceUpdateWnd& w) {
        if (w.WorkRunning()) return;
        clock->clock.Advance(100);
        sim::Simulator::Poll();
    }
    // The index of the first host frame of that command in `trace` (its size when none).
    static std::size_t First(const std::vector<sim::TraceEntry>& trace, std::uint8_t cmd, std::uint8_t sub) {
        for (std::size_t i = 0; i < trace.size(); ++i)
            if (trace[i].dir == sim::Direction::HostToDevice && trace[i].bytes.size() > 5 && trace[i].bytes[3] == cmd &&
                trace[i].bytes[4] == sub)
                return i;
        return trace.size();
    }
    // Upgrade commands among host frames: controller enter/start/chunk/finish, flash
    // erase/start/chunk/finish.
    static std::size_t UpgradeFrames(const std::vector<sim::TraceEntry>& frames) {
        std::size_t n = 0;
        for (const auto& f : frames) {
            if (f.bytes.size() <= 5) continue;
            const std::uint8_t cmd = f.bytes[3], sub = f.bytes[4];
            if ((cmd == sim::kCmdMcu && sub >= 0x01 && sub <= 0x04) || (cmd == sim::kCmdFlash && sub >= 0x02 && sub <= 0x05))
                ++n;
        }
        return n;
    }
    std::vector<std::string> WorkFolders() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(work, ec)) out.push_back(e.path().filename());
        return out;
    }
    // Chooses an item of the options menu as the user does: the menu button, then the item.
    void ChooseOption(const char* item) {
        driver->Click("btn_option");
        kit::MenuWnd* menu = wnd->Manager().m_pMenuWnd.get();
        ASSERT_NE(menu, nullptr) << "the options menu did not open";
        kit::TestDriver(*menu).Click(menu->FindItem(item));
        Settle();
    }
    bool Connected() {
        return wnd->Manager().GetDeviceLink()->IsDeviceOpen() && Find("btnConnect")->GetText() == "${btn_connected}";
    }

    std::unique_ptr<ScopedModel> model;
    fs::path work;
    std::deque<int> answers;  // to the update question, in turn; 0 (not now) when used up
    int questions = 0;
    std::string aboutFw, aboutInner;
};

TEST_F(FirmwareJourney, AnOlderDeviceIsUpdatedRestartedAndReadBackWithItsNewVersion) {
    answers = {1};
    Run([&] {
        sim::Device& dev = PlugOld("sim:old");
        // The user starts the update, watches it, and closes the window once it says so.
        std::vector<std::string> tips;  // as shown, without repeats
        bool opened = false, clicked = false, closed = false;
        std::string shownMcu, shownFlash;
        std::pair<int, int> bars{-1, -1};
        std::vector<sim::TraceEntry> transfer;
        std::uint64_t deadline = 0;
        EveryTurn user([&] {
            CForceUpdateWnd* w = Forced();
            if (!w || closed) return;
            if (!opened) {
                opened = true;
                deadline = clock->clock.NowMs() + kWindowBudgetMs;
                shownMcu = Text(*w, "mcu_file");
                shownFlash = Text(*w, "flash_file");
            }
            const std::string t = Text(*w, "update_tips");
            if (tips.empty() || tips.back() != t) tips.push_back(t);
            if (clock->clock.NowMs() > deadline) {
                ADD_FAILURE() << "the update never finished; last said: " << t;
                closed = true;
                w->Close(0);
                return;
            }
            if (!clicked) {
                clicked = true;
                kit::TestDriver(*w).Click("update_btn");
                return;
            }
            if (t == "${update_finish}" && Enabled(*w, "cancel_btn") && !w->WorkRunning()) {
                closed = true;
                bars = {Bar(*w, "flash_progress"), Bar(*w, "mcu_progress")};
                transfer = sim::Simulator::Trace();
                sim::Simulator::ClearTrace();
                kit::TestDriver(*w).Click("cancel_btn");
                return;
            }
            LetTimePass(*w);
        });
        Settle();

        // Asked once, with the two versions; the window showed the carried images.
        ASSERT_TRUE(opened) << "the forced-update window did not open";
        ASSERT_TRUE(closed);
        EXPECT_EQ(questions, 1);
        EXPECT_NE(shownMcu.find("Vantrel_MCU_UPG.bin"), std::string::npos) << shownMcu;
        EXPECT_NE(shownFlash.find("Vantrel_FLASH_UPG.bin"), std::string::npos) << shownFlash;
        // Flash first, its restart, then the controller and its restart, the end: the texts
        // that stay while the user waits for the device (the others may pass between two
        // looks); both bars full.
        auto at = [&](const char* text) { return std::find(tips.begin(), tips.end(), text) - tips.begin(); };
        const auto none = static_cast<std::ptrdiff_t>(tips.size());
        EXPECT_LT(at("${update_reboot_flash}"), at("${update_reboot_mcu}"));
        EXPECT_LT(at("${update_reboot_mcu}"), at("${update_finish}"));
        EXPECT_LT(at("${update_finish}"), none);
        EXPECT_EQ(at("${update_fail}"), none);
        EXPECT_EQ(at("${load_fw_fail}"), none);
        EXPECT_EQ(bars, (std::pair<int, int>{100, 100}));
        EXPECT_LT(First(transfer, sim::kCmdFlash, 0x03), First(transfer, sim::kCmdMcu, 0x02));
        EXPECT_LT(First(transfer, sim::kCmdMcu, 0x04), transfer.size());
        // The device took both images and runs the new firmware.
        const sim::UpgradeRecord last = dev.LastUpgrade();
        EXPECT_EQ(last.target, sim::UpgradeTarget::Controller);
        EXPECT_TRUE(last.finished);
        EXPECT_TRUE(last.accepted) << last.reason;
        EXPECT_EQ(dev.MainVersion(), 1);
        EXPECT_EQ(dev.SubVersion(), 29);

        // Read back after the update: the whole read-back, the new version, no new question,
        // connected and editable, no busy window left, the work files gone.
        const auto after = HostFrames();
        EXPECT_EQ(Count(after, sim::kOpGet), 186u);
        EXPECT_EQ(UpgradeFrames(after), 0u);
        const Profile& live = wnd->Manager().mCurProfile;
        EXPECT_EQ(live.mDevMcuMainVer, 1);
        EXPECT_EQ(live.mDevMcuSlaveVer, 29);
        EXPECT_EQ(questions, 1);
        EXPECT_TRUE(Connected());
        EXPECT_TRUE(wnd->Manager().GetDeviceLink()->mCmdCtrlEnabled.load());
        EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
        EXPECT_EQ(g_ForceUpdateWnd, 0u);
        EXPECT_FALSE(wnd->Manager().mForceUpdating);
        EXPECT_TRUE(WorkFolders().empty());

        // The about box tells the device's new version beside the carried one.
        ChooseOption("option_item_about");
        EXPECT_NE(aboutFw.find("v1.29"), std::string::npos) << aboutFw;
        EXPECT_NE(aboutInner.find("v1.29"), std::string::npos) << aboutInner;

        // An edit after the update reaches the device.
        sim::Simulator::ClearTrace();
        driver->Click("ch_mute_0");
        Settle();
        EXPECT_EQ(Count(HostFrames(), sim::kOpSet, sim::kCmdDsp, 0x09), 1u);
        EXPECT_TRUE(live.mChannels[0].mute);
    });
}

// The device leaves the bus half way through an image and comes back in its loader.
// Once the user closes the failed window first: the program lets the device go, and when
// it is back finds it in its loader and opens the manual update window, where the user
// writes the DSP image; then the program, reading the device again, offers the forced
// update once more. Otherwise the device is back while the failed window is still open
// and the user starts again from there.
TEST_F(FirmwareJourney, UnpluggedDuringTheTransferTheProgramSaysSoKeepsTheSettingsAndTakesTheDeviceBack) {
    const struct {
        const char* what;
        const char* path;
        std::uint8_t cmd, sub;  // the chunk command the device leaves on
        int skip;               // chunks taken before
        const char* bar;        // the progress bar of that image
        bool backWhileOpen;
        std::vector<const char*> notSaid;  // before the failure
        std::uint32_t restartMs = 0;       // the device's restart into its loader, when slow
        const char* failText = "${update_fail}";
    } cases[] = {
        {"DSP image; window closed, device back later", "sim:a", sim::kCmdFlash, 0x04, 20, "flash_progress", false,
         {"${update_reboot_flash}", "${update_check_mcu}", "${update_finish}"}},
        {"DSP image; back while the window is open", "sim:b", sim::kCmdFlash, 0x04, 20, "flash_progress", true,
         {"${update_reboot_flash}", "${update_check_mcu}", "${update_finish}"}},
        {"controller image; back while the window is open", "sim:c", sim::kCmdMcu, 0x03, 15, "mcu_progress", true,
         {"${update_reboot_mcu}", "${update_finish}"}},
        // Pulled while restarting into its loader, long enough for the program to give up
        // waiting: nothing of the image was written.
        {"restart not over in time; window closed, device back later", "sim:d", 0, 0, 0, "flash_progress", false,
         {"${update_reboot_flash}", "${update_finish}"}, 60000, "${load_fw_fail}"},
    };
    Run([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            sim::FaultRule pull;  // half way through the image (41 DSP chunks, 32 controller chunks)
            pull.kind = sim::FaultRule::Kind::Unplug;
            pull.cmd = c.cmd;
            pull.sub = c.sub;
            pull.op = sim::kOpSet;
            pull.skip = c.skip;
            questions = 0;
            answers = {0};  // not now
            sim::Device& dev = PlugOld(c.path, c.restartMs ? std::vector<sim::FaultRule>{} : std::vector<sim::FaultRule>{pull});
            if (c.restartMs) {
                sim::DeviceConfig slow = dev.Config();
                slow.restartDelayMs = c.restartMs;
                dev.SetConfig(slow);
            }
            Settle();
            // Declined: connected with the old firmware, nothing written to its flash.
            ASSERT_EQ(questions, 1);
            ASSERT_TRUE(Connected());
            EXPECT_EQ(UpgradeFrames(HostFrames()), 0u);
            // A setting the user makes meanwhile.
            const Profile& live = wnd->Manager().mCurProfile;
            const auto unmuted = dev.Param(0, 0x09, 0, 0);
            driver->Click("ch_mute_0");
            Settle();
            ASSERT_NE(dev.Param(0, 0x09, 0, 0), unmuted);
            const auto muted = dev.Param(0, 0x09, 0, 0);

            // Connected again by hand: asked again, and this time the update starts; the
            // device leaves the bus in the middle of it.
            driver->Click("btnConnect");
            Settle();
            EXPECT_FALSE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
            answers = {1, 1};
            enum { Start, Transfer, Failed, Back, Retry, Done } phase = Start;
            std::vector<std::string> tips, saidBefore;
            std::string failed;
            bool buttonsBack = false;
            int failedBar = -1;
            std::uint64_t deadline = 0, backAt = 0;
            EveryTurn user([&] {
                CForceUpdateWnd* w = Forced();
                if (!w || phase == Done) return;
                const std::string t = Text(*w, "update_tips");
                if (tips.empty() || tips.back() != t) tips.push_back(t);
                if (phase == Start) {
                    deadline = clock->clock.NowMs() + kWindowBudgetMs;
                    phase = Transfer;
                    kit::TestDriver(*w).Click("update_btn");
                    return;
                }
                if (clock->clock.NowMs() > deadline) {
                    ADD_FAILURE() << "the window got stuck; last said: " << t;
                    phase = Done;
                    w->Close(0);
                    return;
                }
                switch (phase) {
                case Transfer:
                    if (!w->WorkRunning() && Enabled(*w, "update_btn")) {
                        failed = t;
                        saidBefore = tips;
                        buttonsBack = Enabled(*w, "cancel_btn") && Enabled(*w, "closebtn");
                        failedBar = Bar(*w, c.bar);
                        phase = Failed;
                    }
                    break;
                case Failed:
                    if (c.restartMs) {  // restarts as usual from here on
                        sim::DeviceConfig usual = dev.Config();
                        usual.restartDelayMs = sim::DeviceConfig{}.restartDelayMs;
                        dev.SetConfig(usual);
                    }
                    if (!c.backWhileOpen) {
                        phase = Done;
                        kit::TestDriver(*w).Click("cancel_btn");
                        return;
                    }
                    // Plugged back at once: the removal may be handled after the unit is
                    // listed again.
                    dev.Plug();
                    backAt = clock->clock.NowMs();
                    phase = Back;
                    break;
                case Back:
                    // Time for the arrival to reach the program, then the user tries again.
                    if (clock->clock.NowMs() < backAt + 2000) break;
                    phase = Retry;
                    kit::TestDriver(*w).Click("update_btn");
                    return;
                case Retry:
                    if (w->WorkRunning()) break;
                    if (t == "${update_finish}" && Enabled(*w, "cancel_btn")) {
                        phase = Done;
                        kit::TestDriver(*w).Click("cancel_btn");
                        return;
                    }
                    if (t == "${update_fail}" || t == "${load_fw_fail}") {
                        ADD_FAILURE() << "the second attempt failed: " << t;
                        phase = Done;
                        kit::TestDriver(*w).Click("cancel_btn");
                        return;
                    }
                    break;
                default:
                    break;
                }
                LetTimePass(*w);
            });
            driver->Click("btnConnect");
            Settle();
            ASSERT_EQ(phase, Done);
            EXPECT_EQ(questions, 2);
            // The window said the transfer failed, never that it went well, and gave the
            // buttons back; the image stopped half way.
            EXPECT_EQ(failed, c.failText);
            EXPECT_TRUE(buttonsBack);
            if (c.restartMs) {
                EXPECT_EQ(failedBar, 0);
            } else {
                EXPECT_GT(failedBar, 0);
                EXPECT_LT(failedBar, 100);
            }
            for (const char* never : c.notSaid)
                EXPECT_EQ(std::count(saidBefore.begin(), saidBefore.end(), never), 0) << never;
            EXPECT_EQ(g_ForceUpdateWnd, 0u);
            EXPECT_FALSE(wnd->Manager().mForceUpdating);
            EXPECT_TRUE(WorkFolders().empty());
            EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);

            if (!c.backWhileOpen) {
                // Closed before the end: the program lets the device go and says so on the
                // button; a click on it while the device is away says it cannot connect.
                EXPECT_FALSE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
                EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
                EXPECT_FALSE(dev.OnBus());
                modals->shown.clear();
                driver->Click("btnConnect");
                Settle();
                EXPECT_EQ(modals->Texts(), std::vector<std::string>{"${device_connect_fail}"});
                EXPECT_FALSE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
                // Back on the bus in its loader: the program opens the manual update window;
                // the user writes the DSP image there; the device restarts, the program
                // reads it again and offers the forced update for the controller image.
                bool manualOpened = false, chosen = false;
                int forcedRuns = 0;
                bool forcedStarted = false, forcedDone = false;
                std::uint64_t until = clock->clock.NowMs() + kWindowBudgetMs;
                EveryTurn recover([&] {
                    if (clock->clock.NowMs() > until) {
                        if (CUpdateFwWnd* m = dynamic_cast<CUpdateFwWnd*>(kit::WindowFromHandle(g_UpdateFwWnd))) m->Close(0);
                        if (CForceUpdateWnd* f = Forced()) f->Close(0);
                        return;
                    }
                    if (auto* m = dynamic_cast<CUpdateFwWnd*>(kit::WindowFromHandle(g_UpdateFwWnd))) {
                        manualOpened = true;
                        if (!chosen) {
                            chosen = true;
                            m->mOpenFileDialog = [](const platform::FileDialogOptions&) {
                                return std::string(KORVEL_JOURNEY_FW_IMAGES) + "/Vantrel_FLASH_UPG.bin";
                            };
                            kit::TestDriver(*m).Click("file_btn");
                            kit::TestDriver(*m).Click("update_btn");
                            return;
                        }
                        if (!m->TransferRunning()) {
                            clock->clock.Advance(100);
                            sim::Simulator::Poll();
                        }
                        return;
                    }
                    CForceUpdateWnd* f = Forced();
                    if (!f) return;
                    if (!forcedStarted) {
                        forcedStarted = true;
                        ++forcedRuns;
                        kit::TestDriver(*f).Click("update_btn");
                        return;
                    }
                    if (!f->WorkRunning() && Text(*f, "update_tips") == "${update_finish}" && Enabled(*f, "cancel_btn")) {
                        forcedDone = true;
                        kit::TestDriver(*f).Click("cancel_btn");
                        return;
                    }
                    LetTimePass(*f);
                });
                if (c.restartMs) {
                    // The slow restart ends by itself.
                    clock->clock.Advance(c.restartMs);
                    sim::Simulator::Poll();
                    EXPECT_TRUE(dev.OnBus());
                } else {
                    dev.Plug();
                }
                Settle();
                EXPECT_TRUE(manualOpened);
                EXPECT_EQ(questions, 3);
                EXPECT_EQ(forcedRuns, 1);
                EXPECT_TRUE(forcedDone);
            } else {
                EXPECT_EQ(questions, 2);
            }
            // Both images written in the end; read back with the new version, connected.
            EXPECT_TRUE(dev.LastUpgrade().accepted) << dev.LastUpgrade().reason;
            EXPECT_EQ(dev.SubVersion(), 29);
            EXPECT_EQ(dev.CurrentMode(), sim::Mode::Application);
            EXPECT_TRUE(Connected());
            EXPECT_EQ(live.mDevMcuSlaveVer, 29);
            EXPECT_EQ(g_UpdateFwWnd, 0u);
            EXPECT_EQ(g_ForceUpdateWnd, 0u);
            EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
            // Nothing set was lost: the mute is on the device and in the window.
            EXPECT_EQ(dev.Param(0, 0x09, 0, 0), muted);
            EXPECT_TRUE(live.mChannels[0].mute);
            EXPECT_TRUE(Selected("ch_mute_0"));
            // And the window still takes edits to the device.
            sim::Simulator::ClearTrace();
            driver->Click("ch_mute_0");
            Settle();
            EXPECT_EQ(Count(HostFrames(), sim::kOpSet, sim::kCmdDsp, 0x09), 1u);
            EXPECT_EQ(dev.Param(0, 0x09, 0, 0), unmuted);

            sim::Simulator::Remove(c.path);
            Settle();
            EXPECT_FALSE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
        }
    });
}

}  // namespace
