// The receive ring, the parser and the decoders, fed frames built from the input with
// good checksums (so that nearly every input reaches a decoder) and with the damage a
// device or a line may add: junk between frames, false sync bytes, bad checksums, and
// frames cut across reports.
//
// Input, read as a stream of records: a control byte, then per frame CMD (from the
// packet types the link knows, or any), SUB, OP (from the four optypes, or any), a data
// length and the data. Control bits: 0x01 junk first, 0x02 a false "AA 55 LEN" first,
// 0x04 a bad checksum, 0x08 the report ends inside this frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/DeviceLink.h"
#include "link/Frame.h"

namespace {

constexpr std::uint8_t kCmds[] = {CMD_DSP, CMD_FLASH, CMD_MCU, CMD_DSP_DWRITE, CMD_KTV};
constexpr std::uint8_t kOps[] = {OP_UPDATE, OP_ACK, OP_SET, OP_GET};

struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t Next() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static DeviceLink* link = [] {
        auto* l = new DeviceLink;
        l->SetModelConfig(95, 16, 14, 0, false);
        return l;
    }();
    Reader in{data, size};
    std::vector<std::uint8_t> stream;
    std::vector<std::size_t> cuts;  // report boundaries asked for
    while (in.n > 0) {
        const std::uint8_t control = in.Next();
        if (control & 0x01) {
            const std::uint8_t junk = in.Next() & 7;
            for (int i = 0; i < junk; ++i) stream.push_back(in.Next());
        }
        if (control & 0x02) {
            stream.push_back(0xAA);
            stream.push_back(0x55);
            stream.push_back(in.Next());
        }
        const std::uint8_t c = in.Next();
        const std::uint8_t cmd = c < 200 ? kCmds[c % 5] : c;
        const std::uint8_t sub = in.Next();
        const std::uint8_t o = in.Next();
        const std::uint8_t op = o < 200 ? kOps[o % 4] : o;
        const std::uint8_t n = static_cast<std::uint8_t>(in.Next() % 59);  // up to 58 data bytes
        std::vector<std::uint8_t> frame = {0xAA, 0x55, static_cast<std::uint8_t>(n + 3), cmd, sub, op};
        for (int i = 0; i < n; ++i) frame.push_back(in.Next());
        std::uint8_t chk = wire::FrameChecksum(frame[2], cmd, frame.data() + 4);
        if (control & 0x04) chk = static_cast<std::uint8_t>(chk + 1);
        frame.push_back(chk);
        if (control & 0x08) cuts.push_back(stream.size() + 1 + (control >> 4) % frame.size());
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // In reports of at most 64 bytes, cut where asked, drained after each as reads do.
    std::size_t at = 0, cut = 0;
    while (at < stream.size()) {
        std::size_t end = std::min(stream.size(), at + HID_IN_REPORT_SIZE);
        while (cut < cuts.size() && cuts[cut] <= at) ++cut;
        if (cut < cuts.size() && cuts[cut] < end) end = cuts[cut];
        for (std::size_t i = at; i < end; ++i) link->PushRxByte(stream[i]);
        link->DrainRxRing();
        at = end;
    }
    return 0;
}
