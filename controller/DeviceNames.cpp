/*
 * Turns what is known of a device into the name it is shown under and the key of its nickname.
 * DeviceName prefers the trimmed product string and falls back to the path, while NicknameKey
 * formats the hash of whatever name it is given. Length and hash count UTF-16 units, so both
 * convert from UTF-8 first.
 */
#include "controller/DeviceNames.h"

#include <cstdio>
#include <regex>

#include "platform/Text.h"

namespace devnames {

namespace {
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string CutToUnits(std::string_view utf8, std::size_t units) {
    std::u16string w = platform::Utf8ToUtf16(utf8);
    if (w.size() <= units) return std::string(utf8);
    w.resize(units);
    // A lead surrogate left without its partner would decode to a replacement character.
    if (!w.empty() && w.back() >= 0xD800 && w.back() <= 0xDBFF) w.pop_back();
    return platform::Utf16ToUtf8(w);
}

std::string DeviceName(std::string_view productUtf8, std::string_view path) {
    std::string product = Trim(productUtf8);
    if (!product.empty()) return CutToUnits(product, kMaxNameUnits);
    // Built once, on the first call that needs it. A path containing "7&1a2b" gives "7".
    static const std::regex kPathNumber("(\\d+)&([0-9a-fA-F]+)", std::regex::ECMAScript);
    std::match_results<std::string_view::const_iterator> m;
    if (std::regex_search(path.begin(), path.end(), m, kPathNumber) && m.size() == 3) return m[1].str();
    return std::string(path);
}

std::uint32_t NameHash(std::string_view nameUtf8) {
    std::uint32_t h = 0;
    // Unsigned overflow wraps, as intended: "ab" gives 97 * 31 + 98 = 3105, so its key is
    // dev_00000c21.
    for (char16_t u : platform::Utf8ToUtf16(nameUtf8)) h = h * 31u + static_cast<std::uint32_t>(u);
    return h;
}

std::string NicknameKey(std::string_view nameUtf8) {
    char key[16];
    std::snprintf(key, sizeof key, "dev_%08x", static_cast<unsigned>(NameHash(nameUtf8)));
    return key;
}

}  // namespace devnames
