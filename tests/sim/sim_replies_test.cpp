// The device's answers, byte for byte, to requests as the program sends them.
#include <functional>

#include "tests/sim/SimFixture.h"

namespace simtest {
namespace {

// After AA 55 comes a length that counts command, sub-command, operation and data, so a whole
// frame is that length plus 4 bytes. The checksum brings the sum from the length byte onward to 0
// modulo 256: 03 01 02 66 adds up to 0x6C and is closed with 0x94.
struct Step {
    const char* request;  // host frame AA 55 ... CHK
    const char* reply;    // expected input report up to its CHK; "" = nothing within the time-out
};
// Steps run in order on one device, so a later request can read back what an earlier one wrote.
struct Case {
    const char* name;
    std::function<void(sim::Device&)> setup;
    std::vector<Step> steps;
};

class Replies : public SimTest {};

// Several rows prove a state change by repeating a request: the volume read in the login row stays
// unanswered before the handshake and after the refused one (F2), and gets its reply once the
// login is accepted. The third calibration poll returns the last scripted entry again. Byte order
// differs by field: DSP memory words go low byte first (0xDEADBEEF as EF BE AD DE), EQ frequencies
// high byte first (03 E8 is 1000).
TEST_F(Replies, FixedByteVectors) {
    const std::vector<Case> cases = {
        {"handshake without login", nullptr,
         {{"AA 55 08 03 08 BB 00 00 00 00 00 32", "AA 55 07 03 08 DD 00 5F 01 1D 94"}}},
        {"connect notice is not answered", nullptr, {{"AA 55 04 03 1F BB 01 1E", ""}}},
        {"locked login: refused, then accepted", [](sim::Device& d) { d.SetLoginLocked(sim::Device::LoginValue("admin", "1234")); },
         {{"AA 55 03 01 02 66 94", ""},  // nothing but the handshake before the login
          {"AA 55 08 03 08 BB 00 00 00 00 00 32", "AA 55 07 03 08 DD F2 5F 01 1D A2"},
          {"AA 55 03 01 02 66 94", ""},
          {"AA 55 08 03 08 BB A0 8F AA 2C 00 2D", "AA 55 07 03 08 DD 00 5F 01 1D 94"},
          {"AA 55 03 01 02 66 94", "AA 55 04 01 02 DD 00 1C"}}},
        {"loader mode answers the handshake abnormal", [](sim::Device& d) { d.SetLoaderMode(true); },
         {{"AA 55 08 03 08 BB 00 00 00 00 00 32", "AA 55 07 03 08 DD F0 5F 01 1D A4"}}},
        {"older firmware is reported as set", [](sim::Device& d) { d.SetVersion(1, 28); },
         {{"AA 55 08 03 08 BB 00 00 00 00 00 32", "AA 55 07 03 08 DD 00 5F 01 1C 95"}}},
        {"trim is written as attenuation and read as gain", nullptr,
         {{"AA 55 08 01 08 BB 00 00 00 00 0C 28", "AA 55 04 01 08 EE 0A FB"},
          {"AA 55 07 01 08 66 00 00 00 00 8A", "AA 55 08 01 08 DD 00 00 00 00 F4 1E"}}},
        {"main volume reads back as shown", nullptr,
         {{"AA 55 04 01 02 BB 1A 24", "AA 55 04 01 02 EE 0A 01"}, {"AA 55 03 01 02 66 94", "AA 55 04 01 02 DD EC 30"}}},
        {"EQ band kept as written", nullptr,
         {{"AA 55 0D 01 06 BB 00 00 02 05 03 E8 01 05 0E 05 26", "AA 55 04 01 06 EE 0A FD"},
          {"AA 55 08 01 06 66 00 00 02 05 05 7F", "AA 55 0E 01 06 DD 00 00 02 05 05 03 E8 01 05 0E 05 FE"}}},
        {"filter 1 is the low-pass, 2 the high-pass", nullptr,
         {{"AA 55 0B 01 05 BB 00 00 03 01 02 2E E0 04 1C", "AA 55 04 01 05 EE 0A FE"},
          {"AA 55 0B 01 05 BB 00 00 03 02 03 00 50 02 DA", "AA 55 04 01 05 EE 0A FE"},
          {"AA 55 07 01 05 66 00 00 03 03 87", "AA 55 0F 01 05 DD 00 00 03 03 03 00 50 02 02 2E E0 04 9F"}}},
        {"link pairs read back as nibble bytes", nullptr,
         {{"AA 55 0A 01 0E BB 00 01 02 00 01 02 03 23", "AA 55 04 01 0E EE 0A F5"},
          {"AA 55 04 01 0E 66 00 87", "AA 55 0D 01 0E DD 00 01 01 23 00 00 00 00 00 00 E2"}}},
        {"DSP memory write and read", [](sim::Device& d) { d.SetMemWord(0x1234, 0xDEADBEEF); },
         {{"AA 55 0B 01 42 66 34 12 00 00 00 00 00 00 06", "AA 55 0B 01 42 DD 34 12 00 00 EF BE AD DE 57"},
          {"AA 55 0B 01 42 BB 34 12 00 00 04 03 02 01 A7", "AA 55 04 01 42 EE 0A C1"}}},
        {"input noise levels", [](sim::Device& d) {
             // The last argument is the index the two bytes are stored under; the reply for the
             // range 0 to 1 joins both entries in order, 3C 05 then 46 00.
             d.SetSetting(sim::kCmdDsp, 0x27, {0x3C, 0x05}, 0);
             d.SetSetting(sim::kCmdDsp, 0x27, {0x46, 0x00}, 1);
         },
         {{"AA 55 05 01 27 66 00 01 6C", "AA 55 09 01 27 DD 00 01 3C 05 46 00 6A"}}},
        {"scene name, save, current scene, delete", nullptr,
         {{"AA 55 15 02 0B BB 03 10 4A 61 7A 7A 00 00 00 00 00 00 00 00 00 00 00 00 71", "AA 55 04 02 0B EE 0A F7"},
          {"AA 55 04 02 0B 66 03 86", "AA 55 14 02 0B DD 03 4A 61 7A 7A 00 00 00 00 00 00 00 00 00 00 00 00 60"},
          {"AA 55 05 02 08 BB 04 00 32", "AA 55 05 02 08 EE 0A 04 F5"},
          {"AA 55 03 02 0E 66 87", "AA 55 04 02 0E DD 04 0B"},
          {"AA 55 04 02 0A BB 03 32", "AA 55 05 02 0A EE 0A 03 F4"},
          {"AA 55 04 02 0B 66 03 86", "AA 55 14 02 0B DD 03 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 0F"}}},
        {"scripted calibration run", [](sim::Device& d) { d.SetCalibrationScript({{1, 0, 0, 10, 0}, {10, 0, 0, 100, 0}}); },
         {{"AA 55 03 01 13 66 83", "AA 55 08 01 13 DD 01 00 00 0A 00 FC"},
          {"AA 55 03 01 13 66 83", "AA 55 08 01 13 DD 0A 00 00 64 00 99"},
          {"AA 55 03 01 13 66 83", "AA 55 08 01 13 DD 0A 00 00 64 00 99"}}},
        {"karaoke echo delay", nullptr,
         {{"AA 55 05 07 05 BB 01 2C 07", "AA 55 04 07 05 EE 0A F8"}, {"AA 55 03 07 05 66 8B", "AA 55 05 07 05 DD 01 2C E5"}}},
        {"power-off delay", nullptr,
         {{"AA 55 05 03 91 BB 03 E8 C1", "AA 55 04 03 91 EE 0A 70"}, {"AA 55 03 03 91 66 03", "AA 55 05 03 91 DD 03 E8 9F"}}},
        {"ping and enter-upgrade acknowledgement", nullptr,
         {{"AA 55 03 03 93 66 01", "AA 55 03 03 93 DD 8A"}, {"AA 55 03 03 01 BB 3E", "AA 55 04 03 01 EE 0A 00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once for the whole test, so the fixture is renewed by hand
        // here to keep one row's lock, settings or scenes out of the next. The framework's own
        // TearDown then ends the last row.
        TearDown();
        SetUp();
        // A nullptr in the table becomes an empty std::function, which would throw if called.
        if (c.setup) c.setup(*dev);
        // EXPECT lets the remaining steps run after a mismatch, so one wrong reply can cause
        // further failures in the same row.
        for (const auto& s : c.steps) EXPECT_EQ(ToHex(Exchange(Hex(s.request))), ToHex(Hex(s.reply))) << s.request;
    }
}

TEST_F(Replies, ReplyIsOneFramePerReportAtOffsetZeroZeroFilled) {
    // 65 is the report ID byte plus a 64-byte report. The read below gives 64 because the reply
    // carries no ID, which puts AA at offset 0.
    ASSERT_EQ(Send(Hex("AA 55 08 03 08 BB 00 00 00 00 00 32")), 65);
    unsigned char buf[65] = {};
    ASSERT_EQ(hid_read_timeout(h, buf, sizeof buf, 10), 64);
    EXPECT_EQ(ToHex(Bytes(buf, buf + 11)), "AA 55 07 03 08 DD 00 5F 01 1D 94");
    for (int i = 11; i < 64; ++i) EXPECT_EQ(buf[i], 0) << i;
    EXPECT_EQ(hid_read_timeout(h, buf, sizeof buf, 10), 0);  // one request, one report
}

TEST_F(Replies, SceneSaveAndLoadRoundTrip) {
    // The channel is sent twice, as first and last of a range of one. The leading 0 addresses the
    // live set; getTrim puts a slot number there to read a stored scene.
    auto trim = [](int ch, int att) {
        return sim::Frame{sim::kCmdDsp, 0x08, sim::kOpSet,
                          {0, 0, static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(att)}};
    };
    auto getTrim = [](int scene, int ch) {
        return sim::Frame{sim::kCmdDsp, 0x08, sim::kOpGet,
                          {static_cast<std::uint8_t>(scene), 0, static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(ch)}};
    };
    // For sub-command 0x09 the second data byte decides the effect: 0 loads the slot into the live
    // set, 255 only reads it for display.
    auto flash = [](std::uint8_t sub, std::vector<std::uint8_t> d) { return sim::Frame{sim::kCmdFlash, sub, sim::kOpSet, d}; };
    ASSERT_FALSE(Exchange(trim(2, 5)).empty());
    ASSERT_FALSE(Exchange(flash(0x08, {4, 0})).empty());  // save the live set into slot 4
    // Slot n is bit n - 1 of the mask, so slot 4 alone gives 1 << 3.
    EXPECT_EQ(dev->ValidMask(), 1u << 3);
    EXPECT_TRUE(dev->SlotEqualsLive(4));
    // Moves the live trim from 5 to 9, so that the reads below can tell the live set from the
    // slot.
    ASSERT_FALSE(Exchange(trim(2, 9)).empty());
    EXPECT_FALSE(dev->SlotEqualsLive(4));

    // Reading slot 4 for display leaves the live set alone and answers scene-4 requests.
    EXPECT_EQ(ToHex(Exchange(flash(0x09, {4, 255}))), "AA 55 04 02 09 EE 0A F9");
    // Six bytes up to the operation and four of address put the first value at index 10. A missing
    // or short reply makes at() throw and fails the test.
    EXPECT_EQ(Exchange(getTrim(4, 2)).at(10), 0xFB);  // -5 dB
    EXPECT_EQ(Exchange(getTrim(0, 2)).at(10), 0xF7);  // -9 dB

    // Loading it makes it live and current.
    ASSERT_FALSE(Exchange(flash(0x09, {4, 0})).empty());
    EXPECT_EQ(Exchange(getTrim(0, 2)).at(10), 0xFB);
    EXPECT_EQ(dev->CurrentScene(), 4);

    // An empty slot has nothing to load: refused, the live set stays.
    EXPECT_EQ(Exchange(flash(0x09, {7, 0})).at(6), sim::kNotReady);
    EXPECT_EQ(Exchange(getTrim(0, 2)).at(10), 0xFB);
}

TEST_F(Replies, FactoryStateReadsAsTheModelDefaults) {
    // Speaker types of the 16 outputs, and a default EQ band (12500 Hz beyond the octave
    // table of outputs 13 to 16, Q 5.8 as 5 and 80 hundredths, 0 dB peaking).
    const Bytes types = Exchange(sim::Frame{sim::kCmdDsp, 0x0D, sim::kOpGet, {0, 0, 0, 15}});
    // 4 bytes of framing and checksum, 3 of command, sub-command and operation, 4 of address and
    // 16 types make 27. ASSERT stops here on a short reply, before the iterators below could run
    // past its end.
    ASSERT_EQ(types.size(), 4u + 3 + 4 + 16);
    EXPECT_EQ(ToHex(Bytes(types.begin() + 10, types.begin() + 26)), "01 07 02 08 0D 10 19 1A 13 14 03 09 0E 11 16 17");
    // Channels count from 0, so 13 is output 14. An EQ address has five bytes, which moves the
    // values to index 11: 30 D4 is 12500, 05 50 is 5 and 80 hundredths.
    const Bytes band = Exchange(sim::Frame{sim::kCmdDsp, 0x06, sim::kOpGet, {0, 0, 13, 11, 11}});
    EXPECT_EQ(ToHex(Bytes(band.begin() + 11, band.begin() + 17)), "30 D4 05 50 12 00");
}

TEST_F(Replies, RangeThatDoesNotFitOneReportIsCut) {
    // 16 delays of 3 bytes need 52 data bytes and fit; 20 would not, so the reply ends at 17.
    const Bytes r = Exchange(sim::Frame{sim::kCmdDsp, 0x07, sim::kOpGet, {0, 0, 0, 19}});
    ASSERT_FALSE(r.empty());
    // Index 9 is the range's last channel, rewritten from the requested 19. With 7 bytes around
    // the data, 17 channels make 62 bytes, while 18 would make 65 and overflow the 64-byte report.
    EXPECT_EQ(r[9], 16);  // the last channel carried: 4 + 17 x 3 = 55 data bytes
    EXPECT_LE(r.size(), 64u);
    sim::Frame f;
    // Decoding shows that length and checksum were made for the shortened data, not for the range
    // asked for.
    EXPECT_TRUE(sim::DecodeFrame(r.data(), r.size(), &f));
    EXPECT_EQ(f.data.size(), 4u + 3 * 17);
}

TEST_F(Replies, UnknownRequestIsNotAnswered) {
    // A known command with an unknown sub-command, then an unknown command.
    EXPECT_TRUE(Exchange(sim::Frame{sim::kCmdDsp, 0x7F, sim::kOpGet, {}}).empty());
    EXPECT_TRUE(Exchange(sim::Frame{0x09, 0x01, sim::kOpGet, {}}).empty());
    EXPECT_TRUE(Exchange(Hex("AA 55 03 01 02 66 00")).empty());  // bad checksum: ignored
    // The two well-formed requests count although they got no answer; the one with the bad
    // checksum does not.
    EXPECT_EQ(dev->RequestCount(), 2u);
}

}  // namespace
}  // namespace simtest
