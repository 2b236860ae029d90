// Arbitrary bytes through the receive ring, the parser and the decoders.
#include <cstddef>
#include <cstdint>

#include "link/DeviceLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static DeviceLink* link = [] {
        auto* l = new DeviceLink;
        l->SetModelConfig(95, 16, 14, 0, false);
        return l;
    }();
    // Drained after every report-sized piece, as reads do; the ring never holds more.
    for (std::size_t at = 0; at < size; at += HID_IN_REPORT_SIZE) {
        const std::size_t end = at + HID_IN_REPORT_SIZE < size ? at + HID_IN_REPORT_SIZE : size;
        for (std::size_t i = at; i < end; ++i) link->PushRxByte(data[i]);
        link->DrainRxRing();
    }
    return 0;
}
