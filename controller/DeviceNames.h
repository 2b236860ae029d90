#pragma once
// Pure rules of the device list: the name a device is shown under, the settings key of its
// nickname, and the trimming of names and nicknames. No kit, no device.
#include <cstdint>
#include <string>
#include <string_view>

namespace devnames {

// The longest product string and nickname kept, in UTF-16 units.
inline constexpr std::size_t kMaxNameUnits = 63;

// Blanks (tab, line feed, vertical tab, form feed, carriage return, space) removed from
// both ends of UTF-8 text.
std::string Trim(std::string_view text);

// The device name of an enumeration entry: the product string without surrounding blanks
// when that is not empty (cut to kMaxNameUnits UTF-16 units); otherwise the first decimal
// number of the path, taken as group 1 of the first match of "(\d+)&([0-9a-fA-F]+)";
// otherwise the whole path. All UTF-8.
std::string DeviceName(std::string_view productUtf8, std::string_view path);

// h = h * 31 + u over the UTF-16 units u of the name, modulo 2^32.
std::uint32_t NameHash(std::string_view nameUtf8);
// "dev_%08x" of NameHash.
std::string NicknameKey(std::string_view nameUtf8);

// The first kMaxNameUnits UTF-16 units of UTF-8 text, as UTF-8 (a cut surrogate pair is
// dropped whole).
std::string CutToUnits(std::string_view utf8, std::size_t units);

}  // namespace devnames
