#pragma once
// What every reply decoder shares: the frame split into its fields once, the range checks
// that keep device input from indexing anything it should not, and the posting helpers.
// Internal to the link.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frame/DebugLog.h"
#include "link/DeviceLink.h"
#include "link/Frame.h"
#include "link/Messages.h"
#include "link/ReplyRecords.h"

namespace linkdecode {

inline constexpr int kMaxScene = 10;        // 0 live, 1..10 the device scenes
inline constexpr int kSourceCount = 10;
inline constexpr int kMaxBands = 31;
inline constexpr int kMaxMixInputs = 34;     // mixer inputs per source a scene can hold
inline constexpr int kIrcSpectrumPoints = 121;

// Posts `record` to `window`; nothing is made for an empty slot, and a post the kit
// refuses frees the record with its payload.
template <class T>
inline void PostRecord(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam, const T& record) {
    if (window == 0) return;
    platform::PostMessageTo(window, message, wParam, platform::MakePayload(record));
}

inline void PostValue(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t value) {
    if (window == 0) return;
    platform::PostMessageTo(window, message, wParam, platform::MakePayload(LParamValue{value}));
}

// A message whose lParam is 0 carries no payload.
inline void PostBare(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam = 0) {
    if (window == 0) return;
    platform::PostMessageTo(window, message, wParam, nullptr);
}

inline int U16(const std::uint8_t* p) { return wire::Be16(p); }
inline std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline int S8(std::uint8_t b) { return static_cast<std::int8_t>(b); }

// The data bytes of one frame.
struct Data {
    const std::uint8_t* d;
    int n;
};

// A ranged reply: `header` bytes, the range first..last at d[firstAt], d[firstAt + 1],
// then `width` bytes per entry. Valid when first <= last < limit and the frame holds
// every entry.
inline bool RangeFits(const Data& r, int header, int firstAt, int width, int limit, int* first, int* last) {
    if (r.n < header) return false;
    const int f = r.d[firstAt];
    const int l = r.d[firstAt + 1];
    if (f > l || l >= limit) return false;
    if (header + width * (l - f + 1) > r.n) return false;
    *first = f;
    *last = l;
    return true;
}

inline void LogDropped(const wchar_t* what, int sub) { DebugLog(L"%s 0x%02x: reply out of range, dropped\n", what, sub); }


// Scene and source of the per-channel replies (scene, source, first, last, ...).
inline bool SceneSourceOk(const Data& r, bool checkSource) {
    return r.n >= 2 && r.d[0] <= kMaxScene && (!checkSource || r.d[1] < kSourceCount);
}

// A good frame's payload as the decoders read it: SUB, OP, then n data bytes.
struct ReplyFrame : Data {
    std::uint8_t sub = 0, op = 0;
    bool update = false;  // OP_UPDATE: the device sends data
    bool ack = false;     // OP_ACK with its code in d[0]
    static bool Of(std::uint8_t len, const std::uint8_t* payload, ReplyFrame& out) {
        if (len < PACKET_LEN_MIN || payload == nullptr) return false;
        out.sub = payload[0];
        out.op = payload[1];
        out.d = payload + 2;
        out.n = len - 3;
        out.update = out.op == OP_UPDATE;
        out.ack = out.op == OP_ACK && out.n >= 1;
        return true;
    }
};

}  // namespace linkdecode
