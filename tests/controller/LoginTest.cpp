// The login value and the remembered credential; the handshake with a locked device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "HostWindow.h"
#include "controller/Login.h"
#include "frame/DebugLog.h"
#include "model/Base64.h"
#include "platform/Settings.h"
#include "sim/Sim.h"

namespace ctltest {
namespace {

// Follows a user name and password from the 32-bit login value computed from them, through their
// protected record in the settings file, to the frame that opens a locked device. Tests either let
// SaveStoredCredential write the record or store a hand-built one, and LoadStoredCredential then
// reads it under a fake clock. Age rules are tested by moving that clock away from the save time
// below. The last test has to save the credential before it connects; it then looks for the login
// frame in the simulator's trace and for any sign of the credential in the debug log.
constexpr std::int64_t kSaved = 1'750'000'000;

class LoginTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The base SetUp installs the fake clock, so it can be set only after that call. Starting
        // at the save time gives a default Record an age of zero.
        clock->clock.SetUnixSeconds(kSaved);
    }
    std::string Ini() const { return platform::SettingsFilePath(); }
    std::string Blob() const { return platform::ReadProfileString(Ini(), "auth", "auth_blob"); }
    // Protects whatever bytes it is given, so a test can store a record that is wrong inside. A
    // failed ASSERT here leaves only this helper, and the calling test goes on.
    void StoreRecord(const std::vector<std::uint8_t>& record) {
        std::string text;
        ASSERT_TRUE(ProtectToBase64(record, text));
        ASSERT_TRUE(platform::WriteProfileString(Ini(), "auth", "auth_blob", text));
    }
    // Lays out 20 header bytes and then the body: version 1 in four bytes, the save time in eight
    // and the two text lengths in four each, all low byte first. bodyBytes is separate from the
    // lengths so that they can disagree. Record(5, 4, 9) carries "abcdefghi", which splits into
    // "abcde" and "fghi".
    static std::vector<std::uint8_t> Record(std::uint32_t u, std::uint32_t p, std::size_t bodyBytes,
                                            std::uint64_t time = kSaved) {
        std::vector<std::uint8_t> r;
        auto put = [&](std::uint64_t v, int n) {
            for (int i = 0; i < n; ++i) r.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        put(1, 4);
        put(time, 8);
        put(u, 4);
        put(p, 4);
        for (std::size_t i = 0; i < bodyBytes; ++i) r.push_back(static_cast<std::uint8_t>('a' + i % 26));
        return r;
    }
};

TEST_F(LoginTest, LoginValueIsTheCrcOfNameThenPasswordInWindows1252) {
    struct Case {
        const char* user;
        const char* password;
        std::uint32_t value;
    } cases[] = {
        {"admin", "1234", 0xA08FAA2Cu},
        {"admin", "", 0},
        {"", "1234", 0},
        {"\xC3\xA9", "x", 0},  // filled in below: the byte E9, not the two UTF-8 bytes
    };
    const std::uint8_t e9x[] = {0xE9, 'x'};
    // The name becomes the single byte E9 and the password follows with no separator, so the CRC
    // runs over two bytes in all.
    cases[3].value = Crc32(e9x, 2);
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(ComputeAuthValue(c.user, c.password)), c.value) << c.user;
    EXPECT_EQ(sim::Device::LoginValue("admin", "1234"), 0xA08FAA2Cu);
}

// Fifteen days are 15 * 86400 = 1296000 seconds; that exact age is still accepted, one second more
// is not. The wrapping lengths 0xFFFFFFF0 + 0x20 come to 0x10 in 32 bits, just the 16 bytes of the
// body, so a check that adds them in 32 bits would be fooled.
TEST_F(LoginTest, StoredCredentialLastsFifteenDaysAndAnyFaultDeletesIt) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> record;
        std::int64_t age;
        bool accepted;
    } cases[] = {
        {"1296000 s old", Record(5, 4, 9), 1296000, true},
        {"1296001 s old", Record(5, 4, 9), 1296001, false},
        {"saved in the future", Record(5, 4, 9), -1, false},
        {"one spare byte", Record(5, 4, 10), 0, false},
        {"user name above 4096 bytes", Record(4097, 0, 4097), 0, false},
        {"lengths that wrap", Record(0xFFFFFFF0u, 0x20, 0x10), 0, false},
        {"version 2", [] { auto r = Record(5, 4, 9); r[0] = 2; return r; }(), 0, false},
        {"save time 0", Record(5, 4, 9, 0), 0, false},
    };
    for (const Case& c : cases) {
        clock->clock.SetUnixSeconds(kSaved);
        StoreRecord(c.record);
        ASSERT_TRUE(platform::WriteProfileString(Ini(), "auth", "username", "old"));
        // Only the clock moves; the record keeps its own save time, so an age of -1 puts the save
        // one second ahead of now.
        clock->clock.SetUnixSeconds(kSaved + c.age);
        StoredCredential out;
        EXPECT_EQ(LoadStoredCredential(Ini(), out), c.accepted) << c.what;
        EXPECT_EQ(!Blob().empty(), c.accepted) << c.what;
        // The clear-text keys of the older form go at any reading.
        EXPECT_EQ(platform::ReadProfileString(Ini(), "auth", "username", "none"), "none") << c.what;
        if (c.accepted) {
            EXPECT_EQ(out.user, "abcde");
            EXPECT_EQ(out.password, "fghi");
            EXPECT_EQ(out.loginValue, ComputeAuthValue("abcde", "fghi"));
        }
    }
}

TEST_F(LoginTest, ChangedBlobByteFailsAndDeletes) {
    ASSERT_TRUE(SaveStoredCredential(Ini(), "admin", "1234"));
    std::string text = Blob();
    ASSERT_FALSE(text.empty());
    // Base64 text is longer than the bytes it stands for, so a buffer of the text's size is
    // enough. n goes in as the capacity and comes back as the decoded count.
    std::vector<std::uint8_t> raw(text.size());
    std::size_t n = raw.size();
    ASSERT_TRUE(Base64Decode(text, raw.data(), n));
    raw.resize(n);
    // One bit is flipped in the decoded bytes, which are then encoded again. The Base64 stays well
    // formed, so the refusal must come from the data under it.
    raw[n / 2] ^= 0x01;
    ASSERT_TRUE(platform::WriteProfileString(Ini(), "auth", "auth_blob", Base64Encode(raw.data(), raw.size())));
    StoredCredential out;
    EXPECT_FALSE(LoadStoredCredential(Ini(), out));
    EXPECT_TRUE(Blob().empty());
    EXPECT_TRUE(out.user.empty());
}

TEST_F(LoginTest, SaveRefusesWhatNoReaderCouldTakeBack) {
    // 20 + 4096 + 4096 bytes protect to far more than 4095 Base64 characters.
    const std::string big(4096, 'x');
    ASSERT_TRUE(SaveStoredCredential(Ini(), "admin", "1234"));
    EXPECT_FALSE(SaveStoredCredential(Ini(), big, big));
    // A refused save also removes the credential stored before it.
    EXPECT_TRUE(Blob().empty());
    EXPECT_FALSE(SaveStoredCredential(Ini(), std::string(4097, 'u'), "p"));
    ASSERT_TRUE(SaveStoredCredential(Ini(), "admin", "1234"));
    StoredCredential out;
    EXPECT_TRUE(LoadStoredCredential(Ini(), out));
    EXPECT_EQ(out.loginValue, static_cast<std::int32_t>(0xA08FAA2Cu));
}

TEST_F(LoginTest, RememberedLoginOpensALockedDeviceAndNeverReachesTheLog) {
    // The flag file has to exist before OpenDebugLogIfFlagged looks in the folder.
    ASSERT_TRUE(std::ofstream(dir + "/savelog.ini").good());
    ASSERT_TRUE(OpenDebugLogIfFlagged(dir));
    SetConsoleSinkForTest([](std::u16string_view) {});
    ASSERT_TRUE(SaveStoredCredential(Ini(), "admin", "1234"));
    sim::DeviceConfig cfg;
    cfg.loginLocked = true;
    cfg.loginValue = 0xA08FAA2Cu;
    sim::Simulator::Add(cfg);
    OpenHost();
    host->mgr->UpdateDeviceList();
    host->mgr->SelectFirstDevice();
    host->mgr->Connect(false);
    Settle();
    EXPECT_EQ(Events({"CONNECTED", "AUTH_FAIL"}), std::vector<std::string>{"CONNECTED"});
    bool sent = false;
    for (const sim::TraceEntry& e : sim::Simulator::Trace()) {
        const std::vector<std::uint8_t> frame = {0xAA, 0x55, 0x08, 0x03, 0x08, 0xBB, 0xA0, 0x8F, 0xAA, 0x2C, 0x00, 0x2D};
        // The frame carries the login value high byte first, as A0 8F AA 2C. The size is checked
        // first because this form of std::equal reads as many bytes from the trace entry as the
        // frame holds.
        if (e.dir == sim::Direction::HostToDevice && e.bytes.size() >= frame.size() &&
            std::equal(frame.begin(), frame.end(), e.bytes.begin()))
            sent = true;
    }
    EXPECT_TRUE(sent);
    host->mgr->Disconnect();
    CloseDebugLogForTest();
    SetConsoleSinkForTest({});
    std::ifstream in(dir + "/save.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty log would pass all the checks below without proving anything.
    ASSERT_FALSE(log.empty());
    auto contains = [&](const std::string& ascii) {
        std::string wide;  // the log is UTF-16LE
        for (char ch : ascii) {
            wide += ch;
            wide += '\0';
        }
        return log.find(wide) != std::string::npos;
    };
    EXPECT_FALSE(contains("1234"));
    EXPECT_FALSE(contains(Blob().substr(0, 16)));
    // These are forms a log line could show the value in: spaced bytes, plain hex in either case,
    // and 0xA08FAA2C in decimal.
    for (const char* v : {"a0 8f aa 2c", "A0 8F AA 2C", "a08faa2c", "A08FAA2C", "2693769772"}) EXPECT_FALSE(contains(v)) << v;
}

}  // namespace
}  // namespace ctltest
