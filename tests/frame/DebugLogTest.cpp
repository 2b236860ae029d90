/*
 * Checks the debug log at both of its outputs, the UTF-16LE bytes of save.log and the echoed text.
 * The fixture stops the clock at a known time, so whole lines can be compared, stamps included.
 * Written lines wait in a buffer until a flush or a close; tests that compare the file's content
 * therefore close the log first, while the echo can be read at once. The log and its time stamp
 * switch are shared by the whole process, so a test that changes the switch has to put it back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "frame/DebugLog.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "tests/frame/LogCapture.h"

namespace {

class DebugLogTest : public ::testing::Test {
protected:
    // Gives the stamp [09:05:07.042]. Time moves on only when a test advances the clock.
    void SetUp() override { clock.clock.SetLocal({.hour = 9, .minute = 5, .second = 7, .millisecond = 42}); }
    platform::ScopedFakeClock clock;
};

TEST_F(DebugLogTest, WritesStampedUtf16LeLinesWithoutBom) {
    std::u16string expected;
    {
        LogCapture log;
        ASSERT_TRUE(log.opened);
        // The result counts the message without its stamp: 12 units for "MODEL_NAME: ", 7 for
        // "Vantrel" and 1 for the line break.
        EXPECT_EQ(DebugLog(L"MODEL_NAME: %S\n", "Vantrel"), 20);
        // 1001 ms takes 07.042 to 08.043, which shows a carry into the seconds as well as new
        // milliseconds.
        clock.clock.Advance(1001);
        DebugLog(L"VERSION: %s\n", L"v6.8.16");
        // Wide text of either width, narrow UTF-8 and Windows-1252 bytes, a character
        // outside the basic plane.
        DebugLog(L"%s|%s|%S|%S|%s\n", u"Grüße", L"€", "Gr\xc3\xbc\xc3\x9f" "e", "Caf\xe9", L"\U0001F600");
        // Edge cases: 2.25 is an exact tie and rounds to the even 2.2, padded to five places; %u
        // shows -1 as 4294967295; %x keeps the 16-bit width of its argument and gives ffff, not
        // ffffffff; %I64d prints 2 to the power of 40.
        DebugLog(L"%d %5.1f [%-4s] %04X %u %x %I64d %%\n", -7, 2.25, u"ab", 0xBEEFu, -1, static_cast<std::int16_t>(-1),
                 static_cast<long long>(1) << 40);
        expected = u"[09:05:07.042] MODEL_NAME: Vantrel\n"
                   u"[09:05:08.043] VERSION: v6.8.16\n"
                   u"[09:05:08.043] Grüße|€|Grüße|Café|\U0001F600\n"
                   u"[09:05:08.043] -7   2.2 [ab  ] BEEF 4294967295 ffff 1099511627776 %\n";
        EXPECT_EQ(log.Echo(), expected);
        // Four lines are too few to cause a flush, so the file is complete only after the close.
        CloseDebugLogForTest();
        EXPECT_EQ(ReadFile(log.LogPath()), Utf16LeBytes(expected));
    }
}

TEST_F(DebugLogTest, FileIsCreatedAnewAtEachOpen) {
    LogCapture log;
    DebugLog(L"first run\n");
    // Opens the same path again while the log is still open; the first line must be gone
    // afterwards.
    InitConsoleWindow(log.LogPath());
    DebugLog(L"second\n");
    CloseDebugLogForTest();
    EXPECT_EQ(ReadFile(log.LogPath()), Utf16LeBytes(u"[09:05:07.042] second\n"));
}

TEST_F(DebugLogTest, TheFileIsTheOwnersAndNeverALinksTarget) {
    LogCapture log;
    CloseDebugLogForTest();
    const std::filesystem::path dir = log.LogPath().parent_path();
    // Exact equality: read and write for the owner, and no bit for group or others.
    EXPECT_EQ(std::filesystem::status(log.LogPath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A "save.log" that is a link: the file it points to keeps its bytes.
    const std::filesystem::path target = dir / "precious.txt";
    { std::FILE* f = std::fopen(target.c_str(), "wb"); ASSERT_TRUE(f); std::fputs("keep", f); std::fclose(f); }
    // The real log has to go first, since create_symlink fails on an existing name.
    std::filesystem::remove(log.LogPath());
    std::filesystem::create_symlink(target, log.LogPath());
    InitConsoleWindow(log.LogPath());
    DebugLog(L"through the link\n");
    CloseDebugLogForTest();
    // "keep" is 4 bytes. Truncating the target or writing the line into it would change the size.
    EXPECT_EQ(std::filesystem::file_size(target), 4u);
}

TEST_F(DebugLogTest, WithoutFlagFileNothingIsWrittenOrEchoed) {
    LogCapture log(/*withFlag=*/false);
    EXPECT_FALSE(log.opened);
    // 0 means that nothing was logged, as opposed to the -1 of a bad format.
    EXPECT_EQ(DebugLog(L"anything %d\n", 1), 0);
    EXPECT_FALSE(std::filesystem::exists(log.LogPath()));
    EXPECT_TRUE(log.Echo().empty());
}

// Only the existence of savelog.ini matters, not its type. This test uses no LogCapture, so it
// closes the log itself while the folder still exists.
TEST_F(DebugLogTest, FlagFolderCountsLikeAFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "savelog.ini");
    EXPECT_TRUE(OpenDebugLogIfFlagged(dir.Path()));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "save.log"));
    CloseDebugLogForTest();
}

TEST_F(DebugLogTest, PercentSignsInArgumentsAreNotFormats) {
    LogCapture log;
    // The argument holds conversions, even %n. They must come out as plain text, which fails if
    // the finished message is ever used as a format again.
    DebugLog(L"device %S\n", "A%dB%s%n");
    const std::u16string line = u"[09:05:07.042] device A%dB%s%n\n";
    EXPECT_EQ(log.Echo(), line);
    CloseDebugLogForTest();
    EXPECT_EQ(ReadFile(log.LogPath()), Utf16LeBytes(line));
}

// Covers a missing argument, the refused %n, an argument of the wrong type and a lone % at the
// end. The last call shows that the log still works afterwards: "ok x" and the line break make 5.
TEST_F(DebugLogTest, BadFormatsReportMinusOne) {
    LogCapture log;
    EXPECT_EQ(DebugLog(L"missing %d\n"), -1);
    EXPECT_EQ(DebugLog(L"count %n\n", 3), -1);
    EXPECT_EQ(DebugLog(L"number for text %s\n", 3), -1);
    EXPECT_EQ(DebugLog(L"dangling %"), -1);
    EXPECT_EQ(DebugLog(L"ok %s\n", "x"), 5);
}

// The limit counts UTF-16 units of the message, without the stamp. In the third case the pair
// would fill units 1535 and 1536, so keeping the first half would leave a broken character; only
// 1534 units remain.
TEST_F(DebugLogTest, LongMessagesAreCutAt1535Units) {
    struct Case {
        std::u16string message;
        std::size_t kept;
    };
    const std::u16string pair = u"\U0001F600";
    const Case cases[] = {
        {std::u16string(2000, u'a'), 1535},
        {std::u16string(1535, u'b'), 1535},
        // A pair straddling the cut is left out whole.
        {std::u16string(1534, u'c') + pair + u"tail", 1534},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(DebugLog(L"%s", c.message), static_cast<int>(c.kept));
        CloseDebugLogForTest();
        // These messages have no line break, and none is added, whether or not they were cut.
        EXPECT_EQ(ReadFile(log.LogPath()), Utf16LeBytes(u"[09:05:07.042] " + c.message.substr(0, c.kept)));
    }
}

TEST_F(DebugLogTest, ClearedTimeStampContinuesTheLine) {
    LogCapture log;
    DebugLog(L"frame:");
    // While this is false, calls add to the current line without a stamp. It must be true again
    // before the next line, and for the tests that follow.
    gLogTimeStamp = false;
    for (int b : {0x0a, 0x0b, 0xff}) DebugLog(L"%02x", b);
    DebugLog(L"\n");
    gLogTimeStamp = true;
    DebugLog(L"next\n");
    EXPECT_EQ(log.Echo(), u"[09:05:07.042] frame:0a0bff\n[09:05:07.042] next\n");
}

TEST_F(DebugLogTest, FlushesOnTheTwelfthLineThenEveryEleven) {
    LogCapture log;
    // The stopped clock makes each line equally long: 20 units, so 40 bytes.
    const std::string line = Utf16LeBytes(u"[09:05:07.042] line\n");
    // Asks the file system, so lines still in the buffer don't count.
    auto onDisk = [&] { return std::filesystem::file_size(log.LogPath()); };
    for (int i = 1; i <= 11; ++i) DebugLog(L"line\n");
    EXPECT_EQ(onDisk(), 0u);
    DebugLog(L"line\n");
    EXPECT_EQ(onDisk(), 12 * line.size());
    for (int i = 13; i <= 22; ++i) DebugLog(L"line\n");
    EXPECT_EQ(onDisk(), 12 * line.size());
    DebugLog(L"line\n");
    EXPECT_EQ(onDisk(), 23 * line.size());
}

// Each thread writes its own letter with a running number, so a mixed, lost or reordered line can
// be recognised in the file.
TEST_F(DebugLogTest, ConcurrentWritersNeverInterleaveWithinACall) {
    LogCapture log;
    constexpr int kThreads = 4, kLines = 300;
    const std::uint64_t before = platform::NowMs();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string payload(200, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) DebugLog(L"T%d-%04d %S\n", t, i, payload);
        });
    }
    for (auto& th : threads) th.join();
    CloseDebugLogForTest();
    // Writers waiting for each other never move the clock (time stamps stay honest).
    EXPECT_EQ(platform::NowMs(), before);

    const std::string bytes = ReadFile(log.LogPath());
    ASSERT_EQ(bytes.size() % 2, 0u);
    const std::string all =
        platform::Utf16ToUtf8(platform::Utf16FromLeBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // The letter is captured once and must repeat 199 times, which makes the 200 of the payload. A
    // piece of another thread's line breaks the match.
    const std::regex shape(R"(\[\d\d:\d\d:\d\d\.\d{3}\] T([0-3])-(\d{4}) ([a-d])\3{199})");
    std::vector<int> next(kThreads, 0);
    std::size_t start = 0;
    int count = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string one = all.substr(start, end - start);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(one, m, shape)) << one;
        const int t = std::stoi(m[1]);
        // Ties the payload to the thread number: thread 2 must have written c.
        EXPECT_EQ(m[3].str()[0], 'a' + t);
        EXPECT_EQ(std::stoi(m[2]), next[t]++);  // each writer's lines in its own order
        ++count;
        start = end + 1;
    }
    // Without this total, lines missing at the end of a thread's output would go unnoticed.
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
