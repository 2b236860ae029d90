// The forced update and the two firmware windows, offscreen against the simulated device,
// with the product skin's windows and texts, and test archives that carry images the
// simulator accepts.
#include <gtest/gtest.h>
#include <unistd.h>


#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/EveryTurn.h"
#include "DialogsTestUtil.h"
#include "HostWindow.h"
#include "dialogs/ForceUpdateWnd.h"
#include "dialogs/UpdateFwWnd.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Messages.h"
#include "kit/Resources.h"
#include "kit/controls/Button.h"
#include "kit/controls/Slider.h"
#include "platform/qt/HotPlugMonitor.h"
#include "platform/Text.h"
#include "sim/HotPlugSource.h"
#include "sim/Sim.h"
#include "tests/model/TestModel.h"
#include "tests/support/GatedClock.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;

// The main window's part the firmware flow needs: the product layout, the controller's
// routing of the host fixture, and WM_NEED_FORCE_UPDATE to the preparation.
class FwHost : public ctltest::HostWindow {
public:
    std::string GetSkinFile() override { return "XML_MAIN"; }
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override {
        // The fixture's routing comes first and supplies both the result and the handled flag. The
        // preparation is started only afterwards, and only if a manager exists.
        const std::intptr_t r = HostWindow::HandleCustomMessage(msg, wParam, lParam, payload, handled);
        if (msg == WM_NEED_FORCE_UPDATE && mgr) mgr->StartForceUpdate();
        return r;
    }
};

// Copies the name with its end mark, so the rest of a longer earlier name can't be read. The name
// and its end mark must fit into the model's array.
void SetSkinZip(ModelCfg& m, const char16_t* name) {
    std::u16string s = name;
    std::copy(s.begin(), s.end(), m.mSkinZipIDR);
    m.mSkinZipIDR[s.size()] = 0;
}

// Lists the folders the update leaves in the temporary folder; tests expect none at the end. With
// the error code passed in, an unreadable folder gives an empty list instead of an exception. The
// rfind at position 0 tests for the prefix.
std::vector<std::string> WorkFolders(const std::string& tmp) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tmp, ec))
        if (e.path().filename().string().rfind("korvel-fw-", 0) == 0) out.push_back(e.path().string());
    return out;
}

// Empty if the folder can't be read. Tests compare it with the value from SetUp, to see that the
// update put the working folder back.
std::string Cwd() {
    char b[4096];
    return getcwd(b, sizeof b) ? b : "";
}

using Driver = testsupport::EveryTurn;

// The shared ground of the firmware tests. A test usually chooses an archive, opens the host with
// its monitor, plugs a device and sets up a Driver, whose callback is run again and again while
// messages are handled. The callback therefore keeps its own flags, does one step at a time and
// returns at once when the window isn't there.
class FirmwareTest : public ctltest::ControllerTest {
protected:
    void SetUp() override {
        // The base comes first because tmp is built from its folder.
        ControllerTest::SetUp();
        dlgtest::LoadProductSkin();
        ASSERT_TRUE(kit::Language::Select("en"));
        tmp = dir + "/tmp";
        fs::create_directories(tmp);
        // Work folders then land in the test's own folder, where WorkFolders can find what was
        // left behind.
        setenv("TMPDIR", tmp.c_str(), 1);
        cwd = Cwd();
    }
    void TearDown() override {
        // The monitor reports to the host's handle, so it has to stop before the base's TearDown.
        // The skin goes last, after the base has finished with its windows.
        monitor.reset();
        model.reset();
        unsetenv("TMPDIR");
        ControllerTest::TearDown();
        dlgtest::UnloadProductSkin();
    }
    // The changed model holds until the model member is reset. The extra changes run after the
    // archive name is set, so they can override it.
    void UseArchive(const char16_t* name, std::function<void(ModelCfg&)> more = {}) {
        model = std::make_unique<ScopedModel>([&](ModelCfg& m) {
            SetSkinZip(m, name);
            if (more) more(m);
        });
    }
    // The order counts: the monitor needs the host's handle, and the firmware windows must be
    // installed before a device can be reported, as an old one asks for the update at once. Call
    // UseArchive before this if the test needs a special archive.
    void OpenWatched() {
        host = std::make_unique<FwHost>();
        ASSERT_NE(host->Create(nullptr, "controllerhost", kit::kStyleOverlapped), 0u);
        driver = std::make_unique<kit::TestDriver>(*host);
        driver->Open();
        InstallFirmwareWindows(*host->mgr);
        monitor = std::make_unique<platform::HotPlugMonitor>();
        ASSERT_TRUE(monitor->Start(host->GetHandle(), std::make_unique<sim::HotPlugSource>()));
    }
    // Version 1.28 is one below the 1.29 the program carries, so such a device is asked to update.
    // The caller's changes run last and may set 29 instead, which avoids the question. The
    // simulator owns the device; the reference is for plugging and for reading its records.
    sim::Device& PlugOld(std::function<void(sim::DeviceConfig&)> more = {}) {
        sim::DeviceConfig c;
        c.path = "sim:fw";
        c.mainVersion = 1;
        c.subVersion = 28;
        c.verifyImages = true;
        if (more) more(c);
        return sim::Simulator::Add(c);
    }
    // Null when the window isn't open, which callbacks take as nothing to do in this turn.
    static CForceUpdateWnd* Forced() {
        return dynamic_cast<CForceUpdateWnd*>(kit::WindowFromHandle(g_ForceUpdateWnd));
    }
    // Moves the clock on while no thread of the window works (the device's restarts need
    // time to pass; the transfer passes its own).
    void LetTimePass(bool busy) {
        if (busy) return;
        // The simulator is polled right after the clock moves, so that restarts due by then take
        // place.
        clock->clock.Advance(100);
        sim::Simulator::Poll();
    }
    // A missing control looks like one with an empty text, so a check for "" alone doesn't prove
    // that the control exists.
    static std::string Text(kit::WindowBase& w, const char* name) {
        kit::Control* c = w.FindControl(name);
        return c ? c->GetText() : "";
    }
    static bool Enabled(kit::WindowBase& w, const char* name) {
        kit::Control* c = w.FindControl(name);
        return c && c->IsEnabled();
    }
    // Gives -1 when there is no such bar, which can't be mistaken for a bar still at 0.
    static int Bar(kit::WindowBase& w, const char* name) {
        auto* p = dynamic_cast<kit::Progress*>(w.FindControl(name));
        return p ? p->GetValue() : -1;
    }
    // What the connect button shows: open, with edits going out.
    bool Connected() { return host->mgr->mDeviceLink.IsDeviceOpen() && host->mgr->mDeviceLink.mCmdCtrlEnabled.load(); }
    std::size_t Count(const char* event) const { return Events({event}).size(); }

    std::string tmp, cwd;
    std::unique_ptr<ScopedModel> model;
    std::unique_ptr<platform::HotPlugMonitor> monitor;
};

// The whole forced update with the factory reset ticked. The callback clicks once, then lets time
// pass between the transfers, and closes the window when the finish text is there. The order is
// then checked twice, in the frames and in the texts the user saw.
TEST_F(FirmwareTest, AnOldDeviceIsUpdatedFlashFirstThenResetAndReadBack) {
    UseArchive(u"IDR_FwTest_both");
    OpenWatched();
    PlugOld();
    std::vector<std::string> seen;  // tips texts in order, without repeats
    bool started = false, ticked = false, closed = false;
    std::pair<int, int> bars{-1, -1};
    Driver drive([&] {
        CForceUpdateWnd* w = Forced();
        // The callback still runs after the closing click, so the flag keeps it from clicking
        // again.
        if (!w || closed) return;
        const std::string tips = Text(*w, "update_tips");
        if (seen.empty() || seen.back() != tips) seen.push_back(tips);
        if (!started) {
            // If the box were not ticked, the reset's frame would be missing from the trace
            // checked below.
            if (auto* box = dynamic_cast<kit::Option*>(w->FindControl("check_box_facotry"))) box->Selected(true, false);
            ticked = true;
            started = true;
            kit::TestDriver(*w).Click("update_btn");
            return;
        }
        // The text alone is not enough, as the click needs a button that is enabled again.
        if (tips == "${update_finish}" && Enabled(*w, "cancel_btn")) {
            closed = true;
            // Read before the click, because the controls are out of reach once the window has
            // closed.
            bars = {Bar(*w, "flash_progress"), Bar(*w, "mcu_progress")};
            kit::TestDriver(*w).Click("cancel_btn");
            return;
        }
        // Time is moved only between the transfers; while a worker runs, it moves the clock
        // itself.
        LetTimePass(w->WorkRunning());
    });
    Settle();
    ASSERT_TRUE(ticked);
    ASSERT_TRUE(closed);
    // Flash first, the restart, the controller, the restart, the factory reset, the
    // restart: on the wire, and in the texts that stay until the device is back.
    const auto trace = sim::Simulator::Trace();
    // Position of the first frame to the device with this command and sub-command, or the trace's
    // length if there is none. The size is tested before the bytes are read.
    auto firstFrame = [&](std::uint8_t cmd, std::uint8_t sub) {
        for (std::size_t i = 0; i < trace.size(); ++i)
            if (trace[i].dir == sim::Direction::HostToDevice && trace[i].bytes.size() > 5 && trace[i].bytes[3] == cmd &&
                trace[i].bytes[4] == sub)
                return i;
        return trace.size();
    };
    const std::size_t flashStart = firstFrame(sim::kCmdFlash, 0x03), mcuStart = firstFrame(sim::kCmdMcu, 0x02),
                      factory = firstFrame(sim::kCmdMcu, 0x90);
    EXPECT_LT(flashStart, mcuStart);
    EXPECT_LT(mcuStart, factory);
    // A frame that never went out has the trace's length as its position. This check and the two
    // above it therefore prove that all three were sent, and in this order.
    EXPECT_LT(factory, trace.size());
    // Works like firstFrame: a text never shown gets the list's length as its position, so the
    // last of the four checks below proves that all of them were seen.
    auto at = [&](const char* text) { return std::find(seen.begin(), seen.end(), text) - seen.begin(); };
    EXPECT_LT(at("${update_reboot_flash}"), at("${update_reboot_mcu}"));
    EXPECT_LT(at("${update_reboot_mcu}"), at("${update_factory_reboot}"));
    EXPECT_LT(at("${update_factory_reboot}"), at("${update_finish}"));
    EXPECT_LT(at("${update_finish}"), static_cast<std::ptrdiff_t>(seen.size()));
    EXPECT_EQ(bars, (std::pair<int, int>{100, 100}));

    // The read-back after the update sees the new version and asks nothing more.
    EXPECT_EQ(host->mgr->mCurProfile.mDevMcuMainVer, 1);
    EXPECT_EQ(host->mgr->mCurProfile.mDevMcuSlaveVer, 29);
    // Exactly one request: the device coming back after each restart must not bring the question
    // up again.
    EXPECT_EQ(Count("NEED_FORCE_UPDATE"), 1u);
    EXPECT_TRUE(Connected());
    // The controller image was written second, so it is the one in the record.
    const sim::UpgradeRecord last = sim::Simulator::Find("sim:fw")->LastUpgrade();
    EXPECT_EQ(last.target, sim::UpgradeTarget::Controller);
    EXPECT_TRUE(last.accepted) << last.reason;
    // The update must leave nothing behind: no work folder, no changed working folder, no running
    // flag and no window handle.
    EXPECT_TRUE(WorkFolders(tmp).empty());
    EXPECT_EQ(Cwd(), cwd);
    EXPECT_FALSE(host->mgr->mForceUpdating);
    EXPECT_EQ(g_ForceUpdateWnd, 0u);
}

// Each row ends before the update window opens. The product archive has no images and says so
// without asking; an archive with one image, or a missing temporary folder, fails after the
// question with its own code; the flag file keeps the program silent.
TEST_F(FirmwareTest, PreparationFailsCleanlyOrAsksNothing) {
    const struct {
        const char16_t* archive;
        bool flagFile, noTmp;
        std::vector<std::string> boxes;  // after the question, if one is asked
        bool asked;
    } cases[] = {
        {u"IDR_Vantrel", false, false, {"${fw_not_carried}"}, false},
        {u"IDR_FwTest_flash", false, false, {"File prepare error. error code 0x50"}, true},
        {u"IDR_FwTest_mcu", false, false, {"File prepare error. error code 0x60"}, true},
        {u"IDR_FwTest_both", false, true, {"File prepare error. error code 0x10"}, true},
        {u"IDR_FwTest_both", true, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.archive) + (c.flagFile ? " flag file" : "") + (c.noTmp ? " no tmp" : ""));
        UseArchive(c.archive);
        // One host serves all rows. There is no monitor and no device here, so the versions are
        // written into the profile by hand below.
        if (!host) {
            host = std::make_unique<FwHost>();
            ASSERT_NE(host->Create(nullptr, "controllerhost", kit::kStyleOverlapped), 0u);
            driver = std::make_unique<kit::TestDriver>(*host);
            driver->Open();
            InstallFirmwareWindows(*host->mgr);
        }
        host->mgr->mCurProfile.mDevMcuMainVer = 1;
        host->mgr->mCurProfile.mDevMcuSlaveVer = 28;
        // An empty file in the working folder is enough, as only its presence matters. The
        // temporary stream closes at the end of the statement, before the preparation starts.
        if (c.flagFile) std::ofstream("noForceUpdate.ini") << "";
        // Points to a folder that doesn't exist, so no work folder can be made.
        if (c.noTmp) setenv("TMPDIR", (dir + "/missing").c_str(), 1);
        bool windowOpened = false;
        // If a window did open it would wait for a user; closing it lets the row fail instead of
        // hanging.
        Driver watch([&] {
            if (Forced()) {
                windowOpened = true;
                Forced()->Close(0);
            }
        });
        // Removes the boxes of the row before, as the whole list is compared below.
        boxes->texts.clear();
        host->mgr->StartForceUpdate();
        Settle();
        std::vector<std::string> expected;
        // Where the question is asked it comes first, followed by the box with the error.
        if (c.asked) expected.push_back("The device runs firmware v1.28; this program carries v1.29. Update the device now? "
                                        "Keep it connected until the update has finished.");
        expected.insert(expected.end(), c.boxes.begin(), c.boxes.end());
        EXPECT_EQ(boxes->texts, expected);
        EXPECT_FALSE(windowOpened);
        EXPECT_TRUE(WorkFolders(tmp).empty());
        EXPECT_EQ(Cwd(), cwd);
        // Undone after each row: a flag file left behind would silence the next question, and the
        // temporary folder must exist again.
        std::remove("noForceUpdate.ini");
        setenv("TMPDIR", tmp.c_str(), 1);
        // Reset before the next row makes its own. Assigning over a live one would set up the new
        // model first and undo the old one afterwards.
        model.reset();
    }
}

// The device refuses the start of the flash transfer every time. The window must show the failure
// and give its buttons back, and plugging the device in again must not start the update by itself.
TEST_F(FirmwareTest, ARefusedFlashStartLeavesWorkingButtonsAndTheTruth) {
    UseArchive(u"IDR_FwTest_both");
    OpenWatched();
    sim::Device& dev = PlugOld([](sim::DeviceConfig& c) {
        sim::FaultRule refuse;
        refuse.kind = sim::FaultRule::Kind::NotReady;
        refuse.cmd = sim::kCmdFlash;
        refuse.sub = 0x03;
        refuse.op = sim::kOpSet;
        // With -1 the rule has no limit, so a repeated attempt is refused as well.
        refuse.count = -1;
        c.faults.push_back(refuse);
    });
    // The callback does one phase in each turn and returns, since the effect of a click or a plug
    // only shows in later turns.
    enum { Start, WaitFail, Replug, AfterReplug, Done } phase = Start;
    std::string failText;
    bool buttonsBack = false, stillIdle = false;
    std::size_t requestsBeforeReplug = 0;
    int settleTurns = 0;
    Driver drive([&] {
        CForceUpdateWnd* w = Forced();
        if (!w || phase == Done) return;
        switch (phase) {
        case Start:
            phase = WaitFail;
            kit::TestDriver(*w).Click("update_btn");
            return;
        case WaitFail:
            // Both are needed: the worker has ended and the window has dealt with its result.
            if (!w->WorkRunning() && Enabled(*w, "update_btn")) {
                failText = Text(*w, "update_tips");
                buttonsBack = Enabled(*w, "cancel_btn") && Enabled(*w, "closebtn");
                phase = Replug;
            }
            LetTimePass(w->WorkRunning());
            return;
        case Replug:
            // Out and in again within one turn. The trace's length is noted afterwards, and from
            // that point on no upgrade command may appear.
            dev.Unplug();
            dev.Plug();
            sim::Simulator::Poll();
            requestsBeforeReplug = sim::Simulator::Trace().size();
            phase = AfterReplug;
            return;
        case AfterReplug:
            // Give the arrival its turns, then see that nothing started.
            LetTimePass(false);
            // Fifty turns of 100 ms give an unwanted start five seconds of test time to show
            // itself.
            if (++settleTurns < 50) return;
            stillIdle = w->Mode() == 0 && !w->WorkRunning() && Enabled(*w, "update_btn");
            phase = Done;
            kit::TestDriver(*w).Click("cancel_btn");
            return;
        case Done: return;
        }
    });
    Settle();
    // Stops here if the phases did not run through, as the captured values would mean nothing.
    ASSERT_EQ(phase, Done);
    EXPECT_EQ(failText, "${load_fw_fail}");
    EXPECT_TRUE(buttonsBack);
    EXPECT_TRUE(stillIdle);
    // After the re-plug only the connection's own frames went out, no upgrade command.
    const auto trace = sim::Simulator::Trace();
    for (std::size_t i = requestsBeforeReplug; i < trace.size(); ++i) {
        const sim::TraceEntry& e = trace[i];
        if (e.dir != sim::Direction::HostToDevice || e.bytes.size() < 5) continue;
        // Only the upgrade's own sub-commands are ruled out, not the whole command.
        EXPECT_FALSE(e.bytes[3] == sim::kCmdFlash && e.bytes[4] >= 0x02 && e.bytes[4] <= 0x05) << "flash command";
        EXPECT_FALSE(e.bytes[3] == sim::kCmdMcu && e.bytes[4] >= 0x01 && e.bytes[4] <= 0x04) << "upgrade command";
    }
    // Closed without a finished update: disconnected, and the button says so.
    EXPECT_FALSE(host->mgr->mDeviceLink.IsDeviceOpen());
    EXPECT_FALSE(Connected());
    EXPECT_TRUE(WorkFolders(tmp).empty());
}

// The device already has version 1.29, so no question comes up and the window is opened directly.
// It gets a controller image but an empty last path, and must answer that a file is missing
// instead of updating half the device.
TEST_F(FirmwareTest, WithFlashFirstAControllerImageAloneStartsNothing) {
    OpenWatched();
    PlugOld([](sim::DeviceConfig& c) { c.subVersion = 29; });
    Settle();
    ASSERT_TRUE(host->mgr->mDeviceLink.IsDeviceOpen());
    // Drops the frames of the connection, so the check at the end sees only what the window sent.
    sim::Simulator::ClearTrace();
    const std::u16string mcu = platform::Utf8ToUtf16(std::string(KORVEL_FW_IMAGES) + "/mcu/Vantrel_MCU_UPG.bin");
    std::string tips;
    bool clicked = false, idle = false;
    Driver drive([&] {
        CForceUpdateWnd* w = Forced();
        if (!w) return;
        // The click takes one turn; the text and the buttons are read in the next one, and the
        // window is then closed.
        if (!clicked) {
            clicked = true;
            kit::TestDriver(*w).Click("update_btn");
            return;
        }
        tips = Text(*w, "update_tips");
        idle = w->Mode() == 0 && !w->WorkRunning() && Enabled(*w, "update_btn");
        kit::TestDriver(*w).Click("cancel_btn");
    });
    EXPECT_EQ(ShowForceUpdateWnd(host->GetHandle(), &host->mgr->mDeviceLink, mcu, mcu, {}), 0);
    EXPECT_EQ(tips, "${update_no_file}");
    EXPECT_TRUE(idle);
    for (const sim::TraceEntry& e : sim::Simulator::Trace())
        EXPECT_FALSE(e.dir == sim::Direction::HostToDevice && e.bytes.size() > 5 && e.bytes[3] == sim::kCmdMcu &&
                     e.bytes[4] == 0x01)
            << "the upgrade mode was entered";
}

// On this platform the work folder must hold the tool and its files, not only the image. The run
// itself fails here, which also shows that the window returns to its start state.
TEST_F(FirmwareTest, OnTheToolPlatformTheToolFolderIsPreparedAndAFailedRunAsksAgain) {
    UseArchive(u"IDR_FwTest_jieli", [](ModelCfg& m) {
        m.mJIELI_PLATFORM = 1;
        m.mUPDATE_FLASH_FIRST = false;
    });
    OpenWatched();
    PlugOld();
    std::string shownMcu, shownFlash, tips;
    std::vector<std::string> toolFiles;
    bool clicked = false, again = false;
    Driver drive([&] {
        CForceUpdateWnd* w = Forced();
        if (!w || again) return;
        if (!clicked) {
            clicked = true;
            shownMcu = Text(*w, "mcu_file");
            shownFlash = Text(*w, "flash_file");
            // The folder is listed while the window is open, because it is removed at the end. A
            // missing MCU_UPG folder would throw here.
            for (const std::string& f : WorkFolders(tmp))
                for (const auto& e : fs::directory_iterator(f + "/MCU_UPG")) toolFiles.push_back(e.path().filename());
            // A folder is listed in no fixed order, so the names are sorted before they are
            // compared.
            std::sort(toolFiles.begin(), toolFiles.end());
            kit::TestDriver(*w).Click("update_btn");
            return;
        }
        if (w->WorkRunning()) return;
        tips = Text(*w, "update_tips");
        again = true;
        EXPECT_TRUE(Enabled(*w, "update_btn"));
        EXPECT_EQ(w->Mode(), 0);
        kit::TestDriver(*w).Click("cancel_btn");
    });
    Settle();
    EXPECT_TRUE(again);
    // The start of the path changes from run to run, so only its end is looked for.
    EXPECT_NE(shownMcu.find("/skin/Vantrel_MCU_UPG.bin"), std::string::npos) << shownMcu;
    EXPECT_EQ(shownFlash, "");
    EXPECT_EQ(toolFiles,
              (std::vector<std::string>{"app.bin", "download.bat", "dsp_image.bin", "jl_isd.bin", "jl_isd.fw"}));
    // The batch tool does not run here: the run fails and the window asks for a new start.
    EXPECT_EQ(tips, "${please_update_again}");
    EXPECT_TRUE(WorkFolders(tmp).empty());
}

// The first ten ticks add one each. After that the bar creeps more slowly up to 80 and must stay
// there, however many ticks follow.
TEST(FirmwareRules, CreepMovesEveryTickBelowTenAndStopsAtEighty) {
    int p = 0, counter = 0;
    for (int tick = 0; tick < 10; ++tick) p = CreepStep(p, counter);
    EXPECT_EQ(p, 10);
    // The limit on ticks makes a bar that stops short of 80 fail the test instead of looping for
    // ever.
    int ticks = 10;
    while (p < 80 && ticks < 100000) p = CreepStep(p, counter), ++ticks;
    EXPECT_EQ(p, 80);
    for (int i = 0; i < 100; ++i) p = CreepStep(p, counter);
    EXPECT_EQ(p, 80);
}

// Commas between image names become semicolons in the pattern. An empty description becomes
// "Firmware Files", and without patterns only the entry for all files remains.
TEST(FirmwareRules, FileDialogFilterFromTheImageNames) {
    const struct {
        const char* patterns;
        const char* description;
        std::vector<platform::FileFilter> filters;
    } cases[] = {
        {"A_MCU_UPG.bin,A_FLASH_UPG.bin", "A_MCU_UPG.bin,A_FLASH_UPG.bin",
         {{"A_MCU_UPG.bin,A_FLASH_UPG.bin", "A_MCU_UPG.bin;A_FLASH_UPG.bin"}, {"All Files", "*.*"}}},
        {"A_MCU_UPG.bin", "", {{"Firmware Files", "A_MCU_UPG.bin"}, {"All Files", "*.*"}}},
        {"", "", {{"All Files", "*.*"}}},
    };
    for (const auto& c : cases) {
        const auto got = BuildFileDialogFilter(c.patterns, c.description);
        // An ASSERT, since the loop below uses the same index in both lists.
        ASSERT_EQ(got.size(), c.filters.size()) << c.patterns;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].description, c.filters[i].description);
            EXPECT_EQ(got[i].patterns, c.filters[i].patterns);
        }
    }
    // The same rule applied to the model's own image names: one entry for both images and one for
    // all files.
    const auto model = CUpdateFwWnd::ImageFilters();
    ASSERT_EQ(model.size(), 2u);
    EXPECT_EQ(model[0].patterns, "Vantrel_MCU_UPG.bin;Vantrel_FLASH_UPG.bin");
}

// The manual window on a connected device.
class ManualWindowTest : public FirmwareTest {
protected:
    // With version 1.29 there is no question, so Settle ends with a plain connection and no
    // window. The caller's changes come last and can override the version too.
    sim::Device& PlugConnected(std::function<void(sim::DeviceConfig&)> more = {}) {
        OpenWatched();
        sim::Device& dev = PlugOld([&](sim::DeviceConfig& c) {
            c.subVersion = 29;
            if (more) more(c);
        });
        Settle();
        EXPECT_TRUE(host->mgr->mDeviceLink.IsDeviceOpen());
        return dev;
    }
    // The folder with the test images is set when the tests are built.
    static std::string ImageFile(const char* name) { return std::string(KORVEL_FW_IMAGES) + "/both/" + name; }
    static CUpdateFwWnd* Manual() { return dynamic_cast<CUpdateFwWnd*>(kit::WindowFromHandle(g_UpdateFwWnd)); }
};

// The chosen file can't be loaded as an image, so the window must report that and give its buttons
// back before a single flash command has gone out.
TEST_F(ManualWindowTest, ABadImageFailsToLoadAndStartsNoTransfer) {
    PlugConnected();
    const std::string bad = dir + "/broken_FLASH_UPG.bin";
    std::ofstream(bad) << "not an image at all";
    sim::Simulator::ClearTrace();
    std::string tips;
    bool enabledAgain = false, done = false;
    Driver drive([&] {
        CUpdateFwWnd* w = Manual();
        if (!w || done) return;
        // No path chosen yet means this is the first turn with the window, so no separate flag is
        // needed.
        if (w->ChosenPath().empty()) {
            // Replaces the file dialog, which would wait for a user. The path is returned at once,
            // so the update button can be clicked in the same turn.
            w->mOpenFileDialog = [&](const platform::FileDialogOptions&) { return bad; };
            kit::TestDriver(*w).Click("file_btn");
            kit::TestDriver(*w).Click("update_btn");
            return;
        }
        // Waits until the worker has ended and the window has enabled its buttons again.
        if (w->TransferRunning() || !Enabled(*w, "update_btn")) return;
        tips = Text(*w, "update_tips");
        enabledAgain = Enabled(*w, "file_btn") && Enabled(*w, "file_path_edt") && Enabled(*w, "closebtn");
        done = true;
        kit::TestDriver(*w).Click("cancel_btn");
    });
    ShowUpdateFwWnd(host->GetHandle(), *host->mgr);
    EXPECT_TRUE(done);
    EXPECT_EQ(tips, "${load_fw_fail}");
    EXPECT_TRUE(enabledAgain);
    for (const sim::TraceEntry& e : sim::Simulator::Trace())
        EXPECT_FALSE(e.dir == sim::Direction::HostToDevice && e.bytes.size() > 4 && e.bytes[3] == sim::kCmdFlash)
            << "a flash command went out";
    EXPECT_FALSE(host->mgr->mUpgradeWndOpen);
    EXPECT_FALSE(host->mgr->mDeviceLink.IsDeviceOpen());  // the transfer began: no half-working connection
}

// Nobody clicks cancel here: the window must close by itself when the device comes back, which the
// return value 1 shows.
TEST_F(ManualWindowTest, AChosenImageIsWrittenAndTheDeviceComesBack) {
    sim::Device& dev = PlugConnected();
    std::vector<std::string> seen;
    int code = -1, okBar = -1;
    Driver drive([&] {
        CUpdateFwWnd* w = Manual();
        if (!w) return;
        const std::string tips = Text(*w, "update_tips");
        if (seen.empty() || seen.back() != tips) seen.push_back(tips);
        // Caught while the success text is up, since the window and its bar are gone when the call
        // below returns.
        if (tips == "${update_ok}") okBar = Bar(*w, "progress");
        if (w->ChosenPath().empty()) {
            w->mOpenFileDialog = [](const platform::FileDialogOptions&) { return ImageFile("Vantrel_FLASH_UPG.bin"); };
            kit::TestDriver(*w).Click("file_btn");
            kit::TestDriver(*w).Click("update_btn");
            return;
        }
        LetTimePass(w->TransferRunning());
    });
    // Returns only after the window has closed; until then the callback above does the work.
    code = ShowUpdateFwWnd(host->GetHandle(), *host->mgr);
    Settle();
    EXPECT_EQ(code, 1);  // closed by the device's return
    EXPECT_EQ(okBar, 100);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "${update_ok}"), seen.end());
    const sim::UpgradeRecord last = dev.LastUpgrade();
    EXPECT_EQ(last.target, sim::UpgradeTarget::DspFlash);
    EXPECT_TRUE(last.accepted) << last.reason;
    EXPECT_TRUE(host->mgr->mDeviceLink.IsDeviceOpen());
    EXPECT_EQ(g_UpdateFwWnd, 0u);
}

// The transfer is held at its first chunk, so the close request surely arrives while it runs.
// Unplugging the device then ends it, and the window can be closed the usual way.
TEST_F(ManualWindowTest, TheSystemCloseIsRefusedWhileATransferRuns) {
    // A device in its loader: no restart wait before the transfer.
    sim::Device& dev = PlugConnected([](sim::DeviceConfig& c) {
        c.loaderMode = true;
        sim::FaultRule silent;  // the first chunk is never acknowledged
        silent.kind = sim::FaultRule::Kind::Drop;
        silent.cmd = sim::kCmdFlash;
        silent.sub = 0x04;
        silent.op = sim::kOpSet;
        silent.count = -1;
        c.faults.push_back(silent);
        c.latencyMs = 0;
    });
    // From here time stands still: the transfer waits for that acknowledgement.
    testsupport::GatedClock gated;
    // Set only after the device is connected. The clock is a local, so the fixture's clock must be
    // put back before this test ends; an ASSERT between the two would skip that.
    platform::SetClock(&gated);
    bool refused = false, ended = false, started = false;
    std::string endTips;
    Driver drive([&] {
        CUpdateFwWnd* w = Manual();
        if (!w || ended) return;
        if (!started) {
            started = true;
            w->mOpenFileDialog = [](const platform::FileDialogOptions&) { return ImageFile("Vantrel_FLASH_UPG.bin"); };
            kit::TestDriver(*w).Click("file_btn");
            kit::TestDriver(*w).Click("update_btn");
            return;
        }
        // Once the first chunk is out (and waits for its acknowledgement for ever).
        auto chunkOut = [] {
            for (const sim::TraceEntry& e : sim::Simulator::Trace())
                if (e.dir == sim::Direction::HostToDevice && e.bytes.size() > 5 && e.bytes[3] == sim::kCmdFlash &&
                    e.bytes[4] == 0x04)
                    return true;
            return false;
        };
        if (!refused && w->TransferRunning() && chunkOut()) {
            // The request must leave the window standing and must not have asked the program to
            // quit.
            kit::TestDriver(*w).SystemClose();
            kit::TestDriver(*w).Pump();
            refused = w->IsWindow() && !kit::IsQuitRequested();
            dev.Unplug();  // ends the transfer
            return;
        }
        // The close button is clicked only once the broken transfer has given the buttons back.
        if (!w->TransferRunning() && Enabled(*w, "cancel_btn")) {
            ended = true;
            endTips = Text(*w, "update_tips");
            kit::TestDriver(*w).Click("cancel_btn");
        }
    });
    ShowUpdateFwWnd(host->GetHandle(), *host->mgr);
    platform::SetClock(&clock->clock);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(ended);
    EXPECT_EQ(endTips, "${update_fail}");
    EXPECT_FALSE(kit::IsQuitRequested());
}

// A device that is not back from its restart into the loader before the link gives up:
// the transfer has closed the link itself, so once the user closes the window the
// connection must be ended as any other, not kept with the look of before the update.
// Both windows.
TEST_F(ManualWindowTest, ADeviceNotBackFromItsRestartIsShownDisconnectedOnceTheWindowCloses) {
    UseArchive(u"IDR_FwTest_both");
    OpenWatched();
    // Both passes share one host and monitor, so each device gets its own path and is removed at
    // the end of its pass.
    for (const bool forced : {true, false}) {
        SCOPED_TRACE(forced ? "forced window" : "manual window");
        sim::DeviceConfig c;
        c.path = forced ? "sim:slow-forced" : "sim:slow-manual";
        // Version 28 brings up the question and the forced window, while 29 only connects and
        // leaves the manual window to be opened below.
        c.subVersion = forced ? 28 : 29;
        // A whole minute, longer than the link waits for the device to return.
        c.restartDelayMs = 60000;
        sim::Simulator::Add(c);
        bool clicked = false, ended = false;
        std::string endTips;
        Driver drive([&] {
            // The two windows have different classes, so they are handled through their common
            // base; only the running test needs the real type.
            kit::WindowBase* w = forced ? static_cast<kit::WindowBase*>(Forced()) : Manual();
            if (!w || ended) return;
            const bool running = forced ? Forced()->WorkRunning() : Manual()->TransferRunning();
            if (!clicked) {
                clicked = true;
                if (!forced) {
                    Manual()->mOpenFileDialog = [](const platform::FileDialogOptions&) {
                        return ImageFile("Vantrel_FLASH_UPG.bin");
                    };
                    kit::TestDriver(*w).Click("file_btn");
                }
                kit::TestDriver(*w).Click("update_btn");
                return;
            }
            if (!running && Enabled(*w, "cancel_btn")) {
                ended = true;
                endTips = Text(*w, "update_tips");
                kit::TestDriver(*w).Click("cancel_btn");
            }
        });
        Settle();  // connected (and, for the old one, asked and the forced window run)
        if (!forced) {
            ASSERT_TRUE(Connected());
            // The manual window doesn't open by itself. The call returns after the click on
            // cancel, and Settle then lets the connection come to its end.
            ShowUpdateFwWnd(host->GetHandle(), *host->mgr);
            Settle();
        }
        ASSERT_TRUE(ended);
        // The failure is one of loading and not of writing, as the transfer never got as far as
        // sending the image.
        EXPECT_EQ(endTips, "${load_fw_fail}");
        EXPECT_FALSE(host->mgr->mDeviceLink.IsDeviceOpen());
        // Disconnected as the controller ends a connection (this host has no connect
        // button; the journeys see its text): no device model held any more.
        EXPECT_EQ(host->mgr->mCurProfile.mDevModelId, -1);
        // Removed and settled, so the next pass doesn't find this device when it comes back late.
        sim::Simulator::Remove(c.path);
        Settle();
    }
}

}  // namespace
}  // namespace fwtest
