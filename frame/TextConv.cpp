/*
 * Converts text between Windows-1252, UTF-8, UTF-16 and wide strings. The two C-style functions
 * fill a caller's buffer and cut what does not fit, while those in the frame namespace build
 * strings and substitute what they cannot represent. One table serves both directions of the code
 * page, and the UTF-8 and wide readers share AppendUtf16 for splitting code points into
 * surrogates.
 */
#include "frame/TextConv.h"

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined,
// which map to the C1 control of the same value, as the system conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Cp1252ToUnit(unsigned char b) {
    if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] != 0) return kCp1252High[b - 0x80];
    return b;
}

// The reverse lookup searches the table, so 0x20AC gives byte 0x80 again. Testing for plain values
// first also keeps unit 0 away from the table's 0 entries, which it would match.
char UnitToCp1252(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u) return static_cast<char>(0x80 + i);
    if (u >= 0x80 && u < 0xA0) return static_cast<char>(u);  // undefined bytes round-trip
    return '?';
}

}  // namespace

std::size_t AnsiToWide(const char* src, char16_t* dst, std::size_t capacity) {
    if (!dst || capacity == 0) return 0;
    std::size_t n = 0;
    if (src) {
        // One unit is held back for the terminator: with capacity 4, "abcdef" becomes three units
        // and a 0, and the result is 4. A null source gives an empty string and 1.
        for (; src[n] != '\0' && n + 1 < capacity; ++n) dst[n] = Cp1252ToUnit(static_cast<unsigned char>(src[n]));
    }
    dst[n] = 0;
    return n + 1;
}

std::size_t WideToAnsi(const char16_t* src, char* dst, std::size_t capacity) {
    if (!dst || capacity == 0) return 0;
    std::size_t n = 0, i = 0;
    if (src) {
        while (src[i] != 0 && n + 1 < capacity) {
            // Looking at src[i] after this step stays in bounds: u was not the terminator, so
            // src[i] is at worst the terminator itself.
            char16_t u = src[i++];
            // A surrogate pair is one character the code page lacks: one '?'.
            if (u >= 0xD800 && u < 0xDC00 && src[i] >= 0xDC00 && src[i] < 0xE000) ++i;
            dst[n++] = UnitToCp1252(u);
        }
    }
    dst[n] = '\0';
    return n + 1;
}

namespace frame {

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // The remaining 20 bits are split in halves: U+1F600 leaves 0xF600, which gives 0xD83D and
        // 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

std::u16string NarrowToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The length stays 0 for a byte that cannot start a sequence: a stray continuation byte,
        // 0xC0 or 0xC1 (overlong by nature), or 0xF5 and above (past U+10FFFF).
        int len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if (b >= 0xC2 && b < 0xE0) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b < 0xF0) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b < 0xF5) {
            len = 4;
            cp = b & 0x07;
        }
        // The length test comes before the loop so that a sequence cut off by the end of the text
        // is never read past it.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp < 0xE000)))
            ok = false;
        if (ok) {
            AppendUtf16(out, cp);
            i += static_cast<std::size_t>(len);
        } else {
            // Only the lead byte is consumed and decoding resumes right behind it, so bytes E9 74
            // C3 A9 give U+00E9 from the code page, then "t", then U+00E9 from UTF-8.
            out.push_back(Cp1252ToUnit(b));
            ++i;
        }
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (wchar_t c : s) AppendUtf16(out, static_cast<char32_t>(c));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Undoes the split in AppendUtf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The extra ++i skips the low half, which would otherwise come out as U+FFFD.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // Four, six and six bits: U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace frame
