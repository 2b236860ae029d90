// Output reports and the receive parser, on byte buffers (no device).
#include <gtest/gtest.h>

#include "link/DeviceLink.h"
#include "link/Frame.h"
#include "tests/link/transport/LinkTestUtil.h"

using namespace linktest;

namespace {

Bytes Report(std::uint8_t cmd, std::uint8_t sub, std::uint8_t op, const Bytes& data) {
    Bytes r(HID_OUT_REPORT_SIZE);
    wire::BuildOutputReport(cmd, sub, op, data.data(), static_cast<std::uint8_t>(data.size()), r.data());
    return r;
}

void Feed(DeviceLink& link, const Bytes& bytes) {
    // In report-sized pieces, as reads deliver them.
    for (std::size_t at = 0; at < bytes.size(); at += HID_IN_REPORT_SIZE) {
        const std::size_t end = std::min(bytes.size(), at + HID_IN_REPORT_SIZE);
        for (std::size_t i = at; i < end; ++i) link.PushRxByte(bytes[i]);
        link.DrainRxRing();
    }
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
    };
    for (const Case& c : cases) {
        DeviceLink link;
        FrameRecorder rec(link);
        Feed(link, c.stream);
        EXPECT_EQ(rec.Frames(), c.want) << c.name;
        EXPECT_EQ(link.mParseState, 0) << c.name;
    }
}

TEST(Parser, FrameSplitAcrossReportsIsDecodedWithTheSecond) {
    DeviceLink link;
    FrameRecorder rec(link);
    const Bytes acc = DeviceFrame(CMD_MCU, 0x92, OP_UPDATE, {0x05});
    Feed(link, Bytes(acc.begin(), acc.begin() + 4));
    EXPECT_TRUE(rec.Frames().empty());
    Feed(link, Bytes(acc.begin() + 4, acc.end()));
    ASSERT_EQ(rec.Frames().size(), 1u);
    EXPECT_EQ(rec.Frames()[0].data, Bytes{0x05});
}

TEST(Parser, ShortFrameNeverReplaysAnEarlierSubCommand) {
    // A LEN of 1 would put CHK where SUB belongs and leave SUB and OP of the frame before.
    DeviceLink link;
    FrameRecorder rec(link);
    Feed(link, DeviceFrame(CMD_MCU, 0x08, OP_UPDATE, {0x00, 0x5F, 0x01, 0x1D}));
    Feed(link, {0xAA, 0x55, 0x01, CMD_MCU, static_cast<std::uint8_t>(-(1 + CMD_MCU))});
    EXPECT_EQ(rec.Frames().size(), 1u);
}
