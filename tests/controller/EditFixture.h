#pragma once
// A connected host window for the edit tests: the controller talks to the simulator, and
// the frames it writes after the connection are read back from the simulator's trace.
#include <string>
#include <thread>
#include <vector>

#include "HostWindow.h"
#include "kit/Application.h"
#include "sim/Sim.h"

namespace ctltest {

// "00 AA 55 LEN <body> CHK" for a frame body "CMD SUB OP data...", as Sent() shows it.
inline std::string F(const std::string& body) {
    std::vector<unsigned> bytes;
    for (std::size_t i = 0; i < body.size(); i += 3) bytes.push_back(std::stoul(body.substr(i, 2), nullptr, 16));
    const unsigned len = static_cast<unsigned>(bytes.size());  // SUB, OP, data and CHK
    unsigned sum = len;
    for (unsigned b : bytes) sum += b;
    char text[16];
    std::string out = "00 AA 55";
    std::snprintf(text, sizeof text, " %02X", len);
    out += text;
    for (unsigned b : bytes) {
        std::snprintf(text, sizeof text, " %02X", b);
        out += text;
    }
    std::snprintf(text, sizeof text, " %02X", (256 - (sum & 0xFF)) & 0xFF);
    return out + text;
}

class EditTest : public ControllerTest {
protected:
    EqualizerManager& M() { return *host->mgr; }
    sim::Device& Dev() { return *mDevice; }
    // Plugs a simulated device, opens the host and connects; the trace starts empty.
    void Connect() {
        mDevice = &sim::Simulator::Add({});
        OpenHost();
        M().UpdateDeviceList();
        M().SelectFirstDevice();
        M().Connect(false);
        Settle();
        Drain();
        sim::Simulator::ClearTrace();
    }
    // Runs the user-interface thread until the link has written and answered everything.
    void Drain() {
        for (;;) {
            kit::PumpOnce();
            if (M().mDeviceLink.mQueueIdle.load() && kit::PendingMessageCount() == 0) break;
            std::this_thread::yield();
        }
        kit::TestDriver::PumpAll();
    }
    // The frames written since the last ClearTrace, as "00 AA 55 ..." (report id first).
    std::vector<std::string> Sent() {
        Drain();
        std::vector<std::string> out;
        for (const sim::TraceEntry& e : sim::Simulator::Trace()) {
            if (e.dir != sim::Direction::HostToDevice) continue;
            std::string s = "00";
            char b[4];
            for (std::uint8_t v : e.bytes) {
                std::snprintf(b, sizeof b, " %02X", v);
                s += b;
            }
            out.push_back(s);
        }
        return out;
    }
    // Only the DSP frames of one sub-command (written or read).
    std::vector<std::string> Sent(std::uint8_t sub) {
        char key[8];
        std::snprintf(key, sizeof key, " %02X ", sub);
        std::vector<std::string> out;
        for (const std::string& s : Sent())
            if (s.size() > 20 && s.compare(11, 3, " 01") == 0 && s.compare(14, 4, key) == 0) out.push_back(s);
        return out;
    }
    sim::Device* mDevice = nullptr;
};

}  // namespace ctltest
