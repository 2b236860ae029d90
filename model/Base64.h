#pragma once
// Standard Base64 (RFC 4648 alphabet "A-Z a-z 0-9 + /", "=" padding, no line breaks).
// Carries byte strings inside text: the 16-byte scene names of the whole-configuration
// file and the protected login record of the settings file. Stateless, any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Replaces `text` with the Base64 form of `length` bytes. Empty input gives empty text.
void Base64Encode(const std::uint8_t* bytes, std::size_t length, std::string& text);
std::string Base64Encode(const std::uint8_t* bytes, std::size_t length);

// Writes the Base64 form of `length` bytes into `out`, NUL-terminated.
// `size` is the buffer's size on entry and the number of characters written (without the
// NUL) on success. Returns false, writing nothing, when `out` is null or `size` is below
// (length + 2) / 3 * 4 + 1; 16 bytes need 25 and write 24.
bool Base64EncodeToBuffer(const std::uint8_t* bytes, std::size_t length, char* out, std::size_t& size);

// Decodes `text` into `out`. `length` is the buffer's size on entry and the number of
// bytes decoded on success. Characters outside the alphabet (blanks, line ends, bytes of
// 0x80 and above) are skipped; each "=" counts as a zero and removes one byte from the
// group it ends; characters after the last full group of four are ignored.
// Returns false as soon as a group would not fit the buffer; the groups before it stay
// written.
bool Base64Decode(std::string_view text, std::uint8_t* out, std::size_t& length);
