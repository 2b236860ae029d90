#pragma once
// Hot-plug notices from the preloaded device simulator (scripts/run-sim.sh): when the
// stand-in hidapi library under the program carries its hot-plug channel, the main window
// takes its notices from there in place of udev's, which never sees simulated devices.
#include <memory>
#include <optional>

#include "platform/HotPlug.h"

namespace app {

struct SimHotPlugChannel {
    int (*fd)();
    int (*next)(int* arrived, char* path, unsigned long pathSize, unsigned short* vendorId, unsigned short* productId);
};

// The channel of a simulator loaded into this process, found by name; nothing otherwise
// (with the real hidapi).
std::optional<SimHotPlugChannel> FindPreloadedSimulator();

// A source over `channel`; null when its descriptor cannot be made.
std::unique_ptr<platform::HidEventSource> MakeSimHotPlugSource(const SimHotPlugChannel& channel);

}  // namespace app
