#pragma once
// Hot-plug notices from the simulator, for tests that run the program's hot-plug handling
// (platform::HotPlugMonitor::Start with a source) against simulated devices: every
// arrival and removal of a simulated device becomes a HidDeviceChange, and Fd() turns
// readable while notices wait. The simulator has one plug listener: this source takes it
// for its lifetime. Arrivals that follow a restart are seen when the simulator next looks
// at its scheduled events (any hidapi call, or Simulator::Poll()).
#include <memory>
#include <mutex>
#include <vector>

#include "platform/HotPlug.h"

namespace sim {

class HotPlugSource final : public platform::HidEventSource {
public:
    HotPlugSource();
    ~HotPlugSource() override;
    HotPlugSource(const HotPlugSource&) = delete;
    HotPlugSource& operator=(const HotPlugSource&) = delete;

    int Fd() const override;
    std::vector<platform::HidDeviceChange> Receive() override;

private:
    struct Shared;  // outlives the source while a notice is being delivered
    std::shared_ptr<Shared> mShared;
};

}  // namespace sim
