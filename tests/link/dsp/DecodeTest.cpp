// Reply frames in, posted messages out: record type, target window, wParam and fields;
// malformed and out-of-range replies post nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/DeviceLink.h"
#include "tests/link/transport/LinkTestUtil.h"
#include "tests/link/dsp/PostRecorder.h"

namespace {

using linktest::Bytes;
using linktest::DeviceFrame;
using linkdsp::PostRecorder;
using Posts = std::vector<std::string>;

// Distinct nonzero handles, one per window slot, so the leading number of an expected line names
// the slot the post went to: "5 +225" is the memory window. Zero stays free to mean an empty slot.
enum Wnd : platform::WindowHandle { kNotify = 1, kScene = 2, kAutoCal = 3, kNoise = 4, kMem = 5 };

struct Model {
    // Sets the width of a mixer mask: 14 inputs take two bytes, so 01 00 reads as 0x100, while the
    // row with 8 inputs reads one byte per output, 05 and then 81.
    int mixInputs = 14;
    // When false a trim is one signed byte, F4 for -12. When true it is a positive whole part and
    // hundredths that get negated, so 0C 32 becomes -(12 + 50/100) = -12.5.
    bool trimFraction = false;
    // When true the fraction of Q in the 0x06 reply is 16 bits in thousandths, which makes each
    // band one byte longer: 05 03 20 is 5 + 800/1000 = 5.8. When false it is one byte of
    // hundredths, as in 01 05 for 1.05.
    bool q16 = false;
};

class Decode : public ::testing::Test {
protected:
    // Must run before the first Feed: it gives the link the model form that decoding needs and
    // fills all five window slots. Calling it again overwrites the slots, so a test that wants one
    // empty clears it afterwards.
    void Configure(const Model& m) {
        // 95 is 0x5F, the model byte in the handshake rows. The 16 bounds the output channels,
        // which count from 0: channel 15 decodes and channel 16 is refused.
        link.SetModelConfig(95, 16, m.mixInputs, m.trimFraction ? 1 : 0, m.q16);
        link.mNotifyWnd = kNotify;
        link.mSceneWnd = kScene;
        link.mAutoCalWnd = kAutoCal;
        link.mNoiseWnd = kNoise;
        link.mMemWnd = kMem;
    }
    // Feeds the frame through the receive ring and the parser, as a read does.
    Posts Feed(std::uint8_t cmd, std::uint8_t sub, std::uint8_t op, const Bytes& data) {
        for (std::uint8_t b : DeviceFrame(cmd, sub, op, data)) link.PushRxByte(b);
        link.DrainRxRing();
        return posts.Take();
    }

    // Declared before the link, because members are built in order and destroyed in reverse: the
    // recorder is registered as the poster before the link exists and is still there while the
    // link is destroyed.
    PostRecorder posts;
    DeviceLink link;
};

struct Case {
    const char* name;
    std::uint8_t cmd, sub, op;
    Bytes data;
    // Compared for content and order, one line for each post. The wParam is often the sub-command,
    // but calibration status rows show the status byte (05, 07, 0b), scene acknowledgements the
    // scene number, and refused handshakes 0.
    Posts expected;
    Model model = {};
};

constexpr std::uint8_t U = OP_UPDATE, A = OP_ACK;
// Parentheses matter here: they give sixteen bytes of 0xFF, while braces would give the two bytes
// 16 and 0xFF. It stands above the tables because they read it during static initialisation, which
// follows the order of definition within a source file.
const Bytes kFF16(16, 0xFF);
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In the row with two EQ bands, each band has six bytes after the five header bytes. 03 E8 is 1000
// Hz, 01 05 is Q 1.05, and 0E 05 is 14 - 18 + 0.5 = -3.5 dB. The second band's gain byte, 32 hex,
// is 50: its low five bits give 18, thus 0 dB, and the bit worth 32 gives type 1. The compressor
// threshold uses another offset: 57 05 is 87 - 100 + 0.5 = -12.5.
const std::vector<Case> kGood = {
    {"eq band", CMD_DSP, 0x06, U, {0, 0, 2, 5, 5, 0x03, 0xE8, 0x01, 0x05, 0x0E, 0x05},
     {"1 +210 0x06: EqBand s0 c2 b5 f1000 q1.05 g-3.5 t0"}},
    {"eq two bands, all-pass type in the gain byte", CMD_DSP, 0x06, U,
     {0, 0, 2, 5, 6, 0x03, 0xE8, 0x01, 0x05, 0x0E, 0x05, 0x00, 0x64, 0x05, 0x50, 0x32, 0x00},
     {"1 +210 0x06: EqBand s0 c2 b5 f1000 q1.05 g-3.5 t0", "1 +210 0x06: EqBand s0 c2 b6 f100 q5.8 g0 t1"}},
    {"eq with 16-bit Q", CMD_DSP, 0x06, U, {1, 0, 0, 0, 0, 0x30, 0xD4, 0x05, 0x03, 0x20, 0x12, 0x00},
     {"1 +210 0x06: EqBand s1 c0 b0 f12500 q5.8 g0 t0"}, {14, false, true}},
    {"delay", CMD_DSP, 0x07, U, {0, 0, 3, 4, 0x01, 0x00, 0xFA, 0x0E, 0x03, 0xE7},
     {"1 +210 0x07: ChValue s0 c3 float 1.25", "1 +210 0x07: ChValue s0 c4 float 14.999"}},
    {"trim byte is the signed gain", CMD_DSP, 0x08, U, {0, 0, 0, 0, 0xF4}, {"1 +210 0x08: ChValue s0 c0 float -12"}},
    {"trim with hundredths is negated", CMD_DSP, 0x08, U, {0, 0, 0, 0, 0x0C, 0x32},
     {"1 +210 0x08: ChValue s0 c0 float -12.5"}, {14, true, false}},
    {"mute per channel", CMD_DSP, 0x09, U, {0, 0, 0, 1, 1, 0},
     {"1 +210 0x09: ChValue s0 c0 byte 1", "1 +210 0x09: ChValue s0 c1 byte 0"}},
    {"speaker types", CMD_DSP, 0x0D, U, {2, 0, 15, 15, 23}, {"1 +210 0x0d: ChValue s2 c15 byte 23"}},
    {"mixer masks, 2 bytes for 14 inputs", CMD_DSP, 0x0B, U, {0, 3, 0, 1, 0x00, 0x05, 0x01, 0x00},
     {"1 +210 0x0b: Mix s0 src3 out0 mask 0x5", "1 +210 0x0b: Mix s0 src3 out1 mask 0x100"}},
    {"mixer masks, 1 byte for 8 inputs", CMD_DSP, 0x0B, U, {0, 3, 0, 1, 0x05, 0x81},
     {"1 +210 0x0b: Mix s0 src3 out0 mask 0x5", "1 +210 0x0b: Mix s0 src3 out1 mask 0x81"}, {8, false, false}},
    {"crossover", CMD_DSP, 0x05, U, {0, 0, 2, 2, 1, 0x00, 0x50, 4, 2, 0x03, 0xE8, 2},
     {"1 +210 0x05: Filter s0 c2 hp(1 80 4) lp(2 1000 2)"}},
    {"main volume is signed", CMD_DSP, 0x02, U, {0xFB}, {"1 +210 0x02: value -5"}},
    {"source is unsigned", CMD_DSP, 0x01, U, {0x55}, {"1 +210 0x01: value 85"}},
    {"input threshold", CMD_DSP, 0x26, U, {0xC4}, {"1 +210 0x26: value -60"}},
    {"remote channel, 16-bit", CMD_DSP, 0x32, U, {0x01, 0x02}, {"1 +210 0x32: value 258"}},
    {"links: one byte per output pair", CMD_DSP, 0x0E, U, {0, 1, 0x01, 0x23, 0, 0, 0, 0, 0, 0},
     {"1 +210 0x0e: Link s0 flag1 [1 35 0 0 0 0 0 0 0 0 0 0 0 0 0 0]"}},
    {"lock", CMD_DSP, 0x0F, U, {4, 1}, {"1 +210 0x0f: Lock s4 1"}},
    {"input phase", CMD_DSP, 0x22, U, {0, 3, 1, 2, 1, 1}, {"1 +210 0x22: InputBytes s0 src3 1~2 [0 1 1 0 0 0 0 0]"}},
    {"input eq has no type", CMD_DSP, 0x23, U, {0, 3, 2, 0, 0, 0x03, 0xE8, 0x01, 0x32, 0x0E, 0x05},
     {"1 +210 0x23: EqBand s0 c2 b0 f1000 q1.5 g-3.5 t0"}},
    {"input mix trims are signed", CMD_DSP, 0x24, U, {0, 3, 5, 0, 1, 100, 0xFB},
     {"1 +210 0x24: InputMixTrim s0 src3 in5 0~1 [100 -5 0 0]"}},
    {"input noise to the noise meter", CMD_DSP, 0x27, U, {0, 1, 0x3C, 0x05, 0x46, 0x00},
     {"4 +210 0x27: Noise 0~1 [-39.5 -30 0 0]"}},
    {"speaker config", CMD_DSP, 0x35, U, {3}, {"1 +210 0x35: SpkConfig 3"}},
    {"mix type 2", CMD_DSP, 0x83, U, {0, 2, 1}, {"1 +210 0x83: MixType s0 src2 1"}},
    {"hpf Q modes", CMD_DSP, 0x37, U, {0, 0, 1, 2, 3, 4}, {"1 +210 0x37: QFact s0 src0 1~2 [0 3 4 0]"}},
    {"compressor, one block per channel", CMD_DSP, 0x3E, U,
     {0, 0, 0, 1, 1, 0x57, 5, 4, 5, 2, 0, 0x00, 0x0A, 0x03, 0xE8, 0, 100, 0, 1, 0, 0, 0, 0x00, 0x14, 0x00, 0xC8},
     {"1 +210 0x3e: Comp s0 c0 byp1 thr-12.5 ratio4.5 att10 rel1000 knee2",
      "1 +210 0x3e: Comp s0 c1 byp0 thr0 ratio1 att20 rel200 knee0"}},
    {"compressor, one block for the range", CMD_DSP, 0x3E, U, {0, 0, 0, 1, 1, 0x57, 5, 4, 5, 2, 0, 0x00, 0x0A, 0x03, 0xE8},
     {"1 +210 0x3e: Comp s0 c0 byp1 thr-12.5 ratio4.5 att10 rel1000 knee2",
      "1 +210 0x3e: Comp s0 c1 byp1 thr-12.5 ratio4.5 att10 rel1000 knee2"}},
    {"second compressor form", CMD_DSP, 0x4A, U, {0, 0, 2, 2, 0xF4, 0xFB, 0x00, 0x14, 0x01, 0x05},
     {"1 +210 0x4a: Comp s0 c2 byp0 thr-12.5 ratio0 att20 rel1500 knee0"}},
    {"input distortion has no scene", CMD_DSP, 0x40, U, {2, 0, 1, 1, 0}, {"1 +210 0x40: InDistort src2 0~1 [1 0 0 0]"}},
    {"output distortion", CMD_DSP, 0x41, U, {2, 1, 1, 1}, {"1 +210 0x41: OutDistort 0 src2 1~1 [0 1 0 0]"}},
    {"memory to the memory window", CMD_DSP, 0x42, U, {0x34, 0x12, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE},
     {"5 +225 0x42: Mem 0x00001234 0xdeadbeef"}},
    {"speaker distances", CMD_DSP, 0x43, U, {0, 0, 0, 1, 0x12, 0x34, 0x00, 0xFA},
     {"1 +210 0x43: SpkDist s0 src0 0~1 [4660 250 0 0]"}},
    {"remote outputs", CMD_DSP, 0x45, U, {1, 0}, {"1 +210 0x45: Pair 1 0"}},
    {"cross-source mix as received", CMD_DSP, 0x47, U, {0, 2, 1, 3, 4, 50}, {"1 +210 0x47: Cross s0 src2 c1 src2 3 c2 4 g50"}},
    {"cross-source mix CS47048 reordered", CMD_DSP, 0x4D, U, {0, 2, 0x51, 1, 0},
     {"1 +210 0x4d: Cross s0 src2 c0 src2 81 c2 1 g0"}},
    {"bridge", CMD_DSP, 0x4C, U, {0, 0, 3, 1, 0, 1}, {"1 +210 0x4c: Bridge s0 src0 n3 [1 0 1 0 0 0 0 0]"}},
    {"noise gate gain index", CMD_DSP, 0x4F, U, {0, 32}, {"1 +210 0x4f: value 32"}},
    {"calibration progress", CMD_DSP, 0x13, U, {5, 0, 0, 64, 0}, {"3 +217 0x05: value 64"}},
    {"calibration spectrum ready for a channel", CMD_DSP, 0x13, U, {7, 2, 0, 0, 0}, {"3 +217 0x07: value 2"}},
    {"calibration failure reason", CMD_DSP, 0x13, U, {11, 0, 0, 0, 3}, {"3 +217 0x0b: value 3"}},
    {"calibration distance", CMD_DSP, 0x14, U, {0, 0, 1, 50}, {"3 +217 0x14: IrcDistance c0 1.5"}},
    {"calibration trim as float", CMD_DSP, 0x15, U, {1, 1, 6}, {"3 +217 0x15: IrcValue c1 float 6"}},
    {"calibration eq", CMD_DSP, 0x16, U, {1, 3, 3, 0x03, 0xE8, 2, 35, 15, 5}, {"3 +217 0x16: IrcEq c1 b3 f1000 q2.35 g-2.5"}},
    {"calibration spectrum point", CMD_DSP, 0x1A, U, {2, 120, 120, 0x03, 0xE8, 50, 0xFB, 0xCE},
     {"3 +217 0x1a: IrcSpectrum c2 p120 f1000.5 l-5.5"}},

    {"handshake", CMD_MCU, 0x08, U, {0x00, 0x5F, 1, 29}, {"1 +211 0x08: Version 0 model95 1.29"}},
    {"handshake, login refused", CMD_MCU, 0x08, U, {0xF2, 0x5F, 1, 29}, {"1 +228 0x00: -"}},
    {"handshake, device abnormal", CMD_MCU, 0x08, U, {0xF0, 0x5F, 1, 29}, {"1 +215 0x00: -"}},
    {"flash version", CMD_MCU, 0x0B, U, {1, 0, 0, 5}, {"1 +211 0x0b: FlashVersion 1 0 0 5"}},
    {"password record", CMD_MCU, 0x0D, U, {4, 'a', 'b', 'c', 'd', 2, 'x', 'y'}, {"1 +211 0x0d: Password 4 'abcd' 2 'xy'"}},
    {"password cut to the record", CMD_MCU, 0x0D, U, Cat(Cat({14}, Bytes(14, 'p')), {0}),
     {"1 +211 0x0d: Password 12 'pppppppppppp' 0 ''"}},
    {"mcu 0x41", CMD_MCU, 0x41, U, {2, 7, 8}, {"1 +211 0x41: Mcu41 n2 [7 8 0 0]"}},
    {"power-off delay", CMD_MCU, 0x91, U, {0x03, 0xE8}, {"1 +211 0x91: value 1000"}},
    {"acc delay reads back as the byte written", CMD_MCU, 0x92, U, {0xFE}, {"1 +211 0x92: value 254"}},
    {"remote-out delay reads back as the byte written", CMD_MCU, 0x97, U, {0xFF}, {"1 +211 0x97: value 255"}},
    {"usb power pin is signed", CMD_MCU, 0x95, U, {0xFF}, {"1 +211 0x95: value -1"}},
    {"ping", CMD_MCU, 0x93, U, {}, {"1 +211 0x93: -"}},

    {"scene name", CMD_FLASH, 0x0B, U, Cat({3, 'L', 'i', 'v', 'e'}, Bytes(12, 0)), {"1 +213 0x0b: SceneName 0 i2 'Live'"}},
    {"erased scene name is empty", CMD_FLASH, 0x0B, U, Cat({10}, kFF16), {"1 +213 0x0b: SceneName 0 i9 ''"}},
    {"valid scenes", CMD_FLASH, 0x0F, U, {0x01, 0x05}, {"1 +213 0x0f: SceneValid 0x0105"}},
    {"scene saved", CMD_FLASH, 0x08, A, {ACK_READY, 3}, {"2 +213 0x03: -"}},
    {"scene deleted", CMD_FLASH, 0x0A, A, {ACK_READY, 3}, {"2 +214 0x03: -"}},
    {"current scene", CMD_FLASH, 0x0E, U, {4}, {"2 +226 0x0e: value 4"}},

    {"ktv echo delay", CMD_KTV, 0x05, U, {0x01, 0x2C}, {"1 +222 0x05: value 300"}},
    {"ktv bass is signed", CMD_KTV, 0x09, U, {0xFD}, {"1 +222 0x09: value -3"}},
    {"ktv mic volume", CMD_KTV, 0x01, U, {200}, {"1 +222 0x01: value 200"}},
};

// All rows share one link, so a frame that left bytes behind in the ring or the parser would upset
// the row after it.
TEST_F(Decode, RepliesPostTheirRecords) {
    for (const Case& c : kGood) {
        Configure(c.model);
        EXPECT_EQ(Feed(c.cmd, c.sub, c.op, c.data), c.expected) << c.name;
    }
}

// A reply is refused as a whole, not cut to the part that fits: the EQ row for bands 0 to 3
// carries one full band, and the mixer row for two outputs one full mask, yet neither posts
// anything. Some rows sit right at a limit, such as spectrum point 121 beside 120 above. The delay
// range 0 to 255 spans 256 channels, a count that becomes 0 if held in eight bits.
const std::vector<Case> kBad = {
    {"eq band 31", CMD_DSP, 0x06, U, {0, 0, 2, 31, 31, 0x03, 0xE8, 1, 5, 0x0E, 5}, {}},
    {"eq channel beyond the outputs", CMD_DSP, 0x06, U, {0, 0, 16, 0, 0, 0x03, 0xE8, 1, 5, 0x0E, 5}, {}},
    {"eq range longer than the frame", CMD_DSP, 0x06, U, {0, 0, 2, 0, 3, 0x03, 0xE8, 1, 5, 0x0E, 5}, {}},
    {"eq header cut short", CMD_DSP, 0x06, U, {0, 0, 2}, {}},
    {"delay channel beyond the outputs", CMD_DSP, 0x07, U, {0, 0, 16, 16, 1, 0, 0xFA}, {}},
    {"delay first above last", CMD_DSP, 0x07, U, {0, 0, 3, 2, 1, 0, 0xFA}, {}},
    {"delay range of 256 channels", CMD_DSP, 0x07, U, {0, 0, 0, 255, 1, 0, 0xFA}, {}},
    {"trim scene 11", CMD_DSP, 0x08, U, {11, 0, 0, 0, 0xF4}, {}},
    {"mixer source 10", CMD_DSP, 0x0B, U, {0, 10, 0, 0, 0, 5}, {}},
    {"mixer mask cut short", CMD_DSP, 0x0B, U, {0, 3, 0, 1, 0, 5, 1}, {}},
    {"links cut short", CMD_DSP, 0x0E, U, {0, 1, 0x01}, {}},
    {"input bytes past 32 channels", CMD_DSP, 0x20, U, {0, 0, 32, 32, 1}, {}},
    {"input mix trim of input 40", CMD_DSP, 0x24, U, {0, 3, 40, 0, 0, 100}, {}},
    {"noise input 16", CMD_DSP, 0x27, U, {16, 16, 0x3C, 5}, {}},
    {"bridge of 40 flags", CMD_DSP, 0x4C, U, Cat({0, 0, 40}, Bytes(40, 1)), {}},
    {"bridge count beyond the frame", CMD_DSP, 0x4C, U, {0, 0, 8, 1, 1}, {}},
    {"cross-source channel 200", CMD_DSP, 0x47, U, {0, 2, 200, 3, 4, 50}, {}},
    {"compressor without its block", CMD_DSP, 0x3E, U, {0, 0, 0, 0, 1, 0x57}, {}},
    {"calibration reason 7", CMD_DSP, 0x13, U, {11, 0, 0, 0, 7}, {}},
    {"calibration status 13", CMD_DSP, 0x13, U, {13, 0, 0, 10, 0}, {}},
    {"calibration channel 16", CMD_DSP, 0x13, U, {7, 16, 0, 0, 0}, {}},
    {"calibration spectrum point 121", CMD_DSP, 0x1A, U, {2, 121, 121, 0x03, 0xE8, 50, 0xFB, 0xCE}, {}},
    {"memory reply cut short", CMD_DSP, 0x42, U, {0x34, 0x12, 0, 0}, {}},
    {"acknowledgement of a write posts nothing", CMD_DSP, 0x07, A, {ACK_READY}, {}},
    {"value reply without its byte", CMD_DSP, 0x01, U, {}, {}},
    {"unknown sub-command", CMD_DSP, 0x48, U, {1, 2, 3}, {}},
    {"handshake without model and versions", CMD_MCU, 0x08, U, {0x00}, {}},
    {"password longer than the frame", CMD_MCU, 0x0D, U, {8, 'a', 'b'}, {}},
    {"mcu 0x41 longer than the frame", CMD_MCU, 0x41, U, {9, 1}, {}},
    {"scene name of scene 0", CMD_FLASH, 0x0B, U, Cat({0}, kFF16), {}},
    {"scene name of scene 11", CMD_FLASH, 0x0B, U, Cat({11}, kFF16), {}},
    {"scene name cut short", CMD_FLASH, 0x0B, U, {3, 'L', 'i'}, {}},
    {"scene saved: scene 12", CMD_FLASH, 0x08, A, {ACK_READY, 12}, {}},
    {"scene save refused", CMD_FLASH, 0x08, A, {NOT_READY, 3}, {}},
    {"current scene 11", CMD_FLASH, 0x0E, U, {11}, {}},
    {"ktv acknowledgement", CMD_KTV, 0x01, A, {ACK_READY}, {}},
    {"ktv echo delay cut short", CMD_KTV, 0x05, U, {1}, {}},
};

TEST_F(Decode, BadRepliesPostNothing) {
    for (const Case& c : kBad) {
        // The window slots are all filled here, so an empty result means the reply was refused and
        // not that its target was missing.
        Configure(c.model);
        EXPECT_EQ(Feed(c.cmd, c.sub, c.op, c.data), c.expected) << c.name;
    }
}

// The recorder writes down a post to handle 0 as well, so an empty result proves that the link
// made no Post call at all for the cleared slot.
TEST_F(Decode, EmptySlotReceivesNothing) {
    Configure({});
    // Cleared after Configure, which would fill the slots again.
    link.mNoiseWnd = 0;
    link.mMemWnd = 0;
    EXPECT_TRUE(Feed(CMD_DSP, 0x27, U, {0, 1, 0x3C, 0x05, 0x46, 0x00}).empty());
    EXPECT_TRUE(Feed(CMD_DSP, 0x42, U, {0x34, 0x12, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE}).empty());
    // The main window still gets its own.
    EXPECT_EQ(Feed(CMD_DSP, 0x01, U, {0x55}), Posts{"1 +210 0x01: value 85"});
}

// The steps build on one another: each Feed starts from the state the last one left, so their
// order matters. The checks look at the link's own fields, not at the posts.
TEST_F(Decode, HandshakeMovesTheLinkState) {
    Configure({});
    Feed(CMD_MCU, 0x08, U, {0x00, 0x5F, 1, 29});
    EXPECT_TRUE(link.mNormalMode);
    EXPECT_EQ(link.mHandshakeStatus, 0x00);
    EXPECT_EQ(link.mDeviceModel, 95);

    // The model byte is 10 hex, which is 16 and differs from the 95 already held, so the check
    // below would show it if a refusal copied the model.
    Feed(CMD_MCU, 0x08, U, {0xF2, 0x10, 1, 29});
    EXPECT_FALSE(link.mNormalMode);
    EXPECT_EQ(link.mHandshakeStatus, 0xF2);
    EXPECT_EQ(link.mDeviceModel, 95);  // a refusal names no model

    // A normal status without the rest of the reply changes nothing.
    Feed(CMD_MCU, 0x08, U, {0x00});
    // Normal mode is off after the refusal, so a status of 00 acted on before the length is
    // checked would show up here as true, and in the next check as a status of 00.
    EXPECT_FALSE(link.mNormalMode);
    EXPECT_EQ(link.mHandshakeStatus, 0xF2);

    // Normal mode has to be on again first, or the false expected after the ping would hold
    // without the ping doing anything.
    Feed(CMD_MCU, 0x08, U, {0x00, 0x5F, 1, 29});
    Feed(CMD_MCU, 0x93, U, {});  // a ping reply ends normal mode
    EXPECT_FALSE(link.mNormalMode);

    Feed(CMD_MCU, 0x0C, U, {7});
    EXPECT_EQ(link.mBootloaderVersion, 7);
}

// NOT_READY is not always a failure: on entering upgrade mode and while a chunk is outstanding the
// state stays put, while after a start or an erase it becomes Failed.
TEST_F(Decode, UpgradeAcknowledgementsMoveTheState) {
    struct Step {
        std::uint8_t cmd, sub, code;
        UpgState before, after;
    };
    using S = UpgState;
    // ACK_READY does not always advance the state: for sub 0xA2 it leaves Ready alone, and for
    // flash sub 0x03 it leaves ChipErased alone, although NOT_READY for that same flash sub moves
    // ChipErased to Failed.
    const Step steps[] = {
        {CMD_MCU, 0x01, ACK_READY, S::Enter, S::Start},   {CMD_MCU, 0x01, NOT_READY, S::Enter, S::Enter},  // enter upgrade mode
        {CMD_MCU, 0xA0, ACK_READY, S::Enter, S::Start},
        {CMD_MCU, 0x02, ACK_READY, S::Start, S::Ready},   {CMD_MCU, 0x02, NOT_READY, S::Start, S::Failed},  // start
        {CMD_MCU, 0xA1, 0x55, S::Start, S::Failed},
        {CMD_MCU, 0x03, ACK_READY, S::WaitingBinDataAck, S::Ready},   {CMD_MCU, 0x03, NOT_READY, S::WaitingBinDataAck, S::WaitingBinDataAck},  // chunk: NOT_READY waits
        {CMD_MCU, 0xA2, ACK_READY, S::Ready, S::Ready},   // a chunk acknowledgement out of turn
        {CMD_MCU, 0x04, ACK_READY, S::Finish, S::Finish},
        {CMD_FLASH, 0x02, ACK_READY, S::Start, S::ChipErased}, {CMD_FLASH, 0x02, NOT_READY, S::Start, S::Failed},  // erase
        {CMD_FLASH, 0x03, ACK_READY, S::Start, S::Ready}, {CMD_FLASH, 0x03, NOT_READY, S::ChipErased, S::Failed},  // start
        {CMD_FLASH, 0x03, ACK_READY, S::ChipErased, S::ChipErased},
        {CMD_FLASH, 0x04, ACK_READY, S::WaitingBinDataAck, S::Ready}, {CMD_FLASH, 0x04, NOT_READY, S::WaitingBinDataAck, S::WaitingBinDataAck},  // data
        {CMD_FLASH, 0x05, ACK_READY, S::Finish, S::Finish},
    };
    Configure({});
    for (const Step& s : steps) {
        // The state is set by hand for each row, so the rows do not depend on each other's outcome
        // and can be reordered.
        link.mUpgState = static_cast<std::int32_t>(s.before);
        Feed(s.cmd, s.sub, OP_ACK, {s.code});
        EXPECT_EQ(static_cast<int>(link.UpgStateNow()), static_cast<int>(s.after))
            << "cmd " << int(s.cmd) << " sub " << int(s.sub) << " code " << int(s.code) << " from "
            << static_cast<int>(s.before);
    }
    EXPECT_TRUE(posts.Take().empty());
}

}  // namespace
