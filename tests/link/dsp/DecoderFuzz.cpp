// Arbitrary frames straight into the decoders, with every window slot set and a poster
// that takes every record, so that each decoding path runs to its post.
#include <cstddef>
#include <cstdint>

#include "link/DeviceLink.h"
#include "platform/Post.h"

namespace {
class Sink final : public platform::MessagePoster {
public:
    bool Post(platform::WindowHandle, std::uint32_t, std::uintptr_t, std::unique_ptr<platform::Payload>) override {
        return true;
    }
};
}  // namespace

// Input: byte 0 selects the packet type and the model form, the rest is LEN's worth of
// payload (SUB, OP, data), as packet_process hands it on after a good checksum.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Sink sink;
    static DeviceLink* link = [] {
        platform::SetPoster(&sink);
        auto* l = new DeviceLink;
        l->mNotifyWnd = 1;
        l->mSceneWnd = 2;
        l->mAutoCalWnd = 3;
        l->mNoiseWnd = 4;
        l->mMemWnd = 5;
        return l;
    }();
    if (size < 3) return 0;
    const std::uint8_t select = data[0];
    link->SetModelConfig(95, (select & 0x40) ? 32 : 16, (select & 0x80) ? 30 : 14, select & 0x10 ? 1 : 0,
                         (select & 0x20) != 0);
    std::uint8_t payload[PACKET_PAYLOAD_SIZE] = {};
    const std::size_t n = size - 1 < PACKET_PAYLOAD_SIZE ? size - 1 : PACKET_PAYLOAD_SIZE;
    for (std::size_t i = 0; i < n; ++i) payload[i] = data[1 + i];
    const auto len = static_cast<std::uint8_t>(n + 1);  // LEN counts SUB, OP, data and CHK
    static const std::uint8_t kCmds[] = {CMD_DSP, CMD_FLASH, CMD_MCU, CMD_DSP_DWRITE, CMD_KTV};
    link->packet_process(len, kCmds[select % 5], payload);
    return 0;
}
