// Replies of the automatic calibration: its status, distances, trims, EQ, speaker size,
// phase and level, spectrum and noise level.
#include "link/DspDecode.h"

namespace dspdecode {

// Calibration status: d0 status, d1 channel, d3 progress, d4 reason
void DecodeIrcCtrl(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle autoCal = r.autoCal;
    const int outputs = r.outputs;
    // A reply that is no update, or is empty, is ignored silently; the later failures are logged
    // as dropped.
    if (!update || r.n < 1) return;
    const int status = d[0];
    std::intptr_t value = 0;
    // The status decides which byte is the value. For statuses 7 and 8 it is the channel, so with
    // 8 outputs the bytes 7, 2 post status 7 with value 2, while a channel of 8 is dropped.
    if (status == 7 || status == 8) {
        if (r.n < 2 || d[1] >= outputs) return LogDropped(L"DSP_IRC_CTRL", sub);
        value = d[1];
    } else if (status == 11) {
        if (r.n < 5 || d[4] > 5) return LogDropped(L"DSP_IRC_CTRL", sub);
        // What remains here is 0 to 6, 9, 10 and 12. They report progress from d[3], so four bytes
        // must be present.
        value = d[4];
    } else if (status <= 12) {
        if (r.n < 4) return LogDropped(L"DSP_IRC_CTRL", sub);
        value = d[3];
    } else {
        return LogDropped(L"DSP_IRC_CTRL", sub);
    }
    DebugLog(L"DSP_IRC_CTRL status(%d), value(%d)\n", status, static_cast<int>(value));
    // The status goes where the other decoders here put the sub-command, so the receiver tells
    // these messages apart by that number.
    PostValue(autoCal, WM_READ_IRC_VALUE, static_cast<std::uintptr_t>(status), value);
}

// Calibration distance: whole, hundredths
void DecodeIrcDistance(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle autoCal = r.autoCal;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    if (!update) return;
    // The arguments mirror the layout: data starts at byte 2, the channel range at byte 0, and an
    // entry takes 2 bytes. The loop relies on this test for its bounds.
    if (!RangeFits(r, 2, 0, 2, outputs, &f, &l)) return LogDropped(L"DSP_IRC_DISTANCE", sub);
    for (int c = f; c <= l; ++c) {
        const std::uint8_t* p = d + 2 + 2 * (c - f);
        IrcDistanceRecord rec{};
        rec.channel = c;
        // Bytes 3 and 25 give 3.25.
        rec.distance = static_cast<float>(p[0]) + static_cast<float>(p[1]) / 100.0f;
        PostRecord(autoCal, WM_READ_IRC_VALUE, sub, rec);
    }
}

// Handles the calibration replies with one byte per channel after a two-byte range. Each channel
// gets its own record, posted to the calibration window under the original sub-command.
void DecodeIrcTrim(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle autoCal = r.autoCal;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    if (!update) return;
    if (!RangeFits(r, 2, 0, 1, outputs, &f, &l)) return LogDropped(L"DSP_IRC", sub);
    for (int c = f; c <= l; ++c) {
        IrcValueRecord rec{};
        rec.channel = c;
        // The trim byte is stored as a float and the other quantities as an integer, so a receiver
        // must choose how to read the record by sub-command.
        if (sub == DSP_IRC_TRIM)
            rec.SetFloat(static_cast<float>(d[2 + (c - f)]));
        else
            rec.value = d[2 + (c - f)];
        PostRecord(autoCal, WM_READ_IRC_VALUE, sub, rec);
    }
}

// Calibration EQ: channel, first band, last band, per band 6 bytes
void DecodeIrcEq(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle autoCal = r.autoCal;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    if (!update) return;
    // The length test comes first because d[0] may be read only once the bytes exist. The range
    // here counts bands, which is why its limit is kMaxBands and the channel is checked
    // separately.
    if (r.n < 3 || d[0] >= outputs || !RangeFits(r, 3, 1, 6, kMaxBands, &f, &l))
        return LogDropped(L"DSP_IRC_EQ", sub);
    for (int b = f; b <= l; ++b) {
        const std::uint8_t* p = d + 3 + 6 * (b - f);
        IrcEqBandRecord rec{};
        rec.channel = d[0];
        rec.band = b;
        rec.freq = U16(p);
        rec.q = static_cast<float>(p[2]) + static_cast<float>(p[3]) / 100.0f;
        // The whole part is offset by 18 and the tenths are added upward, also below zero: 20 and
        // 5 give 2.5, while 15 and 5 give -3 + 0.5 = -2.5.
        rec.gain = static_cast<float>(p[4] - 18) + static_cast<float>(p[5]) / 10.0f;
        PostRecord(autoCal, WM_READ_IRC_VALUE, sub, rec);
    }
}

// Spectrum: channel, first point, last point, per point 5 bytes
void DecodeIrcSpectrum(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle autoCal = r.autoCal;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    if (!update) return;
    // As in the EQ reply, the channel stands before the range, so the range starts at byte 1 and
    // the data at byte 3.
    if (r.n < 3 || d[0] >= outputs || !RangeFits(r, 3, 1, 5, kIrcSpectrumPoints, &f, &l))
        return LogDropped(L"DSP_IRC_SPECTRUM", sub);
    for (int k = f; k <= l; ++k) {
        const std::uint8_t* p = d + 3 + 5 * (k - f);
        IrcSpectrumRecord rec{};
        rec.channel = d[0];
        rec.point = k;
        rec.freq = static_cast<float>(U16(p)) + static_cast<float>(p[2]) / 100.0f;
        // Both parts carry their own sign: 0xEC and 0xCE are -20 and -50, giving -20.5.
        rec.level = static_cast<float>(S8(p[3])) + static_cast<float>(S8(p[4])) / 100.0f;
        PostRecord(autoCal, WM_READ_IRC_VALUE, sub, rec);
    }
}

}  // namespace dspdecode
