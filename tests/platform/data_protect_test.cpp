/*
 * Exercises ProtectData and UnprotectData with key files in a temporary folder. ProtectData makes
 * the key file when it is absent and uses the same one afterwards, while UnprotectData only reads
 * it, so a blob opens only with the key path and entropy it was made with. The later tests plant
 * key files of the wrong mode or type, or leftover candidates of a chosen age, and check what the
 * next call leaves in the folder.
 */
#include "platform/DataProtect.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <time.h>
#include <sys/stat.h>
#include <thread>

#include "tests/support/TempDir.h"

using namespace platform;
using testsupport::TempDir;

namespace {

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(DataProtect, RoundTripWithEntropyAndPrivateKeyFile) {
    TempDir dir;
    const std::string key = dir / "korvel.key";
    // The explicit length 11 (4 + 1 + 4 + 2) keeps the zero byte and what follows it; a view built
    // from the pointer alone would end after "user".
    const Bytes secret = B(std::string_view("user\0pass\x01\x02", 11));
    const Bytes entropy = B("machine-1");
    const auto blob = ProtectData(secret, entropy, key);
    ASSERT_TRUE(blob);
    // Looks for the first four bytes, "user", so even a short run of the secret left readable in
    // the blob fails the test.
    EXPECT_EQ(std::search(blob->begin(), blob->end(), secret.begin(), secret.begin() + 4), blob->end());
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(UnprotectData(*blob, entropy, key), secret);
    EXPECT_NE(ProtectData(secret, entropy, key), blob);  // a fresh nonce each time
    // An empty secret with empty entropy is valid input: it gives a blob, which opens to empty
    // bytes rather than to no result.
    const auto empty = ProtectData({}, {}, key);
    ASSERT_TRUE(empty);
    EXPECT_EQ(UnprotectData(*empty, {}, key), Bytes{});
}

TEST(DataProtect, ForeignOrChangedBlobsFailCleanly) {
    TempDir dir;
    const std::string key = dir / "korvel.key", otherKey = dir / "other.key";
    const Bytes secret = B("remembered login");
    const Bytes entropy = B("machine-1");
    const Bytes blob = *ProtectData(secret, entropy, key);
    // Makes the second key file, so that the refusal with otherKey below comes from a wrong key
    // and not from a missing one.
    ASSERT_TRUE(ProtectData(secret, entropy, otherKey));

    EXPECT_FALSE(UnprotectData(blob, B("machine-2"), key));  // another machine value
    EXPECT_FALSE(UnprotectData(blob, {}, key));
    EXPECT_FALSE(UnprotectData(blob, entropy, otherKey));  // another user's key
    EXPECT_FALSE(UnprotectData(blob, entropy, dir / "missing.key"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.key"));  // opening makes no key
    // Flips the lowest bit of each byte in turn, so no position in the blob can change without the
    // opening failing.
    for (std::size_t i = 0; i < blob.size(); ++i) {
        Bytes changed = blob;
        changed[i] ^= 0x01;
        EXPECT_FALSE(UnprotectData(changed, entropy, key)) << "byte " << i;
    }
    EXPECT_FALSE(UnprotectData(Bytes(blob.begin(), blob.end() - 1), entropy, key));
    EXPECT_FALSE(UnprotectData(Bytes(blob.begin(), blob.begin() + 10), entropy, key));
    EXPECT_FALSE(UnprotectData({}, entropy, key));

    // These 9 bytes are not the 32 a key file holds, so ProtectData must refuse the file.
    testsupport::WriteFile(dir / "short.key", "too short");
    EXPECT_FALSE(ProtectData(secret, entropy, dir / "short.key"));
}

TEST(DataProtect, TwoThreadsMakingTheKeyAgree) {
    TempDir dir;
    const std::string key = dir / "korvel.key";
    std::optional<Bytes> a, b;
    // No key file exists yet, so both threads may try to make it. If each went on with a key of
    // its own, one of the two blobs would not open below.
    std::thread t1([&] { a = ProtectData(B("one"), {}, key); });
    std::thread t2([&] { b = ProtectData(B("two"), {}, key); });
    t1.join();
    t2.join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(UnprotectData(*a, {}, key), B("one"));
    EXPECT_EQ(UnprotectData(*b, {}, key), B("two"));
}

TEST(DataProtect, KeyFileBesideTheSettingsFileAndAMachineValue) {
    TempDir dir;
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", dir.Path().c_str());
    EXPECT_EQ(DataProtectKeyPath(), dir / "korvel.key");
    EXPECT_FALSE(MachineValue().empty());
}

}  // namespace

namespace {
bool Fails(const std::string& key) {
    const Bytes entropy = B("m");
    return !ProtectData(B("secret"), entropy, key);
}
}  // namespace

// A key that others could read, or that is not a plain file, is refused and never replaced.
TEST(DataProtect, AKeyFileOpenToOthersOrNotAFileIsRefused) {
    struct Case {
        const char* what;
        std::function<void(const std::string& key)> make;
    } cases[] = {
        {"readable by others", [](const std::string& k) { std::ofstream(k) << std::string(32, 'k'); ::chmod(k.c_str(), 0644); }},
        {"group may write", [](const std::string& k) { std::ofstream(k) << std::string(32, 'k'); ::chmod(k.c_str(), 0620); }},
        {"a FIFO", [](const std::string& k) { ::mkfifo(k.c_str(), 0600); }},
        {"a link to a good key",
         [](const std::string& k) {
             // The target is a regular file of 32 bytes with mode 0600, so the link itself is the
             // one reason left to refuse it.
             std::ofstream(k + ".real") << std::string(32, 'k');
             ::chmod((k + ".real").c_str(), 0600);
             ::symlink((k + ".real").c_str(), k.c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string key = dir / "korvel.key";
        c.make(key);
        struct stat before {};
        // lstat describes the entry itself, so for the link case the inode and mode compared are
        // the link's and not the target's.
        ASSERT_EQ(::lstat(key.c_str(), &before), 0);
        // For the FIFO this also needs an open that does not wait: a blocking open for reading
        // would hang until a writer came.
        EXPECT_TRUE(Fails(key));
        EXPECT_FALSE(UnprotectData(B("KDP1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), B("m"), key));
        struct stat after {};
        ASSERT_EQ(::lstat(key.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// A key candidate a crashed maker left behind is removed when a key is next made.
TEST(DataProtect, StaleKeyCandidatesAreRemoved) {
    TempDir dir;
    const std::string key = dir / "korvel.key";
    const std::string stale = key + ".new.123.456", fresh = key + ".new.789.1";
    std::ofstream(stale) << "x";
    std::ofstream(fresh) << "y";
    struct timespec old[2];
    ::clock_gettime(CLOCK_REALTIME, &old[0]);
    // Both times, access and modification, go back two minutes for the stale file, while the fresh
    // one keeps the time it was just written.
    old[0].tv_sec -= 120;
    old[1] = old[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
    ASSERT_TRUE(ProtectData(B("s"), B("m"), key));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh));  // may be a maker at work
}
