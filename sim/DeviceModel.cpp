/*
 * Answers one request frame at a time for the simulated device: Answer checks the operation and
 * the login and picks a handler by command, and the handler changes DeviceState and puts replies,
 * delays or a restart into an Outcome. An Outcome without replies means silence. Scene values are
 * kept in `sets` under a ParamKey and other values in `settings`; GetParam and GetSetting fall
 * back to factory defaults, so a reset just clears the maps. Firmware transfers share `upg` and
 * `covered` and need the order start, data, finish.
 */
#include "sim/DeviceModel.h"

#include <algorithm>

namespace sim {
namespace {

// The longest reply that still fits one 64-byte input report: 7 framing bytes + 57 data.
constexpr std::size_t kMaxReplyData = 57;
// Bounds the image buffer, because the offsets in the data requests decide how far it is resized.
constexpr std::size_t kMaxImage = 1048576;

constexpr int kThirdOctave[31] = {20,   25,   31,   40,   50,   63,   80,    100,   125,   160,   200,
                                  250,  315,  400,  500,  630,  800,  1000,  1250,  1600,  2000,  2500,
                                  3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr int kOctave[11] = {20, 40, 80, 160, 315, 630, 1250, 2500, 5000, 10000, 20000};
constexpr std::uint8_t kSpeakerTypes[16] = {1, 7, 2, 8, 13, 16, 25, 26, 19, 20, 3, 9, 14, 17, 22, 23};

// Bytes past the end read as 0, so a short request is handled as if it were padded with zeros.
std::uint8_t At(const std::vector<std::uint8_t>& v, std::size_t i) { return i < v.size() ? v[i] : 0; }
std::uint32_t Be32(const std::vector<std::uint8_t>& v, std::size_t i) {
    return (std::uint32_t(At(v, i)) << 24) | (std::uint32_t(At(v, i + 1)) << 16) | (std::uint32_t(At(v, i + 2)) << 8) |
           At(v, i + 3);
}

Frame Update(const Frame& req, std::vector<std::uint8_t> data) { return Frame{req.cmd, req.sub, kOpUpdate, std::move(data)}; }
Frame Ack(const Frame& req, std::uint8_t code = kAckReady) { return Frame{req.cmd, req.sub, kOpAck, {code}}; }

int MaskBytes(const DeviceState& d) {
    // One bit for each mix input, rounded up to whole bytes: 12 inputs need 2.
    const int n = d.cfg.mixInputCount;
    return n <= 8 ? 1 : n <= 16 ? 2 : n <= 24 ? 3 : 4;
}

// Bytes per channel of the ranged per-channel commands (scene, source, first, last, values).
int RangedWidth(const DeviceState& d, std::uint8_t sub) {
    // A width of 0 means the command is not a ranged one, and the DSP handlers then go on to their
    // own switch. A command listed here never reaches those switches.
    switch (sub) {
        case 0x07: return 3;
        case 0x08: return d.cfg.trimFraction ? 2 : 1;
        case 0x09: case 0x0A: case 0x0D: case 0x12: case 0x20: case 0x21: case 0x22:
        case 0x34: case 0x37: case 0x38: case 0x49:
            return 1;
        case 0x0B: return MaskBytes(d);
        case 0x43: return 2;
        case 0x4A: return 6;
        default: return 0;
    }
}

int EqWidth(const DeviceState& d) { return d.cfg.eqQ16Bit ? 7 : 6; }

void Put(DeviceState& d, int scene, const ParamKey& k, std::vector<std::uint8_t> v) { d.sets[scene][k] = std::move(v); }

// How many items of `width` bytes fit after a header of `header` bytes, at most `wanted`.
int Fit(std::size_t header, int width, int wanted) {
    // Callers pass last - first + 1, which is 0 or less when the range is reversed; nothing is
    // returned then. With a header of 4 and a width of 8, 53 bytes remain and 6 items fit, however
    // many were wanted.
    if (wanted <= 0) return 0;
    const int room = static_cast<int>((kMaxReplyData - header) / static_cast<std::size_t>(width));
    return std::min(wanted, room);
}

// Reads of values the device keeps as the bytes written, with the two read-back transforms:
// a one-byte trim is written as attenuation but read by the host as the signed gain, and
// the main volume is written as 6 - volume but shown as read.
std::vector<std::uint8_t> RangedValue(const DeviceState& d, int scene, std::uint8_t sub, int src, int ch) {
    std::vector<std::uint8_t> v = GetParam(d, scene, ParamKey{sub, src, ch, 0});
    // A trim written as 6 reads back as 250, which is -6 as a signed byte. Two-byte trims are
    // passed on as stored.
    if (sub == 0x08 && !d.cfg.trimFraction && d.cfg.trimReadsAsGain && !v.empty())
        v[0] = static_cast<std::uint8_t>(-static_cast<int>(v[0]));
    return v;
}

bool AnswerDspSet(DeviceState& d, const Frame& req, Outcome& out) {
    const auto& x = req.data;
    const int scene = At(x, 0);
    // Scene 0 is the live set and 1 to 10 are the numbered ones. A higher number gets no answer
    // and must not index `sets`.
    auto sceneOk = [&] { return scene <= 10; };
    const std::uint8_t sub = req.sub;
    if (int w = RangedWidth(d, sub); w > 0) {
        if (!sceneOk()) return false;
        const int src = At(x, 1), f = At(x, 2), l = At(x, 3);
        std::size_t pos = 4;
        // Stops at the first channel whose bytes are not all there: with a width of 2 and 5 value
        // bytes for channels 0 to 3, channels 0 and 1 are stored. The request is acknowledged in
        // either case.
        for (int ch = f; ch <= l && pos + static_cast<std::size_t>(w) <= x.size(); ++ch, pos += static_cast<std::size_t>(w))
            Put(d, scene, ParamKey{sub, src, ch, 0}, std::vector<std::uint8_t>(x.begin() + static_cast<long>(pos), x.begin() + static_cast<long>(pos) + w));
        out.replies.push_back({Ack(req)});
        return true;
    }
    switch (sub) {
        case 0x05: {  // filter 1 is the low-pass, 2 the high-pass, as the controller sends them
            if (!sceneOk()) return false;
            const int ch = At(x, 2), kind = At(x, 3);
            ParamKey k{0x05, 0, ch, 0};
            std::vector<std::uint8_t> v = GetParam(d, scene, k);
            // Both filters share one 8-byte entry with the high-pass first, as in DefaultParam.
            // The entry is read, one half is replaced and the whole is written back, so setting
            // one filter keeps the other. Another filter number changes neither.
            const std::size_t off = kind == 1 ? 4 : kind == 2 ? 0 : 8;
            if (off < 8)
                for (std::size_t i = 0; i < 4; ++i) v[off + i] = At(x, 4 + i);
            Put(d, scene, k, v);
            break;
        }
        case 0x06: {
            if (!sceneOk()) return false;
            std::vector<std::uint8_t> v;
            // Copies just the bytes of one band, 6 or 7 by the Q format, so that reads can join
            // bands at a fixed width; missing bytes become 0.
            for (int i = 0; i < EqWidth(d); ++i) v.push_back(At(x, 4 + static_cast<std::size_t>(i)));
            Put(d, scene, ParamKey{0x06, At(x, 1), At(x, 2), At(x, 3)}, v);
            break;
        }
        case 0x23: {
            if (!sceneOk()) return false;
            const int src = At(x, 1), ch = At(x, 2), b0 = At(x, 3), b1 = At(x, 4);
            std::size_t pos = 5;
            // A range of bands in one request, 6 bytes each whatever the Q format of the main EQ.
            // A band cut off at the end is not stored.
            for (int b = b0; b <= b1 && pos + 6 <= x.size(); ++b, pos += 6)
                Put(d, scene, ParamKey{0x23, src, ch, b}, std::vector<std::uint8_t>(x.begin() + static_cast<long>(pos), x.begin() + static_cast<long>(pos) + 6));
            break;
        }
        case 0x24: {
            if (!sceneOk()) return false;
            const int src = At(x, 1), in = At(x, 2), f = At(x, 3), l = At(x, 4);
            std::size_t pos = 5;
            for (int o = f; o <= l && pos < x.size(); ++o, ++pos) Put(d, scene, ParamKey{0x24, src, in, o}, {x[pos]});
            break;
        }
        case 0x28: {  // per input, for one output: the same table as 0x24
            if (!sceneOk()) return false;
            const int src = At(x, 1), f = At(x, 2), l = At(x, 3), o = At(x, 4);
            std::size_t pos = 5;
            // The loop runs over inputs but the key is still (source, input, output), so a level
            // set for input 2 and output 5 is the same entry by either command.
            for (int in = f; in <= l && pos < x.size(); ++in, ++pos) Put(d, scene, ParamKey{0x24, src, in, o}, {x[pos]});
            break;
        }
        case 0x0E: case 0x30: case 0x31: case 0x0F: case 0x10:
            if (!sceneOk()) return false;
            // Keeps everything after the scene byte. The minimum holds the start within the data
            // when the request is empty, where begin + 1 would lie past the end.
            Put(d, scene, ParamKey{sub, 0, 0, 0}, std::vector<std::uint8_t>(x.begin() + std::min<long>(1, static_cast<long>(x.size())), x.end()));
            break;
        case 0x0C:
            if (!sceneOk()) return false;
            Put(d, scene, ParamKey{0x0C, At(x, 1), At(x, 2), 0}, std::vector<std::uint8_t>(x.begin() + std::min<long>(3, static_cast<long>(x.size())), x.end()));
            break;
        case 0x11: {  // the device resets those channels' EQ to its factory bands
            if (!sceneOk()) return false;
            const int src = At(x, 1), n = At(x, 2);
            for (int i = 0; i < n; ++i) {
                const int ch = At(x, 3 + static_cast<std::size_t>(i));
                // Nothing is written: with the stored bands erased, GetParam returns the factory
                // ones. erase gives the next iterator, so the loop advances in its body and not in
                // its header.
                auto& set = d.sets[scene];
                for (auto it = set.begin(); it != set.end();)
                    it = (it->first.sub == 0x06 && it->first.a == src && it->first.b == ch) ? set.erase(it) : std::next(it);
            }
            break;
        }
        case 0x36: case 0x83:
            if (!sceneOk()) return false;
            Put(d, scene, ParamKey{sub, At(x, 1), 0, 0}, {At(x, 2)});
            break;
        case 0x3E: {
            if (!sceneOk()) return false;
            std::vector<std::uint8_t> v;
            // Takes 11 bytes whatever was sent, the width the read of 0x3E counts with.
            for (std::size_t i = 3; i < 14; ++i) v.push_back(At(x, i));
            Put(d, scene, ParamKey{0x3E, At(x, 1), At(x, 2), 0}, v);
            break;
        }
        case 0x47:
            if (!sceneOk()) return false;
            Put(d, scene, ParamKey{0x47, At(x, 1), At(x, 2), 0}, {At(x, 3), At(x, 4), At(x, 5)});
            break;
        case 0x4D:
            if (!sceneOk()) return false;
            // Bytes 1 and 4 select the entry and bytes 2 and 3 are its value; the read puts them
            // back in that order.
            Put(d, scene, ParamKey{0x4D, At(x, 1), At(x, 4), 0}, {At(x, 2), At(x, 3)});
            break;
        case 0x4C:
            if (!sceneOk()) return false;
            Put(d, scene, ParamKey{0x4C, At(x, 1), 0, 0}, std::vector<std::uint8_t>(x.begin() + std::min<long>(2, static_cast<long>(x.size())), x.end()));
            break;
        case 0x42: {
            // Address and word are sent low byte first here, unlike the offsets of the firmware
            // data, which Be32 reads high byte first.
            const std::uint32_t addr = At(x, 0) | (At(x, 1) << 8) | (At(x, 2) << 16) | (std::uint32_t(At(x, 3)) << 24);
            const std::uint32_t word = At(x, 4) | (At(x, 5) << 8) | (At(x, 6) << 16) | (std::uint32_t(At(x, 7)) << 24);
            d.mem[addr] = word;
            break;
        }
        case 0x3B: case 0x3C:  // scene, value: the device keeps one value
            d.settings[{kCmdDsp, sub, 0}] = {At(x, 1)};
            break;
        case 0x13:  // calibration control: kept beside the status a test scripts
            // Index 1 holds the control request and index 0 the scripted status, so a status read
            // does not return the request.
            d.settings[{kCmdDsp, 0x13, 1}] = x;
            CalibrationControl(d, x);
            break;
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x1D: case 0x1E: case 0x26: case 0x32: case 0x33:
        case 0x35: case 0x39: case 0x3A: case 0x3D: case 0x3F: case 0x44: case 0x45: case 0x4B: case 0x4E:
        case 0x4F: case 0x50: case 0x51:
            // Stored whole, without a check of the length; GetSetting fills up a short one when it
            // is read.
            d.settings[{kCmdDsp, sub, 0}] = x;
            break;
        default:
            return false;  // unknown to the device: no answer
    }
    out.replies.push_back({Ack(req)});
    return true;
}

bool AnswerDspGet(DeviceState& d, const Frame& req, Outcome& out) {
    const auto& x = req.data;
    const int scene = At(x, 0);
    const std::uint8_t sub = req.sub;
    // Cuts a reply at what one input report can carry. The ranged reads count their items with Fit
    // beforehand, so they end on a whole item and report the right last index.
    auto reply = [&](std::vector<std::uint8_t> v) {
        if (v.size() > kMaxReplyData) v.resize(kMaxReplyData);
        out.replies.push_back({Update(req, std::move(v))});
        return true;
    };
    auto setting = [&](std::uint8_t s, int index = 0) { return GetSetting(d, {kCmdDsp, s, index}); };
    if (int w = RangedWidth(d, sub); w > 0) {
        if (scene > 10) return false;
        const int src = At(x, 1), f = At(x, 2);
        const int n = Fit(4, w, At(x, 3) - f + 1);
        // The fourth byte names the last channel really included. At a width of 6 only 8 channels
        // fit, so a request for 0 to 15 answers with last = 7. If there is nothing to return, the
        // requested last is repeated.
        std::vector<std::uint8_t> v{At(x, 0), At(x, 1), At(x, 2), static_cast<std::uint8_t>(n > 0 ? f + n - 1 : At(x, 3))};
        for (int i = 0; i < n; ++i) {
            auto one = RangedValue(d, scene, sub, src, f + i);
            v.insert(v.end(), one.begin(), one.end());
        }
        return reply(v);
    }
    switch (sub) {
        case 0x00: {
            std::vector<std::uint8_t> v{10};
            for (std::uint8_t s = 0; s < 10; ++s) v.push_back(static_cast<std::uint8_t>(81 + s));
            return reply(v);
        }
        case 0x02: {
            auto v = setting(0x02);
            // The stored byte is 6 - volume, so the same subtraction gives the volume back: 16
            // stored reads as -10. The signed cast is needed for stored values below 0, which
            // stand for volumes above 6.
            if (d.cfg.mainVolumeReadsAsShown) v[0] = static_cast<std::uint8_t>(6 - static_cast<std::int8_t>(v[0]));
            return reply(v);
        }
        case 0x01: case 0x03: case 0x04: case 0x32: case 0x35: case 0x39: case 0x3A: case 0x3B: case 0x3F:
        case 0x44: case 0x45: case 0x4B: case 0x4E: case 0x4F: case 0x50: case 0x51: case 0x26:
            return reply(setting(sub));
        case 0x13:
            // Either the simulated run answers, advancing with each request, or a script does. A
            // script supplies one entry per request, and its last entry is repeated once the queue
            // is empty.
            if (!d.irc.scripted) return reply(CalibrationStatus(d));
            if (!d.calibration.empty()) {
                d.settings[{kCmdDsp, 0x13, 0}] = d.calibration.front();
                d.calibration.erase(d.calibration.begin());
            }
            return reply(setting(0x13));
        case 0x46:
            return reply({1});
        case 0x05: case 0x3E: {
            if (scene > 10) return false;
            const int w = sub == 0x05 ? 8 : 11;
            const int src = At(x, 1), f = At(x, 2);
            const int n = Fit(4, w, At(x, 3) - f + 1);
            std::vector<std::uint8_t> v{At(x, 0), At(x, 1), At(x, 2), static_cast<std::uint8_t>(n > 0 ? f + n - 1 : At(x, 3))};
            for (int i = 0; i < n; ++i) {
                // The crossover is stored under source 0 by the set command, so the source in the
                // request is only echoed; for 0x3E it is part of the key.
                auto one = GetParam(d, scene, ParamKey{sub, sub == 0x05 ? 0 : src, f + i, 0});
                v.insert(v.end(), one.begin(), one.end());
            }
            return reply(v);
        }
        case 0x06: case 0x23: {
            if (scene > 10) return false;
            const int w = sub == 0x06 ? EqWidth(d) : 6;
            const int src = At(x, 1), ch = At(x, 2), b0 = At(x, 3);
            // After the 5 header bytes there is room for 8 bands of 6 bytes, or 7 bands of 7.
            const int n = Fit(5, w, At(x, 4) - b0 + 1);
            std::vector<std::uint8_t> v{At(x, 0), At(x, 1), At(x, 2), At(x, 3), static_cast<std::uint8_t>(n > 0 ? b0 + n - 1 : At(x, 4))};
            for (int i = 0; i < n; ++i) {
                auto one = GetParam(d, scene, ParamKey{sub, src, ch, b0 + i});
                v.insert(v.end(), one.begin(), one.end());
            }
            return reply(v);
        }
        case 0x24: {
            if (scene > 10) return false;
            const int src = At(x, 1), in = At(x, 2), f = At(x, 3);
            const int n = Fit(5, 1, At(x, 4) - f + 1);
            std::vector<std::uint8_t> v{At(x, 0), At(x, 1), At(x, 2), At(x, 3), static_cast<std::uint8_t>(n > 0 ? f + n - 1 : At(x, 4))};
            // Indexing without a check works because GetParam returns at least as many bytes as
            // the default has, here one.
            for (int i = 0; i < n; ++i) v.push_back(GetParam(d, scene, ParamKey{0x24, src, in, f + i})[0]);
            return reply(v);
        }
        case 0x0E: case 0x30: case 0x31: {
            // Pairs are kept as written (flag, count, from/to pairs) and read back packed:
            // one byte per output pair, (from << 4) + to in the order written, 0 for unused slots.
            if (scene > 10) return false;
            auto w = GetParam(d, scene, ParamKey{sub, 0, 0, 0});
            std::vector<std::uint8_t> v{At(x, 0), At(w, 0)};
            // There is one slot for two outputs, so 8 outputs give 4 bytes, with a limit of 16.
            const int slots = std::min(16, d.cfg.outputCount / 2);
            const int pairs = At(w, 1);
            for (int i = 0; i < slots; ++i) {
                std::uint8_t b = 0;
                if (i < pairs) {
                    const int a = At(w, 2 + 2 * static_cast<std::size_t>(i)), c = At(w, 3 + 2 * static_cast<std::size_t>(i));
                    // A pair from 1 to 2 becomes 0x12. Numbers of 16 and above do not fit in four
                    // bits, and such a pair reads as 0, like an unused slot.
                    if (a < 16 && c < 16) b = static_cast<std::uint8_t>((a << 4) | c);
                }
                v.push_back(b);
            }
            return reply(v);
        }
        case 0x0F: case 0x10: {
            if (scene > 10) return false;
            auto w = GetParam(d, scene, ParamKey{sub, 0, 0, 0});
            std::vector<std::uint8_t> v{At(x, 0)};
            v.insert(v.end(), w.begin(), w.end());
            return reply(v);
        }
        case 0x0C:
            return reply({At(x, 0), At(x, 1), At(x, 2), At(x, 3)});
        case 0x11:
            return reply({At(x, 0)});
        case 0x36: case 0x83:
            if (scene > 10) return false;
            return reply({At(x, 0), At(x, 1), GetParam(d, scene, ParamKey{sub, At(x, 1), 0, 0})[0]});
        case 0x40: case 0x41: {
            const int src = At(x, 1), f = At(x, 2);
            const int n = Fit(3, 1, At(x, 3) - f + 1);
            std::vector<std::uint8_t> v{At(x, 1), At(x, 2), static_cast<std::uint8_t>(n > 0 ? f + n - 1 : At(x, 3))};
            // Source and channel are folded into one setting index: source 1, channel 3 is index
            // 67. The reply begins with the source and leaves out the first request byte.
            for (int i = 0; i < n; ++i) v.push_back(setting(sub, src * 64 + f + i)[0]);
            return reply(v);
        }
        case 0x42: {
            const std::uint32_t addr = At(x, 0) | (At(x, 1) << 8) | (At(x, 2) << 16) | (std::uint32_t(At(x, 3)) << 24);
            auto it = d.mem.find(addr);
            const std::uint32_t word = it == d.mem.end() ? 0 : it->second;  // unknown addresses read 0
            return reply({At(x, 0), At(x, 1), At(x, 2), At(x, 3), static_cast<std::uint8_t>(word),
                          static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word >> 16),
                          static_cast<std::uint8_t>(word >> 24)});
        }
        case 0x47:
            if (scene > 10) return false;
            {
                auto w = GetParam(d, scene, ParamKey{0x47, At(x, 1), At(x, 2), 0});
                return reply({At(x, 0), At(x, 1), At(x, 2), w[0], w[1], w[2]});
            }
        case 0x4D:
            if (scene > 10) return false;
            {
                auto w = GetParam(d, scene, ParamKey{0x4D, At(x, 1), At(x, 4), 0});
                return reply({At(x, 0), At(x, 1), w[0], w[1], At(x, 4)});
            }
        case 0x4C: {
            if (scene > 10) return false;
            auto w = GetParam(d, scene, ParamKey{0x4C, At(x, 1), 0, 0});
            const int n = std::min<int>(At(x, 2), static_cast<int>(kMaxReplyData) - 3);
            std::vector<std::uint8_t> v{At(x, 0), At(x, 1), static_cast<std::uint8_t>(n)};
            // The stored entry starts with the count that was written, so its values begin at
            // index 1. The length of the reply follows the count in the request, and places
            // without a stored value read 0.
            for (int i = 0; i < n; ++i) v.push_back(At(w, 1 + static_cast<std::size_t>(i)));
            return reply(v);
        }
        case 0x27: {
            const int f = At(x, 0);
            // Two bytes each after a 2-byte header, so 27 entries fit at most.
            const int n = Fit(2, 2, At(x, 1) - f + 1);
            std::vector<std::uint8_t> v{At(x, 0), static_cast<std::uint8_t>(n > 0 ? f + n - 1 : At(x, 1))};
            for (int i = 0; i < n; ++i) {
                auto one = setting(0x27, f + i);
                v.insert(v.end(), one.begin(), one.end());
            }
            return reply(v);
        }
        // Calibration results other than the spectrum and the EQ read as zeros in their
        // documented layout.
        case 0x14: case 0x15: case 0x17: case 0x18: case 0x19: case 0x1B: {
            const int w = sub == 0x14 ? 2 : 1;
            const int f = At(x, 0);
            const int n = Fit(2, w, At(x, 1) - f + 1);
            std::vector<std::uint8_t> v{At(x, 0), static_cast<std::uint8_t>(n > 0 ? f + n - 1 : At(x, 1))};
            v.resize(v.size() + static_cast<std::size_t>(n * w), 0);
            return reply(v);
        }
        case 0x16:
            // Passing the limit lets the calibration code end on a whole band or point, instead of
            // having `reply` cut one in half.
            return reply(CalibrationEq(d, x, kMaxReplyData));
        case 0x1A:
            return reply(CalibrationSpectrum(d, x, kMaxReplyData));
        case 0x1C:
            return reply({});
        default:
            return false;
    }
}

std::uint32_t Sum24(const std::vector<std::uint8_t>& v) {
    std::uint32_t s = 0;
    for (auto b : v) s += b;
    // The head has three bytes for the sum, so the total is kept to 24 bits to be comparable with
    // it.
    return s & 0xFFFFFFu;
}

void StartUpgrade(DeviceState& d, UpgradeTarget t, const Frame& req) {
    // A new start discards whatever transfer was under way. The coverage list has to be emptied
    // with the record, or chunks of the earlier image would count as received. The head is padded
    // to 4 bytes because FinishUpgrade reads bytes 1 to 3 unchecked.
    d.upg = UpgradeRecord{};
    d.upg.target = t;
    d.upg.head.assign(req.data.begin(), req.data.begin() + std::min<long>(4, static_cast<long>(req.data.size())));
    d.upg.head.resize(4, 0);
    d.covered.clear();
}

// The device's own check of what it received: every chunk or byte up to the end present,
// and the data sum matching the head. Model id was checked when the transfer started.
void FinishUpgrade(DeviceState& d) {
    auto& u = d.upg;
    u.finished = true;
    // all_of is true for an empty list, so a transfer without data is tested for separately.
    const bool complete = !d.covered.empty() && std::all_of(d.covered.begin(), d.covered.end(), [](bool b) { return b; });
    // A head of 05 01 02 03 asks for the sum 0x010203; byte 0 is the model id and takes no part.
    const std::uint32_t want = (std::uint32_t(u.head[1]) << 16) | (std::uint32_t(u.head[2]) << 8) | u.head[3];
    if (d.cfg.verifyImages && !complete)
        u.reason = "image incomplete";
    else if (d.cfg.verifyImages && Sum24(u.image) != want)
        u.reason = "checksum mismatch";
    // With verifyImages off no reason is ever set, so every image is accepted. With it on, a gap
    // is reported in preference to a wrong sum.
    u.accepted = u.reason.empty();
    switch (u.target) {
        case UpgradeTarget::Controller:
            // A refused controller or DSP image marks that firmware as bad, and the next restart
            // then ends in the loader. A refused boot loader image has no such effect: its version
            // just stays as it was.
            d.controllerValid = u.accepted;
            if (u.accepted) {
                d.cfg.mainVersion = d.cfg.versionAfterUpgrade[0];
                d.cfg.subVersion = d.cfg.versionAfterUpgrade[1];
            }
            break;
        case UpgradeTarget::DspFlash:
            d.dspValid = u.accepted;
            if (u.accepted) std::copy(std::begin(d.cfg.flashVersionAfterUpgrade), std::end(d.cfg.flashVersionAfterUpgrade), d.cfg.flashVersion);
            break;
        case UpgradeTarget::BootLoader:
            // The mode ends whether or not the image was accepted, so another attempt has to begin
            // with 0xA0 again.
            d.blUpgradeMode = false;
            if (u.accepted) d.cfg.bootloaderVersion = d.cfg.bootloaderVersionAfterUpgrade;
            break;
        case UpgradeTarget::None: break;
    }
}

Mode ModeAfterReboot(const DeviceState& d) {
    // The application needs both firmwares, so one bad image is enough to keep the device in its
    // loader.
    return d.controllerValid && d.dspValid ? Mode::Application : Mode::Loader;
}

bool AnswerMcu(DeviceState& d, const Frame& req, Outcome& out) {
    const auto& x = req.data;
    const bool set = req.op == kOpSet;
    auto ack = [&](std::uint8_t code = kAckReady) { out.replies.push_back({Ack(req, code)}); return true; };
    auto update = [&](std::vector<std::uint8_t> v) {
        if (v.size() > kMaxReplyData) v.resize(kMaxReplyData);
        out.replies.push_back({Update(req, std::move(v))});
        return true;
    };
    // Commands in this first switch are answered in both modes; those in the second need the
    // application. A command that must work in the loader belongs here.
    switch (req.sub) {
        case 0x08: {  // handshake, sent with OP_SET; a get is answered alike
            const std::uint32_t value = Be32(x, 0);
            std::uint8_t status = d.cfg.handshakeStatus;
            // The loader is tested before the login, so a locked device in its loader reports 0xF0
            // for any value. Every status but 0xF2 counts as logged in, and a later handshake with
            // a wrong value takes the login away again.
            if (d.mode == Mode::Loader)
                status = 0xF0;
            else if (d.cfg.loginLocked && value != d.cfg.loginValue)
                status = 0xF2;
            d.loggedIn = status != 0xF2;
            return update({status, d.cfg.modelId, d.cfg.mainVersion, d.cfg.subVersion});
        }
        case 0x1F:
            // The connect notice is not answered: the host reads nothing after it, and an
            // answer would be taken as the reply to the handshake that follows.
            return d.cfg.ackPcConnect ? ack() : false;
        case 0x0B:
            return update({d.cfg.flashVersion[0], d.cfg.flashVersion[1], d.cfg.flashVersion[2], d.cfg.flashVersion[3]});
        case 0x0C:
            return update({d.cfg.bootloaderVersion});
        case 0x93:
            return update({});
        case 0x01:  // enter upgrade mode: from the application the device restarts into its loader
            // The mode is not changed here: the Outcome carries the restart and the mode to come
            // up in. In the loader there is nothing to restart, so the request is just
            // acknowledged.
            if (d.mode == Mode::Application) {
                out.restart = true;
                out.restartMode = Mode::Loader;
            }
            return ack();
        case 0xA0:  // the application updates its own loader: no restart
            d.blUpgradeMode = true;
            return ack();
        case 0x02: case 0xA1: {
            const bool bl = req.sub == 0xA1;
            // The boot loader image is taken only after 0xA0, and the controller image only in the
            // loader. Both refusals are answered with a not-ready code and not with silence.
            if (bl ? !d.blUpgradeMode : d.mode != Mode::Loader) return ack(kNotReady);
            if (d.cfg.verifyImages && At(x, 0) != d.cfg.modelId) return ack(kNotReady);
            StartUpgrade(d, bl ? UpgradeTarget::BootLoader : UpgradeTarget::Controller, req);
            return ack();
        }
        case 0x03: case 0xA2: {
            const UpgradeTarget t = req.sub == 0xA2 ? UpgradeTarget::BootLoader : UpgradeTarget::Controller;
            const std::uint32_t off = Be32(x, 0);
            // A data request is a 4-byte offset and 32 bytes of image. Offsets must be multiples
            // of 32 because coverage is kept per chunk: offset 64 is entry 2. As the size limit is
            // itself a multiple of 32, the last chunk ends exactly at it.
            if (d.upg.target != t || d.upg.finished || x.size() < 36 || off % 32 != 0 || off >= kMaxImage)
                return ack(kNotReady);
            // Chunks may come in any order. A jump fills the gap with zeros, but the gap stays
            // marked as missing; a chunk sent again overwrites the first and is counted again.
            if (d.upg.image.size() < off + 32) d.upg.image.resize(off + 32, 0);
            std::copy(x.begin() + 4, x.begin() + 36, d.upg.image.begin() + off);
            if (d.covered.size() < off / 32 + 1) d.covered.resize(off / 32 + 1, false);
            d.covered[off / 32] = true;
            ++d.upg.chunks;
            return ack();
        }
        case 0x04: case 0xA3: {
            const UpgradeTarget t = req.sub == 0xA3 ? UpgradeTarget::BootLoader : UpgradeTarget::Controller;
            // A finish without a matching transfer, or a second finish, gets no answer, so one
            // image is judged once.
            if (d.upg.target != t || d.upg.finished) return false;
            FinishUpgrade(d);
            // Must follow FinishUpgrade, which sets the validity that ModeAfterReboot reads. A
            // refused image therefore restarts into the loader. A boot loader update does not
            // restart the device.
            if (t == UpgradeTarget::Controller && d.cfg.rebootAfterMcuFinish) {
                out.restart = true;
                out.restartMode = ModeAfterReboot(d);
            }
            return d.cfg.ackUpgradeFinish ? ack() : true;
        }
        case 0x8F:
            out.restart = true;
            out.restartMode = ModeAfterReboot(d);
            return ack();
        default:
            break;
    }
    if (d.mode == Mode::Loader) return false;  // the loader knows only the commands above
    switch (req.sub) {
        case 0x90:
            d.ResetToFactory();
            // The reset leaves the firmware flags alone, so the restart comes back to the
            // application unless an image is missing or was refused.
            if (d.cfg.rebootAfterFactoryDefault) {
                out.restart = true;
                out.restartMode = ModeAfterReboot(d);
            }
            return ack();
        case 0x0D: case 0x91: case 0x92: case 0x95: case 0x97:
            if (set) {
                d.settings[{kCmdMcu, req.sub, 0}] = x;
                return ack();
            }
            return update(GetSetting(d, {kCmdMcu, req.sub, 0}));
        case 0x41:
            return update(GetSetting(d, {kCmdMcu, 0x41, 0}));
        default:
            return false;
    }
}

bool AnswerFlash(DeviceState& d, const Frame& req, Outcome& out) {
    const auto& x = req.data;
    // The delay is attached to the reply, while the state has already changed when the handler
    // returns.
    auto ack = [&](std::vector<std::uint8_t> v = {kAckReady}, std::uint32_t delay = 0) {
        out.replies.push_back({Frame{req.cmd, req.sub, kOpAck, std::move(v)}, delay});
        return true;
    };
    switch (req.sub) {
        case 0x02:  // erase: the DSP has no firmware until a good image is written
            // Accepted in either mode. From here on a restart leads to the loader, until
            // FinishUpgrade accepts a DSP image.
            d.dspValid = false;
            return ack({kAckReady}, d.cfg.eraseMs);
        case 0x03:
            if (d.mode != Mode::Loader) return ack({kNotReady});
            if (d.cfg.verifyImages && At(x, 0) != d.cfg.modelId) return ack({kNotReady});
            StartUpgrade(d, UpgradeTarget::DspFlash, req);
            return ack();
        case 0x04: {
            const std::uint32_t pos = Be32(x, 0);
            const std::size_t n = At(x, 4);
            // A data request is a 4-byte position, a length of up to 50 and that many bytes. The
            // length is checked against the real size before the copy indexes the data without
            // further tests.
            if (d.upg.target != UpgradeTarget::DspFlash || d.upg.finished || n > 50 || x.size() < 5 + n ||
                pos + n > kMaxImage)
                return ack({kNotReady});
            if (d.upg.image.size() < pos + n) d.upg.image.resize(pos + n, 0);
            if (d.covered.size() < pos + n) d.covered.resize(pos + n, false);
            for (std::size_t i = 0; i < n; ++i) {
                // Position and length are free here, so coverage is kept per byte and not per
                // 32-byte chunk as for the controller.
                d.upg.image[pos + i] = x[5 + i];
                d.covered[pos + i] = true;
            }
            ++d.upg.chunks;
            return ack();
        }
        case 0x05:
            if (d.upg.target != UpgradeTarget::DspFlash || d.upg.finished) return false;
            FinishUpgrade(d);
            return d.cfg.ackUpgradeFinish ? ack() : true;
        default:
            break;
    }
    if (d.mode == Mode::Loader) return false;
    const int s = At(x, 0);
    // Stored scenes are numbered 1 to 10; slot 0 is the live set and can be neither stored to nor
    // deleted.
    const bool slotOk = s >= 1 && s <= 10;
    const bool set = req.op == kOpSet;
    switch (req.sub) {
        case 0x08:  // flag 0: the live set; flag 1: the scene buffer just written with scene byte s
            if (!set) return false;
            if (!slotOk) return ack({kNotReady, At(x, 0)});
            d.flash[s] = At(x, 1) ? d.sets[s] : d.sets[0];
            // Scene s has bit s - 1, so storing scene 3 sets 0x0004.
            d.valid = static_cast<std::uint16_t>(d.valid | (1u << (s - 1)));
            d.current = s;
            return ack({kAckReady, static_cast<std::uint8_t>(s)}, d.cfg.sceneWriteMs);
        case 0x09: {
            if (!set) return false;
            const int to = At(x, 1);
            if (s == 0 && to == 0) return ack();  // back to the live scene: nothing to copy
            if (!slotOk) return ack({kNotReady});
            // Loading into the live set requires a stored scene. The other direction makes no such
            // test: an unused slot is an empty map, so reads of that scene then return the
            // defaults.
            if (to == 0) {
                if (!(d.valid & (1u << (s - 1)))) return ack({kNotReady});  // nothing stored to load
                d.sets[0] = d.flash[s];
                d.current = s;
            } else {
                d.sets[s] = d.flash[s];  // scene-numbered reads now return the stored scene
            }
            return ack();
        }
        case 0x0A:
            if (!set) return false;
            if (!slotOk) return ack({kNotReady, At(x, 0)});
            // The slot goes back to the blank state of the constructor, with its name bytes at
            // 0xFF. The live set keeps its values even if they came from this scene; there is then
            // just no current scene number.
            d.flash[s].clear();
            d.names[s].fill(0xFF);
            d.valid = static_cast<std::uint16_t>(d.valid & ~(1u << (s - 1)));
            if (d.current == s) d.current = 0;
            return ack({kAckReady, static_cast<std::uint8_t>(s)}, d.cfg.sceneWriteMs);
        case 0x0B:
            if (!slotOk) return false;
            if (set) {
                const std::size_t n = std::min<std::size_t>(At(x, 1), 16);
                // Cleared to 0 first, so a shorter new name leaves nothing of the old one. At most
                // 16 bytes are taken, and fewer if the request ends before the length it gives.
                d.names[s].fill(0);
                for (std::size_t i = 0; i < n && 2 + i < x.size(); ++i) d.names[s][i] = x[2 + i];
                return ack();
            } else {
                std::vector<std::uint8_t> v{static_cast<std::uint8_t>(s)};
                v.insert(v.end(), d.names[s].begin(), d.names[s].end());
                out.replies.push_back({Update(req, v)});
                return true;
            }
        case 0x0C:
            if (set) return ack();
            out.replies.push_back({Update(req, {At(x, 0), At(x, 1), At(x, 2), 0})});
            return true;
        case 0x0D:
            out.replies.push_back({Update(req, {0})});
            return true;
        case 0x0E:
            out.replies.push_back({Update(req, {static_cast<std::uint8_t>(d.current)})});
            return true;
        case 0x0F:
            // High byte first: with scenes 1 and 9 stored the mask is 0x0101, and scene 10 is bit
            // 1 of the first byte.
            out.replies.push_back({Update(req, {static_cast<std::uint8_t>(d.valid >> 8), static_cast<std::uint8_t>(d.valid)})});
            return true;
        default:
            return false;
    }
}

bool AnswerKtv(DeviceState& d, const Frame& req, Outcome& out) {
    // The loader does not know these commands, and numbers outside 1 to 10 get no answer. The rest
    // keep the payload as sent and read it back, filled up to the default length.
    if (d.mode == Mode::Loader || req.sub < 0x01 || req.sub > 0x0A) return false;
    if (req.op == kOpSet) {
        d.settings[{kCmdKtv, req.sub, 0}] = req.data;
        out.replies.push_back({Ack(req)});
    } else {
        out.replies.push_back({Update(req, GetSetting(d, {kCmdKtv, req.sub, 0}))});
    }
    return true;
}

}  // namespace

DeviceState::DeviceState(const DeviceConfig& c) : cfg(c), path(c.path) {
    mode = c.loaderMode ? Mode::Loader : Mode::Application;
    // Starting in the loader means there is no valid controller firmware, so a plain restart
    // returns to the loader until an image has been accepted.
    controllerValid = !c.loaderMode;
    for (auto& n : names) n.fill(0xFF);
    for (const auto& r : c.faults) faults.push_back({r});
}

void DeviceState::ResetToFactory() {
    // Clearing is enough, since the read functions supply the factory values. Mode, login and
    // firmware validity are not part of the reset.
    for (auto& s : sets) s.clear();
    for (auto& s : flash) s.clear();
    for (auto& n : names) n.fill(0xFF);
    valid = 0;
    current = 0;
    settings.clear();
    mem.clear();
    // The flag says who answers the status requests, so it is carried over while the run itself is
    // dropped.
    const bool scripted = irc.scripted;
    irc = CalibrationRun{};
    irc.scripted = scripted;
}

std::vector<std::uint8_t> DefaultParam(const DeviceState& d, const ParamKey& k) {
    auto eqBand = [&](int ch, int band, bool q16) {
        // Channels 0 to 11 have 31 third-octave bands and the others 11 octave bands. The count is
        // checked before the table is read; a band beyond it gets 12500 Hz.
        const int n = ch < 12 ? 31 : 11;
        const int freq = band < n ? (n == 31 ? kThirdOctave[band] : kOctave[band]) : 12500;
        std::vector<std::uint8_t> v{static_cast<std::uint8_t>(freq >> 8), static_cast<std::uint8_t>(freq), 5};
        if (q16) {  // Q 5.8: 800 thousandths
            v.push_back(0x03);
            v.push_back(0x20);
        } else {  // Q 5.8: 80 hundredths
            v.push_back(80);
        }
        // The byte is type * 32 + gain + 18, so 18 stands for type 0 at 0 dB, and the next byte
        // holds the tenths.
        v.push_back(18);  // gain 0 dB, peaking
        v.push_back(0);
        return v;
    };
    switch (k.sub) {
        case 0x05:  // high-pass 20 Hz, low-pass 20000 Hz, both off
            return {1, 0x00, 0x14, 0, 1, 0x4E, 0x20, 0};
        case 0x06: return eqBand(k.b, k.c, d.cfg.eqQ16Bit);
        case 0x23: return eqBand(k.b, k.c, false);
        // The channel indexes a table of 16 speaker types, so both ends are checked and other
        // channels read 0.
        case 0x0D: return {k.b >= 0 && k.b < 16 ? kSpeakerTypes[k.b] : std::uint8_t{0}};
        case 0x12: return {1};  // every EQ bypassed
        case 0x24: return {100};
        case 0x3E: return {0, 100, 0, 1, 0, 0, 0, 0, 10, 0, 100};
        case 0x47: return {0, 0, 0};
        case 0x4D: return {0, 0};
        case 0x0E: case 0x30: case 0x31: return {0, 0};
        case 0x0F: return {0};
        case 0x10: return {0, 0};
        case 0x36: case 0x83: return {0};
        case 0x4C: return {8, 0, 0, 0, 0, 0, 0, 0, 0};
        default: break;
    }
    const int w = RangedWidth(d, k.sub);
    // Ranged commands get zeros at their full width, which keeps the channels of a joined reply
    // aligned. An unlisted command gets one zero, so the result is never empty and its first byte
    // can be read.
    return std::vector<std::uint8_t>(static_cast<std::size_t>(w > 0 ? w : 1), 0);
}

std::vector<std::uint8_t> DefaultSetting(const DeviceState& /*d*/, const SettingKey& k) {
    const auto [cmd, sub, index] = k;
    if (cmd == kCmdDsp) {
        switch (sub) {
            case 0x01: return {85};    // low-level input
            case 0x02: return {6};     // 0 dB as the host writes it (6 - volume)
            case 0x13: return {0, 0, 0, 0, 0};
            case 0x26: return {static_cast<std::uint8_t>(-60)};
            case 0x27: return {0, 0};  // -100.0 dBu
            case 0x32: case 0x45: case 0x51: return {0, 0};
            case 0x4F: return {0, 32};  // 0 dB
            case 0x50: return {0, 0};
            case 0x3D: return std::vector<std::uint8_t>(52, 0);
            default: return {0};
        }
    }
    if (cmd == kCmdMcu) {
        switch (sub) {
            case 0x0D: return {0, 0};  // no password, no note
            case 0x41: return {0};
            case 0x91: return {0x03, 0xE8};  // 1000 ms
            default: return {0};
        }
    }
    if (cmd == kCmdKtv && sub == 0x05) return {0, 0};
    return {0};
}

std::vector<std::uint8_t> GetParam(const DeviceState& d, int scene, const ParamKey& k) {
    // A scene outside the 11 sets reads as defaults instead of indexing past the array.
    if (scene >= 0 && scene <= 10) {
        auto it = d.sets[static_cast<std::size_t>(scene)].find(k);
        if (it != d.sets[static_cast<std::size_t>(scene)].end()) {
            auto v = it->second;
            auto def = DefaultParam(d, k);
            // A short write is stored as it came, so it is filled up here. Callers rely on this:
            // the read of 0x47 takes three bytes without looking at the size. A longer entry is
            // not cut.
            if (v.size() < def.size()) v.resize(def.size(), 0);
            return v;
        }
    }
    return DefaultParam(d, k);
}

std::vector<std::uint8_t> GetSetting(const DeviceState& d, const SettingKey& k) {
    auto it = d.settings.find(k);
    // The default is fetched even when a value is stored, because its length is the least that
    // callers may expect.
    auto def = DefaultSetting(d, k);
    if (it == d.settings.end()) return def;
    auto v = it->second;
    if (v.size() < def.size()) v.resize(def.size(), 0);
    return v;
}

// A device locked to a login keeps its settings to itself until the login has been given:
// before that it answers only the handshake, the version requests and the ping.
bool AllowedBeforeLogin(const Frame& req) {
    return req.cmd == kCmdMcu && (req.sub == 0x08 || req.sub == 0x1F || req.sub == 0x0B || req.sub == 0x0C || req.sub == 0x93);
}

Outcome Answer(DeviceState& d, const Frame& req) {
    Outcome out;
    // Updates and acknowledgements are what a device sends, so as requests they are ignored.
    if (req.op != kOpSet && req.op != kOpGet) return out;
    // The login is asked for only in the application; a device in its loader can be given firmware
    // without it. A refused request gets silence, not an error code.
    if (d.cfg.loginLocked && !d.loggedIn && d.mode == Mode::Application && !AllowedBeforeLogin(req)) return out;
    // The handlers' results are not used. What counts is `out`, and a restart can be set in it
    // even when there is no reply, as after an upgrade finish that is not acknowledged.
    switch (req.cmd) {
        case kCmdDsp:
            // The loader has no DSP parameters to offer, so these requests go unanswered. The
            // other handlers test the mode themselves, because part of their commands work in the
            // loader.
            if (d.mode == Mode::Loader) break;
            if (req.op == kOpSet)
                AnswerDspSet(d, req, out);
            else
                AnswerDspGet(d, req, out);
            break;
        case kCmdMcu: AnswerMcu(d, req, out); break;
        case kCmdFlash: AnswerFlash(d, req, out); break;
        case kCmdKtv: AnswerKtv(d, req, out); break;
        default: break;
    }
    return out;
}

}  // namespace sim
