/*
 * Turns udev events and kernel names into HidDeviceChange records, and can post such a record to a
 * window. HidChangeFromUdevEvent takes the ids from the device path through Split, FromHidSysname
 * and Hex, and still gives a notice when the path yields none. The parsers return nothing on
 * malformed text.
 */
#include "platform/HotPlug.h"

#include <vector>

namespace platform {
namespace {

std::optional<std::uint32_t> Hex(std::string_view s) {
    // Eight digits are the most that fit 32 bits, so the loop below cannot overflow.
    if (s.empty() || s.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

// Empty parts are kept: "a::b" gives "a", "" and "b", and empty text gives one empty part. The
// views point into the caller's text.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// "BBBB:VVVV:PPPP.NNNN"
std::optional<HidIds> FromHidSysname(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos || !Hex(name.substr(dot + 1))) return std::nullopt;
    const auto parts = Split(name.substr(0, dot), ':');
    // Four digits each keep the ids within 16 bits. A USB interface name such as "1-2:1.0" fails
    // here, with two parts instead of three.
    if (parts.size() != 3 || parts[0].size() != 4 || parts[1].size() != 4 || parts[2].size() != 4) return std::nullopt;
    const auto bus = Hex(parts[0]), vid = Hex(parts[1]), pid = Hex(parts[2]);
    if (!bus || !vid || !pid) return std::nullopt;
    return HidIds{static_cast<std::uint16_t>(*vid), static_cast<std::uint16_t>(*pid)};
}

}  // namespace

bool PostHidDeviceChange(WindowHandle target, const HidDeviceChange& change) {
    return PostMessageTo(target, WM_DEVICECHANGE, change.arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                         MakePayload(change));
}

std::optional<HidIds> HidIdsFromDevpath(std::string_view devpath) {
    const auto parts = Split(devpath, '/');
    // The HID device is the part just above "hidraw/hidrawN"; look from the end.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (auto ids = FromHidSysname(*it)) return ids;
    return std::nullopt;
}

std::optional<HidIds> HidIdsFromHidId(std::string_view hidId) {
    const auto parts = Split(hidId, ':');
    if (parts.size() != 3) return std::nullopt;
    const auto vid = Hex(parts[1]), pid = Hex(parts[2]);
    // Ids here may have eight digits, so the range is tested before the cast, which would
    // otherwise cut 0x10483 down to 0x0483.
    if (!Hex(parts[0]) || !vid || !pid || *vid > 0xFFFF || *pid > 0xFFFF) return std::nullopt;
    return HidIds{static_cast<std::uint16_t>(*vid), static_cast<std::uint16_t>(*pid)};
}

std::optional<HidDeviceChange> HidChangeFromUdevEvent(std::string_view action, std::string_view devnode,
                                                      std::string_view devpath) {
    if (devnode.empty() || (action != "add" && action != "remove")) return std::nullopt;
    HidDeviceChange change;
    change.arrival = action == "add";
    change.path = std::string(devnode);
    // On a miss both ids stay 0; the path alone still tells which device came or went.
    if (const auto ids = HidIdsFromDevpath(devpath)) {
        change.vendorId = ids->vendorId;
        change.productId = ids->productId;
    }
    return change;
}

}  // namespace platform
