#include "platform/DataProtect.h"

#include <gtest/gtest.h>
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
    const Bytes secret = B(std::string_view("user\0pass\x01\x02", 11));
    const Bytes entropy = B("machine-1");
    const auto blob = ProtectData(secret, entropy, key);
    ASSERT_TRUE(blob);
    EXPECT_EQ(std::search(blob->begin(), blob->end(), secret.begin(), secret.begin() + 4), blob->end());
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(UnprotectData(*blob, entropy, key), secret);
    EXPECT_NE(ProtectData(secret, entropy, key), blob);  // a fresh nonce each time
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
    ASSERT_TRUE(ProtectData(secret, entropy, otherKey));

    EXPECT_FALSE(UnprotectData(blob, B("machine-2"), key));  // another machine value
    EXPECT_FALSE(UnprotectData(blob, {}, key));
    EXPECT_FALSE(UnprotectData(blob, entropy, otherKey));  // another user's key
    EXPECT_FALSE(UnprotectData(blob, entropy, dir / "missing.key"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.key"));  // opening makes no key
    for (std::size_t i = 0; i < blob.size(); ++i) {
        Bytes changed = blob;
        changed[i] ^= 0x01;
        EXPECT_FALSE(UnprotectData(changed, entropy, key)) << "byte " << i;
    }
    EXPECT_FALSE(UnprotectData(Bytes(blob.begin(), blob.end() - 1), entropy, key));
    EXPECT_FALSE(UnprotectData(Bytes(blob.begin(), blob.begin() + 10), entropy, key));
    EXPECT_FALSE(UnprotectData({}, entropy, key));

    testsupport::WriteFile(dir / "short.key", "too short");
    EXPECT_FALSE(ProtectData(secret, entropy, dir / "short.key"));
}

TEST(DataProtect, TwoThreadsMakingTheKeyAgree) {
    TempDir dir;
    const std::string key = dir / "korvel.key";
    std::optional<Bytes> a, b;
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
