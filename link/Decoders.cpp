// Reply decoders: every good frame from the device becomes zero or more posted messages,
// one per value, channel, band or point, each carrying a plain value (LParamValue) or a
// value-initialised record (ReplyRecords.h). The controller and flash decoders also move
// the link's handshake and upgrade state.
//
// The device is outside input: every scene, source, channel, band, point and count is
// checked before it indexes anything, and a frame too short for the range it announces
// is dropped whole, so a bad reply posts nothing.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "frame/DebugLog.h"
#include "link/DeviceLink.h"
#include "link/DspEncode.h"
#include "link/DspSubCommands.h"
#include "link/Frame.h"
#include "link/Messages.h"
#include "link/ReplyRecords.h"

namespace {

constexpr int kMaxScene = 10;        // 0 live, 1..10 the device scenes
constexpr int kSourceCount = 10;
constexpr int kMaxBands = 31;
constexpr int kMaxMixInputs = 34;     // mixer inputs per source a scene can hold
constexpr int kIrcSpectrumPoints = 121;

std::atomic<int> gDspAckCount{0};

// Posts `record` to `window`; nothing is made for an empty slot, and a post the kit
// refuses frees the record with its payload.
template <class T>
void PostRecord(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam, const T& record) {
    if (window == 0) return;
    platform::PostMessageTo(window, message, wParam, platform::MakePayload(record));
}

void PostValue(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t value) {
    if (window == 0) return;
    platform::PostMessageTo(window, message, wParam, platform::MakePayload(LParamValue{value}));
}

// A message whose lParam is 0 carries no payload.
void PostBare(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam = 0) {
    if (window == 0) return;
    platform::PostMessageTo(window, message, wParam, nullptr);
}

int U16(const std::uint8_t* p) { return wire::Be16(p); }
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
int S8(std::uint8_t b) { return static_cast<std::int8_t>(b); }

// The data bytes of one frame.
struct Data {
    const std::uint8_t* d;
    int n;
};

// A ranged reply: `header` bytes, the range first..last at d[firstAt], d[firstAt + 1],
// then `width` bytes per entry. Valid when first <= last < limit and the frame holds
// every entry.
bool RangeFits(const Data& r, int header, int firstAt, int width, int limit, int* first, int* last) {
    if (r.n < header) return false;
    const int f = r.d[firstAt];
    const int l = r.d[firstAt + 1];
    if (f > l || l >= limit) return false;
    if (header + width * (l - f + 1) > r.n) return false;
    *first = f;
    *last = l;
    return true;
}

void LogDropped(const wchar_t* what, int sub) { DebugLog(L"%s 0x%02x: reply out of range, dropped\n", what, sub); }

}  // namespace

// ---- DSP ------------------------------------------------------------------------------

void DeviceLink::dsp_ack_process(std::uint8_t len, const std::uint8_t* payload) {
    if (len < PACKET_LEN_MIN || payload == nullptr) return;
    const std::uint8_t sub = payload[0];
    const std::uint8_t op = payload[1];
    const Data r{payload + 2, len - 3};
    const std::uint8_t* d = r.d;

    const int count = ++gDspAckCount;
    if (const char* name = wire::DspSubCmdLogName(sub))
        DebugLog(L"dsp_ack_process %d, cmd(0x%08x), OP(%02x), %S\n", count, sub, op, name);
    else
        DebugLog(L"dsp_ack_process %d, cmd(0x%08x), OP(%02x), %d\n", count, sub, op, sub);

    const platform::WindowHandle notify = mNotifyWnd.load();
    const platform::WindowHandle autoCal = mAutoCalWnd.load();
    // Outputs a record may name: the model's count, within the records' 32 channels.
    const int outputs = (mOutputCount > 0 && mOutputCount < kReplyMaxChannels) ? mOutputCount : kReplyMaxChannels;
    const bool update = op == OP_UPDATE;
    int f = 0, l = 0;

    // Scene, source and range header of the per-channel replies: scene, source, f, l.
    auto sceneSourceOk = [&](bool checkSource) {
        return r.n >= 2 && d[0] <= kMaxScene && (!checkSource || d[1] < kSourceCount);
    };

    switch (sub) {
    case DSP_SOURCE_CONFIG: {  // DSP_SOURCE_CONFIG: logged only
        if (!update || r.n < 1) return;
        const int total = std::min<int>(d[0], r.n - 1);
        DebugLog(L"DSP_SOURCE_CONFIG update total source=%d -->\n", d[0]);
        for (int i = 0; i < total; ++i) DebugLog(L"source%d = %d\n", i, d[1 + i]);
        return;
    }
    case DSP_SOURCE_SWITCH: case DSP_MUTE: case DSP_AMP_MUTE: case DSP_MIX_SOURCE_SWITCH: case DSP_DSP_STATUS: case DSP_SPK_OHM: case DSP_NOISE_GATE:
    case DSP_FACTORY_PRESET: case DSP_SETUP_MODE: case DSP_AUTO_EFFECTION_ON_OFF_CONTROL:
        if (!update || r.n < 1) return;
        DebugLog(L"DSP 0x%02x value = %d\n", sub, d[0]);
        PostValue(notify, WM_READ_DSP_VALUE, sub, d[0]);
        return;
    case DSP_VOLUME:
        if (op == OP_ACK) {
            DebugLog(L"DSP_VOLUME OP_ACK\n");
            return;
        }
        [[fallthrough]];
    case DSP_SUBWOOFER_VOLUME: case DSP_INPUT_THRESHOLD:
        if (!update || r.n < 1) return;
        DebugLog(L"DSP 0x%02x value = %d\n", sub, S8(d[0]));
        PostValue(notify, WM_READ_DSP_VALUE, sub, S8(d[0]));
        return;

    case DSP_FILTER_SET: {  // crossover: per channel HP type, HP freq (2), HP slope, LP type, LP freq (2), LP slope
        if (!update) return;
        if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 8, outputs, &f, &l)) return LogDropped(L"DSP_FILTER_SET", sub);
        for (int c = f; c <= l; ++c) {
            const std::uint8_t* p = d + 4 + 8 * (c - f);
            DspFilterRecord rec{};
            rec.scene = d[0];
            rec.channel = c;
            rec.hpType = p[0];
            rec.hpFreq = U16(p + 1);
            rec.hpSlope = p[3];
            rec.lpType = p[4];
            rec.lpFreq = U16(p + 5);
            rec.lpSlope = p[7];
            DebugLog(L"ch(%d), hp(%d, %d, %d), lp(%d, %d, %d)\n", c, rec.hpType, rec.hpFreq, rec.hpSlope, rec.lpType,
                     rec.lpFreq, rec.lpSlope);
            PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        }
        return;
    }

    case DSP_EQ_CH: {  // EQ: scene, source, channel, first band, last band, per band 6 (7 with Q16) bytes
        if (!update) return;
        const int width = mEqQ16Bit ? 7 : 6;
        if (!sceneSourceOk(false) || r.n < 5 || d[2] >= outputs || !RangeFits(r, 5, 3, width, kMaxBands, &f, &l))
            return LogDropped(L"DSP_EQ_CH", sub);
        DebugLog(L"DSP_EQ_CH OP=0x%x, scene =%d, source = %d, ch= %d, band=%d, band_end = %d\n", op, d[0], d[1], d[2],
                 f, l);
        for (int b = f; b <= l; ++b) {
            const std::uint8_t* p = d + 5 + width * (b - f);
            DspEqBandRecord rec{};
            rec.scene = d[0];
            rec.channel = d[2];
            rec.band = b;
            rec.freq = U16(p);
            const std::uint8_t* g;
            if (mEqQ16Bit) {
                rec.q = static_cast<float>(p[2]) + static_cast<float>(U16(p + 3)) / 1000.0f;
                g = p + 5;
            } else {
                rec.q = static_cast<float>(p[2]) + static_cast<float>(p[3]) / 100.0f;
                g = p + 4;
            }
            rec.gain = static_cast<float>((g[0] % 32) - 18) + static_cast<float>(g[1]) / 10.0f;
            rec.type = g[0] / 32;
            DebugLog(L"band(%d), freq(%d), Q(%1.2f), Gain(%.2f) type(%d)\n", b, rec.freq, rec.q, rec.gain, rec.type);
            PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        }
        return;
    }

    case DSP_DELAY_CH: {  // delay: whole ms, thousandths (2)
        if (!update) return;
        if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 3, outputs, &f, &l)) return LogDropped(L"DSP_DELAY_CH", sub);
        for (int c = f; c <= l; ++c) {
            const std::uint8_t* p = d + 4 + 3 * (c - f);
            DspChannelValueRecord rec{};
            rec.scene = d[0];
            rec.channel = c;
            rec.SetFloat(static_cast<float>(p[0]) + static_cast<float>(U16(p + 1)) / 1000.0f);
            DebugLog(L"ch(%d), delay(%.3f)\n", c, rec.AsFloat());
            PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        }
        return;
    }

    case DSP_TRIM_CH: {  // trim: a signed byte, or whole dB and hundredths of attenuation
        if (!update) return;
        const int width = mTrimFraction ? 2 : 1;
        if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, width, outputs, &f, &l)) return LogDropped(L"DSP_TRIM_CH", sub);
        for (int c = f; c <= l; ++c) {
            const std::uint8_t* p = d + 4 + width * (c - f);
            DspChannelValueRecord rec{};
            rec.scene = d[0];
            rec.channel = c;
            if (mTrimFraction)
                rec.SetFloat(-(static_cast<float>(p[0]) + static_cast<float>(p[1]) / 100.0f));
            else
                rec.SetFloat(static_cast<float>(S8(p[0])));
            DebugLog(L"ch(%d), trim(%.2f)\n", c, rec.AsFloat());
            PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        }
        return;
    }

    case DSP_MUTE_CH: case DSP_PHASE_CH: case DSP_CH_TYPE: case DSP_EQ_BYPASS: case DSP_CH_SOLO: case DSP_COMPRESSOR_ON_CH: {
        if (sub == DSP_CH_TYPE && op == OP_ACK) {
            DebugLog(L"DSP_CH_TYPE OP_ACK\n");
            return;
        }
        if (!update) return;
        if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 1, outputs, &f, &l)) return LogDropped(L"DSP channel", sub);
        for (int c = f; c <= l; ++c) {
            DspChannelValueRecord rec{};
            rec.scene = d[0];
            rec.channel = c;
            rec.value = d[4 + (c - f)];
            DebugLog(L"ch(%d), value(%d)\n", c, rec.value);
            PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        }
        return;
    }

    case DSP_MIX_CH: {  // mixer: one input mask per output, 1..4 bytes by the mixer's input count
        if (!update) return;
        const int width = dspwire::MixMaskWidth(mMixInputCount);
        if (!sceneSourceOk(true) || !RangeFits(r, 4, 2, width, outputs, &f, &l)) return LogDropped(L"DSP_MIX_CH", sub);
        for (int c = f; c <= l; ++c) {
            const std::uint8_t* p = d + 4 + width * (c - f);
            std::uint32_t mask = 0;
            for (int i = 0; i < width; ++i) mask = (mask << 8) | p[i];
            DspMixRecord rec{};
            rec.scene = d[0];
            rec.source = d[1];
            rec.output = c;
            rec.inputMask = static_cast<std::int32_t>(mask);
            DebugLog(L"source(%d) ch(%d), mix(%d)\n", rec.source, c, rec.inputMask);
            PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        }
        return;
    }

    case DSP_CH_LINK: case DSP_CH_TRIM_LINK: case DSP_CH_DELAY_LINK: {  // links: scene, flag, one byte per output pair
        if (!update) return;
        const int bytes = std::min(outputs / 2, kReplyMaxLinkBytes);
        if (r.n < 2 + bytes || d[0] > kMaxScene) return LogDropped(L"DSP_CH_LINK", sub);
        DspLinkRecord rec{};
        rec.scene = d[0];
        rec.linkFlag = d[1];
        std::memcpy(rec.pairs, d + 2, static_cast<std::size_t>(bytes));
        DebugLog(L"DSP link 0x%02x scene(%d), flag(%d)\n", sub, rec.scene, rec.linkFlag);
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_CH_LOCK: {
        if (!update) return;
        if (r.n < 2 || d[0] > kMaxScene) return LogDropped(L"DSP_CH_LOCK", sub);
        DspLockRecord rec{};
        rec.scene = d[0];
        rec.lock = d[1];
        DebugLog(L"DSP_CH_LOCK scene(%d), lock(%d)\n", rec.scene, rec.lock);
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_EQ_RESET:
        if (!update || r.n < 1) return;
        DebugLog(L"DSP_EQ_RESET scene(%d)\n", d[0]);
        return;

    case DSP_IRC_CTRL: {  // calibration status: d0 status, d1 channel, d3 progress, d4 reason
        if (!update || r.n < 1) return;
        const int status = d[0];
        std::intptr_t value = 0;
        if (status == 7 || status == 8) {
            if (r.n < 2 || d[1] >= outputs) return LogDropped(L"DSP_IRC_CTRL", sub);
            value = d[1];
        } else if (status == 11) {
            if (r.n < 5 || d[4] > 5) return LogDropped(L"DSP_IRC_CTRL", sub);
            value = d[4];
        } else if (status <= 12) {
            if (r.n < 4) return LogDropped(L"DSP_IRC_CTRL", sub);
            value = d[3];
        } else {
            return LogDropped(L"DSP_IRC_CTRL", sub);
        }
        DebugLog(L"DSP_IRC_CTRL status(%d), value(%d)\n", status, static_cast<int>(value));
        PostValue(autoCal, WM_READ_IRC_VALUE, static_cast<std::uintptr_t>(status), value);
        return;
    }

    case DSP_IRC_DISTANCE: {  // calibration distance: whole, hundredths
        if (!update) return;
        if (!RangeFits(r, 2, 0, 2, outputs, &f, &l)) return LogDropped(L"DSP_IRC_DISTANCE", sub);
        for (int c = f; c <= l; ++c) {
            const std::uint8_t* p = d + 2 + 2 * (c - f);
            IrcDistanceRecord rec{};
            rec.channel = c;
            rec.distance = static_cast<float>(p[0]) + static_cast<float>(p[1]) / 100.0f;
            PostRecord(autoCal, WM_READ_IRC_VALUE, sub, rec);
        }
        return;
    }

    case DSP_IRC_TRIM: case DSP_IRC_SPK_SIZE: case DSP_IRC_SPK_PHASE: case DSP_IRC_SPK_LEVEL: case DSP_IRC_NOISE_LEVEL: {
        if (!update) return;
        if (!RangeFits(r, 2, 0, 1, outputs, &f, &l)) return LogDropped(L"DSP_IRC", sub);
        for (int c = f; c <= l; ++c) {
            IrcValueRecord rec{};
            rec.channel = c;
            if (sub == DSP_IRC_TRIM)
                rec.SetFloat(static_cast<float>(d[2 + (c - f)]));
            else
                rec.value = d[2 + (c - f)];
            PostRecord(autoCal, WM_READ_IRC_VALUE, sub, rec);
        }
        return;
    }

    case DSP_IRC_EQ: {  // calibration EQ: channel, first band, last band, per band 6 bytes
        if (!update) return;
        if (r.n < 3 || d[0] >= outputs || !RangeFits(r, 3, 1, 6, kMaxBands, &f, &l))
            return LogDropped(L"DSP_IRC_EQ", sub);
        for (int b = f; b <= l; ++b) {
            const std::uint8_t* p = d + 3 + 6 * (b - f);
            IrcEqBandRecord rec{};
            rec.channel = d[0];
            rec.band = b;
            rec.freq = U16(p);
            rec.q = static_cast<float>(p[2]) + static_cast<float>(p[3]) / 100.0f;
            rec.gain = static_cast<float>(p[4] - 18) + static_cast<float>(p[5]) / 10.0f;
            PostRecord(autoCal, WM_READ_IRC_VALUE, sub, rec);
        }
        return;
    }

    case DSP_IRC_SPECTRUM: {  // spectrum: channel, first point, last point, per point 5 bytes
        if (!update) return;
        if (r.n < 3 || d[0] >= outputs || !RangeFits(r, 3, 1, 5, kIrcSpectrumPoints, &f, &l))
            return LogDropped(L"DSP_IRC_SPECTRUM", sub);
        for (int k = f; k <= l; ++k) {
            const std::uint8_t* p = d + 3 + 5 * (k - f);
            IrcSpectrumRecord rec{};
            rec.channel = d[0];
            rec.point = k;
            rec.freq = static_cast<float>(U16(p)) + static_cast<float>(p[2]) / 100.0f;
            rec.level = static_cast<float>(S8(p[3])) + static_cast<float>(S8(p[4])) / 100.0f;
            PostRecord(autoCal, WM_READ_IRC_VALUE, sub, rec);
        }
        return;
    }

    case DSP_INPUT_TRIM_CH: case DSP_INPUT_CH_MUTE: case DSP_INPUT_CH_PHASE: {  // input trim, mute, phase
        if (!update) return;
        if (!sceneSourceOk(true) || !RangeFits(r, 4, 2, 1, kReplyMaxChannels, &f, &l))
            return LogDropped(L"DSP_INPUT", sub);
        DspInputByteRecord rec{};
        rec.scene = d[0];
        rec.source = d[1];
        rec.first = f;
        rec.last = l;
        for (int c = f; c <= l; ++c) rec.values[c] = d[4 + (c - f)];
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_INPUT_EQ_CH: {  // input EQ: scene, source, channel, first band, last band, per band 6 bytes
        if (!update) return;
        if (!sceneSourceOk(true) || r.n < 5 || d[2] >= kReplyMaxChannels || !RangeFits(r, 5, 3, 6, kMaxBands, &f, &l))
            return LogDropped(L"DSP_INPUT_EQ_CH", sub);
        for (int b = f; b <= l; ++b) {
            const std::uint8_t* p = d + 5 + 6 * (b - f);
            DspEqBandRecord rec{};
            rec.scene = d[0];
            rec.channel = d[2];
            rec.band = b;
            rec.freq = U16(p);
            rec.q = static_cast<float>(p[2]) + static_cast<float>(p[3]) / 100.0f;
            rec.gain = static_cast<float>(p[4] - 18) + static_cast<float>(p[5]) / 10.0f;
            PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        }
        return;
    }

    case DSP_INPUT_MIX_CH_TRIM: {  // input mix trims: scene, source, input, first output, last output, signed bytes
        if (!update) return;
        if (!sceneSourceOk(true) || r.n < 5 || d[2] >= kMaxMixInputs || !RangeFits(r, 5, 3, 1, outputs, &f, &l))
            return LogDropped(L"DSP_INPUT_MIX_CH_TRIM", sub);
        DspInputMixTrimRecord rec{};
        rec.scene = d[0];
        rec.source = d[1];
        rec.input = d[2];
        rec.first = f;
        rec.last = l;
        for (int c = f; c <= l; ++c) rec.trims[c - f] = static_cast<std::int8_t>(d[5 + (c - f)]);
        DebugLog(L"DSP_INPUT_MIX_CH_TRIM scene(%d), source(%d), input(%d), out %d~%d\n", rec.scene, rec.source,
                 rec.input, f, l);
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_INPUT_NOISE: {  // input noise: per input level + 100, tenths; to the noise meter
        if (!update) return;
        if (!RangeFits(r, 2, 0, 2, kReplyMaxNoiseInputs, &f, &l)) return LogDropped(L"DSP_INPUT_NOISE", sub);
        DspNoiseRecord rec{};
        rec.first = f;
        rec.last = l;
        for (int c = f; c <= l; ++c) {
            const std::uint8_t* p = d + 2 + 2 * (c - f);
            rec.levels[c] = static_cast<float>(p[0] - 100) + static_cast<float>(p[1]) / 10.0f;
        }
        PostRecord(mNoiseWnd.load(), WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_SEL_REMOTE_CH:
        if (!update || r.n < 2) return;
        PostValue(notify, WM_READ_DSP_VALUE, sub, U16(d));
        return;

    case DSP_SPK_CH_CONFIG: {
        if (!update || r.n < 1) return;
        DspSpkConfigRecord rec{};
        rec.config = d[0];
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_MIX_TYPE: case DSP_MIX_TYPE2: {
        if (!update) return;
        if (r.n < 3 || !sceneSourceOk(true)) return LogDropped(L"DSP_MIX_TYPE", sub);
        DspMixTypeRecord rec{};
        rec.scene = d[0];
        rec.source = d[1];
        rec.mixType = d[2];
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_HPF_Q_FACT_MODE: case DSP_LPF_Q_FACT_MODE: {
        if (!update) return;
        if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 1, outputs, &f, &l)) return LogDropped(L"DSP_Q_FACT", sub);
        DspQFactRecord rec{};
        rec.scene = d[0];
        rec.source = d[1];
        rec.first = static_cast<std::uint8_t>(f);
        rec.last = static_cast<std::uint8_t>(l);
        for (int c = f; c <= l; ++c) rec.modes[c] = d[4 + (c - f)];
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_COMPRESSOR_SETTING: {
        // Compressor: scene, source, f, l, then an 11-byte block (bypass, threshold + 100,
        // tenths, ratio, tenths, knee, tenths, attack (2), release (2)). A reply with one
        // block per channel gives each channel its own; a single block serves the range.
        if (!update) return;
        constexpr int kBlock = 11;
        if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 0, outputs, &f, &l) || r.n < 4 + kBlock)
            return LogDropped(L"DSP_COMPRESSOR_SETTING", sub);
        const bool perChannel = r.n >= 4 + kBlock * (l - f + 1);
        for (int c = f; c <= l; ++c) {
            const std::uint8_t* p = d + 4 + (perChannel ? kBlock * (c - f) : 0);
            DspCompressorRecord rec{};
            rec.scene = d[0];
            rec.channel = c;
            rec.bypass = p[0];
            rec.threshold = static_cast<float>(p[1]) + static_cast<float>(p[2]) / 10.0f - 100.0f;
            rec.ratio = static_cast<float>(p[3]) + static_cast<float>(p[4]) / 10.0f;
            rec.knee = static_cast<float>(p[5]) + static_cast<float>(p[6]) / 10.0f;
            rec.attack = U16(p + 7);
            rec.release = U16(p + 9);
            PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        }
        return;
    }

    case DSP_INPUT_CH_DISTORT: case DSP_OUTPUT_CH_DISTORT: {  // distortion flags: source, f, l (no scene)
        if (!update) return;
        if (r.n < 3 || d[0] >= kSourceCount || !RangeFits(r, 3, 1, 1, kReplyMaxChannels, &f, &l))
            return LogDropped(L"DSP_CH_DISTORT", sub);
        if (sub == DSP_INPUT_CH_DISTORT) {
            DspInDistortRecord rec{};
            rec.source = d[0];
            rec.first = f;
            rec.last = l;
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
        return;
    }

    case DSP_MEM_DATA: {  // DSP memory: address and data, little-endian
        if (!update || r.n < 8) return;
        DspMemDataRecord rec{};
        rec.address = Le32(d);
        rec.data = Le32(d + 4);
        DebugLog(L"DSP_MEM_DATA addr(0x%08x), data(0x%08x)\n", rec.address, rec.data);
        PostRecord(mMemWnd.load(), WM_READ_DSP_MEMORY, sub, rec);
        return;
    }

    case DSP_SPK_DIST: {
        if (!update) return;
        if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 2, kReplyMaxChannels, &f, &l))
            return LogDropped(L"DSP_SPK_DIST", sub);
        DspSpkDistRecord rec{};
        rec.scene = d[0];
        rec.source = d[1];
        rec.first = static_cast<std::uint8_t>(f);
        rec.last = static_cast<std::uint8_t>(l);
        for (int c = f; c <= l; ++c) rec.distances[c] = static_cast<std::uint16_t>(U16(d + 4 + 2 * (c - f)));
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_REM_OUT: case DSP_SPK_OHM13_21: {
        if (!update || r.n < 2) return;
        DspBytePairRecord rec{};
        rec.first = d[0];
        rec.second = d[1];
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_CROSS_SOURCE_MIX: case DSP_CROSS_SOURCE_MIX_CS47048: {
        // 0x47: scene, source, channel, second source, second channel, second gain.
        // 0x4D: scene, source, second source, second channel, channel.
        if (!update) return;
        const bool cs47048 = sub == DSP_CROSS_SOURCE_MIX_CS47048;
        if (r.n < (cs47048 ? 5 : 6) || !sceneSourceOk(true)) return LogDropped(L"DSP_CROSS_SOURCE_MIX", sub);
        DspCrossSourceRecord rec{};
        rec.scene = d[0];
        rec.source = d[1];
        rec.channel = cs47048 ? d[4] : d[2];
        rec.source2 = cs47048 ? d[2] : d[3];
        rec.channel2 = cs47048 ? d[3] : d[4];
        rec.gain2 = cs47048 ? 0 : d[5];
        if (rec.channel >= kMaxMixInputs || rec.channel2 >= kMaxMixInputs) return LogDropped(L"DSP_CROSS_SOURCE_MIX", sub);
        DebugLog(L"DSP_CROSS_SOURCE_MIX scene(%d), source(%d), ch(%d), source2(%d), ch2(%d), gain(%d)\n", rec.scene,
                 rec.source, rec.channel, rec.source2, rec.channel2, rec.gain2);
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_COMPRESSOR_SETTING2: {  // second compressor form: threshold whole, tenths (signed), attack (2), release s, tenths
        if (!update) return;
        if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 6, outputs, &f, &l))
            return LogDropped(L"DSP_COMPRESSOR_SETTING2", sub);
        for (int c = f; c <= l; ++c) {
            const std::uint8_t* p = d + 4 + 6 * (c - f);
            DspCompressorRecord rec{};
            rec.scene = d[0];
            rec.channel = c;
            rec.threshold = static_cast<float>(S8(p[0])) + static_cast<float>(S8(p[1])) * 0.1f;
            rec.attack = U16(p + 2);
            rec.release = p[4] * 1000 + p[5] * 100;
            PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        }
        return;
    }

    case DSP_OUPUT_BRIDGE: {  // bridge: scene, source, pair count n, n flags
        if (!update) return;
        if (r.n < 3 || !sceneSourceOk(false) || d[2] > kReplyMaxBridgeFlags || 3 + d[2] > r.n)
            return LogDropped(L"DSP_OUPUT_BRIDGE", sub);
        DspBridgeRecord rec{};
        rec.scene = d[0];
        rec.source = d[1];
        rec.count = d[2];
        std::memcpy(rec.flags, d + 3, d[2]);
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
        return;
    }

    case DSP_NOISE_GATE_DRC_GAIN: case DSP_NOISE_GATE_THRESHOLD:  // noise gate: gate number, index
        if (!update || r.n < 2) return;
        DebugLog(L"DSP noise gate 0x%02x gate(%d), index(%d)\n", sub, d[0], d[1]);
        PostValue(notify, WM_READ_DSP_VALUE, sub, d[1]);
        return;

    default:
        DebugLog(L"!!! NOT SUPPORT MSG\n");
        return;
    }
}

// ---- Controller -----------------------------------------------------------------------

void DeviceLink::mcu_ack_process(std::uint8_t len, const std::uint8_t* payload) {
    if (len < PACKET_LEN_MIN || payload == nullptr) return;
    const std::uint8_t sub = payload[0];
    const std::uint8_t op = payload[1];
    const std::uint8_t* d = payload + 2;
    const int n = len - 3;
    const bool update = op == OP_UPDATE;
    const bool ack = op == OP_ACK && n >= 1;
    const platform::WindowHandle notify = mNotifyWnd.load();

    switch (sub) {
    case 0x08: {  // handshake: status, model, main version, sub version
        if (!update) return;
        if (n < 1) {
            mFrameRejected = true;
            return LogDropped(L"MCU_HANDSHAKE", sub);
        }
        DebugLog(L"MCU_HANDSHAKE\n");
        const std::uint8_t status = d[0];
        if (status == 0xF0 || status == 0xF2) {
            mHandshakeStatus = status;
            mNormalMode = false;
            PostBare(notify, status == 0xF0 ? WM_READ_MCU_UNNORMAL : WM_CONNECT_AUTH_FAIL);
            return;
        }
        // A normal reply without its model and versions would be judged from nothing: it is
        // no answer, and the handshake waits on for one.
        if (n < 4) {
            mFrameRejected = true;
            return LogDropped(L"MCU_HANDSHAKE", sub);
        }
        mHandshakeStatus = status;
        mNormalMode = true;
        mDeviceModel = d[1];
        DebugLog(L"model = %d, master verion = %d, slave verion = %d\n", d[1], d[2], d[3]);
        McuVersionRecord rec{};
        rec.deviceModel = d[1];
        rec.mainVersion = d[2];
        rec.subVersion = d[3];
        PostRecord(notify, WM_READ_MCU_VALUE, sub, rec);
        return;
    }
    case 0x0B: {
        if (!update || n < 4) return;
        DebugLog(L"MCU_GET_DSPFLASH_VER\n");
        DebugLog(L"flashver = %02d%02d%02d%02d\n", d[0], d[1], d[2], d[3]);
        McuFlashVersionRecord rec{};
        for (int i = 0; i < 4; ++i) rec.version[i] = d[i];
        PostRecord(notify, WM_READ_MCU_VALUE, sub, rec);
        return;
    }
    case 0x0C:
        if (!update || n < 1) return;
        mBootloaderVersion = d[0];
        DebugLog(L"MCU bootloader version = %d\n", d[0]);
        return;
    case 0x0D: {  // password length p, p bytes, note length r, r bytes; never logged
        if (!update || n < 2) return;
        const int p = d[0];
        if (1 + p + 1 > n) return LogDropped(L"MCU_PWD", sub);
        const int rlen = d[1 + p];
        if (2 + p + rlen > n) return LogDropped(L"MCU_PWD", sub);
        McuPasswordRecord rec{};
        rec.passwordLength = std::min(p, kReplyMaxPasswordBytes);
        std::memcpy(rec.password, d + 1, static_cast<std::size_t>(rec.passwordLength));
        rec.noteLength = std::min(rlen, kReplyMaxNoteBytes);
        std::memcpy(rec.note, d + 2 + p, static_cast<std::size_t>(rec.noteLength));
        PostRecord(notify, WM_READ_MCU_VALUE, sub, rec);
        return;
    }
    case 0x41: {
        if (!update || n < 1) return;
        if (1 + d[0] > n) return LogDropped(L"MCU 0x41", sub);
        Mcu41Record rec{};
        rec.length = static_cast<std::uint8_t>(std::min<int>(d[0], kReplyMaxMcu41Bytes));
        std::memcpy(rec.bytes, d + 1, rec.length);
        PostRecord(notify, WM_READ_MCU_VALUE, sub, rec);
        return;
    }
    case 0x60:
        DebugLog(L"MCU INIT\n");
        return;
    case 0x91:
        if (!update || n < 2) return;
        DebugLog(L"MCU power off delay = %d\n", U16(d));
        PostValue(notify, WM_READ_MCU_VALUE, sub, U16(d));
        return;
    case 0x92: case 0x95: case 0x97:
        if (!update || n < 1) return;
        if (sub == 0x92)
            DebugLog(L"MCU_ACC OP=0x%x, delay = %d\n", op, S8(d[0]));
        else if (sub == 0x95)
            DebugLog(L"MCU_USB_POWER_PIN OP=0x%x, usb option = %d\n", op, S8(d[0]));
        else
            DebugLog(L"MCU_REM_OUT_DELAY OP=0x%x, delay = %d\n", op, S8(d[0]));
        PostValue(notify, WM_READ_MCU_VALUE, sub, S8(d[0]));
        return;
    case 0x93:
        if (!update) return;
        DebugLog(L"MCU_PING\n");
        mNormalMode = false;
        PostBare(notify, WM_READ_MCU_VALUE, sub);
        return;
    case 0x01: case 0xA0:
        if (ack) OnUpgradeAck(UpgAck::Enter, false, d[0]);
        return;
    case 0x02: case 0xA1:
        if (ack) OnUpgradeAck(UpgAck::Start, false, d[0]);
        return;
    case 0x03: case 0xA2:
        if (ack) OnUpgradeAck(UpgAck::Chunk, false, d[0]);
        return;
    case 0x04: case 0xA3:
        if (ack) OnUpgradeAck(UpgAck::Finish, false, d[0]);
        return;
    case 0x05: case 0x06: case 0x07: case 0x0A: case 0x1F: case 0x8F: case 0x90:
        return;
    default:
        DebugLog(L"!!! NOT SUPPORT MSG\n");
        return;
    }
}

// ---- Upgrade acknowledgements (controller and DSP flash alike) ---------------------------

void DeviceLink::OnUpgradeAck(UpgAck kind, bool dspFlash, std::uint8_t code) {
    const bool ready = code == ACK_READY;
    switch (kind) {
    case UpgAck::Enter:
        // From any state: a unit already in its loader answers without restarting.
        if (ready) SetUpgState(UpgState::Start);
        return;
    case UpgAck::Erase:
        if (ready && InUpgState(UpgState::Start)) {
            DebugLog(L"FLASH CHIP ERASE: ACK_READY\n");
            SetUpgState(UpgState::ChipErased);
        } else if (code == NOT_READY) {
            DebugLog(L"FLASH CHIP ERASE: ACK_NOT_READY\n");
            SetUpgState(UpgState::Failed);
        }
        return;
    case UpgAck::Start:
        // The controller's start fails on any other code; the DSP flash's on NOT_READY only,
        // and it is taken only after the enter command.
        if (ready && (!dspFlash || InUpgState(UpgState::Start))) {
            DebugLog(dspFlash ? L"FLASH UPG_START: ACK_READY\n" : L"MCU_UPG_START: ACK_READY\n");
            SetUpgState(UpgState::Ready);
        } else if (!ready && (!dspFlash || code == NOT_READY)) {
            DebugLog(dspFlash ? L"FLASH UPG_START: ACK_NOT_READY\n" : L"MCU_UPG_START: ACK_NOT_READY\n");
            SetUpgState(UpgState::Failed);
        }
        return;
    case UpgAck::Chunk:
        // NOT_READY leaves the state waiting: the transfer reads again for the next answer.
        if (!InUpgState(UpgState::WaitingBinDataAck)) return;
        if (ready) {
            DebugLog(dspFlash ? L"UPG_WAITING_BIN_DATA_ACK: ACK_READY\n" : L"MCU UPG_WAITING_BIN_DATA_ACK: ACK_READY\n");
            SetUpgState(UpgState::Ready);
        } else if (code == NOT_READY) {
            DebugLog(dspFlash ? L"!!!!! NOT_READY !!!!!!\n" : L"MCU !!!!! NOT_READY !!!!!!\n");
        }
        return;
    case UpgAck::Finish:
        if (ready && InUpgState(UpgState::Finish))
            DebugLog(dspFlash ? L"UPG_FINISH: ACK_READY\n" : L"MCU UPG_FINISH: ACK_READY\n");
        return;
    }
}

// ---- Device scenes and DSP flash ------------------------------------------------------

void DeviceLink::flash_ack_process(std::uint8_t len, const std::uint8_t* payload) {
    if (len < PACKET_LEN_MIN || payload == nullptr) return;
    const std::uint8_t sub = payload[0];
    const std::uint8_t op = payload[1];
    const std::uint8_t* d = payload + 2;
    const int n = len - 3;
    const bool update = op == OP_UPDATE;
    const bool ack = op == OP_ACK && n >= 1;

    switch (sub) {
    case 0x02:
        if (ack) OnUpgradeAck(UpgAck::Erase, true, d[0]);
        return;
    case 0x03:
        if (ack) OnUpgradeAck(UpgAck::Start, true, d[0]);
        return;
    case 0x04:
        if (ack) OnUpgradeAck(UpgAck::Chunk, true, d[0]);
        return;
    case 0x05:
        if (ack) OnUpgradeAck(UpgAck::Finish, true, d[0]);
        return;
    case 0x08: case 0x0A:  // scene saved or deleted: d1 is the scene number
        if (!ack || d[0] != ACK_READY || n < 2) return;
        if (d[1] > kMaxScene) return LogDropped(L"FLASH scene", sub);
        PostBare(mSceneWnd.load(), sub == 0x08 ? WM_SAVE_SENCE : WM_DELETE_SENCE, d[1]);
        return;
    case 0x0B: {  // scene name: scene number, 16 name bytes
        if (!update || n < 1 + kSceneNameBytes) return;
        if (d[0] < 1 || d[0] > kMaxScene) return LogDropped(L"FLASH scene name", sub);
        SceneNameRecord rec{};
        rec.index = d[0] - 1;
        // Erased flash reads 0xFF; a name of at most 7 characters never has bit 0 set in all 16.
        bool erased = true;
        for (int i = 0; i < kSceneNameBytes; ++i) erased = erased && (d[1 + i] & 1);
        if (!erased) std::memcpy(rec.name, d + 1, kSceneNameBytes);
        std::wstring hex;
        for (int i = 0; i < kSceneNameBytes; ++i) hex += wire::HexByte(rec.name[i], L"");
        DebugLog(L"scene_name->index(%d), name -->> %s\n", rec.index, hex);
        PostRecord(mNotifyWnd.load(), WM_SAVE_SENCE, 11, rec);
        return;
    }
    case 0x0E:
        if (!update || n < 1) return;
        DebugLog(L"FLASH_SCENE_ID current scene id = %d\n", d[0]);
        if (d[0] > kMaxScene) return LogDropped(L"FLASH_SCENE_ID", sub);
        PostValue(mSceneWnd.load(), WM_FLASH_SCENE_ID, 14, d[0]);
        return;
    case 0x0F: {
        if (!update || n < 2) return;
        SceneValidRecord rec{};
        rec.mask = d[0] * 256 + d[1];
        DebugLog(L"FLASH_SCENE_VALID valid scene = %d\n", rec.mask);
        PostRecord(mNotifyWnd.load(), WM_SAVE_SENCE, 15, rec);
        return;
    }
    case 0x09:
        return;
    default:
        DebugLog(L"!!! NOT SUPPORT MSG\n");
        return;
    }
}

// ---- Karaoke --------------------------------------------------------------------------

void DeviceLink::ktv_ack_process(std::uint8_t len, const std::uint8_t* payload) {
    if (len < PACKET_LEN_MIN || payload == nullptr) return;
    const std::uint8_t sub = payload[0];
    const std::uint8_t* d = payload + 2;
    const int n = len - 3;
    if (payload[1] != OP_UPDATE) return;
    std::intptr_t value = 0;
    switch (sub) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x06: case 0x07: case 0x08:
        if (n < 1) return;
        value = d[0];
        break;
    case 0x05:
        if (n < 2) return;
        value = d[0] * 256 + d[1];
        break;
    case 0x09: case 0x0A:
        if (n < 1) return;
        value = S8(d[0]);
        break;
    default:
        DebugLog(L"!!! NOT SUPPORT MSG\n");
        return;
    }
    if (sub == 0x09)
        DebugLog(L"KTV_BASS_GAIN  low freq gain=%d\n", static_cast<int>(value));
    else if (sub == 0x0A)
        DebugLog(L"KTV_TREBLE_GAIN treble gain=%d\n", static_cast<int>(value));
    else
        DebugLog(L"KTV 0x%02x OP=0x%x, value=%d\n", sub, payload[1], static_cast<int>(value));
    PostValue(mNotifyWnd.load(), WM_READ_KTV_VALUE, sub, value);
}
