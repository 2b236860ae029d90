#pragma once
#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sim/Sim.h"

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Hex(const std::string& s) {
    Bytes v;
    std::stringstream in(s);
    std::string b;
    while (in >> b) v.push_back(static_cast<std::uint8_t>(std::stoi(b, nullptr, 16)));
    return v;
}

inline std::string ToHex(const Bytes& v) {
    std::string s;
    char buf[4];
    for (auto b : v) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// The 65-byte output report for a host frame given in hex.
inline Bytes HostReportOf(const std::string& frame) {
    Bytes r(65, 0);
    const Bytes f = Hex(frame);
    std::copy(f.begin(), f.end(), r.begin() + 1);
    return r;
}

// One plugged device, opened through hidapi, on a fake clock.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Simulator::Reset();
        sim::DeviceConfig c;
        c.path = "sim:test";
        Configure(c);
        dev = &sim::Simulator::Add(c);
        h = hid_open_path(c.path.c_str());
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override {
        if (h) hid_close(h);
        sim::Simulator::Reset();
    }
    virtual void Configure(sim::DeviceConfig&) {}

    // Writes the host frame (AA 55 ... CHK) as a 65-byte report.
    int Send(const Bytes& frame) {
        Bytes r(65, 0);
        std::copy(frame.begin(), frame.end(), r.begin() + 1);
        return hid_write(h, r.data(), r.size());
    }
    int Send(const sim::Frame& f) { return Send(sim::EncodeFrame(f)); }
    // One input report, trimmed to the frame at its start (whole report when none), or
    // empty on time-out.
    Bytes Read(int timeoutMs = 100) {
        unsigned char buf[64] = {};
        const int n = hid_read_timeout(h, buf, sizeof buf, timeoutMs);
        if (n <= 0) return {};
        Bytes v(buf, buf + n);
        if (n >= 4 && buf[0] == 0xAA && buf[1] == 0x55 && 4u + buf[2] <= v.size()) v.resize(4u + buf[2]);
        return v;
    }
    Bytes Exchange(const Bytes& frame, int timeoutMs = 100) {
        EXPECT_EQ(Send(frame), 65);
        return Read(timeoutMs);
    }
    Bytes Exchange(const sim::Frame& f, int timeoutMs = 100) { return Exchange(sim::EncodeFrame(f), timeoutMs); }

    platform::ScopedFakeClock clock;
    sim::Device* dev = nullptr;
    hid_device* h = nullptr;
};

}  // namespace simtest
