/*
 * Converts text between Windows-1252, UTF-8, UTF-16 and wchar_t through single code points, and
 * adds ASCII case folding, wildcard matching and existence checks. The UTF decoders take an index
 * by reference and move it past what they read, which is why the loops that call them have no
 * increment of their own. Malformed input becomes U+FFFD, and that in turn becomes "?" in
 * Windows-1252; Utf8OrAnsiToUtf16 instead reads the offending byte as Windows-1252. No state is
 * kept between calls.
 */
#include "platform/Text.h"

#include <sys/stat.h>

namespace platform {
namespace {

// 0x80..0x9F of Windows-1252. The five bytes the code page leaves undefined map to the C1
// control of the same number, both ways, so every byte survives a round trip.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80..0x9F a Windows-1252 byte equals its code point, so the table covers just those 32:
// 0x80 gives U+20AC, 0xE9 stays U+00E9.
char32_t AnsiChar(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b; }

char CodePointToAnsi(char32_t cp) {
    // U+0080..U+009F are left out here and looked up in the table: U+0081 has an entry and gives
    // byte 0x81, U+0080 has none and gives "?".
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

constexpr char32_t kReplacement = 0xFFFD;

// Lies outside Unicode, so it cannot be confused with decoded text; U+FFFD could, since valid
// input may contain it.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// Decodes one code point from UTF-8 at `i`, advancing past it; kNotUtf8, with `i` left
// where it was, when the bytes there are not UTF-8 (overlong, a surrogate, past
// U+10FFFF, cut short).
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
    // The caller must ensure that `i` is below s.size().
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    // `min` is the smallest code point that needs `len` bytes; a smaller result is overlong. C0 80
    // decodes to 0, below 0x80, and is refused.
    char32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return kNotUtf8;
    }
    // Checked before the loop, so the reads of continuation bytes stay inside the view.
    if (i + static_cast<std::size_t>(len) > s.size()) return kNotUtf8;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) return kNotUtf8;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNotUtf8;
    i += static_cast<std::size_t>(len);
    return cp;
}

// As DecodeUtf8, but malformed input gives U+FFFD and skips one byte.
char32_t NextUtf8(std::string_view s, std::size_t& i) {
    const char32_t cp = DecodeUtf8(s, i);
    if (cp != kNotUtf8) return cp;
    // Skipping a single byte lets decoding resume at the next possible start: a cut-short E2 82
    // gives two U+FFFD.
    ++i;
    return kReplacement;
}

// Decodes one code point from UTF-16 at `i`; a lone surrogate gives U+FFFD.
char32_t NextUtf16(std::u16string_view s, std::size_t& i) {
    const char16_t u = s[i++];
    if (u >= 0xD800 && u <= 0xDBFF) {
        // The second unit is consumed only when it completes the pair, so D800 0041 gives U+FFFD
        // and then "A".
        if (i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            const char16_t lo = s[i++];
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00);
        }
        return kReplacement;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
    return u;
}

// Does not check `cp`: the callers here pass values that are already free of surrogates and within
// U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t ValidCodePoint(char32_t cp) { return (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ? kReplacement : cp; }

// Each wchar_t is taken as a whole code point, so a surrogate pair spread over two of them gives
// two U+FFFD.
char32_t WideChar(wchar_t w) { return ValidCodePoint(static_cast<char32_t>(w)); }

}  // namespace

void AppendUtf16(std::u16string& out, char32_t cp) {
    cp = ValidCodePoint(cp);
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // The remaining 20 bits are split in halves: U+1F600 leaves 0xF600, giving D83D and DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

std::u16string AnsiToUtf16(std::string_view ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    // A Windows-1252 character fits in one unit, so the result has exactly as many units as the
    // input has bytes.
    for (char c : ansi) out += static_cast<char16_t>(AnsiChar(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) out += CodePointToAnsi(NextUtf16(text, i));
    return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) AppendUtf8(out, AnsiChar(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) out += CodePointToAnsi(NextUtf8(utf8, i));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for the whole result: no UTF-8 sequence yields more units than it has bytes, and a
    // malformed byte yields one.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) AppendUtf16(out, NextUtf8(utf8, i));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) AppendUtf8(out, NextUtf16(text, i));
    return out;
}

std::u16string Utf8OrAnsiToUtf16(std::string_view narrow) {
    std::u16string out;
    out.reserve(narrow.size());
    for (std::size_t i = 0; i < narrow.size();) {
        // DecodeUtf8 rather than NextUtf8, because on failure it leaves `i` in place and the same
        // byte can be read again as Windows-1252: E9 20 gives U+00E9 and a blank.
        const char32_t cp = DecodeUtf8(narrow, i);
        if (cp != kNotUtf8)
            AppendUtf16(out, cp);
        else
            out += static_cast<char16_t>(AnsiChar(static_cast<unsigned char>(narrow[i++])));
    }
    return out;
}

std::size_t AnsiToWide(const char* src, char16_t* dst, std::size_t capacity) {
    if (!dst || capacity == 0) return 0;
    std::size_t n = 0;
    // One unit is kept back for the terminator: "abc" with capacity 3 stores "ab" and returns 3. A
    // null `src` gives an empty string and returns 1.
    for (; src && src[n] != '\0' && n + 1 < capacity; ++n)
        dst[n] = static_cast<char16_t>(AnsiChar(static_cast<unsigned char>(src[n])));
    dst[n] = 0;
    return n + 1;
}

std::size_t WideToAnsi(const char16_t* src, char* dst, std::size_t capacity) {
    if (!dst || capacity == 0) return 0;
    std::size_t n = 0;
    const std::u16string_view text = src ? std::u16string_view(src) : std::u16string_view();
    // `i` and `n` advance separately, since a surrogate pair takes two units of the source but one
    // byte of the result.
    for (std::size_t i = 0; i < text.size() && n + 1 < capacity;) dst[n++] = CodePointToAnsi(NextUtf16(text, i));
    dst[n] = '\0';
    return n + 1;
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) AppendUtf16(out, WideChar(w));
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) out += static_cast<wchar_t>(NextUtf16(text, i));
    return out;
}

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) out += static_cast<wchar_t>(NextUtf8(utf8, i));
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) AppendUtf8(out, WideChar(w));
    return out;
}

std::u16string_view Utf16Prefix(std::u16string_view text, std::size_t maxUnits) {
    // A count beyond the end gives the whole text. The view shares the caller's storage and must
    // not outlive it.
    return text.substr(0, maxUnits);
}

std::vector<std::uint8_t> Utf16ToLeBytes(std::u16string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2);
    for (char16_t u : text) {
        // Split by value, so the result does not depend on the byte order of the machine: 0x20AC
        // gives AC 20.
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

std::u16string Utf16FromLeBytes(const std::uint8_t* bytes, std::size_t size) {
    std::u16string out;
    out.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        out += static_cast<char16_t>(bytes[i] | (static_cast<unsigned>(bytes[i + 1]) << 8));
    return out;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

namespace {

// Iterative wildcard match with one back-tracking point, linear in practice.
bool MatchOne(std::string_view name, std::string_view spec) {
    // Needed because the general match below would insist on a dot in the name.
    if (spec == "*.*") return true;
    // `starP` is the position of the latest "*" in the spec, `starN` the place in the name where
    // the text after that star is being tried.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so a "*" in the spec always acts as a wildcard.
        if (p < spec.size() && spec[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < spec.size() && (spec[p] == '?' || AsciiLower(spec[p]) == AsciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the latest star takes in one more character and the rest of the spec
            // is tried again. With "*.c" against "a.b.c", the first dot fails at "b", and the star
            // grows until it covers "a.b".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < spec.size() && spec[p] == '*') ++p;
    // Trailing stars match an empty run; anything else left in the spec means the name was too
    // short.
    return p == spec.size();
}

}  // namespace

bool PathMatchSpec(std::string_view name, std::string_view spec) {
    while (!spec.empty()) {
        const auto semi = spec.find(';');
        std::string_view one = spec.substr(0, semi);
        while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
        // Empty pieces, as in "*.a;;*.b", are passed over. Blanks after a spec are not removed and
        // count as part of it.
        if (!one.empty() && MatchOne(name, one)) return true;
        if (semi == std::string_view::npos) break;
        spec.remove_prefix(semi + 1);
    }
    return false;
}

bool PathExists(std::string_view path) {
    if (path.empty()) return false;
    struct stat st {};
    // The copy supplies the terminating NUL that a view may lack. stat follows links, so a link to
    // a missing target reads as absent, as does a path that cannot be reached.
    return ::stat(std::string(path).c_str(), &st) == 0;
}

bool FileExistsInCurrentDir(std::string_view name) {
    if (name.empty()) return false;
    // The prefix keeps even a name that begins with "/" relative to the current directory.
    return PathExists("./" + std::string(name));
}

}  // namespace platform
