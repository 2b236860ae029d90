#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/TempDir.h"

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const char* const kHandWritten =
    "\xEF\xBB\xBF; written by hand\r\n"
    "stray=before any section\r\n"
    "[Config]\r\n"
    "  lan = 2  \r\n"
    "factoryEQ=1\r\n"
    "\r\n"
    "[config]\r\n"
    "lan=9\r\n"
    "late=only in the second copy\r\n"
    "[DeviceNickNames]\r\n"
    "dev_00000001=Car One\r\n"
    "DEV_00000001=Second\r\n"
    "empty=\r\n"
    "  spaced key  =  a  b  \r\n"
    "a line without equals\r\n"
    "[ auth ]\r\n"
    "auth_blob=abc=def==\r\n"
    "[int]\r\n"
    "neg=-2147483648\r\n"
    "big=2147483648\r\n"
    "mixed=12ab\r\n"
    "letters=ab\r\n"
    "plus=+7\r\n"
    "blank=\r\n";

struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

TEST(Settings, ReadsHandWrittenFile) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    WriteFile(path, kHandWritten);
    const ReadCase cases[] = {
        {"config", "lan", "2"},               // blanks trimmed, case ignored
        {"CONFIG", "LAN", "2"},               // the first of two sections wins
        {"config", "factoryeq", "1"},
        {"config", "late", "<default>"},      // keys of a later duplicate section are not seen
        {"config", "missing", "<default>"},
        {"nosuch", "lan", "<default>"},
        {"DeviceNickNames", "dev_00000001", "Car One"},  // the first duplicate key wins
        {"devicenicknames", "empty", ""},     // present but empty is not the default
        {"DeviceNickNames", "spaced key", "a  b"},
        {"DeviceNickNames", "a line without equals", "<default>"},
        {"auth", "auth_blob", "abc=def=="},  // split at the first "="
        {"", "stray", "<default>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadProfileString(path, c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;
}

TEST(Settings, ReadsIntegers) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    WriteFile(path, kHandWritten);
    EXPECT_EQ(ReadProfileInt(path, "int", "neg", 5), INT32_MIN);
    EXPECT_EQ(ReadProfileInt(path, "int", "big", 5), INT32_MIN);  // 32-bit storage wraps
    EXPECT_EQ(ReadProfileInt(path, "int", "mixed", 5), 12);
    EXPECT_EQ(ReadProfileInt(path, "int", "letters", 5), 0);
    EXPECT_EQ(ReadProfileInt(path, "int", "plus", 5), 7);
    EXPECT_EQ(ReadProfileInt(path, "int", "blank", 5), 5);
    EXPECT_EQ(ReadProfileInt(path, "int", "missing", -3), -3);
    EXPECT_EQ(ReadProfileInt(path, "config", "lan", 0), 2);
}

TEST(Settings, MissingFileReadsAsEmptyAndIsNotCreatedByReadsOrDeletes) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    EXPECT_EQ(ReadProfileString(path, "config", "lan", "x"), "x");
    EXPECT_EQ(ReadProfileInt(path, "config", "lan", 1), 1);
    EXPECT_TRUE(DeleteProfileKey(path, "auth", "auth_blob"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Settings, WritesKeepUnrelatedLines) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    WriteFile(path,
             "; keep me\n"
             "[config]\n"
             "Lan=1\n"
             "factoryEQ=0\n"
             "\n"
             "[other]\n"
             "x=1\n");
    EXPECT_TRUE(WriteProfileString(path, "CONFIG", "lan", "3"));      // the file's spelling stays
    EXPECT_TRUE(WriteProfileString(path, "config", "mem_addr", "-1"));  // after the last key, before the blank
    EXPECT_TRUE(WriteProfileString(path, "auth", "auth_blob", "QUJD"));
    EXPECT_EQ(ReadFile(path),
              "; keep me\n"
              "[config]\n"
              "Lan=3\n"
              "factoryEQ=0\n"
              "mem_addr=-1\n"
              "\n"
              "[other]\n"
              "x=1\n"
              "\n"
              "[auth]\n"
              "auth_blob=QUJD\n");
    EXPECT_TRUE(DeleteProfileKey(path, "config", "FACTORYEQ"));
    EXPECT_TRUE(DeleteProfileSection(path, "other"));
    EXPECT_EQ(ReadFile(path),
              "; keep me\n"
              "[config]\n"
              "Lan=3\n"
              "mem_addr=-1\n"
              "\n"
              "[auth]\n"
              "auth_blob=QUJD\n");
}

TEST(Settings, DeleteRemovesEveryCopyOfTheKey) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    WriteFile(path, "[auth]\nauth_blob=new\nremember=1\nauth_blob=stale\n");
    EXPECT_TRUE(DeleteProfileKey(path, "auth", "auth_blob"));
    EXPECT_EQ(ReadProfileString(path, "auth", "auth_blob", "none"), "none");
    EXPECT_EQ(ReadProfileString(path, "auth", "remember"), "1");
}

TEST(Settings, NewFileIsPrivateAndControlCharactersCannotAddLines) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    ASSERT_TRUE(WriteProfileString(path, "DeviceNickNames", "dev_1", "evil\n[auth]\r\nauth_blob=x\ty"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadProfileString(path, "DeviceNickNames", "dev_1"), "evil [auth]  auth_blob=x y");
    EXPECT_EQ(ReadProfileString(path, "auth", "auth_blob", "none"), "none");
    EXPECT_EQ(ReadFile(path), "[DeviceNickNames]\ndev_1=evil [auth]  auth_blob=x y\n");
}

TEST(Settings, RefusesNamesThatCannotBeReadBack) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    EXPECT_FALSE(WriteProfileString(path, "config", "a=b", "1"));
    EXPECT_FALSE(WriteProfileString(path, "con]fig", "a", "1"));
    EXPECT_FALSE(WriteProfileString(path, "config", "  ", "1"));
    EXPECT_FALSE(WriteProfileString(path, "", "a", "1"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Settings, FailedWriteBeforeRenameKeepsOldFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    WriteFile(path, "[config]\nlan=1\n");
    test_hooks::SetSettingsBeforeRenameHook([](const std::string&) { return false; });
    EXPECT_FALSE(WriteProfileString(path, "config", "lan", "2"));
    test_hooks::SetSettingsBeforeRenameHook(nullptr);
    EXPECT_EQ(ReadFile(path), "[config]\nlan=1\n");
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_TRUE(e.path().filename() == "korvel.ini" || e.path().filename() == "korvel.ini.lock") << e.path();
}

TEST(Settings, CrashBetweenTemporaryWriteAndRenameKeepsOldFile) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    WriteFile(path, "[config]\nlan=1\n");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        test_hooks::SetSettingsBeforeRenameHook([](const std::string&) -> bool { ::_exit(7); });
        WriteProfileString(path, "config", "lan", "2");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 7);  // died at the point in question
    EXPECT_EQ(ReadProfileString(path, "config", "lan"), "1");
    EXPECT_TRUE(WriteProfileString(path, "config", "lan", "3"));  // the stale lock does not block
    EXPECT_EQ(ReadProfileString(path, "config", "lan"), "3");
}

TEST(Settings, TwoThreadsWritingDifferentKeysLoseNothing) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    constexpr int kKeys = 150;
    auto writer = [&](const char* prefix) {
        for (int i = 0; i < kKeys; ++i) WriteProfileString(path, "DeviceNickNames", prefix + std::to_string(i), "v");
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(ReadProfileString(path, "DeviceNickNames", "a" + std::to_string(i)), "v");
        EXPECT_EQ(ReadProfileString(path, "DeviceNickNames", "b" + std::to_string(i)), "v");
    }
}

// Writers in two processes are kept apart by the lock beside the file; the process's own
// lock cannot reach the other one.
TEST(Settings, TwoProcessesWritingDifferentKeysLoseNothing) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    constexpr int kKeys = 100;
    auto writer = [&](const char* prefix) {
        bool ok = true;
        for (int i = 0; i < kKeys; ++i) ok = WriteProfileString(path, "DeviceMappings", prefix + std::to_string(i), "v") && ok;
        return ok;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(writer("c") ? 0 : 1);
    EXPECT_TRUE(writer("p"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(ReadProfileString(path, "DeviceMappings", "c" + std::to_string(i)), "v") << i;
        EXPECT_EQ(ReadProfileString(path, "DeviceMappings", "p" + std::to_string(i)), "v") << i;
    }
}

TEST(Settings, FilePathFollowsTheConfigurationFolder) {
    using testsupport::ScopedEnv;
    TempDir dir;
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "cfg/deep").c_str());
        EXPECT_EQ(SettingsFilePath(), dir / "cfg/deep/korvel.ini");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "cfg/deep"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", dir.Path().c_str());
        EXPECT_EQ(SettingsFilePath(), dir / ".config/korvel.ini");
    }
    {
        // Neither folder can be made: the current directory.
        WriteFile(dir / "plainfile", "");
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "plainfile/sub").c_str());
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        EXPECT_EQ(SettingsFilePath(), std::filesystem::current_path().string() + "/korvel.ini");
        std::filesystem::current_path(cwd);
    }
}

}  // namespace
