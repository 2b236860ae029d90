// Replies of the device-wide commands: compressors, distortion flags, DSP memory, speaker
// distances, remote outputs, cross-source mixing, bridges and noise gates.
#include "link/DspDecode.h"

namespace dspdecode {

// Converts replies about dynamics, memory, distances and routing into records or plain values and
// posts them to a window. The decoders are independent and keep no state between calls: each
// leaves early unless the reply is an update, tests lengths and ranges, and only then reads the
// payload. Some post one record per channel and others a single record for a whole range, so the
// receiver has to know the shape for each sub-command. Malformed replies post nothing; the longer
// layouts also log the drop.
void DecodeCompressorSetting(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    // Compressor: scene, source, f, l, then an 11-byte block (bypass, threshold + 100,
    // tenths, ratio, tenths, knee, tenths, attack (2), release (2)). A reply with one
    // block per channel gives each channel its own; a single block serves the range.
    if (!update) return;
    constexpr int kBlock = 11;
    // The entry size is passed as 0 because the number of blocks is not yet known; the test for
    // one full block, 15 bytes in total, is made separately.
    if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 0, outputs, &f, &l) || r.n < 4 + kBlock)
        return LogDropped(L"DSP_COMPRESSOR_SETTING", sub);
    // For channels 0 to 3 separate blocks need 4 + 44 = 48 bytes. A reply of 15 to 47 bytes is
    // read as one block, and channels 0 to 3 get the same settings.
    const bool perChannel = r.n >= 4 + kBlock * (l - f + 1);
    for (int c = f; c <= l; ++c) {
        const std::uint8_t* p = d + 4 + (perChannel ? kBlock * (c - f) : 0);
        DspCompressorRecord rec{};
        rec.scene = d[0];
        rec.channel = c;
        rec.bypass = p[0];
        // The offset of 100 lets unsigned bytes carry a negative threshold: 76 and 5 give 76.5 -
        // 100 = -23.5.
        rec.threshold = static_cast<float>(p[1]) + static_cast<float>(p[2]) / 10.0f - 100.0f;
        rec.ratio = static_cast<float>(p[3]) + static_cast<float>(p[4]) / 10.0f;
        rec.knee = static_cast<float>(p[5]) + static_cast<float>(p[6]) / 10.0f;
        rec.attack = U16(p + 7);
        rec.release = U16(p + 9);
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    }
}

// Distortion flags: source, f, l (no scene)
void DecodeInputChDistort(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    int f = 0, l = 0;
    if (!update) return;
    // The limit is kReplyMaxChannels and not the output count, since the same test serves input
    // channels. It also bounds the index into flags below.
    if (r.n < 3 || d[0] >= kSourceCount || !RangeFits(r, 3, 1, 1, kReplyMaxChannels, &f, &l))
        return LogDropped(L"DSP_CH_DISTORT", sub);
    // The input and output replies share a layout but use different record types, so the branch
    // must match what the receiver expects for the sub-command.
    if (sub == DSP_INPUT_CH_DISTORT) {
        DspInDistortRecord rec{};
        rec.source = d[0];
        rec.first = f;
        rec.last = l;
        // Flags are stored by absolute channel: with first = 4, d[3] goes to flags[4]. Entries
        // outside the range stay 0.
        for (int c = f; c <= l; ++c) rec.flags[c] = d[3 + (c - f)];
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    } else {
        DspOutDistortRecord rec{};
        rec.source = d[0];
        rec.first = f;
        rec.last = l;
        for (int c = f; c <= l; ++c) rec.flags[c] = d[3 + (c - f)];
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    }
}

// DSP memory: address and data, little-endian
void DecodeMemData(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    if (!update || r.n < 8) return;
    DspMemDataRecord rec{};
    // The low byte comes first: 78 56 34 12 in hex reads as 0x12345678.
    rec.address = Le32(d);
    rec.data = Le32(d + 4);
    DebugLog(L"DSP_MEM_DATA addr(0x%08x), data(0x%08x)\n", rec.address, rec.data);
    // Goes to the memory window under its own message, not to the notify window used by the other
    // decoders here.
    PostRecord(r.mem, WM_READ_DSP_MEMORY, sub, rec);
}

// Gathers the distances of a channel range into one record. The 16-bit values are passed on
// without scaling, and the record keeps the range so that the receiver can tell sent entries from
// those left at 0.
void DecodeSpkDist(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 2, kReplyMaxChannels, &f, &l))
        return LogDropped(L"DSP_SPK_DIST", sub);
    DspSpkDistRecord rec{};
    rec.scene = d[0];
    rec.source = d[1];
    rec.first = static_cast<std::uint8_t>(f);
    rec.last = static_cast<std::uint8_t>(l);
    // Two bytes per channel, stored by absolute channel: with first = 1, d[4] and d[5] form
    // distances[1].
    for (int c = f; c <= l; ++c) rec.distances[c] = static_cast<std::uint16_t>(U16(d + 4 + 2 * (c - f)));
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

// Passes two bytes on unchanged as a pair. Their meaning depends on the sub-command, as two
// different ones use this decoder.
void DecodeRemOut(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    if (!update || r.n < 2) return;
    DspBytePairRecord rec{};
    rec.first = d[0];
    rec.second = d[1];
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

void DecodeCrossSourceMix(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    // 0x47: scene, source, channel, second source, second channel, second gain.
    // 0x4D: scene, source, second source, second channel, channel.
    if (!update) return;
    // The two sub-commands order their fields differently, so this flag steers both the length
    // test and the field mapping.
    const bool cs47048 = sub == DSP_CROSS_SOURCE_MIX_CS47048;
    if (r.n < (cs47048 ? 5 : 6) || !sceneSourceOk(true)) return LogDropped(L"DSP_CROSS_SOURCE_MIX", sub);
    DspCrossSourceRecord rec{};
    rec.scene = d[0];
    rec.source = d[1];
    // Both layouts are brought to one record here. In the five-byte form, 0, 1, 2, 3, 4 means
    // source 1 channel 4 mixed with source 2 channel 3.
    rec.channel = cs47048 ? d[4] : d[2];
    rec.source2 = cs47048 ? d[2] : d[3];
    rec.channel2 = cs47048 ? d[3] : d[4];
    // The shorter form has no gain byte, so its record reports 0; d[5] may not exist there.
    rec.gain2 = cs47048 ? 0 : d[5];
    // Checked after the mapping, so that one test covers both layouts.
    if (rec.channel >= kMaxMixInputs || rec.channel2 >= kMaxMixInputs) return LogDropped(L"DSP_CROSS_SOURCE_MIX", sub);
    DebugLog(L"DSP_CROSS_SOURCE_MIX scene(%d), source(%d), ch(%d), source2(%d), ch2(%d), gain(%d)\n", rec.scene,
             rec.source, rec.channel, rec.source2, rec.channel2, rec.gain2);
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

// Second compressor form: threshold whole, tenths (signed), attack (2), release s, tenths
void DecodeCompressorSetting2(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 6, outputs, &f, &l))
        return LogDropped(L"DSP_COMPRESSOR_SETTING2", sub);
    for (int c = f; c <= l; ++c) {
        const std::uint8_t* p = d + 4 + 6 * (c - f);
        DspCompressorRecord rec{};
        rec.scene = d[0];
        rec.channel = c;
        // Both bytes are signed, so the tenths must carry the sign as well: 0xEC and 0xFB are -20
        // and -5, giving -20.5. No offset of 100 is used in this form.
        rec.threshold = static_cast<float>(S8(p[0])) + static_cast<float>(S8(p[1])) * 0.1f;
        rec.attack = U16(p + 2);
        // Seconds and tenths become milliseconds: 1 and 5 give 1500. Bypass, ratio and knee are
        // absent from this reply and stay 0 in the record.
        rec.release = p[4] * 1000 + p[5] * 100;
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    }
}

// Bridge: scene, source, pair count n, n flags
void DecodeOuputBridge(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    // The count is tested against the cap before it sizes the copy, and against the reply length:
    // 4 flags need 7 bytes. The first test makes sure the count byte itself exists.
    if (r.n < 3 || !sceneSourceOk(false) || d[2] > kReplyMaxBridgeFlags || 3 + d[2] > r.n)
        return LogDropped(L"DSP_OUPUT_BRIDGE", sub);
    DspBridgeRecord rec{};
    rec.scene = d[0];
    rec.source = d[1];
    rec.count = d[2];
    std::memcpy(rec.flags, d + 3, d[2]);
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

// Noise gate: gate number, index
void DecodeNoiseGateDrcGain(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    if (!update || r.n < 2) return;
    DebugLog(L"DSP noise gate 0x%02x gate(%d), index(%d)\n", sub, d[0], d[1]);
    // The index in d[1] is posted as a plain value; the gate number appears in the log line.
    PostValue(notify, WM_READ_DSP_VALUE, sub, d[1]);
}

}  // namespace dspdecode
