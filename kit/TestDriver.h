#pragma once
// Driving real kit windows from tests, offscreen (QT_QPA_PLATFORM=offscreen is set by
// korvel_add_test). Input goes through the window's Qt widget, so it takes the same path
// as real input: HandleMessage, HandleCustomMessage, the paint manager, DoEvent.
//
//     kit::TestDriver::EnsureApplication();
//     MyWindow w; w.Create(nullptr, "test", kit::kStylePopup);
//     kit::TestDriver d(w);
//     d.Click("confirm_btn"); d.Pump();
#include <cstdint>
#include <string_view>

#include <QImage>

#include "kit/Types.h"

namespace platform {
class FakeClock;
}

namespace kit {

class Control;
class WindowBase;

class TestDriver {
public:
    // Makes the QApplication once per process (with the kit's poster installed).
    static void EnsureApplication();

    explicit TestDriver(WindowBase& window);

    // Shows the window (if hidden), sets the DPI when `dpi` > 0 and lays it out.
    void Open(int dpi = 0);
    Control* Find(std::string_view name) const;

    // Pointer input at a control's centre (or `offset` from its top-left when given),
    // or at a window point. Null controls are ignored. An item of a combo whose drop list
    // is open is clicked where that list shows it. As with real input, an open
    // pop-up (a drop list, a menu) gets the pointer; separate presses lie far apart in
    // time, and DoubleClick sends Qt's own sequence (press, release, press, double
    // click, release).
    void Click(Control* control);
    void Click(std::string_view name);
    void ClickAt(Point pt);
    void DoubleClick(Control* control);
    void RightClick(Control* control);
    void Press(Point pt);
    void MoveTo(Point pt, bool buttonDown);
    void Release(Point pt);
    // Press at `from`, moves in `steps` to `to`, release there.
    void Drag(Point from, Point to, int steps = 4);
    void Wheel(Control* control, int notches);  // > 0: up
    void Hover(Point pt);

    // Keys go to the window (and so to the focused control).
    void Key(std::uint32_t vk, std::uint32_t modifiers = 0);
    void Type(std::string_view utf8);

    // The system close (the window manager's close button).
    void SystemClose();

    // Runs posted messages, due timers and Qt events until nothing is left.
    void Pump();
    // Advances the fake clock and pumps, so due timer ticks fire.
    void Advance(platform::FakeClock& clock, std::uint64_t ms);
    static void PumpAll();

    QImage Grab();
    static Point CentreOf(Control* control);
    // Where the user sees the control's centre, in the window's coordinates: its own
    // rectangle, or its row in its combo's open drop list.
    Point ShownCentreOf(Control* control) const;

private:
    WindowBase& mWindow;
};

}  // namespace kit
