// A full scene of DSP values written to the simulated device and read back: every read
// posts the values written (through the device's two documented read-back transforms:
// a one-byte trim reads as the signed gain, the main volume as 6 - the value written).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/DeviceLink.h"
#include "model/Profile.h"
#include "platform/Clock.h"
#include "sim/Sim.h"
#include "tests/link/dsp/PostRecorder.h"

namespace {

using linkdsp::PostRecorder;
using Posts = std::vector<std::string>;

// Fixture that joins a freshly reset simulator holding one device to an open DeviceLink, with a
// PostRecorder that turns what the link posts into text. WriteThenRead does the work of a step: it
// sends the write, drops what has been posted so far, sends the read and hands back what that
// posted. The simulator is reached through static calls, so its state is cleared both before and
// after a test; otherwise one test's stored values could satisfy another's reads.
class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset has to come before Add: it clears what the simulator holds, and the device
        // pointer taken on the next line must belong to the new set-up.
        sim::Simulator::Reset();
        device = &sim::Simulator::Add(sim::DeviceConfig{});
        link = std::make_unique<DeviceLink>();
        // The third number is the mixer input count, 14 here; it fits the widest mask in kMasks,
        // 0x3FFF, which has 14 bits set. OtherModelForms passes 8 and sets up its device to match.
        link->SetModelConfig(95, 16, 14, 0, false);
        link->OpenHIDDevice("sim:0");
        ASSERT_TRUE(link->IsDeviceOpen());
        // These two numbers come back at the start of the recorded posts: ordinary replies read "1
        // +210 ...", while the DSP memory reply goes to the other window and reads "5 +225 ...".
        link->mNotifyWnd = 1;
        link->mMemWnd = 5;
        // Opening the device may already have posted something; taking the posts here and dropping
        // them lets a test start from an empty list.
        posts.Take();
    }
    void TearDown() override {
        // The order matters: the link is closed and destroyed while the simulated device still
        // exists, and only then is the simulator cleared.
        link->CloseHIDDevice(false);
        link.reset();
        sim::Simulator::Reset();
    }

    // The write must be acknowledged and the read answered; the read's posts are returned.
    Posts WriteThenRead(const char* what, const std::function<bool(DeviceLink&)>& write,
                        const std::function<bool(DeviceLink&)>& read) {
        // EXPECT is used because the fatal ASSERT macros need a function returning void. After a
        // failed write the read is therefore still tried, and both results are reported under the
        // step's name.
        EXPECT_TRUE(write(*link)) << what << ": write not acknowledged";
        // Anything posted by the write is dropped here, so the returned list holds only what came
        // after it.
        posts.Take();
        EXPECT_TRUE(read(*link)) << what << ": read not answered";
        return posts.Take();
    }

    // Declared first, so it is in place before the link is created in SetUp and is destroyed after
    // the other members.
    platform::ScopedFakeClock clock;
    PostRecorder posts;
    // Not owned: it points into the simulator, so a Reset leaves it stale. OtherModelForms resets
    // in mid-test and works with its own reference instead.
    sim::Device* device = nullptr;
    std::unique_ptr<DeviceLink> link;
};

// One row of the scene. Both calls take the link as a parameter, so the table can be built without
// a fixture. A false result means the write was not acknowledged or the read not answered.
struct Step {
    const char* what;
    std::function<bool(DeviceLink&)> write, read;
    // Compared as a whole list, so a missing, extra or reordered post fails the step as surely as
    // a wrong value.
    Posts expected;
};

// One value for each of channels 0 to 15. The zero is deliberate: it is reported in a different
// post form from the non-zero values. The others have at most five significant digits, so printing
// with %g gives them back unrounded.
const float kDelays[16] = {0, 0.021f, 1.25f, 2.5f, 3.333f, 4.0f, 5.005f, 6.75f,
                           7.1f, 8.0f, 9.999f, 10.5f, 11.0f, 12.25f, 13.0f, 14.999f};
// In the one-byte form 12.5 loses its fraction and reads back as -12, while 60 and 3 become -60
// and -3. In the form with fractions, used by OtherModelForms, 12.5 is kept and reads back as
// -12.5.
const float kTrims[4] = {0, 12.5f, 60.0f, 3.0f};  // attenuation; the device reads back whole gains
// Several steps share this array and start at different places in it: from index 1 the first two
// values are 0 and 1, from index 2 they are 1 and 1. Changing an element therefore changes the
// expected posts of many steps.
const std::uint8_t kBytes[4] = {1, 0, 1, 1};
const std::uint8_t kTypes[3] = {1, 7, 28};
// The second and third masks need more than one byte. With eight mixer inputs only the low byte
// travels, so 0x2005 turns into 0x05.
const std::uint32_t kMasks[3] = {0x0001, 0x2005, 0x3FFF};
// A pair is packed into one byte, first channel in the high four bits: {0, 1} gives 1 and {4, 5}
// gives 4 * 16 + 5 = 69, the two leading numbers of the expected Link post.
const LinkPair kPairs[2] = {{0, 1}, {4, 5}};
const InputEqBandValue kInputBands[2] = {{1000, 1.05f, -3.5f}, {20000, 9.0f, 12.0f}};
const std::uint8_t kMixTrims[3] = {100, 0, 55};
// Read back as threshold -12.5, attack 20 and release 1500. This form carries no ratio or knee,
// and the expected post shows both as 0.
const Compressor2Entry kComp2[1] = {{-12.5f, 20, 1500}};
// 1234 does not fit in one byte, so the step also covers a two-byte value.
const std::uint16_t kDistances[2] = {1234, 0};
const std::uint8_t kBridge[8] = {1, 0, 0, 1, 0, 0, 0, 1};

// Builds the table in which a write is paired with a read of the same setting. The writes that
// take a final flag pass true, the immediate form; with false they would depend on the command
// queue, which this fixture leaves switched off. The argument order differs between neighbours:
// the plain cross-source call names its channel third, the CS47048 one names it last, though both
// are read back with channel 1 third.
std::vector<Step> Scene() {
    using L = DeviceLink;
    // The steps run in this order on one device, and what a step stores stays there for the later
    // ones, so a new step should use an address of its own. Some values test a conversion: main
    // volume 26 reads as 6 - 26 = -20, a noise gate gain of 60 is cut to 48, and remote channel
    // 0x0102 is posted as 258. In the by-output trim step, inputs 6 and 7 of output 2 are written;
    // reading input 7 gives the second value, 0.
    return {
        {"source", [](L& l) { return l.Source_Switch_Ctrl(83, true); }, [](L& l) { return l.Get_Source(); },
         {"1 +210 0x01: value 83"}},
        {"main volume", [](L& l) { return l.Main_Volume_Ctrl(26, true); }, [](L& l) { return l.Get_Main_Volume(); },
         {"1 +210 0x02: value -20"}},
        {"subwoofer volume", [](L& l) { return l.Subwoofer_Volume_Ctrl(5, true); },
         [](L& l) { return l.Get_Subwoofer_Volume(); }, {"1 +210 0x03: value 5"}},
        {"main mute", [](L& l) { return l.Mute_Ctrl(1, true); }, [](L& l) { return l.Get_Mute(); },
         {"1 +210 0x04: value 1"}},
        {"crossover",
         [](L& l) {
             // The high-pass and low-pass halves are written separately, but a single read returns
             // both in one post. The && skips the second write if the first is not acknowledged.
             return l.Filter_Ctrl(0, 0, 2, kFilterHighPass, 1, 80, 4, true) &&
                    l.Filter_Ctrl(0, 0, 2, kFilterLowPass, 2, 5000, 2, true);
         },
         [](L& l) { return l.Get_Filter(0, 0, 2, 2); }, {"1 +210 0x05: Filter s0 c2 hp(1 80 4) lp(2 5000 2)"}},
        {"eq bands",
         [](L& l) {
             // The four bands mix low and high frequencies, Q values from 0.5 to 9, gains on both
             // sides of zero and both filter types. One read of bands 0 to 3 answers with a post
             // per band, in band order.
             return l.EQ_Ctrl(0, 0, 2, 0, 1000, 1.05f, -3.5f, 0, true) &&
                    l.EQ_Ctrl(0, 0, 2, 1, 20, 0.5f, -17.7f, 0, true) &&
                    l.EQ_Ctrl(0, 0, 2, 2, 20000, 9.0f, 12.0f, 1, true) &&
                    l.EQ_Ctrl(0, 0, 2, 3, 12500, 5.8f, 0.0f, 1, true);
         },
         [](L& l) { return l.Get_EQ(0, 0, 2, 0, 3); },
         {"1 +210 0x06: EqBand s0 c2 b0 f1000 q1.05 g-3.5 t0", "1 +210 0x06: EqBand s0 c2 b1 f20 q0.5 g-17.7 t0",
          "1 +210 0x06: EqBand s0 c2 b2 f20000 q9 g12 t1", "1 +210 0x06: EqBand s0 c2 b3 f12500 q5.8 g0 t1"}},
        {"eq of a device scene", [](L& l) { return l.EQ_Ctrl(3, 0, 15, 30, 63, 2.35f, 6.6f, 0, true); },
         [](L& l) { return l.Get_EQ(3, 0, 15, 30, 30); }, {"1 +210 0x06: EqBand s3 c15 b30 f63 q2.35 g6.6 t0"}},
        {"delays", [](L& l) { return l.Delay_Ctrl(0, 0, 0, 15, kDelays, true); }, [](L& l) { return l.Get_Delay(0, 0, 0, 15); },
         [] {
             // Built in a loop because the post form depends on the value: channel 0, with delay
             // 0, is expected as "byte 0", the others as "float" with the number, such as "float
             // 0.021" for channel 1.
             Posts p;
             for (int c = 0; c < 16; ++c)
                 p.push_back(linkdsp::Fmt("1 +210 0x07: ChValue s0 c%d ", c) +
                             (kDelays[c] == 0 ? std::string("byte 0") : linkdsp::Fmt("float %g", double(kDelays[c]))));
             return p;
         }()},
        {"trims", [](L& l) { return l.Trim_Ctrl(0, 0, 4, 7, kTrims, true); }, [](L& l) { return l.Get_Trim(0, 0, 4, 7); },
         {"1 +210 0x08: ChValue s0 c4 byte 0", "1 +210 0x08: ChValue s0 c5 float -12",
          "1 +210 0x08: ChValue s0 c6 float -60", "1 +210 0x08: ChValue s0 c7 float -3"}},
        {"channel mutes", [](L& l) { return l.Mute_Ch_Ctrl(0, 0, 0, 3, kBytes, true); },
         [](L& l) { return l.Get_Mute_Ch(0, 0, 0, 3); },
         {"1 +210 0x09: ChValue s0 c0 byte 1", "1 +210 0x09: ChValue s0 c1 byte 0", "1 +210 0x09: ChValue s0 c2 byte 1",
          "1 +210 0x09: ChValue s0 c3 byte 1"}},
        {"phases", [](L& l) { return l.Phase_Ctrl(0, 0, 12, 13, kBytes, true); }, [](L& l) { return l.Get_Phase(0, 0, 12, 13); },
         {"1 +210 0x0a: ChValue s0 c12 byte 1", "1 +210 0x0a: ChValue s0 c13 byte 0"}},
        {"solo", [](L& l) { return l.Solo_Ctrl(0, 0, 8, 8, kBytes, true); }, [](L& l) { return l.Get_Ch_Solo(0, 0, 8, 8); },
         {"1 +210 0x34: ChValue s0 c8 byte 1"}},
        {"speaker types", [](L& l) { return l.CH_Type_Ctrl(0, 0, 0, 2, kTypes, true); },
         [](L& l) { return l.Get_CH_Type(0, 0, 0, 2); },
         {"1 +210 0x0d: ChValue s0 c0 byte 1", "1 +210 0x0d: ChValue s0 c1 byte 7", "1 +210 0x0d: ChValue s0 c2 byte 28"}},
        {"eq bypass", [](L& l) { return l.PEQ_Bypass_Ctrl(0, 0, 1, 2, std::span(kBytes).subspan(1), true); },
         [](L& l) { return l.Get_PEQ_Bypass(0, 0, 1, 2); },
         {"1 +210 0x12: ChValue s0 c1 byte 0", "1 +210 0x12: ChValue s0 c2 byte 1"}},
        {"compressor switches", [](L& l) { return l.Compressor_Ch_Ctrl(0, 0, 0, 0, kBytes, true); },
         [](L& l) { return l.Get_Compressor_Ch_On(0, 0, 0, 0); }, {"1 +210 0x49: ChValue s0 c0 byte 1"}},
        {"mixer", [](L& l) { return l.Mix_Ch_Ctrl(0, 3, 0, 2, kMasks, true); }, [](L& l) { return l.Get_Mix_Ch(0, 3, 0, 2); },
         {"1 +210 0x0b: Mix s0 src3 out0 mask 0x1", "1 +210 0x0b: Mix s0 src3 out1 mask 0x2005",
          "1 +210 0x0b: Mix s0 src3 out2 mask 0x3fff"}},
        {"links", [](L& l) { return l.CH_Link_Ctrl(0, 1, kPairs, true); }, [](L& l) { return l.Get_CH_Link(0); },
         {"1 +210 0x0e: Link s0 flag1 [1 69 0 0 0 0 0 0 0 0 0 0 0 0 0 0]"}},
        {"lock", [](L& l) { return l.CH_Lock_Ctrl(0, 1, true); }, [](L& l) { return l.Get_CH_Lock(0); },
         {"1 +210 0x0f: Lock s0 1"}},
        {"input trims", [](L& l) { return l.Input_Trim_Ctrl(0, 4, 0, 2, kMixTrims, true); },
         [](L& l) { return l.Get_Input_Trim(0, 4, 0, 2); }, {"1 +210 0x20: InputBytes s0 src4 0~2 [100 0 55 0 0 0 0 0]"}},
        {"input mutes", [](L& l) { return l.Mute_Input_Ch_Ctrl(0, 4, 1, 2, kBytes, true); },
         [](L& l) { return l.Get_Mute_Input_Ch(0, 4, 1, 2); }, {"1 +210 0x21: InputBytes s0 src4 1~2 [0 1 0 0 0 0 0 0]"}},
        {"input phases", [](L& l) { return l.Input_Phase_Ctrl(0, 4, 3, 3, kBytes, true); },
         [](L& l) { return l.Get_Phase_Input_Ch(0, 4, 3, 3); }, {"1 +210 0x22: InputBytes s0 src4 3~3 [0 0 0 1 0 0 0 0]"}},
        {"input eq", [](L& l) { return l.Input_EQ_Ctrl(0, 4, 1, 0, 1, kInputBands, true); },
         [](L& l) { return l.Get_Input_EQ(0, 4, 1, 0, 1); },
         {"1 +210 0x23: EqBand s0 c1 b0 f1000 q1.05 g-3.5 t0", "1 +210 0x23: EqBand s0 c1 b1 f20000 q9 g12 t0"}},
        {"input mix trims", [](L& l) { return l.Input_Mix_Trim_Ctrl(0, 4, 5, 0, 2, kMixTrims, true); },
         [](L& l) { return l.Get_Input_Mix_CH_Trim(0, 4, 5, 0, 2); },
         {"1 +210 0x24: InputMixTrim s0 src4 in5 0~2 [100 0 55 0]"}},
        {"input mix trims by output", [](L& l) { return l.Input_Mix_Trim_Ctrl2(0, 4, 6, 7, 2, kMixTrims, true); },
         [](L& l) { return l.Get_Input_Mix_CH_Trim(0, 4, 7, 2, 2); },
         {"1 +210 0x24: InputMixTrim s0 src4 in7 2~2 [0 0 0 0]"}},
        {"eq reset to the device's bands",
         [](L& l) {
             // The band is first given values unlike the reset ones (333 Hz, Q 2, +6 dB). Without
             // that write, a reset that did nothing could still read back as 1000 Hz, Q 5.8 and 0
             // dB.
             const std::uint8_t channels[] = {9};
             return l.EQ_Ctrl(0, 0, 9, 17, 333, 2.0f, 6.0f, 0, true) && l.PEQ_Reset_Ctrl(0, 0, channels, true);
         },
         [](L& l) { return l.Get_EQ(0, 0, 9, 17, 17); }, {"1 +210 0x06: EqBand s0 c9 b17 f1000 q5.8 g0 t0"}},
        {"input threshold", [](L& l) { return l.Input_Ch_Threshold_Ctrl(-60, true); },
         [](L& l) { return l.Get_Input_Threshold(0, 0, true); }, {"1 +210 0x26: value -60"}},
        {"high-pass Q modes", [](L& l) { return l.HPF_Q_Fact_Ctrl(0, 0, 0, 1, kBytes, true); },
         [](L& l) { return l.Get_HPF_Q_Fact_Mode(0, 0, 0, 1); }, {"1 +210 0x37: QFact s0 src0 0~1 [1 0 0 0]"}},
        {"low-pass Q modes", [](L& l) { return l.LPF_Q_Fact_Ctrl(0, 0, 2, 3, std::span(kBytes).subspan(2), true); },
         [](L& l) { return l.Get_LPF_Q_Fact_Mode(0, 0, 2, 3); }, {"1 +210 0x38: QFact s0 src0 2~3 [0 0 1 1]"}},
        {"mix type", [](L& l) { return l.Mix_Type_Ctrl(0, 2, 1, true); }, [](L& l) { return l.Get_Mix_Type(0, 2); },
         {"1 +210 0x36: MixType s0 src2 1"}},
        {"mix type 2", [](L& l) { return l.Mix_Type2_Ctrl(0, 2, 3, true); }, [](L& l) { return l.Get_Mix_Type2(0, 2); },
         {"1 +210 0x83: MixType s0 src2 3"}},
        {"factory preset", [](L& l) { return l.Factory_Preset_Ctrl(2); }, [](L& l) { return l.Get_Factory_Preset(); },
         {"1 +210 0x39: value 2"}},
        {"set-up mode", [](L& l) { return l.Setup_Mode_Ctrl(1); }, [](L& l) { return l.Get_Setup_Mode(); },
         {"1 +210 0x3a: value 1"}},
        {"auto effect", [](L& l) { return l.Auto_Effect_Ctrl(0, 1, true); }, [](L& l) { return l.Get_AUTO_ON(); },
         {"1 +210 0x3b: value 1"}},
        {"compressor",
         [](L& l) { return l.Compressor_Ctrl(0, 0, 3, 1, -12.5f, 4.5f, 2.0f, 10, 1000, true); },
         [](L& l) { return l.Get_Compressor(0, 0, 3, 3); },
         {"1 +210 0x3e: Comp s0 c3 byp1 thr-12.5 ratio4.5 att10 rel1000 knee2"}},
        {"second compressor form", [](L& l) { return l.Compressor_Ctrl2(0, 0, 5, 5, kComp2, true); },
         [](L& l) { return l.Get_Compressor2(0, 0, 5, 5); },
         {"1 +210 0x4a: Comp s0 c5 byp0 thr-12.5 ratio0 att20 rel1500 knee0"}},
        {"amplifier mute", [](L& l) { return l.Amp_Mute_Ctrl(1, true); }, [](L& l) { return l.Get_Amp_Mute(); },
         {"1 +210 0x3f: value 1"}},
        {"dsp memory", [](L& l) { return l.Set_MemData(0x1234, 0xDEADBEEF, true); },
         [](L& l) { return l.Get_MemData(0x1234); }, {"5 +225 0x42: Mem 0x00001234 0xdeadbeef"}},
        {"speaker distances", [](L& l) { return l.Spk_Dist_Ctrl(0, 0, 0, 1, kDistances, true); },
         [](L& l) { return l.Get_Spk_Dist(0, 0, 0, 1); }, {"1 +210 0x43: SpkDist s0 src0 0~1 [1234 0 0 0]"}},
        {"mix source", [](L& l) { return l.Mix_Source_Switch_Ctrl(7, true); }, [](L& l) { return l.Get_Mix_Source(); },
         {"1 +210 0x44: value 7"}},
        {"remote outputs", [](L& l) { return l.Rem_Out_Ctrl(1, 0, true); }, [](L& l) { return l.Get_Rem_Out(); },
         {"1 +210 0x45: Pair 1 0"}},
        {"cross-source mix", [](L& l) { return l.Cross_Source_Mix_Ctrl(0, 2, 1, 3, 4, 50, true); },
         [](L& l) { return l.Get_Mix_Source2(0, 2, 1); }, {"1 +210 0x47: Cross s0 src2 c1 src2 3 c2 4 g50"}},
        {"cross-source mix CS47048", [](L& l) { return l.Cross_Source_Mix_Ctrl_CS47048(0, 2, 5, 3, 1, true); },
         [](L& l) { return l.Get_Mix_Source2_CS47048(0, 2, 1); }, {"1 +210 0x4d: Cross s0 src2 c1 src2 5 c2 3 g0"}},
        {"speaker impedance", [](L& l) { return l.Spk_Ohm_Ctrl(2, true); }, [](L& l) { return l.Get_Spk_Ohm(); },
         {"1 +210 0x4b: value 2"}},
        {"bridge", [](L& l) { return l.Output_Bridge_Ctrl(0, 0, kBridge, true); },
         [](L& l) { return l.Get_Ouput_Bridge(0, 0, 8); }, {"1 +210 0x4c: Bridge s0 src0 n8 [1 0 0 1 0 0 0 1]"}},
        {"noise gate", [](L& l) { return l.Noise_Gate_Ctrl(1, true); }, [](L& l) { return l.Get_Noise_Gate(); },
         {"1 +210 0x4e: value 1"}},
        {"noise gate gain, limited", [](L& l) { return l.Noise_Gate_Drc_Gain_Ctrl(60, true); },
         [](L& l) { return l.Get_Noise_Gate_Gain(); }, {"1 +210 0x4f: value 48"}},
        {"noise gate threshold", [](L& l) { return l.Noise_Gate_Threshold_Ctrl(12, true); },
         [](L& l) { return l.Get_Noise_Gate_Threshold(); }, {"1 +210 0x50: value 12"}},
        {"impedance of outputs 13 and 21", [](L& l) { return l.Spk_Ohm13_21_Ctrl(1, 2, true); },
         [](L& l) { return l.Get_Spk_Ohm13_21(); }, {"1 +210 0x51: Pair 1 2"}},
        {"remote channel", [](L& l) { return l.Sel_Remote_CH_Ctrl(0x0102, true); },
         [](L& l) { return l.Get_Sel_Remote_CH(); }, {"1 +210 0x32: value 258"}},
        {"speaker config", [](L& l) { return l.Spk_Config_Ctrl(3, true); }, [](L& l) { return l.Get_Speaker_Config(); },
         {"1 +210 0x35: SpkConfig 3"}},
    };
}

// The model settings handed to SetModelConfig change the wire forms; a device of the
// same forms reads back what was written.
TEST_F(RoundTrip, OtherModelForms) {
    // SetUp has already opened a link to a device with the default forms. It is closed before the
    // simulator is cleared, and the same link object is then set up anew.
    link->CloseHIDDevice(false);
    sim::Simulator::Reset();
    // These settings must agree with the SetModelConfig call below: if only one side used the
    // wider Q, the trim fraction or eight inputs, the two would read the same bytes differently.
    sim::DeviceConfig cfg;
    cfg.eqQ16Bit = true;
    cfg.trimFraction = true;
    cfg.mixInputCount = 8;
    sim::Device& dev = sim::Simulator::Add(cfg);
    link->SetModelConfig(95, 16, 8, 1, true);
    link->OpenHIDDevice(cfg.path);
    ASSERT_TRUE(link->IsDeviceOpen());
    posts.Take();

    // Emptied so that front() below is the EQ write and not a frame from opening the device.
    sim::Simulator::ClearTrace();
    ASSERT_TRUE(link->EQ_Ctrl(0, 0, 2, 5, 1000, 1.5f, -3.5f, 0, true));
    // The length 0x0E counts command, sub-command, operation and 11 data bytes. Q 1.5 travels as 1
    // and 0x01F4, that is 500 thousandths. The gain is offset by 18: -3.5 becomes 14.5, sent as 14
    // and 5. The last byte brings the sum from the length byte onwards to zero modulo 256.
    EXPECT_EQ(sim::Simulator::Trace().front().bytes,
              (std::vector<std::uint8_t>{0xAA, 0x55, 0x0E, 0x01, 0x06, 0xBB, 0x00, 0x00, 0x02, 0x05, 0x03, 0xE8, 0x01,
                                         0x01, 0xF4, 0x0E, 0x05, 0x35}));
    ASSERT_TRUE(link->Get_EQ(0, 0, 2, 5, 5));
    EXPECT_EQ(posts.Take(), Posts{"1 +210 0x06: EqBand s0 c2 b5 f1000 q1.5 g-3.5 t0"});

    // Attenuation in whole dB and hundredths, read back as the negated attenuation.
    ASSERT_TRUE(link->Trim_Ctrl(0, 0, 4, 7, kTrims, true));
    // Channel 5 is the second of channels 4 to 7 and so takes 12.5, stored as 12 and 50.
    EXPECT_EQ(dev.Param(0, 0x08, 0, 5), (std::vector<std::uint8_t>{12, 50}));
    ASSERT_TRUE(link->Get_Trim(0, 0, 5, 6));
    EXPECT_EQ(posts.Take(), (Posts{"1 +210 0x08: ChValue s0 c5 float -12.5", "1 +210 0x08: ChValue s0 c6 float -60"}));

    // Eight mixer inputs: one byte per mask.
    ASSERT_TRUE(link->Mix_Ch_Ctrl(0, 1, 0, 1, kMasks, true));
    // The second mask, 0x2005, was meant for output 1; its upper bits have no place in one byte,
    // and 0x05 remains.
    EXPECT_EQ(dev.Param(0, 0x0B, 1, 1), std::vector<std::uint8_t>{0x05});
    ASSERT_TRUE(link->Get_Mix_Ch(0, 1, 0, 1));
    EXPECT_EQ(posts.Take(), (Posts{"1 +210 0x0b: Mix s0 src1 out0 mask 0x1", "1 +210 0x0b: Mix s0 src1 out1 mask 0x5"}));
}

TEST_F(RoundTrip, EveryParameterReadsBackAsWritten) {
    // EXPECT lets the remaining steps run after a mismatch, so one run shows all the parameters
    // that differ.
    for (const Step& s : Scene()) EXPECT_EQ(WriteThenRead(s.what, s.write, s.read), s.expected) << s.what;
}

// A write queued by the command thread reaches the device as the immediate form does:
// the cross-source automatic block travels whole either way.
TEST_F(RoundTrip, CrossSourceBlockImmediateAndQueued) {
    std::uint8_t block[52];
    // Steps of 5 modulo 256 give 52 different values (1, 6, 11 and so on, ending with 256, which
    // wraps to 0), so a shifted, swapped or cut block cannot pass for the right one.
    for (int i = 0; i < 52; ++i) block[i] = static_cast<std::uint8_t>(i * 5 + 1);
    ASSERT_TRUE(link->CS_Auto_Ctrl(block, true));
    EXPECT_EQ(device->Setting(sim::kCmdDsp, 0x3D), std::vector<std::uint8_t>(block, block + 52));

    // One byte is changed because the device already holds the first block; with the same bytes, a
    // queued write that never arrived would go unnoticed.
    block[0] = 0xAB;
    // Queued writes are turned away until this call, as QueuedWritesDroppedWhileQueueingIsOff
    // shows.
    link->EnableCmdCtrl();
    ASSERT_TRUE(link->CS_Auto_Ctrl(block, false));
    // A generous real-time bound turns a fault into a failure instead of a hang.
    ASSERT_TRUE(link->WaitQueueIdle(20000));
    EXPECT_EQ(device->Setting(sim::kCmdDsp, 0x3D), std::vector<std::uint8_t>(block, block + 52));

    // The held block goes out as its own bytes.
    CsAutoBlock held;
    held.SetDefaults();
    held.scene = 0;
    // A value set on top of the defaults, so the block sent is not simply the default one.
    held.levels[2] = -3.25f;
    std::uint8_t expected[CsAutoBlock::kSize];
    // The expectation comes from the block's own encoder: what is checked is that this overload
    // sends those bytes unchanged.
    held.ToBytes(expected);
    ASSERT_TRUE(link->CS_Auto_Ctrl(held, true));
    EXPECT_EQ(device->Setting(sim::kCmdDsp, 0x3D), std::vector<std::uint8_t>(expected, expected + 52));
}

// What the device stores is the exact encoding: a clamped EQ gain arrives as +12 dB, a
// range whose last channel is below its first carries only its header.
TEST_F(RoundTrip, DeviceHoldsTheExactBytes) {
    ASSERT_TRUE(link->EQ_Ctrl(0, 0, 1, 4, 1000, 1.5f, 15.0f, 0, true));
    // 1000 is 0x03E8 and Q 1.5 is 1 and 50 hundredths. The requested 15 dB is cut to 12 and stored
    // with the offset of 18 as 30, or 0x1E, followed by 0 tenths.
    EXPECT_EQ(device->Param(0, 0x06, 0, 1, 4), (std::vector<std::uint8_t>{0x03, 0xE8, 0x01, 0x32, 0x1E, 0x00}));

    sim::Simulator::ClearTrace();
    ASSERT_TRUE(link->Mute_Ch_Ctrl(0, 0, 5, 4, kBytes, true));
    const auto trace = sim::Simulator::Trace();
    // Stops the test here if nothing was sent, since front() on an empty list is undefined.
    ASSERT_FALSE(trace.empty());
    // The length 7 is three bytes for command, sub-command and operation plus the four header
    // bytes 0, 0, 5 and 4. No mute value follows, although four were offered, and the write is
    // still acknowledged.
    EXPECT_EQ(trace.front().bytes, (std::vector<std::uint8_t>{0xAA, 0x55, 0x07, 0x01, 0x09, 0xBB, 0, 0, 5, 4, 0x2B}));
}

// Both calls must fail before a frame is sent, for different reasons: the first asks for the
// queue, which was never enabled; the second is immediate but names channels 0 to 20, which is 21
// values where kDelays has 16.
TEST_F(RoundTrip, QueuedWritesDroppedWhileQueueingIsOff) {
    sim::Simulator::ClearTrace();
    EXPECT_FALSE(link->Trim_Ctrl(0, 0, 0, 0, std::span(kTrims).subspan(1), false));
    EXPECT_FALSE(link->Delay_Ctrl(0, 0, 0, 20, kDelays, true));  // more values than given: nothing sent
    EXPECT_TRUE(sim::Simulator::Trace().empty());
}

}  // namespace
