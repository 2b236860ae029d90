#include "platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>

#include "platform/Clock.h"
#include "tests/support/GatedClock.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

constexpr std::uint32_t kGenerousMs = 60000;

TEST(ChildProcess, CapturesOutputAndExitStatus) {
    struct Case {
        std::vector<std::string> argv;
        std::string output;
        int status;
    } cases[] = {
        {{"sh", "-c", "printf abc; printf def >&2"}, "abcdef", 0},
        {{"true"}, "", 0},
        {{"sh", "-c", "printf x; exit 3"}, "x", 3},
        // No shell: the argument reaches the program as it is.
        {{"printf", "%s", "a;echo b $(id)"}, "a;echo b $(id)", 0},
        {{"sh", "-c", "cat; printf done"}, "done", 0},  // standard input is empty
    };
    for (const auto& c : cases) {
        const ChildResult r = RunChildProcess(c.argv, kGenerousMs);
        EXPECT_TRUE(r.started) << c.argv.back();
        EXPECT_FALSE(r.timedOut) << c.argv.back();
        EXPECT_EQ(r.output, c.output) << c.argv.back();
        EXPECT_EQ(r.exitStatus, c.status) << c.argv.back();
    }
}

TEST(ChildProcess, ProgramInheritsOnlyItsStandardStreams) {
    // Inheritable descriptors on marker files, one low and one far up: the program's shell
    // names what each of its own descriptors is open on, and neither marker may be among
    // them. Descriptors the program or the test runner opens for themselves do not count.
    testsupport::TempDir dir;
    const std::string low = dir.Touch("marker-low"), high = dir.Touch("marker-high");
    const int lowFd = ::open(low.c_str(), O_RDONLY);
    const int highFd = ::fcntl(::open(high.c_str(), O_RDONLY), F_DUPFD, 200);
    ASSERT_GE(lowFd, 3);
    ASSERT_GE(highFd, 200);
    const ChildResult r = RunChildProcess(
        {"sh", "-c", "for f in /proc/$$/fd/*; do printf '%s=%s\\n' \"${f##*/}\" \"$(readlink \"$f\")\"; done"},
        kGenerousMs);
    ::close(lowFd);
    ::close(highFd);
    EXPECT_EQ(r.output.find("marker-"), std::string::npos) << r.output;
    for (const char* standard : {"0=", "1=", "2="}) EXPECT_NE(r.output.find(standard), std::string::npos) << r.output;
}

TEST(ChildProcess, ProgramThatCannotStartGivesEmptyOutput) {
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"/nonexistent/korvel-tool"}, {"korvel-no-such-program-here"}, {}, {""}}) {
        const ChildResult r = RunChildProcess(argv, kGenerousMs);
        EXPECT_FALSE(r.started);
        EXPECT_EQ(r.output, "");
    }
}

TEST(ChildProcess, OutputIsReadWhileTheProgramRuns) {
    // The program prints, then waits until the runner has passed that output on (the
    // callback makes the flag file), then prints again. A runner that reads only after the
    // program ends would never let it finish.
    testsupport::TempDir dir;
    const std::string flag = dir / "seen";
    std::vector<std::string> blocks;
    const ChildResult r = RunChildProcess(
        {"sh", "-c", "printf first; while [ ! -e \"$0\" ]; do sleep 0.01; done; printf second", flag}, kGenerousMs,
        [&](std::string_view block) {
            blocks.emplace_back(block);
            if (block.find("first") != std::string_view::npos) testsupport::WriteFile(flag, "");
        });
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.output, "firstsecond");
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks.front(), "first");
}

TEST(ChildProcess, OutputLargerThanThePipeDoesNotStallAndItsEndIsKept) {
    std::size_t seen = 0;
    const ChildResult r = RunChildProcess({"sh", "-c", "head -c 3000000 /dev/zero; printf END"}, kGenerousMs,
                                          [&](std::string_view block) { seen += block.size(); });
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(seen, 3000003u);  // every block is shown to the caller
    ASSERT_EQ(r.output.size(), kMaxOutputBytes);
    EXPECT_EQ(r.output.substr(r.output.size() - 4), std::string("\0END", 4));
}

class GatedClockTest : public ::testing::Test {
protected:
    GatedClockTest() { SetClock(&clock); }
    ~GatedClockTest() override { SetClock(nullptr); }
    // The time limit starts to run once the program's first output has been read.
    std::function<void(std::string_view)> OpenOnOutput() {
        return [this](std::string_view) { clock.Open(); };
    }
    testsupport::GatedClock clock;
};

TEST_F(GatedClockTest, HangingProgramIsEndedWhenTheTimeLimitPasses) {
    const std::uint64_t start = NowMs();
    const ChildResult r = RunChildProcess({"sh", "-c", "printf partial; exec sleep 1000"}, 2000, OpenOnOutput());
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 128 + 9);
    EXPECT_EQ(r.output, "partial");
    EXPECT_GE(NowMs() - start, 2000u);
    EXPECT_LT(NowMs() - start, 2100u);
}

TEST_F(GatedClockTest, WhatTheProgramLeftRunningIsEndedToo) {
    // The shell ends at once; its background child keeps the pipe open until the limit.
    const ChildResult r = RunChildProcess({"sh", "-c", "sleep 1000 & printf x"}, 500, OpenOnOutput());
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.output, "x");
}

TEST_F(GatedClockTest, TimeLimitHoldsForProgramsThatResistOrEscape) {
    struct Case {
        const char* script;
        int exitStatus;  // -1: whatever the program ended with
    };
    const Case cases[] = {
        // Deaf to the polite request to end.
        {"trap '' TERM; printf x; exec sleep 1000", 128 + 9},
        // A child in a session of its own holds the pipe past the end of the program and
        // out of reach of the group kill; the wait still ends at the limit. It speaks only
        // once it has left, so the limit is measured from then.
        {"setsid sh -c 'printf x; exec sleep 3' &", -1},
    };
    for (const Case& c : cases) {
        clock.Shut();
        const std::uint64_t start = NowMs();
        const ChildResult r = RunChildProcess({"sh", "-c", c.script}, 500, OpenOnOutput());
        EXPECT_TRUE(r.timedOut) << c.script;
        if (c.exitStatus >= 0) {
            EXPECT_EQ(r.exitStatus, c.exitStatus) << c.script;
        }
        EXPECT_EQ(r.output, "x") << c.script;
        EXPECT_LT(NowMs() - start, 600u) << c.script;
    }
}

TEST(ChildProcess, DetachedProgramRunsInASessionOfItsOwn) {
    testsupport::TempDir dir;
    const std::string out = dir / "sid";
    const int pid = SpawnDetached({"sh", "-c", "echo $$ $(cut -d' ' -f6 /proc/$$/stat) > \"$0\"", out});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::istringstream words(testsupport::ReadFile(out));
    std::string self, session;
    words >> self >> session;
    EXPECT_EQ(self, std::to_string(pid));
    EXPECT_EQ(session, self);
    EXPECT_EQ(SpawnDetached({"/nonexistent/korvel-tool"}), -1);
    EXPECT_EQ(OwnExecutablePath().substr(OwnExecutablePath().rfind('/') + 1), "platform_tests");
}

}  // namespace
