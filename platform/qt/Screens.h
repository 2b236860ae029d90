#pragma once
// The screens attached now, in device pixels, as Qt reports them, and notice of their
// changes. Needs a Qt application object.
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QScreen;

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

// Calls `onChange` on the user-interface thread when a screen is added or removed or a
// screen's geometry changes. It fires once for a burst of such changes (a monitor being
// plugged in reports several): after it has fired it stays quiet until Rearm. The
// program's answer to a display change is to restart, so one call is all it needs.
class DisplayChangeWatcher {
public:
    explicit DisplayChangeWatcher(std::function<void()> onChange);
    ~DisplayChangeWatcher();
    DisplayChangeWatcher(const DisplayChangeWatcher&) = delete;
    DisplayChangeWatcher& operator=(const DisplayChangeWatcher&) = delete;
    void Rearm() { mFired = false; }

private:
    void Changed();
    void Watch(QScreen* screen);

    std::function<void()> mOnChange;
    bool mFired = false;
    std::unique_ptr<QObject> mContext;  // owns the connections
};

}  // namespace platform
