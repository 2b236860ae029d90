// Data bytes of the DSP parameter writes: arguments in, exact bytes out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/DeviceLink.h"
#include "link/DspEncode.h"
#include "link/Frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace dspwire;

const DspWireConfig kModel{14, false, false};  // the built-in model: 2-byte masks, 1-byte trims and Q fractions
const DspWireConfig kQ16{14, false, true};
const DspWireConfig kTrimFraction{14, true, false};

// Only the input count varies, which sets the mask width in whole bytes: 8 inputs take one, 14
// two, 24 three and 25 four.
DspWireConfig Mixer(int inputs) { return DspWireConfig{inputs, false, false}; }

std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (std::uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    // Drops the space after the last byte. pop_back on an empty string is undefined, so empty data
    // skips it and stays "".
    if (!s.empty()) s.pop_back();
    return s;
}

struct Case {
    const char* name;
    // A function and not a ready result, so the encoder runs inside the test and not while the
    // table is being initialised.
    std::function<DspData()> encode;
    const char* expected;  // hex bytes, "" for nothing to send
};

const float kDelays[] = {1.25f};
// In order: the largest value that fits, 255 ms and 999 thousandths (FF 03 E7); 300, which clamps
// to the same bytes; -1, which clamps to 0; and 0.251 and 0.005, which give 251 (00 FB) and 5 (00
// 05) thousandths.
const float kDelayEdges[] = {255.999f, 300.0f, -1.0f, 0.251f, 0.005f};
const float kTrims[] = {12.5f};
// 0.53 and 0.59 have no exact float form and must still give 53 and 59 hundredths (35 and 3B hex).
// Negative attenuation becomes 0, and 300 clamps to FF 63, or to FF where only whole dB are sent.
const float kTrimEdges[] = {0.53f, 0.59f, -3.0f, 300.0f};
// The second mask lies wholly above bit 7, so a mixer with 8 inputs sends it as 00 and one with 14
// sends 01 00.
const std::uint32_t kMasks[] = {0x0005, 0x0100};
const std::uint32_t kWideMask[] = {0x01020304};
// Three values fit the range 2 to 4. For 0 to 5 they are too few and the result is empty, while a
// reversed range gives its four header bytes and no values.
const std::uint8_t kMutes[] = {1, 0, 1};
const std::uint16_t kDistances[] = {0x1234, 250};
// -12.5 splits into -12 and -5, both signed bytes (F4 FB). The release goes out as seconds and
// tenths: 1500 ms is 01 05, and 250 ms is 00 02 because the rest of the tenth is cut.
const Compressor2Entry kComp2[] = {{-12.5f, 20, 1500}, {3.7f, 300, 250}};
const LinkPair kPairs[] = {{0, 1}, {2, 3}};
const std::uint8_t kChannels[] = {4, 5};
const InputEqBandValue kInputBands[] = {{1000, 1.5f, -3.5f}, {63, 0.7f, 12.0f}};
const std::uint8_t kMixTrims[] = {100, 50};
const std::uint8_t kBridge[] = {1, 0, 1};
const std::uint8_t kRemap[] = {0, 2, 4};

// EQ gain goes out as tenths of a dB above -18, split by ten: -3.5 gives 145, thus 0E 05. Type 1
// adds 32 to the first of the two bytes, so all-pass at 0 dB is 18 + 32 = 50, or 32 hex, and +12
// after clamping is 30 + 32 = 62, or 3E hex.
const Case kCases[] = {
    // EQ_Ctrl. The band of 1000 Hz, Q 1.05, -3.5 dB gives the documented bytes; Q travels
    // in hundredths, so Q 1.5 is 01 32.
    {"eq example", [] { return Eq(kModel, 0, 0, 2, 5, 1000, 1.05f, -3.5f, 0); }, "00 00 02 05 03 E8 01 05 0E 05"},
    {"eq Q hundredths", [] { return Eq(kModel, 0, 0, 2, 5, 1000, 1.5f, -3.5f, 0); }, "00 00 02 05 03 E8 01 32 0E 05"},
    {"eq Q16 example", [] { return Eq(kQ16, 0, 0, 2, 5, 1000, 1.5f, -3.5f, 0); }, "00 00 02 05 03 E8 01 01 F4 0E 05"},
    {"eq Q16 5.8", [] { return Eq(kQ16, 1, 0, 0, 0, 12500, 5.8f, 0.0f, 0); }, "01 00 00 00 30 D4 05 03 20 12 00"},
    {"eq all-pass 0 dB", [] { return Eq(kModel, 0, 0, 0, 0, 100, 5.8f, 0.0f, 1); }, "00 00 00 00 00 64 05 50 32 00"},
    {"eq gain above +12 clamps", [] { return Eq(kModel, 0, 0, 0, 0, 100, 1.0f, 15.0f, 1); }, "00 00 00 00 00 64 01 00 3E 00"},
    {"eq gain below -18 clamps", [] { return Eq(kModel, 0, 0, 0, 0, 100, 1.0f, -25.0f, 0); }, "00 00 00 00 00 64 01 00 00 00"},
    {"eq -17.7 dB keeps its tenth", [] { return Eq(kModel, 0, 0, 0, 0, 100, 1.0f, -17.7f, 0); }, "00 00 00 00 00 64 01 00 00 03"},
    {"eq +11.9 dB", [] { return Eq(kModel, 0, 0, 0, 0, 100, 1.0f, 11.9f, 0); }, "00 00 00 00 00 64 01 00 1D 09"},
    {"eq Q 2.35 keeps its hundredths", [] { return Eq(kModel, 0, 0, 0, 0, 100, 2.35f, 0.0f, 0); }, "00 00 00 00 00 64 02 23 12 00"},
    {"eq frequency clamps to 16 bits", [] { return Eq(kModel, 0, 0, 0, 0, 70000, 1.0f, 0.0f, 0); }, "00 00 00 00 FF FF 01 00 12 00"},

    // Delay_Ctrl: whole ms, then 16-bit thousandths.
    {"delay 1.25 ms", [] { return RangedDelay(0, 0, 3, 3, kDelays); }, "00 00 03 03 01 00 FA"},
    {"delay edges", [] { return RangedDelay(2, 0, 0, 4, kDelayEdges); },
     "02 00 00 04 FF 03 E7 FF 03 E7 00 00 00 00 00 FB 00 00 05"},

    // Trim_Ctrl: attenuation, one byte, or whole dB and hundredths.
    {"trim 12.5 dB", [] { return RangedTrim(kModel, 0, 0, 0, 0, kTrims); }, "00 00 00 00 0C"},
    {"trim 12.5 dB with hundredths", [] { return RangedTrim(kTrimFraction, 0, 0, 0, 0, kTrims); }, "00 00 00 00 0C 32"},
    {"trim hundredths edges", [] { return RangedTrim(kTrimFraction, 0, 0, 0, 3, kTrimEdges); },
     "00 00 00 03 00 35 00 3B 00 00 FF 63"},
    {"trim edges in whole dB", [] { return RangedTrim(kModel, 0, 0, 0, 3, kTrimEdges); }, "00 00 00 03 00 00 00 FF"},

    // Mix_Ch_Ctrl: the mask width follows the mixer's input count.
    {"mix 14 inputs", [] { return RangedMix(kModel, 0, 3, 0, 1, kMasks); }, "00 03 00 01 00 05 01 00"},
    {"mix 8 inputs", [] { return RangedMix(Mixer(8), 0, 3, 0, 1, kMasks); }, "00 03 00 01 05 00"},
    {"mix 24 inputs", [] { return RangedMix(Mixer(24), 0, 0, 0, 0, kWideMask); }, "00 00 00 00 02 03 04"},
    {"mix 25 inputs", [] { return RangedMix(Mixer(25), 0, 0, 0, 0, kWideMask); }, "00 00 00 00 01 02 03 04"},

    // Ranged byte writes and their range rules.
    {"mute range", [] { return RangedBytes(0, 0, 2, 4, kMutes); }, "00 00 02 04 01 00 01"},
    {"last below first: header only", [] { return RangedBytes(0, 0, 4, 2, kMutes); }, "00 00 04 02"},
    {"fewer values than the range", [] { return RangedBytes(0, 0, 0, 5, kMutes); }, ""},
    {"speaker distance", [] { return RangedSpkDist(0, 0, 0, 1, kDistances); }, "00 00 00 01 12 34 00 FA"},

    // Compressors: the first form shifts the threshold by +100, the second keeps its sign
    // in both digits.
    {"compressor", [] { return Compressor(0, 0, 3, 1, -12.5f, 4.5f, 2.0f, 10, 1000); },
     "00 00 03 01 57 05 04 05 02 00 00 0A 03 E8"},
    {"compressor threshold clamps", [] { return Compressor(0, 0, 0, 0, -150.0f, 300.0f, -1.0f, 70000, -5); },
     "00 00 00 00 00 00 FF 09 00 00 FF FF 00 00"},
    {"compressor form 2", [] { return RangedCompressor2(0, 0, 0, 1, kComp2); },
     "00 00 00 01 F4 FB 00 14 01 05 03 07 01 2C 00 02"},

    {"main volume truncates toward zero", [] { return MainVolume(-5.5f); }, "FB"},
    {"main volume clamps", [] { return MainVolume(200.0f); }, "7F"},
    {"input threshold", [] { return SignedByte(-60); }, "C4"},
    {"filter high-pass", [] { return Filter(0, 0, 3, kFilterHighPass, 2, 1000, 4); }, "00 00 03 02 02 03 E8 04"},
    {"filter low-pass", [] { return Filter(1, 0, 15, kFilterLowPass, 1, 20000, 0); }, "01 00 0F 01 01 4E 20 00"},
    {"link pairs", [] { return Link(0, 1, kPairs); }, "00 01 02 00 01 02 03"},
    {"peq reset", [] { return PeqReset(0, 0, kChannels); }, "00 00 02 04 05"},
    {"remap", [] { return Remap(0, 0, 7, kRemap); }, "00 00 07 00 02 04"},
    {"bypass leaves out the channel", [] { return Bypass(3, 0, 1); }, "03 00 01"},
    {"calibration control", [] { return Irc(1, 0x00FF, 2); }, "01 00 FF 02"},
    {"input eq", [] { return InputEq(0, 3, 2, 0, 1, kInputBands); },
     "00 03 02 00 01 03 E8 01 32 0E 05 00 3F 00 46 1E 00"},
    {"input mix trim", [] { return InputMixTrim(0, 3, 5, 0, 1, kMixTrims); }, "00 03 05 00 01 64 32"},
    {"input mix trim 2", [] { return InputMixTrim2(0, 3, 0, 1, 6, kMixTrims); }, "00 03 00 01 06 64 32"},
    {"memory write, little-endian", [] { return MemData(0x1234, 0x01020304); }, "34 12 00 00 04 03 02 01"},
    {"memory read request", [] { return MemRequest(0xDEADBEEF); }, "EF BE AD DE 00 00 00 00"},
    {"bridge", [] { return Bridge(0, 0, kBridge); }, "00 00 03 01 00 01"},
    {"noise gate gain limited to 48", [] { return NoiseGateIndex(60, 48); }, "00 30"},
    {"noise gate threshold limited to 31", [] { return NoiseGateIndex(40, 31); }, "00 1F"},
    {"noise gate index below 0", [] { return NoiseGateIndex(-3, 31); }, "00 00"},
};

TEST(DspEncode, ArgumentsGiveTheirBytes) {
    for (const Case& c : kCases) EXPECT_EQ(Hex(c.encode()), c.expected) << c.name;
}

// The whole output report of the EQ example, checksum included.
TEST(DspEncode, EqExampleReport) {
    const DspData data = Eq(kModel, 0, 0, 2, 5, 1000, 1.05f, -3.5f, 0);
    // Left without initial values, so the zeros checked from byte 18 on have to be written by
    // BuildOutputReport.
    std::uint8_t report[HID_OUT_REPORT_SIZE];
    wire::BuildOutputReport(CMD_DSP, 0x06, OP_SET, data.data(), static_cast<std::uint8_t>(data.size()), report);
    // 0D is 13: SUB, OP, ten data bytes and the checksum. The bytes from 0D to the last data byte
    // add up to 1DA hex, and 26 brings the low byte of the sum to 0.
    EXPECT_EQ(Hex(Bytes(report, report + 18)), "00 AA 55 0D 01 06 BB 00 00 02 05 03 E8 01 05 0E 05 26");
    for (std::size_t i = 18; i < HID_OUT_REPORT_SIZE; ++i) EXPECT_EQ(report[i], 0) << i;
}

// Every decimal step a control can produce survives the encoding: the digits sent are
// those of the value the user set (slider steps: 0.1 dB, Q 0.05, 1 us).
TEST(DspEncode, DecimalStepsKeepTheirDigits) {
    for (int k = -180; k <= 120; ++k) {
        const DspData d = Eq(kModel, 0, 0, 0, 0, 100, 1.0f, static_cast<float>(k) / 10.0f, 0);
        // The mask removes the type bits from the whole part. For k = -35 the bytes are 14 and 5,
        // and 145 equals -35 + 180.
        EXPECT_EQ((d[8] & 31) * 10 + d[9], k + 180) << k;
    }
    for (int k = 10; k <= 180; ++k) {
        const DspData d = Eq(kModel, 0, 0, 0, 0, 100, static_cast<float>(k) * 0.05f, 0.0f, 0);
        // k = 47 is Q 2.35, sent as 2 and 35 and read back as 235 = 47 * 5. The byte positions
        // hold for kModel, where Q is two bytes long.
        EXPECT_EQ(d[6] * 100 + d[7], k * 5) << k;
    }
    for (int us = 0; us <= 15000; ++us) {
        const float ms[] = {static_cast<float>(us) / 1000.0f};
        const DspData d = RangedDelay(0, 0, 0, 0, ms);
        // The first four bytes are the range header. 1250 us is 1 whole ms and 250 thousandths,
        // high byte first: 1 * 1000 + 0 * 256 + 250.
        EXPECT_EQ(d[4] * 1000 + d[5] * 256 + d[6], us) << us;
    }
}

}  // namespace
