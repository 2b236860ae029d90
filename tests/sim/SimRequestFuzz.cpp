// The simulated device fed with arbitrary requests: each input is a series of frames
// (one byte of length, then that many bytes of data, with CMD, SUB and OP in front),
// answered and read back as the program would.
#include <hidapi/hidapi.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/Sim.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::Simulator::Reset();
    sim::DeviceConfig c;
    c.path = "fuzz";
    c.latencyMs = 0;
    c.eraseMs = 0;
    c.trimFraction = size > 0 && (data[0] & 1);
    c.eqQ16Bit = size > 0 && (data[0] & 2);
    c.loginLocked = size > 0 && (data[0] & 4);
    sim::Simulator::Add(c);
    hid_device* h = hid_open_path("fuzz");
    if (!h) return 0;
    std::size_t i = 1;
    while (i + 4 <= size) {
        const std::size_t n = data[i] % 58;
        sim::Frame f{data[i + 1], data[i + 2], static_cast<std::uint8_t>(data[i + 3] & 1 ? 0xBB : 0x66), {}};
        i += 4;
        for (std::size_t k = 0; k < n && i < size; ++k) f.data.push_back(data[i++]);
        const std::vector<std::uint8_t> report = sim::HostReport(f);
        hid_write(h, report.data(), report.size());
        unsigned char buf[64];
        while (hid_read_timeout(h, buf, sizeof buf, 0) > 0) {
        }
    }
    hid_close(h);
    return 0;
}
