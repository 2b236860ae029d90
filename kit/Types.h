#pragma once
// Geometry and colour records of the kit. Coordinates are device pixels of the window's
// client area unless a comment says "skin units" (layout values before DPI scaling).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace kit {

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0, cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Edges in the Windows manner: right and bottom are exclusive.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Deflate(const Rect& by) const {
        return {left + by.left, top + by.top, right - by.right, bottom - by.bottom};
    }
    Rect Intersect(const Rect& o) const;
    Rect Union(const Rect& o) const;
    Point Centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// 0xAARRGGBB. Alpha 0 means "no colour" wherever a colour is optional (no fill).
using Color = std::uint32_t;

// "#FF102030", "0xFF102030", "FF102030"; six digits get alpha 0xFF. False when not a colour.
bool ParseColor(std::string_view text, Color& out);
// "l,t,r,b" (spaces allowed). False when fewer than four numbers.
bool ParseRect(std::string_view text, Rect& out);
// "cx,cy".
bool ParseSize(std::string_view text, Size& out);
// "true"/"false" (case-insensitive), "1"/"0".
bool ParseBool(std::string_view text, bool fallback = false);
int ParseInt(std::string_view text, int fallback = 0);

// Case-insensitive ASCII comparison, the rule for names, tags and attributes.
using platform::EqualsNoCase;
// ASCII lower case, the key form of case-insensitive names in maps.
std::string Lower(std::string_view s);

}  // namespace kit
