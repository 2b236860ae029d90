// The room calibration dialog against the simulated device: the bytes of a run, a whole
// run through the controller with the read-back after it, the refusals and the ways a
// run ends, the set-up of the output boxes, and the curves. Time runs on a fake clock.
#include <algorithm>
#include <filesystem>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DialogsTestUtil.h"
#include "controller/EqualizerManager.h"
#include "dialogs/AutoCalWnd.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Messages.h"
#include "kit/controls/Button.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "link/Messages.h"
#include "link/ReplyRecords.h"
#include "model/FilterMath.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "sim/Calibration.h"
#include "sim/Sim.h"
#include "ui/controls/UIEqualizerAc.h"

namespace dlgtest {
namespace {

using Frames = std::vector<std::string>;

// Drives the calibration dialog through its controls and compares the exact bytes it sends, its
// texts and its results. The simulated device either follows a script of status replies or carries
// out a run of its own. A click starts a worker that polls the device and posts what it learns to
// the dialog, so tests wait for the run to end, join the worker and pump messages before they
// look. Cases in a loop call TearDown and SetUp by hand to start afresh. The last tests put a
// controller around the dialog to cover opening, disconnecting and reading back.
std::string Hex(const std::vector<std::uint8_t>& v) {
    std::string s;
    char b[4];
    for (auto x : v) {
        std::snprintf(b, sizeof b, "%02X ", x);
        s += b;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// What the program wrote, frame by frame, since the trace was last cleared.
Frames HostFrames() {
    Frames out;
    for (const auto& e : sim::Simulator::Trace())
        if (e.dir == sim::Direction::HostToDevice) out.push_back(Hex(e.bytes));
    return out;
}

Frames Only(const Frames& f, const std::string& prefix) {
    Frames out;
    for (const auto& s : f)
        if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
}

// In these frames the third byte counts the bytes between itself and the last one, and the last
// byte brings the sum from the count onwards to zero: 03 + 01 + 13 + 66 = 7D, and 7D + 83 = 100
// hex. Anyone changing an expected frame has to work out its last byte again.
constexpr const char* kPoll = "AA 55 03 01 13 66 83";
// Stop and discard share one command and differ in the first data byte, 00 against 03; start uses
// 01 and apply 02.
constexpr const char* kStop = "AA 55 07 01 13 BB 00 00 00 00 2A";
constexpr const char* kDiscard = "AA 55 07 01 13 BB 03 00 00 00 27";

// Lines the debug log wrote, collected from its console echo.
class LogLines {
public:
    LogLines() {
        char tmpl[] = "/tmp/korvel-autocal-log-XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        // The worker logs as well, so the text is guarded by a lock. The sink is in place before
        // the log opens, so that no line is missed.
        SetConsoleSinkForTest([this](std::u16string_view t) {
            std::lock_guard<std::mutex> lock(mLock);
            mText += platform::Utf16ToUtf8(t);
        });
        InitConsoleWindow(dir + "/save.log");
    }
    ~LogLines() {
        // The log is closed and the sink removed before the members go, because the sink writes
        // into mText through this object.
        CloseDebugLogForTest();
        SetConsoleSinkForTest({});
        std::filesystem::remove_all(dir);
    }
    int Count(const std::string& line) {
        std::lock_guard<std::mutex> lock(mLock);
        int n = 0;
        // Callers include the line end in what they look for, so that 0xa does not also count a
        // longer number that begins the same way.
        for (std::size_t at = mText.find(line); at != std::string::npos; at = mText.find(line, at + 1)) ++n;
        return n;
    }

private:
    std::string dir;
    std::mutex mLock;
    std::string mText;
};

// Holds a simulated device, an open link, a live scene and, once Open has been called, the dialog
// with its driver. Derived fixtures adjust the model through Configure, which SetUp calls before
// the table is installed.
class AutoCalTest : public DialogsTest {
protected:
    void SetUp() override {
        // The fake clock comes first and goes last, so link, dialog and worker never see real
        // time.
        clock = std::make_unique<platform::ScopedFakeClock>();
        model = gModelCfg[0];
        model.mENABLE_AUTO_CALIBRATION = true;
        model.mENABLE_IRC_TARGET_CURVE = true;
        Configure(model);
        // The table looks at the member model rather than at a copy, which is why a test can still
        // change a model option after SetUp, as long as it does so before opening the dialog.
        SetModelTableForTest({&model, 1});
        DialogsTest::SetUp();
        sim::Simulator::Reset();
        device = &sim::Simulator::Add(sim::DeviceConfig{});
        link = std::make_unique<DeviceLink>();
        link->SetModelConfig(95, 16, 14, 0, false);
        link->OpenHIDDevice("sim:0");
        ASSERT_TRUE(link->IsDeviceOpen());
        for (int c = 0; c < 16; ++c) live.mOutputs[c] = 1;  // a speaker on every output
        // Drops what opening the link wrote, so the first frame a test sees is one of its own.
        sim::Simulator::ClearTrace();
    }
    void TearDown() override {
        // Dialog and driver go before the link, which the dialog uses through a plain pointer. The
        // check allows for tests that never opened a dialog, and for the repeated calls from case
        // loops.
        if (dlg) dlg->DestroyWindow();
        driver.reset();
        dlg.reset();
        link->CloseHIDDevice(false);
        link.reset();
        sim::Simulator::Reset();
        DialogsTest::TearDown();
        SetModelTableForTest({});
        clock.reset();
    }
    virtual void Configure(ModelCfg&) {}

    void Open() {
        dlg = std::make_unique<CAutoCalWnd>();
        dlg->SetInputs(nullptr, &live, link.get());
        ASSERT_NE(dlg->Create(owner.get(), CAutoCalWnd::kWindowName, kit::kStylePopup | kit::kStyleToolWindow), 0u);
        driver = std::make_unique<kit::TestDriver>(*dlg);
        driver->Open(96);
    }
    kit::Option* Opt(const std::string& name) { return dynamic_cast<kit::Option*>(dlg->FindControl(name)); }
    void Boxes(std::initializer_list<int> on) {
        // Sets all sixteen boxes, so outputs that are not listed are switched off whatever their
        // state was.
        for (int n = 0; n < 16; ++n) Opt("ch_checkbox_" + std::to_string(n))->Selected(std::find(on.begin(), on.end(), n) != on.end(), true);
    }
    std::string Tips() { return dlg->FindControl("tips")->GetText(); }
    std::string StartCaption() { return dlg->FindControl("start_auto_cal")->GetText(); }
    void RunToEnd() {
        // IsRunning turns false before the thread has necessarily ended. The join makes sure that
        // nothing more is posted, and the pump then delivers what was.
        kit::RunLoopUntil([&] { return !dlg->IsRunning(); });
        dlg->JoinWorker();
        kit::TestDriver::PumpAll();
    }

    std::unique_ptr<platform::ScopedFakeClock> clock;
    ModelCfg model;
    sim::Device* device = nullptr;
    std::unique_ptr<DeviceLink> link;
    Profile live;
    std::unique_ptr<CAutoCalWnd> dlg;
    std::unique_ptr<kit::TestDriver> driver;
};

// Outputs 1, 2 and 4 with the third effect: the module and start commands, then per poll
// what the status asks for, and the apply command with the effect.
TEST_F(AutoCalTest, ARunOnTheWire) {
    LogLines log;
    // A script row starts with the status and the output index; the fourth value is the progress
    // and the fifth a failure reason. Status 7 makes the dialog fetch the spectrum of output index
    // 3, status 8 its EQ bands, and 10 completes the run.
    device->SetCalibrationScript({{7, 3, 0, 0, 0}, {8, 3, 0, 0, 0}, {10, 0, 0, 100, 0}});
    Open();
    Boxes({0, 1, 3});
    Opt("audio_effect_2")->Selected(true, true);
    driver->Click("start_auto_cal");
    EXPECT_EQ(StartCaption(), "${stop}");
    EXPECT_FALSE(dlg->FindControl("closebtn")->IsEnabled());
    RunToEnd();

    // The first command switches on all three modules, 07. The start command carries the outputs
    // as a mask, high byte first: boxes 0, 1 and 3 give 1 + 2 + 8 = 0B, followed by 03 for the
    // third effect.
    Frames expected = {"AA 55 04 01 1E BB 07 1B", "AA 55 07 01 13 BB 01 00 0B 03 1B", kPoll};
    // The 121 spectrum points are asked for nine at a time, 00 to 08, then 09 to 11 hex and so on.
    // Thirteen full requests cover 117 points and the last one, 75 to 78 hex, the remaining four.
    // The third byte in each text is the check byte.
    const char* spectrum[] = {"00 08 6E", "09 11 5C", "12 1A 4A", "1B 23 38", "24 2C 26", "2D 35 14", "36 3E 02",
                              "3F 47 F0", "48 50 DE", "51 59 CC", "5A 62 BA", "63 6B A8", "6C 74 96", "75 78 89"};
    for (const char* s : spectrum) expected.push_back(std::string("AA 55 06 01 1A 66 03 ") + s);
    // Eleven EQ bands in two requests, 0 to 5 and 6 to 10. Each fetch is finished before the next
    // poll goes out.
    expected.insert(expected.end(), {kPoll, "AA 55 06 01 16 66 03 00 05 75", "AA 55 06 01 16 66 03 06 0A 6A", kPoll});
    EXPECT_EQ(HostFrames(), expected);
    EXPECT_EQ(log.Count("mIrcCh = 0xb\n"), 1);
    EXPECT_EQ(log.Count("update EQ response\n"), 1);  // one EQ push, when band 10 arrived
    EXPECT_EQ(log.Count("AutoCalThread end, pwm->mIrcStatus=0xa\n"), 1);

    // Output 4's spectrum and EQ as the device has them reached the graph.
    const UIEqualizerAc* g = dlg->Curves();
    // First, middle and last of the 121 points, so a piece put in the wrong place would be
    // noticed.
    for (int k : {0, 60, 120})
        EXPECT_NEAR(g->SpectrumLevel(3, k), sim::RoomLevel(3, sim::SpectrumPointHz(k)), 0.011) << k;
    EXPECT_EQ(dlg->IrcEqBand(3, 10).freq, 20000);
    EXPECT_NEAR(dlg->IrcEqBand(3, 10).Q, 1.41, 1e-6);
    EXPECT_EQ(Tips(), "${irc_completed}");
    EXPECT_EQ(StartCaption(), "${start_irc}");
    EXPECT_TRUE(dlg->FindControl("closebtn")->IsEnabled());
    EXPECT_EQ(dynamic_cast<kit::Progress*>(dlg->FindControl("progress"))->GetValue(), 100);

    sim::Simulator::ClearTrace();
    driver->Click("irc_save_data");
    // Apply repeats the effect, 03, but leaves the output mask at zero.
    EXPECT_EQ(HostFrames(), Frames{"AA 55 07 01 13 BB 02 00 00 03 25"});
    EXPECT_EQ(Tips(), "${irc_applyed}");
}

// Apply and discard act once on a complete result, and not before or during a run.
TEST_F(AutoCalTest, ApplyAndDiscardNeedACompleteResult) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> script;  // empty: no run
        bool clickWhileRunning;
        std::vector<const char*> clicks;
        Frames sent;
        const char* tips;
    } cases[] = {
        {"before any run", {}, false, {"irc_save_data"}, {}, "${irc_start_tips}"},
        {"while running", {{3, 0, 0, 30, 0}}, true, {"irc_save_data", "irc_cancel_data"}, {}, "${irc_start_tips}"},
        {"applied twice", {{10, 0, 0, 100, 0}}, false, {"irc_save_data", "irc_save_data"},
         {"AA 55 07 01 13 BB 02 00 00 00 28"}, "${irc_start_tips}"},
        {"discarded", {{10, 0, 0, 100, 0}}, false, {"irc_cancel_data"}, {kDiscard}, "${irc_canceled}"},
        {"after a failure", {{11, 0, 0, 0, 1}}, false, {"irc_save_data"}, {}, "${irc_start_tips}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device, link and dialog for each case, so that no result or tip text carries
        // over from the one before.
        TearDown();
        SetUp();
        Open();
        if (!c.script.empty()) {
            device->SetCalibrationScript(c.script);
            driver->Click("start_auto_cal");
            // Two polls show that the run is well under way. Status 3 neither completes nor fails
            // it, so it is still going when the buttons are clicked.
            if (c.clickWhileRunning) kit::RunLoopUntil([&] { return Only(HostFrames(), kPoll).size() >= 2; });
            else RunToEnd();
        }
        sim::Simulator::ClearTrace();
        for (const char* b : c.clicks) driver->Click(b);
        // Polls go on during the running case, so only the command family that holds start, stop,
        // apply and discard is compared.
        EXPECT_EQ(Only(HostFrames(), "AA 55 07 01 13 BB"), c.sent);
        EXPECT_EQ(Tips(), c.tips);
        if (c.clickWhileRunning) {
            // Ends the open run before the case is torn down; the same button starts and stops.
            driver->Click("start_auto_cal");  // stop
            EXPECT_FALSE(dlg->IsRunning());
        }
    }
}

// Each status the device reports, as the dialog shows it; the progress bar takes what the
// worker posts.
TEST_F(AutoCalTest, StatusTexts) {
    struct Case {
        int status, value;
        const char* tips;  // "" = unchanged
    } cases[] = {
        {0, 5, ""},   {1, 10, "${detect_speaker}"}, {2, 20, "${detect_level}"}, {3, 30, "${detect_location}"},
        {4, 40, "${adjust_ch_volume}"}, {5, 50, "${compensate_eq}"}, {6, 60, "${test_freq_response}"}, {7, 9, ""},
        {8, 4, ""},   {9, 0, "${test_freq_response}"}, {13, 1, ""}, {19, 1, ""}, {10, 100, "${irc_completed}"},
        {12, 70, "${irc_completed}"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Emptied before each status, so that an empty text afterwards means the status left it
        // alone.
        dlg->FindControl("tips")->SetText("");
        // Posted straight to the dialog, without a worker or a run. The message number serves both
        // statuses and fetched records: wParam is either the status or, as with 0x16 and 0x1A
        // below, the kind of record.
        ASSERT_TRUE(dlg->PostMessage(WM_READ_IRC_VALUE, static_cast<std::uintptr_t>(c.status),
                                     platform::MakePayload(LParamValue{c.value})));
        kit::TestDriver::PumpAll();
        EXPECT_EQ(Tips(), c.tips);
        // Both complete and exit make a result available. They stand at the end of the table, so
        // every earlier status is checked against a dialog that has none.
        EXPECT_EQ(dlg->IsResultReady(), c.status == 10 || c.status == 12);
    }
    ASSERT_TRUE(dlg->PostMessage(WM_AUTOCAL_PROGRESS, 42, platform::MakePayload(LParamValue{42})));
    kit::TestDriver::PumpAll();
    EXPECT_EQ(dynamic_cast<kit::Progress*>(dlg->FindControl("progress"))->GetValue(), 42);
    // Records out of range are dropped whole.
    ASSERT_TRUE(dlg->PostMessage(WM_READ_IRC_VALUE, 0x16, platform::MakePayload(IrcEqBandRecord{32, 0, 100, 1.0f, 3.0f})));
    ASSERT_TRUE(dlg->PostMessage(WM_READ_IRC_VALUE, 0x16, platform::MakePayload(IrcEqBandRecord{0, 31, 100, 1.0f, 3.0f})));
    // Points run from 0 to 120 and bands from 0 to 30, so 121 here and 31 above are the first ones
    // outside.
    ASSERT_TRUE(dlg->PostMessage(WM_READ_IRC_VALUE, 0x1A, platform::MakePayload(IrcSpectrumRecord{0, 121, 100.0f, 3.0f})));
    ASSERT_TRUE(dlg->PostMessage(WM_READ_IRC_VALUE, 0x16, platform::MakePayload(IrcEqBandRecord{0, 2, 100, 1.0f, 3.0f})));
    kit::TestDriver::PumpAll();
    EXPECT_EQ(dlg->IrcEqBand(0, 2).freq, 100);
    // The first and last band still have their initial frequencies, so the refused records did not
    // spill onto a neighbour; only the valid record for band 2 was taken.
    EXPECT_EQ(dlg->IrcEqBand(0, 0).freq, 20);
    EXPECT_EQ(dlg->IrcEqBand(0, 30).freq, 20000);
}

// How a run ends: the device's failure reasons, and the user's stop at any moment.
TEST_F(AutoCalTest, FailureReasonsAndStops) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> script;
        const char* tips;
    } cases[] = {
        {"reason 0", {{11, 0, 0, 0, 0}}, "${irc_failed_level}"},
        {"reason 1", {{11, 0, 0, 0, 1}}, "${irc_failed_mic}"},
        {"reason 2", {{11, 0, 0, 0, 2}}, "${irc_failed_speaker}"},
        {"reason 3", {{11, 0, 0, 0, 3}}, "${irc_failed_delay}"},
        {"reason 4", {{11, 0, 0, 0, 4}}, "${irc_failed_ch_volume}"},
        {"reason 5", {{11, 0, 0, 0, 5}}, "${irc_failed_eq}"},
        {"exit", {{12, 0, 0, 40, 0}}, "${irc_completed}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Open();
        device->SetCalibrationScript(c.script);
        driver->Click("start_auto_cal");
        RunToEnd();
        EXPECT_EQ(Tips(), c.tips);
        EXPECT_EQ(StartCaption(), "${start_irc}");
        EXPECT_TRUE(dlg->FindControl("closebtn")->IsEnabled());
        // The exit status, 12, leaves a result that can be applied; a failure, 11, does not.
        EXPECT_EQ(dlg->IsResultReady(), c.script[0][0] == 12);
    }

    // A reason the program does not know reaches it as nothing: the run goes on until
    // stopped.
    TearDown();
    SetUp();
    Open();
    device->SetCalibrationScript({{11, 0, 0, 0, 6}});
    driver->Click("start_auto_cal");
    // A third poll proves that the run carried on after the reply with reason 6; the tip is still
    // the one shown at the start.
    kit::RunLoopUntil([&] { return Only(HostFrames(), kPoll).size() >= 3; });
    EXPECT_TRUE(dlg->IsRunning());
    EXPECT_EQ(Tips(), "${start_irc_tips}");
    driver->Click("start_auto_cal");
    EXPECT_EQ(HostFrames().back(), kStop);
    EXPECT_EQ(Tips(), "${irc_stoped}");
}

// A stop is the last thing on the wire, wherever the worker is: before its first poll,
// or inside a spectrum fetch the device never answers.
TEST_F(AutoCalTest, NothingFollowsAStop) {
    struct Case {
        const char* name;
        bool silentSpectrum;
        // Four frames are the modules, the start, the first poll and the first spectrum request,
        // so the stop arrives while the worker waits for a reply that never comes. With 0 the wait
        // is over at once.
        std::size_t framesBeforeStop;
    } cases[] = {{"at once", false, 0}, {"in a silent fetch", true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        device->SetCalibrationScript({{7, 2, 0, 0, 0}});
        // Drops the replies to spectrum requests only; polls are still answered, so the worker
        // does get as far as the fetch.
        if (c.silentSpectrum) device->AddFault({sim::FaultRule::Kind::Drop, 1, 0x1A, 0x66, 0, -1});
        Open();
        driver->Click("start_auto_cal");
        kit::RunLoopUntil([&] { return HostFrames().size() >= c.framesBeforeStop; });
        driver->Click("start_auto_cal");
        EXPECT_FALSE(dlg->IsRunning());
        // Takes the fake clock past any reply time that was still running, so a retry or late poll
        // would have its chance to appear after the stop.
        clock->clock.Advance(60000);
        kit::TestDriver::PumpAll();
        const Frames f = HostFrames();
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f.back(), kStop);
        EXPECT_EQ(std::count(f.begin(), f.end(), std::string(kStop)), 1);
        EXPECT_EQ(Tips(), "${irc_stoped}");
        EXPECT_FALSE(dlg->IsResultReady());
        // A record of the stopped run that arrives late changes nothing.
        ASSERT_TRUE(dlg->PostMessage(WM_READ_IRC_VALUE, 0x1A, platform::MakePayload(IrcSpectrumRecord{2, 120, 1000.0f, 9.0f})));
        ASSERT_TRUE(dlg->PostMessage(WM_READ_IRC_VALUE, 10, platform::MakePayload(LParamValue{100})));
        kit::TestDriver::PumpAll();
        // The point keeps its initial gain: once the run has been stopped, neither its records nor
        // its completion status count.
        EXPECT_EQ(dlg->IrcSpectrumPoint(2, 120).gain, 0.0f);
        EXPECT_EQ(Tips(), "${irc_stoped}");
        EXPECT_FALSE(dlg->IsResultReady());
    }
}

TEST_F(AutoCalTest, StartNeedsAModule) {
    Open();
    for (const char* m : {"irc_eq", "irc_delay", "irc_phase"}) Opt(m)->Selected(false, true);
    EXPECT_EQ(dlg->Modules(), 0);
    bool asked = false;
    // Registered before the click, because the click does not return until the message box has
    // been answered.
    DriveNext(CMsgWnd::kWindowName, [&](kit::WindowBase& box, kit::TestDriver& d) {
        asked = box.FindControl("MessageText")->GetText() == "${irc_option_warning_tips}";
        d.Click("confirm_btn");
    });
    driver->Click("start_auto_cal");
    EXPECT_TRUE(asked);
    EXPECT_FALSE(dlg->IsRunning());
    EXPECT_EQ(HostFrames(), Frames{});
    Opt("irc_delay")->Selected(true, true);
    // Each module is one bit: the delay alone gives 2, and all three together give the 7 sent in a
    // normal run.
    EXPECT_EQ(dlg->Modules(), 2);
}

// No output selected: the device's own run refuses with reason 2.
TEST_F(AutoCalTest, NoOutputSelected) {
    Open();
    Boxes({});
    // No script is set, so the simulated device decides for itself. The dialog does not check for
    // an empty choice: it sends the start command with mask 00 00 and shows the refusal that comes
    // back.
    driver->Click("start_auto_cal");
    RunToEnd();
    EXPECT_EQ(Only(HostFrames(), "AA 55 07 01 13 BB 01"), Frames{"AA 55 07 01 13 BB 01 00 00 00 29"});
    EXPECT_EQ(Tips(), "${irc_failed_speaker}");
}

// Closing: the question after a complete run, the discard otherwise; the system close
// mid-run stops the device and ends the program.
TEST_F(AutoCalTest, ClosingAndTheSystemClose) {
    struct Case {
        const char* name;
        bool complete;
        int answer;  // to the question; -1: none asked
        int code;
        Frames sent;
    } cases[] = {
        {"no result", false, -1, 0, {kDiscard}},
        {"result applied on closing", true, 1, 1, {"AA 55 07 01 13 BB 02 00 00 00 28"}},
        {"result declined on closing", true, 0, 0, {kDiscard}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        int asked = -1;
        // The handler runs inside RunModal below, which blocks until the dialog closes; it must
        // therefore be registered first and must end by closing the dialog.
        DriveNext(CAutoCalWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            auto& cal = dynamic_cast<CAutoCalWnd&>(w);
            if (c.complete) {
                device->SetCalibrationScript({{10, 0, 0, 100, 0}});
                d.Click("start_auto_cal");
                kit::RunLoopUntil([&] { return !cal.IsRunning(); });
                cal.JoinWorker();
                kit::TestDriver::PumpAll();
            }
            sim::Simulator::ClearTrace();
            // A handler for the question is set only where one is expected. A wrong question text
            // turns asked into -2, which matches no case.
            if (c.answer >= 0)
                DriveNext(CMsgWnd::kWindowName, [&](kit::WindowBase& box, kit::TestDriver& bd) {
                    asked = box.FindControl("MessageText")->GetText() == "${irc_apply_tips}" ? c.answer : -2;
                    bd.Click(c.answer == 1 ? "confirm_btn" : "cancel_btn");
                });
            d.Click("closebtn");
        });
        CAutoCalWnd w;
        w.SetInputs(nullptr, &live, link.get());
        // The dialog returns 1 when the device was told to apply the result and 0 when the result
        // was discarded.
        EXPECT_EQ(RunModal(w, Owner(), CAutoCalWnd::kWindowName), c.code);
        EXPECT_EQ(asked, c.answer);
        EXPECT_EQ(Only(HostFrames(), "AA 55 07 01 13 BB"), c.sent);
    }

    TearDown();
    SetUp();
    Open();
    device->SetCalibrationScript({{3, 0, 0, 30, 0}});
    driver->Click("start_auto_cal");
    kit::RunLoopUntil([&] { return Only(HostFrames(), kPoll).size() >= 2; });
    driver->SystemClose();
    EXPECT_TRUE(kit::IsQuitRequested());
    EXPECT_EQ(HostFrames().back(), kStop);
    // The quit request is global; left set, it would end the message loops of later tests.
    kit::ResetQuit();
}

// The dialog's boxes from the live scene: the odd output of a bridged pair, an output with
// no speaker and (unless the model measures them) a subwoofer cannot be chosen.
class AutoCalBoxesTest : public AutoCalTest {};

TEST_F(AutoCalBoxesTest, BoxesFollowTheLiveScene) {
    struct Case {
        const char* name;
        bool detectSubwoofer;
    } cases[] = {{"subwoofers not measured", false}, {"subwoofers measured", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.mENABLE_DETECT_SUBWOOFER = c.detectSubwoofer;
        // Entry n of mBridge covers outputs 2n and 2n + 1. The scene has to be changed before
        // Open, where the boxes are set up from it.
        live.mBridge[1] = 1;   // outputs 2 and 3 (boxes 2, 3): the odd one goes
        live.mOutputs[5] = 0;  // no speaker
        live.mOutputs[7] = 22; // a subwoofer
        Open();
        for (int n = 0; n < 16; ++n) {
            SCOPED_TRACE(n);
            kit::Option* box = Opt("ch_checkbox_" + std::to_string(n));
            const bool off = n == 3 || n == 5 || (n == 7 && !c.detectSubwoofer);
            EXPECT_EQ(box->IsSelected(), !off);
            EXPECT_EQ(box->IsEnabled(), !off);
            EXPECT_EQ(dlg->ChannelShown(n), !off);
            EXPECT_EQ(box->GetTextColor() == CAutoCalWnd::kDisabledBoxColor, off);
            // The tool tip belongs to the unmeasured subwoofer alone; the bridged output and the
            // one without a speaker are disabled without it.
            EXPECT_EQ(box->GetToolTip() == "${irc_subwoof_not_test}", n == 7 && !c.detectSubwoofer);
        }
        driver->Click("start_auto_cal");
        RunToEnd();
        // One bit per chosen output: FFFF without bits 3 and 5 is FFFF - 08 - 20 = FFD7, and
        // without bit 7 as well it is FFD7 - 80 = FF57.
        EXPECT_EQ(dlg->ChannelMask(), c.detectSubwoofer ? 0xFFD7 : 0xFF57);
        dlg->DestroyWindow();
        driver.reset();
        dlg.reset();
        // The fixture's scene lives on into the next case, so the changes are undone and every
        // output gets its speaker back.
        live = Profile();
        for (int o = 0; o < 16; ++o) live.mOutputs[o] = 1;
    }
}

// The curves: a channel's EQ curve is its bands' summed response; the target follows
// the effect; boxes and display options show and hide curves; a box whose user data
// names no output is ignored.
class AutoCalCurvesTest : public AutoCalTest {
protected:
    void Configure(ModelCfg& m) override { m.mENABLE_TARGET_EQ = true; }
};

TEST_F(AutoCalCurvesTest, CurvesAndWhatShowsThem) {
    Open();
    const UIEqualizerAc* g = dlg->Curves();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->EqCount(), 16);
    EXPECT_EQ(g->TargetCount(), 16);
    // The plain target: band 0 is +6.5 dB at 20 Hz, band 16 -3 dB at 800 Hz.
    const double* axis = IrcCurveAxis();
    // Index of the first curve point at or above 800 Hz, as the axis need not hold 800 itself.
    const int at800 = static_cast<int>(std::lower_bound(axis, axis + kIrcCurvePoints, 800.0) - axis);
    std::vector<double> mag(kIrcCurvePoints), phase(kIrcCurvePoints), sum(kIrcCurvePoints, 0.0);
    for (const IrcTargetBand& b : gIrcTargetNull) {
        PeqBandResponse(kFilterSampleRate, b.freq, b.gain, b.q, {axis, kIrcCurvePoints}, mag, phase, 0);
        // Band responses are levels, so the combined curve is their plain sum. This recomputes the
        // target independently of the dialog.
        for (int i = 0; i < kIrcCurvePoints; ++i) sum[i] += mag[i];
    }
    EXPECT_NEAR(g->TargetLevel(0, at800), sum[at800], 1e-6);
    EXPECT_EQ(dlg->IrcTargetBand(0, 10).freq, 194);
    Opt("audio_effect_0")->Selected(true, true);
    // Choosing an effect swaps the whole table of target bands: band 10 moves from 194 to 200 Hz.
    EXPECT_EQ(dlg->IrcTargetBand(0, 10).freq, 200);
    EXPECT_FLOAT_EQ(dlg->IrcTargetBand(0, 30).gain, -5.0f);
    EXPECT_NE(g->TargetLevel(0, at800), sum[at800]);
    // 11-band outputs sum the first 11 of the table's bands only.
    EXPECT_NE(g->TargetLevel(12, at800), g->TargetLevel(0, at800));

    Opt("ch_checkbox_4")->Selected(false, true);
    EXPECT_FALSE(g->EqShown(4));
    EXPECT_FALSE(dlg->ChannelShown(4));
    Opt("display_eq")->Selected(false, true);
    for (int c = 0; c < 16; ++c) EXPECT_FALSE(g->EqShown(c)) << c;
    // Showing EQ curves again brings back only those whose box is still ticked, so output 4 stays
    // hidden.
    Opt("display_eq")->Selected(true, true);
    EXPECT_TRUE(g->EqShown(0));
    EXPECT_FALSE(g->EqShown(4));

    kit::Option* box = Opt("ch_checkbox_6");
    // 40 lies beyond the sixteen outputs. The box then refers to none of them, and clearing it
    // must not hide output 6, which its name suggests.
    box->SetUserData("40");
    box->Selected(false, true);
    EXPECT_TRUE(dlg->ChannelShown(6));
}

// The whole road from the controller: the opener, a run of the device's own on the
// simulator, apply, close with 1, and the read-back that shows the device's new bands.
class AutoCalOwner : public OwnerWindow {
public:
    AutoCalOwner() : mgr(std::make_unique<EqualizerManager>()) {}
    // reset empties the pointer before it deletes the manager, so a message that arrives while the
    // manager is being destroyed finds no manager and returns early in HandleCustomMessage.
    ~AutoCalOwner() override { mgr.reset(); }
    void InitWindow() override { mgr->InitCore(&GetPaintManager(), GetHandle()); }
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t, platform::Payload* payload,
                                      bool& handled) override {
        if (!mgr) return 0;
        switch (msg) {
        case WM_CLOSE_LOADING: handled = true; break;
        case WM_DSP_CONNECTED: mgr->RefreshConnectState(); break;
        // Stands in for the main window: link messages are passed to the manager on the thread
        // that pumps the window, with the payload only lent for the call.
        case WM_DSP_DISCONNECTED: mgr->Disconnect(); break;
        case WM_READ_DSP_VALUE: mgr->ReadDspValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        case WM_READ_MCU_VALUE: mgr->ReadMcuValueCallback(static_cast<std::uint32_t>(wParam), payload); break;
        default: break;
        }
        return 0;
    }
    std::unique_ptr<EqualizerManager> mgr;
};

class AutoCalRoadTest : public AutoCalTest {
protected:
    void Settle(EqualizerManager& m) {
        for (;;) {
            // The worker's state is read before the pump, not after it. If it was already idle
            // then, all its messages had been posted, and an empty queue is final; read
            // afterwards, a worker could post and finish in between.
            const bool busy = m.IsWorkerRunning();
            kit::PumpOnce();
            if (!busy && kit::PendingMessageCount() == 0) break;
            std::this_thread::yield();
        }
        kit::TestDriver::PumpAll();
    }
};

TEST_F(AutoCalRoadTest, ARunAppliedIsReadBackAfterTheReconnect) {
    // The fixture's own link gives up the device so that the controller can open it.
    link->CloseHIDDevice(false);
    AutoCalOwner main;
    ASSERT_NE(main.Create(nullptr, "mainwnd", kit::kStyleOverlapped, 0, 0, 800, 600), 0u);
    EqualizerManager& m = *main.mgr;
    m.UpdateDeviceList();
    m.SelectFirstDevice();
    m.Connect(false);
    Settle(m);
    ASSERT_TRUE(m.GetDeviceLink()->IsDeviceOpen());
    const int kOut = 2;
    EXPECT_EQ(m.mCurProfile.mEqBands[kOut][3].freq, 40);  // the factory bands
    // Gives every output a speaker in the controller's scene; otherwise the dialog would disable
    // the boxes of outputs that have none.
    for (int o = 0; o < 16; ++o) m.mCurProfile.mOutputs[o] = 1;

    std::string tips;
    DriveNext(CAutoCalWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
        auto& cal = dynamic_cast<CAutoCalWnd&>(w);
        // Global handle and link both know the dialog while it is open, and both are back at zero
        // once it has closed.
        EXPECT_EQ(g_AutoCalWnd, w.GetHandle());
        EXPECT_EQ(m.GetDeviceLink()->mAutoCalWnd.load(), w.GetHandle());
        EXPECT_TRUE(main.IsMinimized());
        for (int n = 0; n < 16; ++n)
            dynamic_cast<kit::Option*>(w.FindControl("ch_checkbox_" + std::to_string(n)))->Selected(n == kOut, true);
        auto* progress = dynamic_cast<kit::Progress*>(w.FindControl("progress"));
        d.Click("start_auto_cal");
        kit::RunLoopUntil([&] { return !cal.IsRunning(); });
        cal.JoinWorker();
        kit::TestDriver::PumpAll();
        tips = w.FindControl("tips")->GetText();
        EXPECT_EQ(progress->GetValue(), 100);
        d.Click("irc_save_data");
        // The result has already been applied, so closing asks no question and the dialog ends
        // with 1.
        d.Click("closebtn");
    });
    EXPECT_EQ(RunAutoCalibration(&main, &m), 1);
    EXPECT_EQ(g_AutoCalWnd, 0u);
    EXPECT_EQ(m.GetDeviceLink()->mAutoCalWnd.load(), 0u);
    EXPECT_FALSE(main.IsMinimized());
    EXPECT_EQ(tips, "${irc_completed}");

    // Waits for the connection that is made again after the dialog, since its read-back fills the
    // bands checked below. Band 3 stood at 40 Hz before and must now be at 160.
    Settle(m);
    ASSERT_TRUE(m.GetDeviceLink()->IsDeviceOpen());
    static constexpr int kHz[] = {20, 40, 80, 160, 315, 630, 1250, 2500, 5000, 10000, 20000};
    for (int b = 0; b < 11; ++b) {
        SCOPED_TRACE(b);
        const EqBand& band = m.mCurProfile.mEqBands[kOut][b];
        EXPECT_EQ(band.freq, kHz[b]);
        EXPECT_NEAR(band.Q, 1.41, 1e-5);
        // The device corrects the room by the opposite of its level, limited to 12 either way: a
        // level of +5 gives -5, and one of -15 gives 12.
        EXPECT_NEAR(band.gain, std::clamp(-sim::RoomLevel(kOut, kHz[b]), -12.0, 12.0), 0.051);
    }
    main.DestroyWindow();
}

// The device going away closes the dialog with 1 mid-run; the worker is joined.
TEST_F(AutoCalRoadTest, DisconnectClosesWithOne) {
    link->CloseHIDDevice(false);
    AutoCalOwner main;
    ASSERT_NE(main.Create(nullptr, "mainwnd", kit::kStyleOverlapped, 0, 0, 800, 600), 0u);
    EqualizerManager& m = *main.mgr;
    m.UpdateDeviceList();
    m.SelectFirstDevice();
    m.Connect(false);
    Settle(m);
    // Status 4 neither completes nor fails the run, so it is still going when the connection is
    // cut.
    device->SetCalibrationScript({{4, 0, 0, 40, 0}});
    DriveNext(CAutoCalWnd::kWindowName, [&](kit::WindowBase&, kit::TestDriver& d) {
        d.Click("start_auto_cal");
        kit::RunLoopUntil([&] { return Only(HostFrames(), kPoll).size() >= 2; });
        // Called from inside the dialog's own modal loop, as a real disconnect would be. Nothing
        // clicks the close button here, so the dialog has to end by itself for the call below to
        // return.
        m.Disconnect();
    });
    EXPECT_EQ(ShowAutoCalWnd(&main, &m), 1);
    EXPECT_EQ(g_AutoCalWnd, 0u);
    main.DestroyWindow();
}

}  // namespace
}  // namespace dlgtest
