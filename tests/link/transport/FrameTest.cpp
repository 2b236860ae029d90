// Output reports and the receive parser, on byte buffers (no device).
#include <gtest/gtest.h>

#include "link/DeviceLink.h"
#include "link/Frame.h"
#include "link/FrameParser.h"
#include "tests/link/transport/LinkTestUtil.h"

using namespace linktest;

namespace {

Bytes Report(std::uint8_t cmd, std::uint8_t sub, std::uint8_t op, const Bytes& data) {
    Bytes r(HID_OUT_REPORT_SIZE);
    wire::BuildOutputReport(cmd, sub, op, data.data(), static_cast<std::uint8_t>(data.size()), r.data());
    return r;
}

// The frames a parser hands on, fed in report-sized pieces as reads deliver them.
struct ParserRun {
    FrameParser parser;
    std::vector<SeenFrame> frames;
    FrameParser::Sink Sink() {
        return [this](std::uint8_t len, std::uint8_t cmd, const std::uint8_t* p, bool) {
            frames.push_back({cmd, p[0], p[1], Bytes(p + 2, p + len - 1)});
        };
    }
    void Feed(const Bytes& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += HID_IN_REPORT_SIZE) {
            const std::size_t end = std::min(bytes.size(), at + HID_IN_REPORT_SIZE);
            parser.Feed(bytes.data() + at, end - at, Sink());
        }
    }
    void Quiet() { parser.Flush(Sink()); }
};

// Which bytes of a stream of reports MarkSecrets masks, as a string per report: '.' shown, 'x' masked.
std::vector<std::string> Masks(const std::vector<Bytes>& reports) {
    FrameParser parser;
    std::vector<std::string> out;
    for (const Bytes& r : reports) {
        const std::uint64_t m = parser.MarkSecrets(r.data(), r.size());
        std::string s;
        for (std::size_t i = 0; i < r.size(); ++i) s += (m >> i & 1) ? 'x' : '.';
        out.push_back(s);
    }
    return out;
}

}  // namespace

TEST(OutputReport, LayoutAndChecksum) {
    struct Case {
        std::uint8_t cmd, sub, op;
        Bytes data;
        Bytes head;  // expected leading bytes; the rest of the 65 are zero
    } cases[] = {
        {CMD_DSP, 0x06, OP_SET, {1, 2, 3}, {0x00, 0xAA, 0x55, 0x06, 0x01, 0x06, 0xBB, 0x01, 0x02, 0x03, 0x32}},
        {CMD_MCU, 0x1F, OP_SET, {1}, {0x00, 0xAA, 0x55, 0x04, 0x03, 0x1F, 0xBB, 0x01, 0x1E}},
        {CMD_MCU, 0x08, OP_SET, {0, 0, 0, 0, 0}, {0x00, 0xAA, 0x55, 0x08, 0x03, 0x08, 0xBB, 0, 0, 0, 0, 0, 0x32}},
        // No data: LEN 3 and CHK = -(3 + CMD + SUB + OP) at byte 7.
        {CMD_FLASH, 0x0F, OP_GET, {}, {0x00, 0xAA, 0x55, 0x03, 0x02, 0x0F, 0x66, static_cast<std::uint8_t>(-(3 + 2 + 0x0F + 0x66))}},
    };
    for (const Case& c : cases) {
        Bytes want = c.head;
        want.resize(HID_OUT_REPORT_SIZE, 0);
        EXPECT_EQ(Report(c.cmd, c.sub, c.op, c.data), want) << "sub " << int(c.sub);
    }
    // The largest command: CHK lands on the last byte of the report.
    Bytes full(MAX_CMD_DATA_LEN, 0x11);
    Bytes r = Report(CMD_DSP, 0x01, OP_SET, full);
    std::uint32_t sum = 0;
    for (std::size_t i = 3; i < HID_OUT_REPORT_SIZE; ++i) sum += r[i];
    EXPECT_EQ(sum % 256, 0u);
    EXPECT_EQ(r[3], 60);
}

TEST(OutputReport, DumpNamesAndSecrets) {
    EXPECT_STREQ(wire::DspSubCmdLogName(0x00), "DSP_SOURCE_CONFIG");
    EXPECT_STREQ(wire::DspSubCmdLogName(0x1F), "31");
    EXPECT_STREQ(wire::DspSubCmdLogName(0x4C), "DSP_OUPUT_BRIDGE");
    EXPECT_STREQ(wire::DspSubCmdLogName(0x4D), "DSP_CROSS_SOURCE_MIX_CS47048");
    EXPECT_STREQ(wire::DspSubCmdLogName(0x83), "DSP_MIX_TYPE2");
    EXPECT_EQ(wire::DspSubCmdLogName(0x4E), nullptr);
    EXPECT_TRUE(wire::IsSecretFrame(CMD_MCU, 0x08, true));
    EXPECT_FALSE(wire::IsSecretFrame(CMD_MCU, 0x08, false));  // the handshake answer is no secret
    EXPECT_TRUE(wire::IsSecretFrame(CMD_MCU, 0x0D, false));
    EXPECT_FALSE(wire::IsSecretFrame(CMD_DSP, 0x08, true));
}

TEST(Parser, StreamsToFrames) {
    const Bytes ack = DeviceFrame(CMD_DSP, 0x06, OP_ACK, {ACK_READY});
    const Bytes acc = DeviceFrame(CMD_MCU, 0x92, OP_UPDATE, {0x05});
    const SeenFrame ackSeen{CMD_DSP, 0x06, OP_ACK, {ACK_READY}};
    const SeenFrame accSeen{CMD_MCU, 0x92, OP_UPDATE, {0x05}};
    Bytes longest = DeviceFrame(CMD_DSP, 0x07, OP_UPDATE, Bytes(58, 0x21));  // LEN 61
    ASSERT_EQ(longest[2], 61);
    Bytes tooLong = {0xAA, 0x55, 62, CMD_DSP, 0x07, OP_UPDATE};
    tooLong.resize(40, 0x01);
    Bytes badChk = ack;
    badChk.back() ^= 1;
    Bytes junkBetweenSyncs = ack;  // AA 12 34 55 ...: the bytes between the sync bytes are skipped
    junkBetweenSyncs.insert(junkBetweenSyncs.begin() + 1, {0x12, 0x34});

    struct Case {
        const char* name;
        Bytes stream;
        std::vector<SeenFrame> want;
    } cases[] = {
        {"two frames in one report, in order", Concat({ack, acc}), {ackSeen, accSeen}},
        {"junk before and between frames", Concat({{0x00, 0x13, 0x55}, ack, {0x99, 0x55}, acc}), {ackSeen, accSeen}},
        {"bytes between the sync bytes", junkBetweenSyncs, {ackSeen}},
        {"bad checksum dropped, next found", Concat({badChk, acc}), {accSeen}},
        {"LEN 61 accepted", longest, {{CMD_DSP, 0x07, OP_UPDATE, Bytes(58, 0x21)}}},
        {"LEN 62 abandoned, next found", Concat({tooLong, acc}), {accSeen}},
        {"LEN 0, 1, 2 dropped", Concat({{0xAA, 0x55, 0x00}, {0xAA, 0x55, 0x01, 0x03, 0xFC}, {0xAA, 0x55, 0x02, 0x03, 0x92, 0x6B}, acc}),
         {accSeen}},
        {"sync byte as LEN restarts", Concat({{0xAA, 0x55, 0xAA}, Bytes(acc.begin() + 1, acc.end())}), {accSeen}},
        {"unknown packet type still parsed", DeviceFrame(9, 1, OP_UPDATE, {7}), {{9, 1, OP_UPDATE, {7}}}},
        // A false start whose claimed length covers the real reply: scanning resumes right
        // after the false AA 55, so the reply is found inside what the false frame took.
        {"false sync with a long LEN before a reply", Concat({{0xAA, 0x55, 0x3D}, acc}), {accSeen}},
        {"false sync in junk, frames inside its claimed length", Concat({{0x00, 0xAA, 0x55, 0x20, 0x03}, ack, acc}),
         {ackSeen, accSeen}},
        {"two false starts in a row", Concat({{0xAA, 0x55, 0x30, 0xAA, 0x55, 0x10}, acc}), {accSeen}},
    };
    for (const Case& c : cases) {
        ParserRun run;
        run.Feed(c.stream);
        run.Quiet();  // as a read does when no more bytes come
        EXPECT_EQ(run.frames, c.want) << c.name;
        EXPECT_EQ(run.parser.State(), 0) << c.name;
    }
}

TEST(Parser, AFrameSplitAcrossReportsIsNotGivenUpBeforeTheStreamIsQuiet) {
    // Bytes keep coming: the false start fails only at its claimed end, and the reply inside
    // it is then found all the same.
    const Bytes acc = DeviceFrame(CMD_MCU, 0x92, OP_UPDATE, {0x05});
    ParserRun run;
    run.Feed(Concat({{0xAA, 0x55, 0x3D}, acc, Bytes(64, 0x00)}));
    EXPECT_EQ(run.frames, (std::vector<SeenFrame>{{CMD_MCU, 0x92, OP_UPDATE, {0x05}}}));
}

TEST(Parser, ResetForgetsAHalfCollectedFrame) {
    const Bytes acc = DeviceFrame(CMD_MCU, 0x92, OP_UPDATE, {0x05});
    ParserRun run;
    run.Feed({0xAA, 0x55, 0x3D, 0x03});  // a connection that ended inside a frame
    run.parser.Reset();
    EXPECT_EQ(run.parser.State(), 0);
    run.Feed(acc);
    EXPECT_EQ(run.frames, (std::vector<SeenFrame>{{CMD_MCU, 0x92, OP_UPDATE, {0x05}}}));
}

TEST(Parser, SecretFramesAreMaskedByContent) {
    // Password reply: AA 55 LEN 03 0D DD, data, CHK; data and CHK are masked.
    const Bytes pwd = DeviceFrame(CMD_MCU, 0x0D, OP_UPDATE, {2, 'p', 'w', 1, 'n'});  // 12 bytes
    const Bytes acc = DeviceFrame(CMD_MCU, 0x92, OP_UPDATE, {0x05});
    const std::string pwdMask = "......xxxxxx";
    struct Case {
        const char* name;
        std::vector<Bytes> reports;
        std::vector<std::string> want;
    } cases[] = {
        {"at the start", {pwd}, {pwdMask}},
        {"after stray sync bytes", {Concat({{0xAA, 0x55, 0xAA}, pwd})}, {"..." + pwdMask}},
        {"after another frame", {Concat({acc, pwd})}, {std::string(acc.size(), '.') + pwdMask}},
        {"split inside its data", {Bytes(pwd.begin(), pwd.begin() + 8), Bytes(pwd.begin() + 8, pwd.end())},
         {"......xx", "xxxx"}},
        {"split inside its header", {Bytes(pwd.begin(), pwd.begin() + 3), Bytes(pwd.begin() + 3, pwd.end())},
         {"...", "...xxxxxx"}},
        {"a handshake reply is no secret", {DeviceFrame(CMD_MCU, 0x08, OP_UPDATE, {0, 95, 1, 29})}, {"..........."}},
        {"the same sub-command of another packet type", {DeviceFrame(CMD_DSP, 0x0D, OP_UPDATE, {1})},
         {"........"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Masks(c.reports), c.want) << c.name;
}

TEST(Parser, FrameSplitAcrossReportsIsDecodedWithTheSecond) {
    ParserRun run;
    const Bytes acc = DeviceFrame(CMD_MCU, 0x92, OP_UPDATE, {0x05});
    run.Feed(Bytes(acc.begin(), acc.begin() + 4));
    EXPECT_TRUE(run.frames.empty());
    run.Feed(Bytes(acc.begin() + 4, acc.end()));
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0].data, Bytes{0x05});
}

TEST(Parser, ShortFrameNeverReplaysAnEarlierSubCommand) {
    // A LEN of 1 would put CHK where SUB belongs and leave SUB and OP of the frame before.
    ParserRun run;
    run.Feed(DeviceFrame(CMD_MCU, 0x08, OP_UPDATE, {0x00, 0x5F, 0x01, 0x1D}));
    run.Feed({0xAA, 0x55, 0x01, CMD_MCU, static_cast<std::uint8_t>(-(1 + CMD_MCU))});
    EXPECT_EQ(run.frames.size(), 1u);
}
