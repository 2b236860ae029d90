#pragma once
// Hot-plug notices for HID devices, as the main window receives them: the message
// WM_DEVICECHANGE with wParam DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and a
// HidDeviceChange payload. The path is the one hid_enumerate reports for the device
// ("/dev/hidrawN"), the ids are the device's vendor and product ids.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Post.h"

namespace platform {

constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;
constexpr std::uintptr_t DBT_DEVICEARRIVAL = 0x8000;
constexpr std::uintptr_t DBT_DEVICEREMOVECOMPLETE = 0x8004;

struct HidDeviceChange {
    bool arrival = false;  // false: removal
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool operator==(const HidDeviceChange&) const = default;
};

// Posts `change` to `target` as WM_DEVICECHANGE. False when the post was refused.
bool PostHidDeviceChange(WindowHandle target, const HidDeviceChange& change);

// The vendor and product ids from a hidraw device's kernel path, whose parent is the HID
// device named "BBBB:VVVV:PPPP.NNNN" (for example
// "/devices/.../0003:0483:5750.0004/hidraw/hidraw3"). Nothing when no such part is found.
struct HidIds {
    std::uint16_t vendorId = 0, productId = 0;
};
std::optional<HidIds> HidIdsFromDevpath(std::string_view devpath);

// The same from the HID_ID property of the parent HID device ("0003:00000483:00005750").
std::optional<HidIds> HidIdsFromHidId(std::string_view hidId);

// The notice for one udev event of the "hidraw" subsystem: "add" is an arrival, "remove"
// a removal; other actions, and events without a device node, give nothing.
std::optional<HidDeviceChange> HidChangeFromUdevEvent(std::string_view action, std::string_view devnode,
                                                      std::string_view devpath);

// Where notices come from: a descriptor that turns readable when notices wait, and the
// notices waiting now. The udev monitor (platform/qt/HotPlugMonitor.h) and the
// simulator are two; tests feed their own.
class HidEventSource {
public:
    virtual ~HidEventSource() = default;
    virtual int Fd() const = 0;
    virtual std::vector<HidDeviceChange> Receive() = 0;
};

}  // namespace platform
