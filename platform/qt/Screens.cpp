/*
 * Copies Qt's screen list into device-pixel rectangles and their bounding box, and watches the
 * same list for changes. Screen signals lead to Changed, which lets one through to the callback
 * until Rearm.
 */
#include "platform/qt/Screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Qt keeps a screen's origin in device pixels and scales only its size.
ScreenRect DeviceRect(const QScreen* s) {
    // At a ratio of 1.5, a 1280 x 720 screen with origin (1920, 0) becomes (1920, 0, 3840, 1080).
    const QRect g = s->geometry();
    const qreal ratio = s->devicePixelRatio();
    ScreenRect r;
    r.left = g.x();
    r.top = g.y();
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
    // Starting from the primary, not from an empty rectangle, keeps (0, 0) from being forced into
    // the bounds.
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

namespace platform {

DisplayChangeWatcher::DisplayChangeWatcher(std::function<void()> onChange)
    : mOnChange(std::move(onChange)), mContext(std::make_unique<QObject>()) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    // The context object is the receiver, so destroying it cuts the connections and no lambda runs
    // on a dead `this`. A screen added later needs its own geometry connection.
    QObject::connect(app, &QGuiApplication::screenAdded, mContext.get(), [this](QScreen* s) {
        Watch(s);
        Changed();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, mContext.get(), [this](QScreen*) { Changed(); });
    for (QScreen* s : QGuiApplication::screens()) Watch(s);
}

DisplayChangeWatcher::~DisplayChangeWatcher() = default;

void DisplayChangeWatcher::Watch(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, mContext.get(), [this](const QRect&) { Changed(); });
}

void DisplayChangeWatcher::Changed() {
    if (mFired) return;
    // Set before the call, so a change raised while the callback runs is not reported again.
    mFired = true;
    if (mOnChange) mOnChange();
}

}  // namespace platform
