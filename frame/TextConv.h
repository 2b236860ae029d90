#pragma once
// Conversions between UTF-16 and the narrow texts of the program: the system "ANSI"
// code page (Windows-1252 here: device names, scene names, login bytes) and UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

// Converts a NUL-terminated Windows-1252 string to UTF-16, terminator included, writing at
// most `capacity` units; the result is always terminated (when capacity > 0). Returns the
// units written, terminator included.
std::size_t AnsiToWide(const char* src, char16_t* dst, std::size_t capacity);
// Converts a NUL-terminated UTF-16 string to Windows-1252; characters it lacks become '?'.
// Same bounds and result as AnsiToWide.
std::size_t WideToAnsi(const char16_t* src, char* dst, std::size_t capacity);

namespace frame {

// UTF-8 to UTF-16. Bytes that are not valid UTF-8 are read as Windows-1252, so both kinds
// of narrow text come out readable.
std::u16string NarrowToUtf16(std::string_view s);
// UTF-32 (Linux wchar_t) to UTF-16.
std::u16string WideToUtf16(std::wstring_view s);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
// Appends code point `cp` to `out` as UTF-16.
void AppendUtf16(std::u16string& out, char32_t cp);

}  // namespace frame
