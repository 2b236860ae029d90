#pragma once
// The screens attached now, in device pixels, as Qt reports them. Needs a Qt
// application object.
#include <vector>

namespace platform {

// (left, top, right, bottom) on the virtual desktop.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct ScreenLayout {
    ScreenRect primary;
    std::vector<ScreenRect> others;  // every screen but the primary, in Qt's order
    ScreenRect virtualScreen;        // the bounding rectangle of all screens
};

// Without any screen, a single 1920 x 1080 one.
ScreenLayout CurrentScreens();

}  // namespace platform
