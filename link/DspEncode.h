#pragma once
// Data bytes of the DSP parameter commands (packet type 1): one pure function per write
// with a layout of its own, plus the value encodings they share. DeviceLink's command
// members frame and send these bytes; the tests compare them with fixed vectors.
//
// Encodings: multi-byte numbers are big-endian, except the DSP memory address and data
// word (little-endian). Decimal digits travel in separate bytes, each computed by
// truncation toward zero, in single precision, in the order the wire gives: a whole part,
// then the digits of the fraction. Truncation is taken of the decimal that the float
// stands for: 0.53f is 0.529999971 in binary, and a literal float truncation would send
// 0.52 (and 1.05 as 1.04, -17.7 dB as -17.8 dB), so that read-backs drift by one digit.
// Values outside the range their field can carry are clamped to it, never wrapped.
#include <cstdint>
#include <span>
#include <vector>

using DspData = std::vector<std::uint8_t>;

// The model settings that change the wire format (DeviceLink::SetModelConfig).
struct DspWireConfig {
    int mixInputCount = 14;   // mixer mask width: 1 byte up to 8 inputs, 2 up to 16, 3 up to 24, else 4
    bool trimFraction = false;  // trims as whole dB and hundredths
    bool eqQ16Bit = false;      // EQ Q fraction as 16-bit thousandths, else one byte of hundredths
};

// The filter byte of Filter_Ctrl.
inline constexpr std::uint8_t kFilterLowPass = 1;
inline constexpr std::uint8_t kFilterHighPass = 2;

struct LinkPair {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
};

// One band of Input_EQ_Ctrl.
struct InputEqBandValue {
    std::int32_t freq = 0;  // Hz
    float q = 0;
    float gain = 0;  // dB
};

// One channel of Compressor_Ctrl2.
struct Compressor2Entry {
    float threshold = 0;        // dB
    std::int32_t attack = 0;    // ms
    std::uint32_t release = 0;  // ms
};

namespace dspwire {

// Value encodings, shared with the decoders' tests.
int MixMaskWidth(int mixInputCount);
void PutU16(DspData& out, int value);                    // clamped to 0..65535
void PutFreq(DspData& out, int hz);                      // 16-bit
void PutEqGain(DspData& out, float gainDb, int type);    // 2 bytes
void PutEqQ(DspData& out, float q, bool q16);            // 2 or 3 bytes
void PutDelay(DspData& out, float ms);                   // 3 bytes
void PutTrim(DspData& out, float attenuationDb, bool fraction);  // 1 or 2 bytes
void PutMixMask(DspData& out, std::uint32_t mask, int width);
void PutLe32(DspData& out, std::uint32_t value);

// Ranged writes: scene, source, first, last, then one value per channel of first..last
// taken from the start of `values`. A range with last below first carries no values. When
// `values` holds fewer entries than the range needs, the result is empty (nothing to send).
DspData RangedBytes(int scene, int source, int first, int last, std::span<const std::uint8_t> values);
DspData RangedDelay(int scene, int source, int first, int last, std::span<const float> ms);
DspData RangedTrim(const DspWireConfig& cfg, int scene, int source, int first, int last,
                   std::span<const float> attenuationDb);
DspData RangedMix(const DspWireConfig& cfg, int scene, int source, int firstOut, int lastOut,
                  std::span<const std::uint32_t> masks);
DspData RangedSpkDist(int scene, int source, int first, int last, std::span<const std::uint16_t> hundredths);
DspData RangedCompressor2(int scene, int source, int first, int last, std::span<const Compressor2Entry> entries);

DspData MainVolume(float volume);  // one signed byte
DspData Filter(int scene, int source, int channel, int filter, int type, int freq, int slope);
DspData Eq(const DspWireConfig& cfg, int scene, int source, int channel, int band, int freq, float q,
           float gainDb, int type);
// Every encoder returns an empty vector for a request it cannot form; DeviceLink sends
// nothing then, nor anything longer than the 57 bytes one report carries.
DspData Remap(int scene, int second, int channel, std::span<const std::uint8_t> inputs);
DspData Link(int scene, int linkFlag, std::span<const LinkPair> pairs);
DspData Bypass(int scene, int second, int bypass);
DspData PeqReset(int scene, int source, std::span<const std::uint8_t> channels);
DspData Irc(int on, int channelMask, int eqMode);
DspData InputEq(int scene, int source, int channel, int firstBand, int lastBand,
                std::span<const InputEqBandValue> bands);
DspData InputMixTrim(int scene, int source, int input, int firstOut, int lastOut,
                     std::span<const std::uint8_t> trims);
DspData InputMixTrim2(int scene, int source, int firstIn, int lastIn, int output,
                      std::span<const std::uint8_t> trims);
DspData SignedByte(int value);  // clamped to -128..127
DspData Compressor(int scene, int source, int channel, int bypass, float thresholdDb, float ratio,
                   float kneeDb, int attackMs, int releaseMs);
DspData MemData(std::uint32_t address, std::uint32_t data);
DspData MemRequest(std::uint32_t address);
DspData Bridge(int scene, int source, std::span<const std::uint8_t> flags);
DspData NoiseGateIndex(int index, int limit);  // 0, then the index limited to 0..limit

}  // namespace dspwire
