#pragma once
// Text conversions. The narrow "ANSI" text of the device and of scene names is
// Windows-1252; a character it lacks becomes "?" (one per character, also for a character
// outside the Basic Multilingual Plane). Wide text is UTF-16 wherever its length counts
// (name buffers, hashes, the log file); wchar_t is 32-bit here and only used at the edges.
// Malformed UTF-8 or UTF-16 decodes to U+FFFD per bad sequence, never fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view text);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);
// Narrow text of either kind (log arguments): UTF-8 where the bytes are valid UTF-8, each
// other byte read as Windows-1252, so both come out readable.
std::u16string Utf8OrAnsiToUtf16(std::string_view narrow);

// NUL-terminated Windows-1252 to UTF-16 and back, terminator included, writing at most
// `capacity` units; the result is always terminated (when capacity > 0) and the units
// written, terminator included, are returned.
std::size_t AnsiToWide(const char* src, char16_t* dst, std::size_t capacity);
std::size_t WideToAnsi(const char16_t* src, char* dst, std::size_t capacity);

// Appends code point `cp` as UTF-16; a surrogate or a value past U+10FFFF becomes U+FFFD.
void AppendUtf16(std::u16string& out, char32_t cp);

std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view text);

// The first `maxUnits` UTF-16 units, cut where the count ends even inside a surrogate pair
// (fixed-size name slots store exactly that many units).
std::u16string_view Utf16Prefix(std::u16string_view text, std::size_t maxUnits);

// UTF-16 units as little-endian bytes and back; a trailing odd byte is ignored.
std::vector<std::uint8_t> Utf16ToLeBytes(std::u16string_view text);
std::u16string Utf16FromLeBytes(const std::uint8_t* bytes, std::size_t size);

// Case folding of ASCII letters only, the rule for names, keys, tags and attributes: a byte
// outside A-Z (UTF-8 sequences included) is kept as it is, whatever the C locale says.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Wildcard matching of a name against a path spec: "*" any run of characters (also
// across "/" and "\\"), "?" any one character, ASCII letters without regard to case;
// several specs are separated by ";" (blanks before each are skipped) and any of them may
// match; "*.*" matches every name, also one without a dot. An empty spec matches nothing.
bool PathMatchSpec(std::string_view name, std::string_view spec);

// True when `name` exists in the current directory, as a file or a folder (flag files
// such as "savelog.ini"). No length limit.
bool FileExistsInCurrentDir(std::string_view name);
// True when `path` exists, as a file or a folder.
bool PathExists(std::string_view path);

}  // namespace platform
