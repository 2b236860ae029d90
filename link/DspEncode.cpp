/*
 * Turns parameter values into the byte vectors that the device commands carry. Each builder writes
 * its addressing bytes first and then appends its values to the same vector, so the order of the
 * calls is the order on the wire. Fractional values are limited by ClampF, turned into a whole
 * count of units by TruncUnits, and split into digits by division and remainder. Builders that
 * take a range ask RangeCount first and return an empty vector if the caller's span is too short.
 * Nothing is kept between calls.
 */
#include "link/DspEncode.h"

#include "link/Frame.h"

#include <algorithm>
#include <cmath>

namespace dspwire {
namespace {

// trunc(value x units) for the decimal that `value` stands for. A float carries about 7
// significant digits, so a product that lies within a few float steps of a whole number
// (measured against `magnitude`, the size of the numbers that went into `value`) is that
// number: 0.53f x 100 is 52.9999971 and means 53. Anything further off is truncated
// toward zero as the wire rule says (0.537 dB still sends 53 hundredths).
std::int64_t TruncUnits(double value, double units, double magnitude) {
    const double v = value * units;
    const double nearest = std::nearbyint(v);
    // 2^-21 is four times the relative step of a float (2^-23). For 0.53f x 100 the slack is about
    // 0.000025 and the product is only 0.000003 below 53, so 53 is returned. For 0.537 the
    // distance is 0.3 and truncation decides.
    const double slack = std::fabs(magnitude) * units * 0x1p-21;
    if (std::fabs(v - nearest) <= slack) return static_cast<std::int64_t>(nearest);
    return static_cast<std::int64_t>(std::trunc(v));
}

// NaN has to be caught before std::clamp: its comparisons would both be false and NaN would come
// back, and converting that to an integer is undefined. Infinities end at the bounds.
float ClampF(float v, float lo, float hi) {
    if (std::isnan(v)) return lo;
    return std::clamp(v, lo, hi);
}

// Takes the low eight bits and does not clamp, so -1 goes out as FF. It is used for indexes, flags
// and codes rather than for measured values.
std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

// The four bytes that open a ranged write. The range sits at bytes 2 and 3, where
// DecodeInputTrimCh also expects it in a reply.
void PutHeader(DspData& out, int scene, int source, int first, int last) {
    out.push_back(Byte(scene));
    out.push_back(Byte(source));
    out.push_back(Byte(first));
    out.push_back(Byte(last));
}

// Number of values of first..last, or -1 when `available` does not cover them.
int RangeCount(int first, int last, std::size_t available) {
    // A reversed range is not an error: the count is 0 and the caller still sends its header
    // bytes.
    if (last < first) return 0;
    // Computed in 64 bits because last - first + 1 can overflow an int. The narrowing below comes
    // after the comparison with `available`.
    const long long n = static_cast<long long>(last) - first + 1;
    if (n > static_cast<long long>(available)) return -1;
    return static_cast<int>(n);
}

}  // namespace

// One bit per mixer input, rounded up to whole bytes: 14 inputs need 2 bytes. Above 24 the width
// stays at 4, the size of the 32-bit masks.
int MixMaskWidth(int mixInputCount) {
    if (mixInputCount <= 8) return 1;
    if (mixInputCount <= 16) return 2;
    if (mixInputCount <= 24) return 3;
    return 4;
}

void PutU16(DspData& out, int value) {
    std::uint8_t b[2];
    wire::PutBe16(b, value);
    out.push_back(b[0]);
    out.push_back(b[1]);
}

void PutFreq(DspData& out, int hz) { PutU16(out, hz); }

// The two bytes hold the filter type in the top three bits, the whole part of gain + 18 in the
// lower five, and then the tenths. Type 1 at 0 dB gives 32 00 in hex.
void PutEqGain(DspData& out, float gainDb, int type) {
    const float g = ClampF(gainDb, -18.0f, 12.0f);
    const float shifted = g + 18.0f;  // 0..30, single precision as on the wire
    // The magnitude is that of the numbers before the addition, because their rounding error
    // survives it. -17.7f + 18 is 0.2999992; measured against 0.3 alone, the slack would be too
    // small and 2 tenths would be sent instead of 3.
    const auto tenths = TruncUnits(shifted, 10, 18.0 + std::fabs(g));
    const int whole = static_cast<int>(tenths / 10);
    // The clamp keeps the whole part within 0..30, so it fits five bits and cannot spill into the
    // type.
    out.push_back(static_cast<std::uint8_t>(((type & 7) << 5) + (whole % 32)));
    out.push_back(static_cast<std::uint8_t>(tenths % 10));
}

// A Q of 1.414 becomes 1414 thousandths, sent as 01 01 9E, or 141 hundredths, sent as 01 29. The
// upper limits differ so that the whole part still fits one byte with the largest fraction of each
// format.
void PutEqQ(DspData& out, float q, bool q16) {
    if (q16) {
        const float v = ClampF(q, 0.0f, 255.999f);
        const auto thousandths = TruncUnits(v, 1000, v);
        out.push_back(static_cast<std::uint8_t>(thousandths / 1000));
        PutU16(out, static_cast<int>(thousandths % 1000));
    } else {
        const float v = ClampF(q, 0.0f, 255.99f);
        const auto hundredths = TruncUnits(v, 100, v);
        out.push_back(static_cast<std::uint8_t>(hundredths / 100));
        out.push_back(static_cast<std::uint8_t>(hundredths % 100));
    }
}

void PutDelay(DspData& out, float ms) {
    const float d = ClampF(ms, 0.0f, 255.999f);
    // Working in whole microseconds keeps the split exact: 12.345 ms is 12345, sent as 0C and then
    // 345 as 01 59.
    const auto us = TruncUnits(d, 1000, d);
    out.push_back(static_cast<std::uint8_t>(us / 1000));
    PutU16(out, static_cast<int>(us % 1000));
}

void PutTrim(DspData& out, float attenuationDb, bool fraction) {
    // Attenuation is a positive number here, so a negative value becomes 0.
    const float t = ClampF(attenuationDb, 0.0f, fraction ? 255.99f : 255.0f);
    const auto hundredths = TruncUnits(t, 100, t);
    out.push_back(static_cast<std::uint8_t>(hundredths / 100));
    // Without the fraction the hundredths are dropped, not rounded: 3.75 dB sends 3, and with it 3
    // and 75.
    if (fraction) out.push_back(static_cast<std::uint8_t>(hundredths % 100));
}

void PutMixMask(DspData& out, std::uint32_t mask, int width) {
    // Highest byte first, so mask 0x0103 at width 2 is 01 03. Bits above the width are not sent.
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(mask >> (8 * i)));
}

void PutLe32(DspData& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

DspData RangedBytes(int scene, int source, int first, int last, std::span<const std::uint8_t> values) {
    const int n = RangeCount(first, last, values.size());
    if (n < 0) return {};
    DspData out;
    PutHeader(out, scene, source, first, last);
    // Only the first n values are taken; a longer span is allowed and its rest ignored.
    out.insert(out.end(), values.begin(), values.begin() + n);
    return out;
}

DspData RangedDelay(int scene, int source, int first, int last, std::span<const float> ms) {
    const int n = RangeCount(first, last, ms.size());
    if (n < 0) return {};
    DspData out;
    PutHeader(out, scene, source, first, last);
    for (int i = 0; i < n; ++i) PutDelay(out, ms[i]);
    return out;
}

DspData RangedTrim(const DspWireConfig& cfg, int scene, int source, int first, int last,
                   std::span<const float> attenuationDb) {
    const int n = RangeCount(first, last, attenuationDb.size());
    if (n < 0) return {};
    DspData out;
    PutHeader(out, scene, source, first, last);
    // The setting decides whether a channel takes one byte or two, so it changes the length of the
    // whole command.
    for (int i = 0; i < n; ++i) PutTrim(out, attenuationDb[i], cfg.trimFraction);
    return out;
}

DspData RangedMix(const DspWireConfig& cfg, int scene, int source, int firstOut, int lastOut,
                  std::span<const std::uint32_t> masks) {
    const int n = RangeCount(firstOut, lastOut, masks.size());
    if (n < 0) return {};
    // The width depends on the model, not on the masks, so each output takes the same number of
    // bytes.
    const int width = MixMaskWidth(cfg.mixInputCount);
    DspData out;
    PutHeader(out, scene, source, firstOut, lastOut);
    for (int i = 0; i < n; ++i) PutMixMask(out, masks[i], width);
    return out;
}

DspData RangedSpkDist(int scene, int source, int first, int last, std::span<const std::uint16_t> hundredths) {
    const int n = RangeCount(first, last, hundredths.size());
    if (n < 0) return {};
    DspData out;
    PutHeader(out, scene, source, first, last);
    // The distances arrive as integers in hundredths already, so no truncation step is needed.
    for (int i = 0; i < n; ++i) PutU16(out, hundredths[i]);
    return out;
}

DspData RangedCompressor2(int scene, int source, int first, int last, std::span<const Compressor2Entry> entries) {
    const int n = RangeCount(first, last, entries.size());
    if (n < 0) return {};
    DspData out;
    PutHeader(out, scene, source, first, last);
    for (int i = 0; i < n; ++i) {
        const Compressor2Entry& e = entries[i];
        // The limits keep the whole part within a signed byte: -128.0 splits into -128 and 0,
        // 127.9 into 127 and 9.
        const float thr = ClampF(e.threshold, -128.0f, 127.9f);
        const auto tenths = TruncUnits(thr, 10, thr);  // sign kept in both digits: -12.5 is F4 FB
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(tenths / 10)));
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(tenths % 10)));
        PutU16(out, e.attack);
        // Whole ms make the seconds and their tenths exact, so no float is needed here.
        const std::uint32_t release = std::min<std::uint32_t>(e.release, 255999u);
        // Release is sent as seconds and tenths: 1250 ms gives 1 and 2, and the remaining 50 ms
        // are dropped. The cap at 255999 keeps the seconds within one byte.
        out.push_back(static_cast<std::uint8_t>(release / 1000));
        out.push_back(static_cast<std::uint8_t>((release / 100) % 10));
    }
    return out;
}

DspData MainVolume(float volume) {
    const float v = ClampF(volume, -128.0f, 127.0f);
    // Truncation is toward zero for negative volumes too: -12.7 becomes -12, sent as F4.
    return {static_cast<std::uint8_t>(static_cast<std::int8_t>(TruncUnits(v, 1, v)))};
}

DspData Filter(int scene, int source, int channel, int filter, int type, int freq, int slope) {
    DspData out{Byte(scene), Byte(source), Byte(channel), Byte(filter), Byte(type)};
    PutFreq(out, freq);
    out.push_back(Byte(slope));
    return out;
}

DspData Eq(const DspWireConfig& cfg, int scene, int source, int channel, int band, int freq, float q,
           float gainDb, int type) {
    DspData out{Byte(scene), Byte(source), Byte(channel), Byte(band)};
    PutFreq(out, freq);
    // This choice makes the command 10 or 11 bytes long and moves the gain bytes that follow.
    PutEqQ(out, q, cfg.eqQ16Bit);
    PutEqGain(out, gainDb, type);
    return out;
}

DspData Remap(int scene, int second, int channel, std::span<const std::uint8_t> inputs) {
    DspData out{Byte(scene), Byte(second), Byte(channel)};
    // The inputs follow without a count byte, unlike the lists in Link, PeqReset and Bridge.
    out.insert(out.end(), inputs.begin(), inputs.end());
    return out;
}

DspData Link(int scene, int linkFlag, std::span<const LinkPair> pairs) {
    // The count travels in one byte, so a longer list is refused rather than sent with a wrong
    // count.
    if (pairs.size() > 0xFF) return {};
    DspData out{Byte(scene), Byte(linkFlag), static_cast<std::uint8_t>(pairs.size())};
    for (const LinkPair& p : pairs) {
        out.push_back(p.from);
        out.push_back(p.to);
    }
    return out;
}

DspData Bypass(int scene, int second, int bypass) { return {Byte(scene), Byte(second), Byte(bypass)}; }

DspData PeqReset(int scene, int source, std::span<const std::uint8_t> channels) {
    if (channels.size() > 0xFF) return {};
    DspData out{Byte(scene), Byte(source), static_cast<std::uint8_t>(channels.size())};
    out.insert(out.end(), channels.begin(), channels.end());
    return out;
}

DspData Irc(int on, int channelMask, int eqMode) {
    DspData out{Byte(on)};
    // Masked first, so that higher bits are dropped; PutU16 alone would clamp 0x10001 to FFFF
    // instead of sending 0001.
    PutU16(out, channelMask & 0xFFFF);
    out.push_back(Byte(eqMode));
    return out;
}

DspData InputEq(int scene, int source, int channel, int firstBand, int lastBand,
                std::span<const InputEqBandValue> bands) {
    const int n = RangeCount(firstBand, lastBand, bands.size());
    if (n < 0) return {};
    DspData out{Byte(scene), Byte(source), Byte(channel), Byte(firstBand), Byte(lastBand)};
    for (int i = 0; i < n; ++i) {
        PutFreq(out, bands[i].freq);
        // Input EQ has a fixed six bytes per band, so the Q format of DspWireConfig does not apply
        // here. With type 0 the gain byte holds only the shifted whole part, which is how
        // DecodeInputEqCh reads it.
        PutEqQ(out, bands[i].q, false);
        PutEqGain(out, bands[i].gain, 0);
    }
    return out;
}

DspData InputMixTrim(int scene, int source, int input, int firstOut, int lastOut,
                     std::span<const std::uint8_t> trims) {
    const int n = RangeCount(firstOut, lastOut, trims.size());
    if (n < 0) return {};
    // Same layout as the reply read by DecodeInputMixChTrim: one input, then a range of outputs.
    DspData out{Byte(scene), Byte(source), Byte(input), Byte(firstOut), Byte(lastOut)};
    out.insert(out.end(), trims.begin(), trims.begin() + n);
    return out;
}

DspData InputMixTrim2(int scene, int source, int firstIn, int lastIn, int output,
                      std::span<const std::uint8_t> trims) {
    const int n = RangeCount(firstIn, lastIn, trims.size());
    if (n < 0) return {};
    // The other direction of InputMixTrim: a range of inputs for one output, whose byte comes
    // after the range.
    DspData out{Byte(scene), Byte(source), Byte(firstIn), Byte(lastIn), Byte(output)};
    out.insert(out.end(), trims.begin(), trims.begin() + n);
    return out;
}

DspData SignedByte(int value) {
    // Clamped before the cast, so 200 goes out as 7F and not as a negative number.
    return {static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(value, -128, 127)))};
}

DspData Compressor(int scene, int source, int channel, int bypass, float thresholdDb, float ratio,
                   float kneeDb, int attackMs, int releaseMs) {
    DspData out{Byte(scene), Byte(source), Byte(channel), Byte(bypass)};
    // The threshold travels with an offset of 100: -12.5 dB becomes 87.5, sent as 87 and 5. The
    // upper limit of 155.9 keeps the shifted whole part at 255 or below.
    const float thr = ClampF(thresholdDb, -100.0f, 155.9f);
    const auto thrTenths = TruncUnits(thr + 100.0f, 10, 100.0 + std::fabs(thr));
    out.push_back(static_cast<std::uint8_t>(thrTenths / 10));
    out.push_back(static_cast<std::uint8_t>(thrTenths % 10));
    // Ratio goes before knee, both as a whole part and tenths; the order of this list is the wire
    // order.
    for (float v : {ratio, kneeDb}) {
        const float c = ClampF(v, 0.0f, 255.9f);
        const auto tenths = TruncUnits(c, 10, c);
        out.push_back(static_cast<std::uint8_t>(tenths / 10));
        out.push_back(static_cast<std::uint8_t>(tenths % 10));
    }
    PutU16(out, attackMs);
    PutU16(out, releaseMs);
    return out;
}

DspData MemData(std::uint32_t address, std::uint32_t data) {
    DspData out;
    PutLe32(out, address);
    PutLe32(out, data);
    return out;
}

// The zero data word keeps a request at the same eight bytes as a write.
DspData MemRequest(std::uint32_t address) { return MemData(address, 0); }

DspData Bridge(int scene, int source, std::span<const std::uint8_t> flags) {
    if (flags.size() > 0xFF) return {};
    DspData out{Byte(scene), Byte(source), static_cast<std::uint8_t>(flags.size())};
    out.insert(out.end(), flags.begin(), flags.end());
    return out;
}

DspData NoiseGateIndex(int index, int limit) {
    // std::clamp requires limit to be 0 or more, and it must fit one byte for the cast to keep the
    // value.
    return {0, static_cast<std::uint8_t>(std::clamp(index, 0, limit))};
}

}  // namespace dspwire
