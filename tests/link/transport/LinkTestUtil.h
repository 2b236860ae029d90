#pragma once
// Helpers shared by the link tests: device-side frame bytes and a recorder of the frames
// the parser hands to packet_process.
#include <cstdint>
#include <mutex>
#include <vector>

#include "link/DeviceLink.h"
#include "link/Frame.h"

namespace linktest {

using Bytes = std::vector<std::uint8_t>;

// AA 55 LEN CMD SUB OP data CHK, as the device sends it.
inline Bytes DeviceFrame(std::uint8_t cmd, std::uint8_t sub, std::uint8_t op, const Bytes& data = {}) {
    Bytes f;
    f.reserve(data.size() + 7);
    for (std::uint8_t b : {std::uint8_t{0xAA}, std::uint8_t{0x55}, static_cast<std::uint8_t>(data.size() + 3), cmd, sub, op})
        f.push_back(b);
    for (std::uint8_t b : data) f.push_back(b);
    f.push_back(wire::FrameChecksum(f[2], cmd, f.data() + 4));
    return f;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        for (std::uint8_t b : p) all.push_back(b);
    return all;
}

struct SeenFrame {
    std::uint8_t cmd, sub, op;
    Bytes data;
    bool operator==(const SeenFrame&) const = default;
};

class FrameRecorder {
public:
    explicit FrameRecorder(DeviceLink& link) : mLink(link) { link.SetFrameTap(&Tap, this); }
    ~FrameRecorder() { mLink.SetFrameTap(nullptr, nullptr); }
    std::vector<SeenFrame> Frames() {
        std::lock_guard<std::mutex> g(mLock);
        return mFrames;
    }

private:
    static void Tap(void* ctx, std::uint8_t len, std::uint8_t cmd, const std::uint8_t* payload) {
        auto* self = static_cast<FrameRecorder*>(ctx);
        std::lock_guard<std::mutex> g(self->mLock);
        self->mFrames.push_back({cmd, payload[0], payload[1], Bytes(payload + 2, payload + len - 1)});
    }
    DeviceLink& mLink;
    std::mutex mLock;
    std::vector<SeenFrame> mFrames;
};

}  // namespace linktest
