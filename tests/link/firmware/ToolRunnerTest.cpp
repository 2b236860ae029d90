// The download-tool runner with a stand-in tool: captured output, time limit, argument
// vector without a shell, and the check that the tool lies inside its folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "link/ToolRunner.h"
#include "platform/Clock.h"
#include "tests/link/firmware/FwTestUtil.h"
#include "tests/support/GatedClock.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// The stand-in tool copied into a fresh folder, as the program unpacks the real one.
class ToolRunner : public ::testing::Test {
protected:
    void SetUp() override {
        mTool = Install(mDir.Path(), "download-tool");
    }
    static fs::path Install(const fs::path& folder, const std::string& name) {
        fs::create_directories(folder);
        const fs::path p = folder / name;
        fs::copy_file(KORVEL_FAKE_TOOL, p, fs::copy_options::overwrite_existing);
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    std::string Run(std::vector<std::wstring> argv, std::uint32_t limitMs = 60000) {
        return RunHiddenCommand(mDir.Path(), argv, limitMs);
    }
    TempDir mDir;
    fs::path mTool;
};

}  // namespace

TEST_F(ToolRunner, OutputAndErrorComeBackAsOneText) {
    EXPECT_EQ(Run({mTool.wstring(), L"abcdef"}), "abcdef");
    const std::string done = Run({L"download-tool", L"done"});  // relative to the folder
    EXPECT_NE(done.find(DOWNLOAD_TOOL_DONE_TEXT), std::string::npos) << done;
    EXPECT_EQ(done.rfind("erasing...\n", 0), 0u);
}

TEST_F(ToolRunner, ProgramThatCannotRunGivesTheEmptyText) {
    EXPECT_EQ(Run({L"no-such-tool", L"done"}), "");
    EXPECT_EQ(Run({}), "");
    const fs::path text = mDir.Write("readme.txt", {'h', 'i'});
    EXPECT_EQ(Run({text.wstring()}), "");  // not executable
}

TEST_F(ToolRunner, SilentToolReturnsWhenItEndsNotAtTheLimit) {
    platform::ScopedFakeClock clock;
    const std::uint64_t t0 = platform::NowMs();
    constexpr std::uint32_t kLimit = 100000000;
    EXPECT_EQ(Run({mTool.wstring(), L"silent"}, kLimit), "");
    EXPECT_LT(platform::NowMs() - t0, kLimit);
}

TEST_F(ToolRunner, OutputIsReadAsItArrives) {
    // More than a pipe holds: a runner that read only after the end would stall here.
    // The last 1 MiB is kept: the completion text at the end survives.
    const std::string chatty = Run({mTool.wstring(), L"chatty", L"3000000"});
    ASSERT_EQ(chatty.size(), 1048576u);
    EXPECT_EQ(chatty.substr(chatty.size() - std::strlen(DOWNLOAD_TOOL_DONE_TEXT) - 1),
              std::string(DOWNLOAD_TOOL_DONE_TEXT) + "\n");
    EXPECT_EQ(Run({mTool.wstring(), L"slow"}), std::string("block 1\nblock 2\nblock 3\n") + DOWNLOAD_TOOL_DONE_TEXT + "\n");
}

TEST_F(ToolRunner, ToolHangingPastTheLimitIsKilledAndItsOutputKept) {
    const fs::path gate = mDir.Path() / "running";
    // The limit starts to run once the tool has said it is running (by creating the file).
    testsupport::GatedClock clock([gate] { return fs::exists(gate); }, 1000);
    platform::SetClock(&clock);
    const std::string out = Run({mTool.wstring(), L"hang", gate.wstring()}, 300000);
    platform::SetClock(nullptr);
    EXPECT_EQ(out, "waiting for the device\n");
    EXPECT_GE(clock.NowMs(), 1000u + 300000u);
}

TEST_F(ToolRunner, ArgumentsWithSpacesAndQuotesReachTheToolUnchanged) {
    const fs::path folder = mDir.Path() / "tool dir \"q\" 'x'";
    const fs::path tool = Install(folder, "my tool \"v2\" 's'.bin");
    const std::vector<std::wstring> argv = {tool.wstring(), L"echo",         L"a b",  L"\"quoted\"", L"it's",
                                            L"$(touch pwned)", L"; touch pwned", L"*", L""};
    EXPECT_EQ(RunHiddenCommand(folder, argv, 60000),
              "[a b]\n[\"quoted\"]\n[it's]\n[$(touch pwned)]\n[; touch pwned]\n[*]\n[]\n");
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ToolRunner, ToolOutsideItsFolderIsRefused) {
    const fs::path inner = mDir.Path() / "bundle";
    const fs::path outside = Install(mDir.Path() / "elsewhere", "tool");
    fs::create_directories(inner);
    fs::create_symlink(outside, inner / "link-out");
    fs::create_symlink(mDir.Path() / "elsewhere", inner / "dir-out");
    const fs::path good = Install(inner, "tool");
    fs::create_symlink(good, inner / "link-in");

    const struct {
        std::wstring tool;
        bool runs;
    } cases[] = {
        {good.wstring(), true},
        {L"tool", true},
        {L"link-in", false},  // no link is followed, not even one that stays inside
        {L"./sub/../tool", false},  // "sub" does not exist
        {outside.wstring(), false},
        {L"../elsewhere/tool", false},
        {L"link-out", false},
        {L"dir-out/tool", false},
        {inner.wstring(), false},
        {L"/bin/echo", false},
    };
    for (const auto& c : cases) {
        const std::string out = RunHiddenCommand(inner, {c.tool, L"abcdef"}, 60000);
        EXPECT_EQ(out, c.runs ? "abcdef" : "") << std::string(c.tool.begin(), c.tool.end());
    }
    EXPECT_EQ(RunHiddenCommand(mDir.Path() / "missing", {L"tool", L"abcdef"}, 60000), "");
}
