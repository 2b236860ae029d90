/*
 * Converts bytes to Base64 text and back. Both ways of encoding size their output with
 * EncodedLength and leave the bit work to EncodeInto, which checks no capacity, so the room must
 * exist before it is called. Decoding is a separate loop over a look-up table derived from the
 * same alphabet, which keeps the two directions in step.
 */
#include "model/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for characters outside the alphabet; "=" is handled before the look-up.
constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    // Stops at 64 so that the string's terminating NUL keeps its -1 and is skipped in decoding.
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kDecode = MakeDecodeTable();

// Rounds up to whole groups, so the division has to come before the multiplication: 4 bytes give 6
// / 3 * 4 = 8.
constexpr std::size_t EncodedLength(std::size_t length) { return (length + 2) / 3 * 4; }

// Writes exactly EncodedLength(length) characters.
void EncodeInto(const std::uint8_t* in, std::size_t length, char* out) {
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned x = in[i], y = in[i + 1], z = in[i + 2];
        *out++ = kAlphabet[x >> 2];
        *out++ = kAlphabet[((x & 3) << 4) | (y >> 4)];
        *out++ = kAlphabet[((y & 15) << 2) | (z >> 6)];
        *out++ = kAlphabet[z & 63];
    }
    const std::size_t rest = length - i;
    // The missing low bits are filled with zeros: a lone byte 77 gives the indices 19 and 16,
    // hence "TQ==".
    if (rest == 1) {
        const unsigned x = in[i];
        *out++ = kAlphabet[x >> 2];
        *out++ = kAlphabet[(x & 3) << 4];
        *out++ = '=';
        *out++ = '=';
    } else if (rest == 2) {
        const unsigned x = in[i], y = in[i + 1];
        *out++ = kAlphabet[x >> 2];
        *out++ = kAlphabet[((x & 3) << 4) | (y >> 4)];
        *out++ = kAlphabet[(y & 15) << 2];
        *out++ = '=';
    }
}

}  // namespace

void Base64Encode(const std::uint8_t* bytes, std::size_t length, std::string& text) {
    // `bytes` must not point into `text`, which is overwritten here before the input is read.
    text.assign(bytes ? EncodedLength(length) : 0, '\0');
    if (bytes && length) EncodeInto(bytes, length, text.data());
}

std::string Base64Encode(const std::uint8_t* bytes, std::size_t length) {
    std::string text;
    Base64Encode(bytes, length, text);
    return text;
}

bool Base64EncodeToBuffer(const std::uint8_t* bytes, std::size_t length, char* out, std::size_t& size) {
    // The room is tested with the `length` passed in even when `bytes` is null; that case then
    // yields an empty string and size 0.
    if (!out || size == 0 || size < EncodedLength(length) + 1) return false;
    if (!bytes) length = 0;
    EncodeInto(bytes, length, out);
    size = EncodedLength(length);
    out[size] = '\0';
    return true;
}

bool Base64Decode(std::string_view text, std::uint8_t* out, std::size_t& length) {
    const std::size_t capacity = out ? length : 0;
    std::size_t written = 0;
    // Bytes the current group yields: 3, less one per "=" seen so far. Not reset between
    // groups, because "=" may only close the text.
    int count = 3;
    std::uint32_t bits = 0;
    int have = 0;
    for (const char ch : text) {
        int value;
        if (ch == '=') {
            value = 0;
            if (count > 0) --count;
        } else {
            value = kDecode[static_cast<unsigned char>(ch)];
            if (value < 0) continue;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++have < 4) continue;
        const std::size_t yield = count >= 3 ? 3 : count == 2 ? 2 : 1;
        // Tested before the group's first write, so a group is stored whole or not at all. A null
        // `out` has capacity 0 and returns here before it is dereferenced.
        if (written + yield > capacity) {
            length = written;
            return false;
        }
        // The first byte sits in the top 8 of the 24 bits: "TQ==" leaves count at 1, so only 77 is
        // written.
        out[written++] = static_cast<std::uint8_t>(bits >> 16);
        if (yield >= 2) out[written++] = static_cast<std::uint8_t>(bits >> 8);
        if (yield == 3) out[written++] = static_cast<std::uint8_t>(bits);
        bits = 0;
        have = 0;
    }
    length = written;
    return true;
}
