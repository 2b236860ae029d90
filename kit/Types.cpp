/*
 * Does rectangle arithmetic and reads colours, rectangles, sizes, booleans and integers from text.
 * The colour, rectangle and size parsers return false on bad text and leave `out` as it was, while
 * the boolean and integer parsers return the caller's fallback. Rectangles and sizes share one
 * list reader, which accepts blanks around numbers and commas.
 */
#include "kit/Types.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kit {

Rect Rect::Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    // Spans 10..20 and 30..40 give left 30 and right 20; such crossed edges become the zero
    // rectangle, so disjoint results compare equal.
    if (r.IsEmpty()) return {};
    return r;
}

Rect Rect::Union(const Rect& o) const {
    // An empty operand is skipped, or {} joined with {10,10,20,20} would stretch to {0,0,20,20}.
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Reads up to `n` comma-separated integers.
int ParseInts(std::string_view text, int* out, int n) {
    int count = 0;
    while (count < n) {
        text = Trim(text);
        if (text.empty()) break;
        int v = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // A missing or overflowing number ends the list: "1,,3" yields a count of 1.
        if (ec != std::errc()) break;
        out[count++] = v;
        text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
        text = Trim(text);
        if (!text.empty() && text.front() == ',') text.remove_prefix(1);
        else break;
    }
    return count;
}

}  // namespace

bool ParseColor(std::string_view text, Color& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.size() != 6 && text.size() != 8) return false;
    std::uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // Digits must fill the text, so "12345G" fails although its start parses.
    if (ec != std::errc() || ptr != text.data() + text.size()) return false;
    out = text.size() == 6 ? (0xFF000000u | v) : v;
    return true;
}

bool ParseRect(std::string_view text, Rect& out) {
    int v[4];
    if (ParseInts(text, v, 4) != 4) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseSize(std::string_view text, Size& out) {
    int v[2];
    if (ParseInts(text, v, 2) != 2) return false;
    out = {v[0], v[1]};
    return true;
}

bool ParseBool(std::string_view text, bool fallback) {
    text = Trim(text);
    if (EqualsNoCase(text, "true") || text == "1") return true;
    if (EqualsNoCase(text, "false") || text == "0") return false;
    return fallback;
}

int ParseInt(std::string_view text, int fallback) {
    text = Trim(text);
    int v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Trailing text is ignored: "12px" gives 12. No leading number, or one too large for int,
    // gives the fallback.
    if (ec != std::errc()) return fallback;
    return v;
}

std::string Lower(std::string_view s) { return platform::AsciiLower(s); }

}  // namespace kit
