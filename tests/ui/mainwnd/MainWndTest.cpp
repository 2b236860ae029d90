// The main window on the product skin with the simulated device: set-up, messages,
// timers, the routing table, the focus rings, the menus and the language switch.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QPainter>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controller/EqualizerManager.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Container.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/controls/Button.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Menu.h"
#include "platform/Clock.h"
#include "platform/HotPlug.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "sim/HotPlugSource.h"
#include "sim/Sim.h"
#include "tests/support/TempDir.h"
#include "ui/MainWnd.h"
#include "ui/MainWndRoutes.h"
#include "ui/controls/SButton.h"
#include "ui/routes/Routes.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

// Closes every message box with 1 as soon as it is open (also inside nested loops),
// keeping its text.
class BoxWatcher {
public:
    // The zero-interval timer fires from whichever event loop is running, so a modal box opened
    // deep inside a window's handler is answered although the test itself is still blocked in that
    // call.
    BoxWatcher() {
        mTimer.setInterval(0);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            if (!closeBoxes) return;
            for (kit::WindowBase* w : kit::FindWindowsByName("msgwnd")) {
                // A window told to close may still be found on the next tick. Remembering its
                // handle keeps its text from being recorded twice and Close from being called
                // again.
                if (!w->IsWindow() || mClosing.count(w->GetHandle())) continue;
                kit::Control* text = w->FindControl("MessageText");
                // A box without that control adds an empty string, so the size of texts still
                // equals the number of boxes answered.
                texts.push_back(text ? text->GetText() : std::string());
                mClosing.insert(w->GetHandle());
                w->Close(1);
            }
            // The start-up login window (a device locked with a login) is left unanswered,
            // unless the test answers login windows itself.
            for (kit::WindowBase* w : kit::FindWindowsByName("loginwnd")) {
                // A login window is left alone until its modal loop is running, so that the answer
                // arrives as the result of that loop.
                if (!w->IsWindow() || !w->IsModalRunning() || mClosing.count(w->GetHandle())) continue;
                logins.push_back(w->GetCreationName());
                // Noted before the answer is given: answerLogin clicks in the window, and a tick
                // that came during that click would otherwise answer it a second time.
                mClosing.insert(w->GetHandle());
                if (answerLogin) answerLogin(*w);
                else w->Close(0);
            }
        });
        mTimer.start();
    }
    std::vector<std::string> texts;
    std::vector<std::string> logins;
    // Turned off, it holds back the login answers too, as the timer's handler returns before both
    // loops.
    bool closeBoxes = true;
    std::function<void(kit::WindowBase&)> answerLogin;

private:
    QTimer mTimer;
    std::set<kit::WindowHandle> mClosing;
};

// These are globals that outlive a window. SetUp and TearDown both call this, so a test neither
// inherits a device from an earlier one nor leaves its own behind.
void ClearDeviceState() {
    gDevicePaths.clear();
    gDeviceNames.clear();
    gDeviceNickNames.clear();
    gSelectedDevicePath.clear();
    gSelectedDeviceName.clear();
    gSelectedDeviceNickName.clear();
    DeviceProfileMap.clear();
}

// Fixture for tests that need the whole window. Unlike set-up in a test with one fixed start,
// SetUp stops short of making the window, so a test can first add devices, write settings, change
// the model table or post a quit, and then call Open. Message boxes and logins that come up on the
// way are answered by boxes, which keeps what it saw for the checks.
class MainWndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::TestDriver::EnsureApplication(); }
    void SetUp() override {
        kit::ResetQuit();
        // In place before any window, so that the tests can move its timers on by driver->Advance
        // without waiting for real time.
        clock = std::make_unique<platform::ScopedFakeClock>();
        sim::Simulator::Reset();
        ClearDeviceState();
        // Set in the process environment before Open and before any fork, so a child made by a
        // test competes for the same instance lock as the window.
        setenv("XDG_RUNTIME_DIR", tmp.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (tmp.Path() / "config").c_str(), 1);
        oldCwd = fs::current_path();
        fs::current_path(tmp.Path());
        kit::Skin::Reset();
        const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
        ASSERT_FALSE(zip.empty());
        ASSERT_TRUE(kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")));
        ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
        boxes = std::make_unique<BoxWatcher>();
    }
    void TearDown() override {
        // The window is null if SetUp failed early or a test dropped it. Otherwise the worker has
        // to end before the window, and the manager with it, is destroyed.
        if (wnd) wnd->Manager().JoinWorker();
        // The driver was built on a reference to the window, so it goes first.
        driver.reset();
        wnd.reset();
        kit::TestDriver::PumpAll();
        sim::Simulator::Reset();
        ClearDeviceState();
        kit::Language::Clear();
        kit::Skin::Reset();
        // Kept until the window has gone and the queue is pumped, so a box that appears during the
        // take-down still gets its answer.
        boxes.reset();
        clock.reset();
        kit::ResetQuit();
        fs::current_path(oldCwd);
    }
    // May be called more than once in a test, but the old driver and window should be dropped
    // first: make_unique builds the new window before the old one is released. A failed assertion
    // in here leaves only this function, not the test.
    void Open(int dpi = 96) {
        wnd = std::make_unique<CMainWnd>();
        wnd->mHotPlugSource = [] { return std::make_unique<sim::HotPlugSource>(); };
        // Counts the request instead of starting another program, and is set before Create so that
        // it covers the window's whole life.
        wnd->mRestartProgram = [this] { ++restarts; };
        ASSERT_NE(wnd->Create(nullptr, platform::Utf16ToUtf8(CurModelCfg().mProgramTitle), kit::kStyleOverlapped), 0u);
        driver = std::make_unique<kit::TestDriver>(*wnd);
        driver->Open(dpi);
        Settle();
    }
    // Pumps until the connection worker has ended and nothing is queued.
    void Settle() {
        for (;;) {
            kit::TestDriver::PumpAll();
            // The window may have closed itself during set-up, as a second copy does; the worker
            // is then not asked about. The state is read before the message count, so messages
            // posted just before the worker ended are still seen.
            const bool busy = wnd && wnd->IsWindow() && wnd->Manager().IsWorkerRunning();
            if (!busy && kit::PendingMessageCount() == 0) break;
            std::this_thread::yield();
        }
    }
    // Has to come before Open, which is when the window picks its language. The folder is made
    // first because the temporary one starts without it.
    void WriteLan(const char* value) {
        fs::create_directories(tmp.Path() / "config");
        platform::WriteProfileString(platform::SettingsFilePath(), "config", "lan", value);
    }
    std::string Lan() { return platform::ReadProfileString(platform::SettingsFilePath(), "config", "lan"); }
    // Returns only when the message has been handled, including any box it opened, so the checks
    // can follow directly.
    void Post(std::uint32_t msg, std::uintptr_t wParam = 0, std::unique_ptr<platform::Payload> p = nullptr) {
        wnd->PostMessage(msg, wParam, std::move(p));
        Settle();
    }
    // Sends what a choice in a menu would send, without opening one. userData carries the index
    // for rows that take it from there, such as "4" with source_item_low.
    void Menu(const char* item, const char* userData = "") {
        Post(WM_MENU_COMMAND, 0, platform::MakePayload(kit::MenuCommandInfo::Make(item, userData, "", false)));
    }
    EqualizerManager& M() { return wnd->Manager(); }
    kit::Control* Find(const char* name) { return wnd->FindControl(name); }

    testsupport::TempDir tmp;
    fs::path oldCwd;
    std::unique_ptr<platform::ScopedFakeClock> clock;
    std::unique_ptr<BoxWatcher> boxes;
    std::unique_ptr<CMainWnd> wnd;
    std::unique_ptr<kit::TestDriver> driver;
    int restarts = 0;
};

// ---- set-up ----

TEST_F(MainWndTest, TheLanguageSettingPicksALoadedLanguage) {
    // This model loads English, Chinese and Russian; German is not offered, so its
    // setting leaves the language loaded last.
    struct Case {
        // Null stands for a settings file without the entry, which gives English just as "0" does.
        const char* lan;
        const char* current;
    };
    for (const Case& c : {Case{nullptr, "en"}, Case{"0", "en"}, Case{"1", "cn_zh"}, Case{"2", "ru"}, Case{"3", "ru"}}) {
        std::error_code ec;
        // Starts each case without a file, so the null case does not read the value written by a
        // test run before it.
        fs::remove(platform::SettingsFilePath(), ec);
        if (c.lan) WriteLan(c.lan);
        Open();
        EXPECT_EQ(kit::Language::CurrentName(), c.current) << (c.lan ? c.lan : "none");
        // Each case needs a window of its own, since the setting is read as the window is set up.
        driver.reset();
        wnd.reset();
        kit::TestDriver::PumpAll();
    }
}

TEST_F(MainWndTest, ChannelSettingsLayoutFollowsTheMixerAndTheInputCount) {
    // Two independent choices make up the file name: the flag adds "_mixer", and the input count
    // adds "_6in". Four inputs take the plain file, while six and twelve take the other.
    EXPECT_STREQ(ChannelSettingsLayout(true, 4), "xml/channel_settings_mixer.xml");
    EXPECT_STREQ(ChannelSettingsLayout(true, 12), "xml/channel_settings_6in_mixer.xml");
    EXPECT_STREQ(ChannelSettingsLayout(false, 4), "xml/channel_settings.xml");
    EXPECT_STREQ(ChannelSettingsLayout(false, 6), "xml/channel_settings_6in.xml");
    Open();
    EXPECT_NE(Find("edit_ch_delay_15"), nullptr);  // this model's file was built in
}

TEST_F(MainWndTest, ConnectsTheFirstDeviceAndShowsTheReadBack) {
    sim::Simulator::Add({});
    Open();
    EXPECT_TRUE(M().GetDeviceLink()->IsDeviceOpen());
    // GetText gives the key as it was set, not its translation, so this check holds in any
    // language.
    EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
    EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);  // the read-back's busy window has gone
    EXPECT_TRUE(wnd->IsInstanceLocked());
}

TEST_F(MainWndTest, TheLoginButtonConnectsADeviceThatRefusedTheLastLogin) {
    sim::DeviceConfig cfg;
    cfg.loginLocked = true;
    cfg.loginValue = sim::Device::LoginValue("admin", "1234");
    sim::Simulator::Add(cfg);
    // No login at start: the device refuses the handshake, and the user cancels the login
    // window that follows. The device stays open, not read back.
    Open();
    // One login window at start and one after the refusal; with answerLogin empty, the watcher
    // closes both with 0.
    EXPECT_EQ(boxes->logins.size(), 2u);
    EXPECT_EQ(boxes->texts, std::vector<std::string>{"${device_auth_failure}"});
    ASSERT_TRUE(M().GetDeviceLink()->IsDeviceOpen());
    EXPECT_NE(Find("btnConnect")->GetText(), "${btn_connected}");
    // Drops the traffic of the refused start, so the count further down covers only what follows
    // the login.
    sim::Simulator::ClearTrace();

    // Later the user logs in from the login button.
    boxes->answerLogin = [](kit::WindowBase& w) {
        w.FindControl("username_edit")->SetText("admin");
        w.FindControl("password_edit")->SetText("1234");
        kit::TestDriver(w).Click("ok_btn");
    };
    driver->Click("login_status_btn");
    Settle();
    EXPECT_EQ(boxes->logins.size(), 3u);
    EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
    // Counts the DSP frames that ask for a value: command in byte 3, operation in byte 5, hence
    // the size test for more than five bytes. The bound of 100 tells a complete read-back from the
    // few questions of a handshake.
    std::size_t reads = 0;
    for (const auto& e : sim::Simulator::Trace())
        if (e.dir == sim::Direction::HostToDevice && e.bytes.size() > 5 && e.bytes[3] == sim::kCmdDsp &&
            e.bytes[5] == sim::kOpGet)
            ++reads;
    EXPECT_GT(reads, 100u) << "read back after the login";
    EXPECT_TRUE(M().GetDeviceLink()->mNormalMode.load());
}

TEST_F(MainWndTest, TheCaptionShowsTheModelsProgramTitle) {
    ModelCfg titled = CurModelCfg();
    std::u16string_view title = u"Cabin tuner";
    // copy writes no terminator, so the next line sets one at index 11, after the eleven
    // characters; otherwise the rest of the former title could show behind the new one.
    title.copy(titled.mProgramTitle, title.size());
    titled.mProgramTitle[title.size()] = 0;
    SetModelTableForTest({&titled, 1});
    Open();
    EXPECT_EQ(Find("title_text")->GetResolvedText(), "Cabin tuner");
    // titled is a local that the table was pointed at, so the table is put back before it goes out
    // of scope.
    SetModelTableForTest({});
}

TEST_F(MainWndTest, ASecondCopyTellsTheUserClosesAndTouchesNoDevice) {
    sim::Simulator::Add({});
    // Two pipes for two directions: over ready the child reports whether it got the lock, over
    // stop the parent lets it go.
    int ready[2], stop[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(stop), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // the first copy: holds the lock until told to go
        // Only the parent keeps the write end: should the parent fail or die before it
        // says go, the read sees the end of the pipe and this copy leaves rather than
        // holding the test's output open until the time-out.
        close(stop[1]);
        close(ready[0]);
        const bool held = platform::AcquireInstanceLock(CurModelCfg().mModelName) == platform::InstanceLock::Acquired;
        // The outcome travels as a byte, 1 for held and 0 for not, so the parent can tell a
        // refused lock from a child that died, which gives it no byte at all.
        char c = held ? 1 : 0;
        if (write(ready[1], &c, 1) != 1) _exit(2);
        // Blocks for as long as the parent holds its write end. Closing that end makes read return
        // 0, and the child leaves with 0; only an error gives 3. _exit skips the exit handlers and
        // destructors copied from the test process.
        if (read(stop[0], &c, 1) < 0) _exit(3);
        _exit(0);
    }
    close(stop[0]);
    // With its own copy of this end still open, the parent would wait for ever in the read below
    // if the child died without writing.
    close(ready[1]);
    // However this test ends, the first copy is told to go and waited for.
    struct Reap {
        int stopFd, readyFd;
        pid_t pid;
        // Closing stopFd comes before waitpid, as it is what ends the child; waiting first would
        // block for good. Being a destructor, it also runs when one of the assertions below leaves
        // the test.
        ~Reap() {
            close(stopFd);
            close(readyFd);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    } reap{stop[1], ready[0], child};
    char c = 0;
    // Waits until the child has tried for the lock, so the window cannot get there first.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 1);
    sim::Simulator::ClearTrace();
    Open();
    Settle();
    EXPECT_EQ(boxes->texts, (std::vector<std::string>{"${mutex_tips}"}));
    EXPECT_FALSE(wnd->IsWindow());  // closed itself
    EXPECT_TRUE(sim::Simulator::Trace().empty());
    EXPECT_TRUE(gDevicePaths.empty());
}

TEST_F(MainWndTest, AQuitDuringSetUpStopsIt) {
    sim::Simulator::Add({});
    // Queued before the window exists, so set-up meets it on the way. A device is present and
    // would have been connected otherwise, which is what gives the two checks their meaning.
    kit::PostQuitMessage(0);
    Open();
    EXPECT_TRUE(gDevicePaths.empty());
    EXPECT_FALSE(M().GetDeviceLink()->IsDeviceOpen());
}

// ---- messages and timers ----

TEST_F(MainWndTest, ABusyWindowIsReplacedAndClosedFromItsNestedLoop) {
    Open();
    // Both arrive while the first busy window runs: the second replaces it, the close
    // ends the second, and the outer handler returns once its own window has gone.
    wnd->PostMessage(WM_SHOW_LOADING);
    wnd->PostMessage(WM_SHOW_LOADING);
    wnd->PostMessage(WM_CLOSE_LOADING);
    Settle();
    EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
    EXPECT_TRUE(kit::FindWindowsByName("loadingwnd").empty());
    EXPECT_EQ(M().mCurProfile.mCurChannel, 0);
}

TEST_F(MainWndTest, DeviceChangesOfOurDeviceCloseOpenBoxesOthersNot) {
    Open();
    struct Case {
        std::uint16_t vendor, product;
        bool closes;
    };
    // Vendor and product must both match: the second case differs only in the product, the third
    // only in the vendor, and both leave the box open.
    for (const Case& c : {Case{0x0483, 0x5750, true}, Case{0x0483, 0x1234, false}, Case{0x046D, 0x5750, false}}) {
        // The watcher would close the box by itself and hide the result, so here only the device
        // message may do it.
        boxes->closeBoxes = false;
        auto* box = new CMsgWnd;
        ASSERT_NE(box->Create(wnd.get(), CMsgWnd::kWindowName, kit::kStylePopup), 0u);
        platform::HidDeviceChange change{true, "/dev/hidraw9", c.vendor, c.product};
        Post(kit::WM_DEVICECHANGE, kit::DBT_DEVICEARRIVAL, platform::MakePayload(change));
        EXPECT_EQ(!box->IsWindow(), c.closes) << std::hex << c.vendor << ":" << c.product;
        // The test made this box and owns it, so it is destroyed and deleted in every case,
        // whether or not the message has closed it already.
        box->DestroyWindow();
        delete box;
    }
}

TEST_F(MainWndTest, NewerFirmwareIsToldWithItsFourNumbers) {
    Open();
    // These two give the "v1.31" in the text. The "v1.29" checked beside it is the other pair of
    // the four numbers and is not set by the test.
    M().mCurProfile.mDevMcuMainVer = 1;
    M().mCurProfile.mDevMcuSlaveVer = 31;
    Post(WM_DSP_FW_NEW);
    ASSERT_EQ(boxes->texts.size(), 1u);
    EXPECT_NE(boxes->texts[0].find("v1.31"), std::string::npos) << boxes->texts[0];
    EXPECT_NE(boxes->texts[0].find("v1.29"), std::string::npos) << boxes->texts[0];
    // A translation that does not take four numbers is shown as it stands.
    ASSERT_TRUE(kit::Language::LoadFromText(
        R"(<Language><Text key="dsp_fw_new_tips" value="Firmware %s is new"/></Language>)", "de"));
    // The German text has one %s where four numbers are expected. Formatting numbers through it
    // would read one as a pointer, so the text has to come out unchanged.
    kit::Language::Select("de");
    Post(WM_DSP_FW_NEW);
    ASSERT_EQ(boxes->texts.size(), 2u);
    EXPECT_EQ(boxes->texts[1], "Firmware %s is new");
}

TEST_F(MainWndTest, TheMainVolumePollAsksTenTimesThenStops) {
    Open();
    StartMainVolumePoll(wnd->GetHandle());
    for (int tick = 1; tick <= 10; ++tick) {
        driver->Advance(clock->clock, 1000);
        // The counter is a global that starts at 10 and drops by one each second: 9 after the
        // first tick, 0 after the tenth.
        EXPECT_EQ(getMainVolumeTimer, 10 - tick);
    }
    driver->Advance(clock->clock, 1000);  // the eleventh finds nothing left and stops
    // KillTimer returns false when there is no such timer, which shows that the poll ended itself.
    // After the restart below it returns true, and that call also stops the second poll.
    EXPECT_FALSE(wnd->KillTimer(GET_MAIN_VOLUME_TIMER));
    StartMainVolumePoll(wnd->GetHandle());
    EXPECT_EQ(getMainVolumeTimer, 10);
    EXPECT_TRUE(wnd->KillTimer(GET_MAIN_VOLUME_TIMER));
}

TEST_F(MainWndTest, ADisplayChangeWaitsForTheBusyWindowThenRestarts) {
    Open();
    // The change arrives while the busy window runs and waits for it.
    wnd->PostMessage(WM_SHOW_LOADING);
    wnd->PostMessage(kit::WM_DISPLAYCHANGE);
    wnd->PostMessage(WM_CLOSE_LOADING);
    Settle();
    // The end of the busy window alone does not restart the program; that takes another second on
    // the fake clock.
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(wnd->IsWindow());
    driver->Advance(clock->clock, 1000);
    Settle();
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(wnd->IsWindow());
    // The lock must be free by then, or the restarted copy would find it held and close itself.
    EXPECT_FALSE(wnd->IsInstanceLocked());
}

// ---- the routing table ----

TEST(MainWndRoutes, NamesMatchAsTheirRowsSayAndIndexesStayInTheirFamily) {
    using routes::Index;
    using routes::Match;
    // The handler can be null in these rows because Matches only compares names. An equal row
    // wants the whole name, a prefix row the start of it, and a no-case row again the whole name
    // in any mix of cases.
    const routes::Route equal{"click", 0, Match::Equal, "ch_mute", Index::None, false, nullptr};
    const routes::Route prefix{"click", 0, Match::Prefix, "ch_mute_", Index::Channel, false, nullptr};
    const routes::Route nocase{"menu", 0, Match::NoCase, "option_item_language", Index::None, false, nullptr};
    EXPECT_TRUE(routes::Matches(equal, "ch_mute"));
    EXPECT_FALSE(routes::Matches(equal, "ch_mute_3"));
    EXPECT_TRUE(routes::Matches(prefix, "ch_mute_3"));
    EXPECT_FALSE(routes::Matches(prefix, "ch_mute"));
    EXPECT_TRUE(routes::Matches(nocase, "Option_Item_LANGUAGE"));
    EXPECT_FALSE(routes::Matches(nocase, "option_item_language_en"));

    struct Case {
        Index family;
        const char* name;
        const char* userData;
        bool accepted;
        int idx;
    };
    // The pairs of rows sit on the limits: channels end at 15, pairs at 7 and bands at 30, while
    // speakers start at 1. Text that is not a number reads as 0, so "x" is accepted as channel 0.
    // The input-output family ignores userData and takes both numbers from the name: inputs 1 to
    // 12, outputs 0 to 15, with nothing after them, so "in1_2x" is refused.
    const Case cases[] = {
        {Index::Channel, "ch_mute_0", "0", true, 0},        {Index::Channel, "ch_mute_15", "15", true, 15},
        {Index::Channel, "ch_mute_16", "16", false, 16},    {Index::Channel, "ch_mute_x", "x", true, 0},
        {Index::Channel, "ch_mute_-1", "-1", false, -1},    {Index::Pair, "ch_bridge_7", "7", true, 7},
        {Index::Pair, "ch_bridge_8", "8", false, 8},        {Index::Band, "eq_q_30", "30", true, 30},
        {Index::Band, "eq_q_31", "31", false, 31},          {Index::Speaker, "speaker_0", "0", false, 0},
        {Index::Speaker, "speaker_28", "28", true, 28},     {Index::Slot, "autoSave10", "10", false, 10},
        {Index::Source, "source_item_a2b", "9", true, 9},   {Index::Point, "equalizer", "-1", false, -1},
        {Index::InputOutput, "option_ch_in12_15", "", true, 15}, {Index::InputOutput, "option_ch_in13_0", "", false, 0},
        {Index::InputOutput, "option_ch_in0_3", "", false, 0},   {Index::InputOutput, "option_ch_in1_16", "", false, 0},
        {Index::InputOutput, "option_ch_in1_2x", "", false, 0},  {Index::InputOutput, "option_ch_in", "", false, 0},
    };
    for (const Case& c : cases) {
        const routes::Route r{"x", 0, Match::Prefix, "", c.family, false, nullptr};
        // -99 is no index in the table, so an accepted row whose index was not written would show
        // up.
        int idx = -99, input = 0;
        EXPECT_EQ(routes::ResolveIndex(r, c.name, c.userData, idx, input), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(idx, c.idx) << c.name;
        }
    }
}

TEST(MainWndRoutes, TheFourFixedBandsOfChannelZeroAreGuardedOnModelsThatFixThem) {
    EXPECT_FALSE(routes::GuardBlocks(0, 0));  // this build's model fixes none
    ModelCfg fixed = CurModelCfg();
    fixed.mEQ_4BANDS_NOT_AJUST = true;
    SetModelTableForTest({&fixed, 1});
    struct Case {
        int band, channel;
        bool blocked;
    };
    // Only bands 0 to 3 of channel 0 are held: band 4 there is free, and so are bands 0 and 3 on
    // other channels.
    for (const Case& c : {Case{0, 0, true}, Case{3, 0, true}, Case{4, 0, false}, Case{0, 1, false}, Case{3, 15, false}})
        EXPECT_EQ(routes::GuardBlocks(c.band, c.channel), c.blocked) << c.band << " " << c.channel;
    // A plain TEST has no TearDown to do this, and the table must not go on using the local fixed.
    SetModelTableForTest({});
}

TEST_F(MainWndTest, NotificationsReachTheOperationOfTheirRow) {
    sim::Simulator::Add({});
    Open();
    ASSERT_TRUE(M().GetDeviceLink()->IsDeviceOpen());
    Profile& p = M().mCurProfile;
    // Raises the notification through the paint manager as a control would, then settles so the
    // handler's work is done. A control that is not found ends only this lambda, and the test goes
    // on after the recorded failure.
    auto send = [&](const char* name, const char* type) {
        kit::Control* c = Find(name);
        ASSERT_NE(c, nullptr) << name;
        wnd->GetPaintManager().SendNotify(c, type);
        Settle();
    };
    send("ch_enable_7", "click");
    EXPECT_EQ(p.mCurChannel, 7);
    // The index comes from the user data, not from the name: the name still ends in 7, and yet 16
    // is refused.
    Find("ch_enable_7")->SetUserData("16");  // a channel this model lacks: ignored
    send("ch_enable_7", "click");
    EXPECT_EQ(p.mCurChannel, 7);
    Find("ch_enable_7")->SetUserData("7");

    const int amp = p.mAmpOn;
    send("btn_amp_onoff", "click");
    EXPECT_NE(p.mAmpOn, amp);

    // Sets the option before the notification, as a user's click would have done; the mute in the
    // profile is then expected to follow it.
    static_cast<kit::Option*>(Find("ch_mute_3"))->Selected(true, false);
    send("ch_mute_3", "selectchanged");
    EXPECT_TRUE(p.mChannels[3].mute);

    const int volume = p.mMainVolume;
    send("edit_main_volume", "valuechangeddown");
    EXPECT_EQ(p.mMainVolume, volume - 1);

    // A routing option: input 2 of output 5 in the live source's mask.
    const int before = p.mInputs[p.mInputSource][5];
    // Input 2 is bit 1 of the output's mask, hence the shift by one. Choosing the opposite of the
    // present bit makes sure the mask has to change: a mask of 2 has the bit set, so the option is
    // switched off.
    static_cast<kit::Option*>(Find("option_ch_in2_5"))->Selected(!((before >> 1) & 1), false);
    send("option_ch_in2_5", "selectchanged");
    EXPECT_NE(p.mInputs[p.mInputSource][5], before);

    // The delay unit row runs before the first match of the combos.
    static_cast<kit::Combo*>(Find("comb_ch_unit"))->SelectItem(1, false, false);
    send("comb_ch_unit", "itemselect");
    EXPECT_EQ(M().CurrentDelayUnit(), 1);
    EXPECT_NE(Find("edit_ch_delay_0")->GetText().find("cm"), std::string::npos) << Find("edit_ch_delay_0")->GetText();
}

TEST(MainWndRoutes, EveryRowNamesAHandlerAndNoRowIsShadowedByAnEarlierOne) {
    const auto& table = routes::Table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        ASSERT_NE(table[i].handler, nullptr) << table[i].name;
        // A row that an earlier row of its stage always catches would never run.
        for (std::size_t j = 0; j < i; ++j) {
            const auto& a = table[j];
            const auto& b = table[i];
            // Two rows can compete only with the same type and stage. The type goes through
            // string_view so that the characters are compared, not the pointers. Rows with an
            // empty name are left out.
            if (std::string_view(a.type) != b.type || a.stage != b.stage || !*b.name) continue;
            // An earlier row hides a prefix row only if it is a prefix row as well. An equal row
            // "ch_mute_" would take just that one name, and "ch_mute_3" would still reach the
            // later prefix row.
            const bool caught = routes::Matches(a, b.name) &&
                                (b.match != routes::Match::Prefix || a.match == routes::Match::Prefix);
            EXPECT_FALSE(caught) << b.type << " " << b.name << " is caught by " << a.name;
        }
    }
}

TEST_F(MainWndTest, ClicksAndMenuChoicesReachTheirOperations) {
    Open();
    driver->Click("ch_select_1");
    driver->Pump();
    EXPECT_TRUE(static_cast<CSButtonUI*>(Find("ch_select_1"))->IsSelected());
    // Selecting one channel clears the one before, so both sides are checked.
    EXPECT_FALSE(static_cast<CSButtonUI*>(Find("ch_select_0"))->IsSelected());

    driver->Click("ch_enable_5");
    driver->Pump();
    EXPECT_EQ(M().mCurProfile.mCurChannel, 5);

    driver->Click("ch_output_btn_3");
    driver->Pump();
    // The menu is the same kind for each output, so the manager keeps the channel it was opened
    // for, and the later choice applies to that one.
    EXPECT_EQ(M().mMenuChannel, 3);
    ASSERT_NE(M().m_pMenuWnd, nullptr);
    EXPECT_TRUE(M().m_pMenuWnd->IsOpen());
    M().CloseMenu();

    Menu("source_item_low", "4");
    EXPECT_EQ(M().mCurProfile.mInputSource, 4);
    Menu("source_item_x", "12");  // no such source: ignored
    EXPECT_EQ(M().mCurProfile.mInputSource, 4);

    // Auto-save: on starts the minute timer, off stops it.
    driver->Click("enableAutoSave");
    driver->Pump();
    EXPECT_TRUE(M().mAutoSaveEnabled);
    EXPECT_TRUE(static_cast<CSButtonUI*>(Find("enableAutoSave"))->IsSelected());
    driver->Click("enableAutoSave");
    driver->Pump();
    EXPECT_FALSE(M().mAutoSaveEnabled);
    // False means the timer was already gone, so switching auto-save off did stop it and not just
    // change the flag.
    EXPECT_FALSE(wnd->KillTimer(STATUS_ATUO_SAVE_TIMER));
}

TEST_F(MainWndTest, ReturnInABandMovesOnAndWrapsAfterTheLastBand) {
    Open();
    const int b = M().mCurProfile.BandCount(M().mCurProfile.mCurChannel);
    for (int i = 0; i < b; ++i)  // the graphic EQ locks frequency and Q; this is about the order
        for (const char* f : {"eq_freq_%d", "eq_q_%d", "eq_gain_%d"}) {
            char n[32];
            std::snprintf(n, sizeof n, f, i);
            wnd->FindControl(n)->SetEnabled(true);
        }
    struct Case {
        std::string from, to;
    };
    // Within a band the order is frequency, Q, gain, and from the gain on to the next band's
    // frequency. The last case uses the model's own band count, so the step back to band 0 is
    // tested at the true end.
    for (const Case& c : {Case{"eq_freq_2", "eq_q_2"}, Case{"eq_q_2", "eq_gain_2"}, Case{"eq_gain_2", "eq_freq_3"},
                          Case{"eq_gain_" + std::to_string(b - 1), "eq_freq_0"}}) {
        kit::Control* from = wnd->FindControl(c.from);
        ASSERT_NE(from, nullptr);
        from->SetFocus();
        driver->Key(kit::VK_RETURN);
        driver->Pump();
        ASSERT_NE(wnd->GetPaintManager().GetFocus(), nullptr);
        EXPECT_EQ(wnd->GetPaintManager().GetFocus()->GetName(), c.to) << c.from;
    }
}

// ---- focus rings ----

TEST(MainWndRings, LeftAndRightFollowEachRingWithItsExceptions) {
    using routes::Ring;
    std::set<std::string> disabled, visible, missing;
    // The three functions answer whether a box exists, is enabled and is visible. They hold the
    // sets by reference, so filling the sets further down changes the answers of this same view.
    // With all sets empty, every box exists and is enabled, and no speaker is shown.
    routes::RingView view{[&](const std::string& n) { return !missing.count(n); },
                          [&](const std::string& n) { return !disabled.count(n); },
                          [&](const std::string& n) { return visible.count(n) > 0; }};
    struct Case {
        Ring ring;
        const char* from;
        bool right;
        const char* to;
    };
    // 31 bands and 16 channels, counted from 0, so the rings turn at names ending in 30 and 15.
    const int B = 31, N = 16;
    // With nothing disabled, going right from the last frequency leads to the first Q, and going
    // left from the first gain leads to the last Q. A name outside the ring gives an empty string,
    // so the focus has nowhere to go.
    const Case plain[] = {
        {Ring::Standard, "hp_freq", true, "lp_freq"},
        {Ring::Standard, "hp_freq", false, "edit_ch_delay_15"},
        {Ring::Standard, "edit_ch_delay_15", true, "hp_freq"},
        {Ring::Standard, "edit_main_volume", true, "eq_freq_0"},
        {Ring::Standard, "eq_freq_30", true, "eq_q_0"},
        {Ring::Standard, "eq_gain_30", true, "edit_ch_volume_0"},
        {Ring::Standard, "eq_gain_0", false, "eq_q_30"},
        {Ring::Standard, "unknown_box", true, ""},
        {Ring::Models13To15, "lp_freq", true, "eq_gain_0"},
        {Ring::Models13To15, "hp_freq", false, "edit_ch_volume_15"},
        {Ring::Models13To15, "edit_ch_volume_0", false, "eq_gain_30"},
        {Ring::Models13To15, "edit_main_volume", false, "eq_q_30"},
        {Ring::Models13To15, "edit_ch_delay_3", true, "edit_ch_delay_4"},
        {Ring::Sibling, "eq_q_30", true, "edit_acc"},
        {Ring::Sibling, "edit_ch_volume", true, "spk_delay_1"},
        {Ring::Sibling, "edit_ch_volume", false, "edit_main_volume"},
        {Ring::Sibling, "hp_freq", false, "edit_ch_volume"},
        {Ring::Sibling, "eq_gain_30", true, "eq_freq_0"},
    };
    for (const Case& c : plain)
        EXPECT_EQ(routes::NextInRing(c.ring, c.from, c.right, B, N, view), c.to)
            << static_cast<int>(c.ring) << " " << c.from << (c.right ? " right" : " left");

    // Frequencies disabled (graphic EQ), speakers 3 and 7 shown, no ACC box.
    disabled = {"eq_freq_0", "eq_q_30"};
    visible = {"speaker_3", "speaker_7"};
    missing = {"edit_acc"};
    // The disabled end boxes stand for their whole columns: from the main volume the step right
    // skips to the first gain, and from that gain the step left goes straight back. Hidden
    // speakers are passed over, so 1 leads to 3, and with no ACC box the sibling ring joins the
    // last gain to the main volume.
    const Case exceptions[] = {
        {Ring::Standard, "edit_main_volume", true, "eq_gain_0"},
        {Ring::Standard, "eq_gain_0", false, "edit_main_volume"},
        {Ring::Models13To15, "eq_gain_30", true, "edit_main_volume"},
        {Ring::Models13To15, "edit_main_volume", false, "eq_gain_30"},
        {Ring::Models13To15, "edit_ch_volume_15", true, "spk_delay_3"},
        {Ring::Models13To15, "spk_delay_7", true, "hp_freq"},
        {Ring::Models13To15, "hp_freq", false, "spk_delay_7"},
        {Ring::Models13To15, "spk_delay_3", false, "edit_ch_volume_15"},
        {Ring::Sibling, "eq_gain_30", true, "edit_main_volume"},
        {Ring::Sibling, "edit_main_volume", false, "eq_gain_30"},
        {Ring::Sibling, "hp_freq", false, "spk_delay_7"},
        {Ring::Sibling, "spk_delay_7", false, "spk_delay_3"},
        {Ring::Sibling, "spk_delay_3", false, "edit_ch_volume"},
        {Ring::Sibling, "spk_delay_1", true, "spk_delay_3"},
        {Ring::Sibling, "spk_delay_7", true, "hp_freq"},
    };
    for (const Case& c : exceptions)
        EXPECT_EQ(routes::NextInRing(c.ring, c.from, c.right, B, N, view), c.to)
            << static_cast<int>(c.ring) << " " << c.from << (c.right ? " right" : " left");
}

// ---- menus ----

TEST_F(MainWndTest, MenusOpenAtTheirButtonsWithTheirItemRules) {
    Open();
    // Option menu: no device, so no factory reset.
    M().ShowOptionMenu();
    ASSERT_NE(M().m_pMenuWnd, nullptr);
    EXPECT_FALSE(M().m_pMenuWnd->FindItem("option_item_reset_default")->IsEnabled());
    EXPECT_TRUE(M().m_pMenuWnd->FindItem("option_item_about")->IsEnabled());
    // Only the languages this model loads are offered (Russian yes, German no).
    EXPECT_TRUE(M().m_pMenuWnd->FindItem("option_item_language_en")->IsOwnVisible());
    EXPECT_TRUE(M().m_pMenuWnd->FindItem("option_item_language_cn")->IsOwnVisible());
    EXPECT_TRUE(M().m_pMenuWnd->FindItem("option_item_language_ru")->IsOwnVisible());
    EXPECT_FALSE(M().m_pMenuWnd->FindItem("option_item_language_de")->IsOwnVisible());

    // Source menu: only the sources this model has, the current one ticked.
    M().mCurProfile.mInputSource = 5;
    M().ShowSourceMenu();
    // Source 5, set above, is "hi" when this list is counted from 0, which is why that item is the
    // one expected to carry the tick and the icon.
    const std::vector<std::pair<const char*, bool>> shown = {
        {"source_item_opt", true}, {"source_item_coax", false}, {"source_item_bt", true},
        {"source_item_aux", false}, {"source_item_low", true}, {"source_item_hi", true},
        {"source_item_dmp", true}, {"source_item_udp", false}, {"source_item_scp", false},
        {"source_item_a2b", false}};
    for (const auto& [name, on] : shown) EXPECT_EQ(M().m_pMenuWnd->FindItem(name)->IsOwnVisible(), on) << name;
    EXPECT_EQ(M().m_pMenuWnd->FindItem("source_item_hi")->GetIcon(), "right.png");
    EXPECT_TRUE(M().m_pMenuWnd->FindItem("source_item_hi")->IsChecked());
    EXPECT_EQ(M().m_pMenuWnd->FindItem("source_item_low")->GetIcon(), "");

    // Advance menu: under the button's bottom-left; every routed item, the power-on
    // delay always, the others by their switches.
    M().ShowAdvanceMenu();
    const kit::Rect a = Find("btn_advance")->GetPos();
    // GetPos is relative to the window's client area and GetWindowRect to the screen, so the
    // corner is converted before the two are compared.
    const kit::Point bl = wnd->ClientToScreen({a.left, a.bottom});
    EXPECT_EQ(M().m_pMenuWnd->GetWindowRect().left, bl.x);
    EXPECT_EQ(M().m_pMenuWnd->GetWindowRect().top, bl.y);
    EXPECT_TRUE(M().m_pMenuWnd->FindItem("advance_item_poweron_delay")->IsOwnVisible());
    EXPECT_TRUE(M().m_pMenuWnd->FindItem("advance_item_noise_threshold")->IsOwnVisible());
    EXPECT_FALSE(M().m_pMenuWnd->FindItem("advance_item_autocal")->IsOwnVisible());
    EXPECT_FALSE(M().m_pMenuWnd->FindItem("advance_item_ktv")->IsOwnVisible());

    // Output menu of a right-half channel opens its sub-menus inwards.
    M().ShowOutputMenu(12);
    // Channel 12 of 16 lies in the right half, where a sub-menu opening to the right would run out
    // of the window; channel 1 keeps the usual direction.
    EXPECT_TRUE(M().m_pMenuWnd->FindItem("output_menu_front")->IsSubMenuToLeft());
    M().ShowOutputMenu(1);
    EXPECT_FALSE(M().m_pMenuWnd->FindItem("output_menu_front")->IsSubMenuToLeft());
    M().CloseMenu();
    // CloseMenu also clears the pointer, so a test has to read m_pMenuWnd again after each menu
    // and not keep an old one.
    EXPECT_EQ(M().m_pMenuWnd, nullptr);
}

// ---- language ----

TEST_F(MainWndTest, ALanguageSwitchIsWrittenAndShownAtOnce) {
    Open();
    Menu("option_item_language_ru");
    EXPECT_EQ(kit::Language::CurrentName(), "ru");
    EXPECT_EQ(Lan(), "2");
    // The resolved text is compared here, because the key behind the label is the same in every
    // language and would not show that the window was redrawn in the new one.
    EXPECT_EQ(Find("btnConnect")->GetResolvedText(), kit::Language::GetText("btn_disconnected"));
    EXPECT_EQ(Find("login_status_btn")->GetResolvedText(), kit::Language::GetText("auth_not_logged"));
    // The toggle item: anything but Chinese goes to Chinese, Chinese to English.
    Menu("option_item_language");
    EXPECT_EQ(kit::Language::CurrentName(), "cn_zh");
    EXPECT_EQ(Lan(), "1");
    // The same item in capitals, as its row matches without regard to case. It also takes the
    // toggle back from Chinese to English.
    Menu("OPTION_ITEM_LANGUAGE");
    EXPECT_EQ(kit::Language::CurrentName(), "en");
    EXPECT_EQ(Lan(), "0");
    // German is not loaded for this model: choosing it changes neither the window nor the
    // language the next start comes up in.
    Menu("option_item_language_de");
    EXPECT_EQ(kit::Language::CurrentName(), "en");
    // The setting is checked along with the language: a "3" written here would only show at the
    // next start.
    EXPECT_EQ(Lan(), "0");
}

}  // namespace

namespace {

// Pictures for people to look at, connected to the simulated device after its read-back,
// and with a menu open: KORVEL_SHOTS=/folder ctest -R ui.mainwnd.MainWndTest.Shots
TEST_F(MainWndTest, Shots) {
    const char* dir = std::getenv("KORVEL_SHOTS");
    // An ordinary run has no folder to write to, so the test is skipped before it opens anything.
    if (!dir) GTEST_SKIP() << "KORVEL_SHOTS not set";
    sim::Simulator::Add({});
    for (int dpi : {96, 144}) {
        Open(dpi);
        ASSERT_TRUE(M().GetDeviceLink()->IsDeviceOpen());
        // Loaded after Open, since the window brings in only its model's own languages during
        // set-up; without this line Select("de") would have nothing to select.
        kit::Language::Load("lan/lan_de.xml", "de");  // this model does not offer German; the look is checked anyway
        for (const char* lang : {"en", "ru", "de"}) {
            kit::Language::Select(lang);
            // Opened again at the same dpi, so that the picture is taken with the texts of the
            // language just chosen.
            driver->Open(dpi);
            Settle();
            const std::string base = std::string(dir) + "/main_" + lang + "_" + std::to_string(dpi);
            QImage shot = driver->Grab();
            EXPECT_TRUE(shot.save(QString::fromStdString(base + ".png")));
            // The source menu open under its button, drawn where it stands on screen.
            M().ShowSourceMenu();
            Settle();
            ASSERT_NE(M().m_pMenuWnd, nullptr);
            // The menu is a window of its own and does not appear in the main window's picture, so
            // it is grabbed separately and painted in below.
            kit::TestDriver menuDriver(*M().m_pMenuWnd);
            const QImage menu = menuDriver.Grab();
            const kit::Rect mr = M().m_pMenuWnd->GetWindowRect();
            const kit::Point origin = wnd->ClientToScreen({0, 0});
            QPainter p(&shot);
            // Both positions are on the screen, and their difference is the place in the picture:
            // a menu at 300 over a client area starting at 100 is drawn at 200.
            p.drawImage(mr.left - origin.x, mr.top - origin.y, menu);
            // The painter is ended before the image is saved, so that all drawing has reached it.
            p.end();
            EXPECT_TRUE(shot.save(QString::fromStdString(base + "_menu.png")));
            M().CloseMenu();
        }
        // The next size starts with a new window, and the old one goes first so that the two do
        // not exist side by side.
        driver.reset();
        wnd.reset();
        kit::TestDriver::PumpAll();
    }
}

}  // namespace
