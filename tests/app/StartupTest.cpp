/*
 * Runs the whole program start in-process against a temporary work folder, then reads the log it
 * left behind. Each test passes a hook that is called once for every main window built, and some
 * path through the hook must close the window, or the program's loop would not end. The log,
 * console sink, model table and environment are process-wide, so the fixture points them at the
 * test's own folder or buffer, and most of them are put back in TearDown. The log has to be closed
 * before it is read, which is why that call follows each run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "app/Startup.h"
#include "platform/Text.h"
#include "kit/Control.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/Window.h"
#include "tests/frame/LogCapture.h"
#include "ui/MainWnd.h"

#include <QTimer>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The lines of a UTF-16LE log file, time stamps taken off.
std::vector<std::string> LogLines(const std::filesystem::path& file) {
    const std::string bytes = ReadFile(file);
    std::vector<std::string> lines;
    std::string all = platform::Utf16ToUtf8(
                    platform::Utf16FromLeBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
                line;
    // A line counts only once its newline is seen, so a last line without one is left out of the
    // result.
    for (char c : all) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // The stamp is twelve characters in brackets plus one separator: '[' at 0, ']' at 13, text
        // from 15. The length test comes first so that neither the index nor substr can run past
        // the end.
        if (line.size() >= 15 && line[0] == '[' && line[13] == ']') line = line.substr(15);
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, std::string_view prefix) {
    std::vector<std::string> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    return out;
}

class Startup : public ::testing::Test {
protected:
    // Runs before the first fixture object exists, so the application is there before the QTimer
    // member is built.
    static void SetUpTestSuite() { kit::TestDriver::EnsureApplication(); }
    void SetUp() override {
        // The sink captures this, so TearDown has to take it away before the fixture and its echo
        // buffer are destroyed.
        SetConsoleSinkForTest([this](std::u16string_view t) { echo.append(t); });
        // The main window takes the one-copy lock and writes settings: both in this
        // test's own folder, so tests running side by side never meet.
        setenv("XDG_RUNTIME_DIR", work.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (work.Path() / "config").c_str(), 1);
        // The start-up login window (no remembered login here) is cancelled.
        loginCloser.setInterval(0);
        // A zero-interval timer fires again on each pass of the event loop, nested loops included.
        // It therefore catches the login window whenever that opens, though RunProgram does not
        // return to the test in between.
        QObject::connect(&loginCloser, &QTimer::timeout, [] {
            for (kit::WindowBase* w : kit::FindWindowsByName("Loginwnd"))
                if (w->IsWindow()) w->Close(0);
        });
        loginCloser.start();
    }
    void TearDown() override {
        // Closed while the echo sink is still in place, so late output cannot reach a fixture that
        // is gone.
        CloseDebugLogForTest();
        SetConsoleSinkForTest(nullptr);
        SetModelTableForTest({});
    }
    int Run(std::function<void(CMainWnd&, int)> hook) {
        app::StartupOptions o;
        o.workDir = work.Path();
        o.onMainWindowShown = std::move(hook);
        const int code = app::RunProgram(0, nullptr, o);
        CloseDebugLogForTest();  // flush what is left for the reader
        return code;
    }
    static void CloseAtOnce(CMainWnd& w, int) { w.Close(0); }

    TempDir work;
    std::u16string echo;
    QTimer loginCloser;
};

TEST_F(Startup, LogsStartLinesInOrderThenQuits) {
    work.Touch("savelog.ini");
    std::vector<std::string> shown;
    EXPECT_EQ(Run([&](CMainWnd& w, int build) {
                  w.Close(0);  // posted: handled once the loop runs, whatever the checks find
                  EXPECT_EQ(build, 1);
                  EXPECT_TRUE(w.IsWindow());
                  EXPECT_EQ(w.GetWindowClassName(), "MainWnd");
                  EXPECT_EQ(w.GetTitle(), "DSP audio");
                  kit::Control* title = w.FindControl("title_text");
                  // ASSERT leaves only the lambda. The close posted at its top still ends the
                  // loop, so a missing control fails the test without hanging it.
                  ASSERT_NE(title, nullptr) << "the skin's main layout is missing";
                  EXPECT_EQ(title->GetText(), "DSP audio");
                  EXPECT_NE(w.FindControl("closebtn"), nullptr);
                  EXPECT_NE(w.FindControl("minbtn"), nullptr);
              }),
              0);
    const auto lines = LogLines(work.Path() / "save.log");
    // Guards the fixed positions below: six lines compared as a block, then lines[6].
    ASSERT_GE(lines.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 6),
                ElementsAre("MODEL_NAME: Vantrel", "FW_MODEL_ID: 95", "SW_MODEL_ID: 161", "VERSION: v6.8.16",
                            "INNER_FW: 1, 29", "loading... modelIndex = 0"));
    EXPECT_EQ(lines[6], "IDR_Vantrel");
    EXPECT_THAT(lines, Contains(::testing::StartsWith("DPI ")));
    EXPECT_EQ(lines.back(), "Not reloading, quiting...");
    // The console echo carries the same text.
    EXPECT_THAT(platform::Utf16ToUtf8(echo), HasSubstr("MODEL_NAME: Vantrel\n"));
}

// The flag file in the work folder switches on both outputs: without it there is neither a log
// file nor a console echo.
TEST_F(Startup, WithoutFlagFileNothingIsLogged) {
    EXPECT_EQ(Run(CloseAtOnce), 0);
    EXPECT_FALSE(std::filesystem::exists(work.Path() / "save.log"));
    EXPECT_TRUE(echo.empty());
}

TEST_F(Startup, ModelChangeToAnotherSkinRebuildsTheWindow) {
    // Two copies of the first model that differ only in id and skin path, so the rebuild can come
    // from nothing else.
    ModelCfg records[2] = {gModelCfg[0], gModelCfg[0]};
    records[1].mFwModelID = 96;
    std::u16string_view other = u"skin\\Other_skin\\";
    // Cleared first, because the new path may be shorter than the old one and would otherwise keep
    // its tail.
    std::fill(std::begin(records[1].mSkinPath), std::end(records[1].mSkinPath), u'\0');
    std::copy(other.begin(), other.end(), records[1].mSkinPath);
    SetModelTableForTest(records);
    work.Touch("savelog.ini");

    std::vector<int> builds;
    EXPECT_EQ(Run([&](CMainWnd& w, int build) {
                  builds.push_back(build);
                  if (build == 1) {
                      EXPECT_EQ(MainWindowHandle(), w.GetHandle());
                      // The connection thread finds the other model.
                      bool changed = false;
                      // The join blocks the window's thread, so changeModel must return without
                      // waiting for that thread to handle anything.
                      std::thread([&] { changed = changeModel(findModel(96)); }).join();
                      EXPECT_TRUE(changed);
                      // A successful change closes the window by itself. After a failed one
                      // nothing would, and the test would hang.
                      if (!changed) w.Close(0);
                  } else {
                      w.Close(0);
                      EXPECT_EQ(modelIndex.load(), 1);
                      // The reload request is already cleared when the second window is shown;
                      // left set, it would ask for a third build.
                      EXPECT_FALSE(gNeedReload.load());
                  }
              }),
              0);
    EXPECT_THAT(builds, ElementsAre(1, 2));
    const auto lines = LogLines(work.Path() / "save.log");
    EXPECT_THAT(Matching(lines, "loading..."), ElementsAre("loading... modelIndex = 0", "loading... modelIndex = 1"));
    EXPECT_THAT(Matching(lines, "changeModel"), ElementsAre("changeModel 0 => 1"));
    EXPECT_THAT(Matching(lines, "Not reloading"), ElementsAre("Not reloading, quiting..."));
    EXPECT_EQ(lines.back(), "Not reloading, quiting...");
}

TEST_F(Startup, UnusableSkinResourceStillOpensTheWindow) {
    static const std::uint8_t kNotAZip[] = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
    kit::RegisterResource("ZIPRES", "IDR_NotAZip", kNotAZip, sizeof kNotAZip);
    struct Case {
        const char16_t* resource;
        const char* said;
    };
    const Case cases[] = {
        {u"IDR_Missing", "skin resource IDR_Missing is missing or empty"},
        {u"IDR_NotAZip", "skin resource IDR_NotAZip is not a zip archive"},
    };
    for (const Case& c : cases) {
        ModelCfg record = gModelCfg[0];
        std::u16string_view name = c.resource;
        std::fill(std::begin(record.mSkinZipIDR), std::end(record.mSkinZipIDR), u'\0');
        std::copy(name.begin(), name.end(), record.mSkinZipIDR);
        SetModelTableForTest({&record, 1});
        // A folder for each case, so the second save.log holds no lines from the first.
        TempDir dir;
        dir.Touch("savelog.ini");
        app::StartupOptions o;
        o.workDir = dir.Path();
        bool opened = false;
        o.onMainWindowShown = [&](CMainWnd& w, int) {
            w.Close(0);
            // The close is only posted, so the window must still exist here.
            opened = w.IsWindow();
            EXPECT_EQ(w.FindControl("title_text"), nullptr);  // no skin, no controls
        };
        EXPECT_EQ(app::RunProgram(0, nullptr, o), 0);
        // RunProgram is called directly here, not through Run, so the log has to be flushed by
        // hand.
        CloseDebugLogForTest();
        EXPECT_TRUE(opened) << c.said;
        const auto lines = LogLines(dir.Path() / "save.log");
        EXPECT_THAT(lines, Contains(HasSubstr(c.said)));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Not reloading, quiting...");
    }
}

}  // namespace
