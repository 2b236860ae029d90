// Replies of the input commands: input trims, mutes, phases and EQ, input mix trims, and
// the noise meter.
#include "link/DspDecode.h"

namespace dspdecode {

// Input trim, mute, phase
void DecodeInputTrimCh(const DspReply& r) {
    // Trims go out as one record for the whole range. Unless the reply is marked as an update, the
    // function returns before any check, so nothing is posted or logged.
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    // The numbers passed to RangeFits describe the layout read below: values from byte 4, the
    // range itself from byte 2, one byte per channel. A reply that fails is dropped whole, so a
    // receiver never gets half a range.
    if (!sceneSourceOk(true) || !RangeFits(r, 4, 2, 1, kReplyMaxChannels, &f, &l))
        return LogDropped(L"DSP_INPUT", sub);
    DspInputByteRecord rec{};
    rec.scene = d[0];
    rec.source = d[1];
    rec.first = f;
    rec.last = l;
    // Values are stored under their channel number, not their position: with f = 2, d[4] lands in
    // values[2].
    for (int c = f; c <= l; ++c) rec.values[c] = d[4 + (c - f)];
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

// Input EQ: scene, source, channel, first band, last band, per band 6 bytes
void DecodeInputEqCh(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    // The length test must stay ahead of the read of d[2], since || stops at the first failure.
    if (!sceneSourceOk(true) || r.n < 5 || d[2] >= kReplyMaxChannels || !RangeFits(r, 5, 3, 6, kMaxBands, &f, &l))
        return LogDropped(L"DSP_INPUT_EQ_CH", sub);
    // Unlike the trims, each band is posted as a record of its own.
    for (int b = f; b <= l; ++b) {
        const std::uint8_t* p = d + 5 + 6 * (b - f);
        DspEqBandRecord rec{};
        rec.scene = d[0];
        rec.channel = d[2];
        rec.band = b;
        rec.freq = U16(p);
        // Whole part and hundredths: bytes 1 and 41 give 1.41.
        rec.q = static_cast<float>(p[2]) + static_cast<float>(p[3]) / 100.0f;
        // The whole part carries an offset of 18 and the tenths count upwards from it: bytes 0 and
        // 3 mean -18 + 0.3 = -17.7 dB.
        rec.gain = static_cast<float>(p[4] - 18) + static_cast<float>(p[5]) / 10.0f;
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    }
}

// Input mix trims: scene, source, input, first output, last output, signed bytes
void DecodeInputMixChTrim(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    if (!sceneSourceOk(true) || r.n < 5 || d[2] >= kMaxMixInputs || !RangeFits(r, 5, 3, 1, outputs, &f, &l))
        return LogDropped(L"DSP_INPUT_MIX_CH_TRIM", sub);
    DspInputMixTrimRecord rec{};
    rec.scene = d[0];
    rec.source = d[1];
    rec.input = d[2];
    rec.first = f;
    rec.last = l;
    // Trims are packed from index 0, so a receiver needs rec.first to find the output. The cast
    // restores the sign: FD is -3.
    for (int c = f; c <= l; ++c) rec.trims[c - f] = static_cast<std::int8_t>(d[5 + (c - f)]);
    DebugLog(L"DSP_INPUT_MIX_CH_TRIM scene(%d), source(%d), input(%d), out %d~%d\n", rec.scene, rec.source,
             rec.input, f, l);
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

// Input noise: per input level + 100, tenths; to the noise meter
void DecodeInputNoise(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    int f = 0, l = 0;
    if (!update) return;
    // This reply has no scene or source bytes, so the range starts at byte 0 and the levels at
    // byte 2.
    if (!RangeFits(r, 2, 0, 2, kReplyMaxNoiseInputs, &f, &l)) return LogDropped(L"DSP_INPUT_NOISE", sub);
    DspNoiseRecord rec{};
    rec.first = f;
    rec.last = l;
    for (int c = f; c <= l; ++c) {
        const std::uint8_t* p = d + 2 + 2 * (c - f);
        // Tenths are added after the offset is removed: bytes 37 and 5 give -63 + 0.5 = -62.5.
        rec.levels[c] = static_cast<float>(p[0] - 100) + static_cast<float>(p[1]) / 10.0f;
    }
    // This goes to the r.noise window, not to r.notify as in the other decoders here.
    PostRecord(r.noise, WM_READ_DSP_VALUE, sub, rec);
}

}  // namespace dspdecode
