/*
 * Converts each Qt screen to device pixels and grows a bounding rectangle around them, starting
 * from the primary one.
 */
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Qt keeps a screen's origin in device pixels and scales only its size.
ScreenRect DeviceRect(const QScreen* s) {
    const QRect g = s->geometry();
    const qreal ratio = s->devicePixelRatio();
    ScreenRect r;
    r.left = g.x();
    r.top = g.y();
    // A 1280 x 720 screen at (1920, 0) with ratio 1.5 gives right 1920 + 1920 = 3840 and bottom
    // 1080.
    r.right = r.left + static_cast<int>(std::lround(g.width() * ratio));
    r.bottom = r.top + static_cast<int>(std::lround(g.height() * ratio));
    return r;
}

}  // namespace

ScreenLayout CurrentScreens() {
    ScreenLayout layout;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        layout.primary = ScreenRect{0, 0, 1920, 1080};
        layout.virtualScreen = layout.primary;
        return layout;
    }
    layout.primary = DeviceRect(primary);
    // Starts from a real screen, since a default rectangle would pull (0, 0) into the bounds even
    // when no screen reaches it.
    layout.virtualScreen = layout.primary;
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s == primary) continue;
        const ScreenRect r = DeviceRect(s);
        layout.others.push_back(r);
        auto& v = layout.virtualScreen;
        v.left = std::min(v.left, r.left);
        v.top = std::min(v.top, r.top);
        v.right = std::max(v.right, r.right);
        v.bottom = std::max(v.bottom, r.bottom);
    }
    return layout;
}

}  // namespace platform
