/*
 * Tests the settings file from reading to crash recovery, each test on its own korvel.ini in a
 * temporary folder. A write takes the lock beside the file, builds the new text in a temporary and
 * renames it over the old one; the tests stop it just before the rename through a hook, or run
 * writers side by side in threads and processes. Tests that need a dying or unprivileged process
 * fork a child and learn the outcome from its exit status.
 */
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <time.h>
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

// Starts with a UTF-8 byte order mark and uses CRLF line ends, and it holds a line before any
// section, a repeated section and a repeated key. The string and integer tests both read it, so a
// changed line can affect either.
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

// The "<default>" marker does not occur in the file, so a key that is absent can be told from one
// that is present but empty.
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
    // Digits are read up to the first other character, so "12ab" gives 12 and "ab" gives 0. The
    // default comes back only when the key is missing or its value is blank.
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
    // Deleting a key that is not there counts as success, and it must not make the file just to
    // remove nothing from it.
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
    // The section does not exist yet, so it is added at the end of the file after a blank line.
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
    // The section goes with its header, its keys and one of the blank lines around it, which
    // leaves a single blank line before [auth].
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
    // Reads take the first copy of a key, so removing only that one would bring "stale" back as
    // the value.
    WriteFile(path, "[auth]\nauth_blob=new\nremember=1\nauth_blob=stale\n");
    EXPECT_TRUE(DeleteProfileKey(path, "auth", "auth_blob"));
    EXPECT_EQ(ReadProfileString(path, "auth", "auth_blob", "none"), "none");
    EXPECT_EQ(ReadProfileString(path, "auth", "remember"), "1");
}

TEST(Settings, NewFileIsPrivateAndControlCharactersCannotAddLines) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    // Each line feed, carriage return and tab becomes one space, so "\r\n" leaves two. Written as
    // they are, the breaks would start a real [auth] section with a key in it.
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
    // An "=" in the key would move the point where the line is split, a "]" would end the section
    // header early, and a name of blanks is empty once trimmed. The refusal comes before anything
    // is written, so no file appears.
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
    // The hook runs when the temporary is complete but not yet renamed; returning false makes the
    // save fail at that point.
    test_hooks::SetSettingsBeforeRenameHook([](const std::string&) { return false; });
    EXPECT_FALSE(WriteProfileString(path, "config", "lan", "2"));
    // The hook belongs to the whole process, so leaving it set would make the saves of later tests
    // fail too.
    test_hooks::SetSettingsBeforeRenameHook(nullptr);
    EXPECT_EQ(ReadFile(path), "[config]\nlan=1\n");
    // The lock file may stay behind, but a leftover temporary would fail here.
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
        // The hook is set in the child's copy of the memory, so the parent's saves are not
        // affected. _exit ends the child at once without running destructors, as a crash would,
        // and so the child does not remove the folder the parent still uses.
        test_hooks::SetSettingsBeforeRenameHook([](const std::string&) -> bool { ::_exit(7); });
        // If the hook did not run, the child would go on to exit with 0 and the check for 7 below
        // would fail.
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
        // Each save reads the whole file and replaces it, so two saves that overlapped without a
        // lock would drop one another's keys. The results are not looked at here; the reads after
        // the joins find a lost key.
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
        // The call stands before "&& ok", so the remaining keys are still written after a failure,
        // and one failure keeps the result false.
        for (int i = 0; i < kKeys; ++i) ok = WriteProfileString(path, "DeviceMappings", prefix + std::to_string(i), "v") && ok;
        return ok;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit and reports by its status, so it neither runs the rest of the
    // tests nor removes the shared folder.
    if (child == 0) ::_exit(writer("c") ? 0 : 1);
    EXPECT_TRUE(writer("p"));
    int status = 0;
    // The child must have finished before the keys are read, or its last writes could seem lost.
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
        // Asking for the path also makes the missing folders, both levels of them.
        EXPECT_TRUE(std::filesystem::is_directory(dir / "cfg/deep"));
    }
    {
        // Without XDG_CONFIG_HOME the path falls back to .config under HOME.
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", dir.Path().c_str());
        EXPECT_EQ(SettingsFilePath(), dir / ".config/korvel.ini");
    }
    {
        // Neither folder can be made: the current directory.
        WriteFile(dir / "plainfile", "");
        // plainfile is an ordinary file, so no folder can be made beneath it.
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "plainfile/sub").c_str());
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        // Asks for the current directory again instead of using dir, because the two spellings
        // differ when the temporary folder is reached through a link.
        EXPECT_EQ(SettingsFilePath(), std::filesystem::current_path().string() + "/korvel.ini");
        // The current directory is shared by the whole process, so it is put back before the
        // temporary folder goes away.
        std::filesystem::current_path(cwd);
    }
}

}  // namespace

namespace {

// Runs `body` without the privilege to read what its owner may not: as root, in a child
// that has become an ordinary user owning `dir`. The result is the body's.
bool Unprivileged(const std::string& dir, const std::function<bool()>& body) {
    // Root may read a file whatever its mode, so only root needs the detour through a child; an
    // ordinary user runs the body directly.
    if (::geteuid() != 0) return body();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const uid_t nobody = 65534;
        // The order matters: chown needs root, and the group must change before the user, since
        // after setuid the process may no longer change it. Owning the folder lets the child
        // create files there, so a refused save is due to the settings file itself.
        if (::chown(dir.c_str(), nobody, nobody) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    // A child that was killed, or that could not change its user (status 2), counts as false just
    // like a body that failed.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sets both the access and the modification time to `seconds` before now, and changes a link
// itself rather than its target.
void Age(const std::string& path, int seconds) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Returns bare file names in the order the folder lists them, which is not sorted, so a caller
// joins them to the folder again and cannot rely on which comes first.
std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with("korvel.ini.tmp.")) out.push_back(e.path().filename());
    return out;
}

}  // namespace

// A settings file that is there but cannot be used is never replaced: the write fails
// (without blocking) and what was there stays.
TEST(Settings, AFileThatCannotBeReadOrLockedIsNeverRewritten) {
    // `make` builds the starting state in an empty folder, and `unprivileged` marks the case that
    // depends on permission bits, which root would pass over.
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> make;
        bool unprivileged;
    } cases[] = {
        {"file without read permission",
         [](const std::string& d) { WriteFile(d + "/korvel.ini", "[config]\nlan=1\n"); ::chmod((d + "/korvel.ini").c_str(), 0200); },
         true},
        {"file is a FIFO", [](const std::string& d) { ::mkfifo((d + "/korvel.ini").c_str(), 0600); }, false},
        {"file is a folder", [](const std::string& d) { ::mkdir((d + "/korvel.ini").c_str(), 0700); }, false},
        {"lock file is a link",
         [](const std::string& d) {
             WriteFile(d + "/korvel.ini", "[config]\nlan=1\n");
             // Holds known text so that the end of the test can tell whether opening the lock
             // through the link emptied or changed its target.
             WriteFile(d + "/other", "keep");
             ASSERT_EQ(::symlink((d + "/other").c_str(), (d + "/korvel.ini.lock").c_str()), 0);
         },
         false},
        {"lock file is a FIFO",
         [](const std::string& d) {
             WriteFile(d + "/korvel.ini", "[config]\nlan=1\n");
             ::mkfifo((d + "/korvel.ini.lock").c_str(), 0600);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "korvel.ini";
        c.make(dir.Path());
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        // Only a regular file is read here; reading a FIFO with no writer would block the test.
        const std::string text = S_ISREG(before.st_mode) ? ReadFile(path) : "";
        // All three changes must fail. The read may give "1" where only the lock is unusable, or
        // "none" where the file is, but "2" would mean that the write got through.
        auto attempt = [&] {
            return !WriteProfileString(path, "config", "lan", "2") && !DeleteProfileKey(path, "config", "lan") &&
                   !DeleteProfileSection(path, "config") && ReadProfileString(path, "config", "lan", "none") != "2";
        };
        EXPECT_TRUE(c.unprivileged ? Unprivileged(dir.Path(), attempt) : attempt());
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // A save ends in a rename, which would put a different inode at this path, so an equal
        // number shows that the entry was not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(ReadFile(path), text);
        }
        if (std::filesystem::exists(dir / "other")) {
            EXPECT_EQ(ReadFile(dir / "other"), "keep");
        }
    }
}

// Saves that died before their rename leave a temporary each; the next save removes those
// that no running writer can own any more (older than a minute), so they never pile up.
TEST(Settings, TemporariesOfCrashedSavesAreRemovedByTheNextSave) {
    TempDir dir;
    const std::string path = dir / "korvel.ini";
    WriteFile(path, "[config]\nlan=1\n");
    // Four children die in the hook one after another, and each leaves its own temporary behind.
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            test_hooks::SetSettingsBeforeRenameHook([](const std::string&) -> bool { ::_exit(7); });
            WriteProfileString(path, "config", "lan", "2");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_EQ(WEXITSTATUS(status), 7);
    }
    auto left = Temporaries(dir.Path());
    // Four are expected, so a child's save must not have removed the recent temporaries of the
    // children before it.
    ASSERT_EQ(left.size(), 4u);
    // Stops one short of the end: three temporaries become 120 seconds old, past the one-minute
    // limit, and the last keeps its recent time. Which one that is does not matter, as the check
    // below uses the same list.
    for (std::size_t i = 0; i + 1 < left.size(); ++i) Age(dir / left[i], 120);
    EXPECT_TRUE(WriteProfileString(path, "config", "lan", "3"));
    EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{left.back()});  // only the recent one stays
    EXPECT_EQ(ReadProfileString(path, "config", "lan"), "3");
}
