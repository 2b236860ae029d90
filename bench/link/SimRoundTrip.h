#pragma once
// What the link benchmarks measure against: the simulator's bare round trip, one report
// written and its reply read through hidapi with nothing else around it.
#include <hidapi/hidapi.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "link/DeviceLink.h"
#include "link/Frame.h"

namespace bench_link {

inline double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wall time of `trips` bare round trips on the device at `path`; 0 when it cannot be opened.
inline double BareRoundTripsMs(const std::string& path, int trips) {
    hid_device* h = hid_open_path(path.c_str());
    if (!h) return 0;
    std::uint8_t report[HID_OUT_REPORT_SIZE];
    std::uint8_t in[HID_IN_REPORT_SIZE];
    wire::BuildOutputReport(CMD_MCU, 0x92, OP_GET, nullptr, 0, report);
    const double t0 = WallMs();
    for (int i = 0; i < trips; ++i) {
        hid_write(h, report, sizeof(report));
        hid_read_timeout(h, in, sizeof(in), 1000);
    }
    const double elapsed = WallMs() - t0;
    hid_close(h);
    return elapsed;
}

}  // namespace bench_link
