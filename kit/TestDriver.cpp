/*
 * Drives a kit window from tests by sending synthetic Qt mouse, wheel and key events straight to
 * its widget, or to an open pop-up for mouse input. EnsureApplication has to come first, since
 * widgets need a QApplication; Open then shows the window and settles it. Sending an event does
 * not drain queued work, so a test calls Pump or Advance before it looks at results that were
 * posted. Calls made while the window has no widget do nothing.
 */
#include "kit/TestDriver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>

#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/LoopInternal.h"
#include "kit/Messages.h"
#include "kit/Window.h"
#include "kit/controls/Combo.h"
#include "platform/Clock.h"

namespace kit {

void TestDriver::EnsureApplication() {
    if (QApplication::instance()) {
        InstallPoster();
        return;
    }
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals.
    static int argc = 1;
    static char name[] = "kit-test";
    static char* argv[] = {name, nullptr};
    PrepareEnvironment();
    static QApplication* app = new QApplication(argc, argv);  // lives for the process
    QApplication::setQuitOnLastWindowClosed(false);  // as CreateApplication does
    (void)app;
    InstallPoster();
}

TestDriver::TestDriver(WindowBase& window) : mWindow(window) {}

void TestDriver::Open(int dpi) {
    // The DPI is set before the window is shown, so the first display already uses it. Zero or
    // less keeps the current value.
    if (dpi > 0) mWindow.GetPaintManager().SetDPI(dpi);
    if (!mWindow.IsShown()) mWindow.ShowWindow(true);
    Pump();
}

Control* TestDriver::Find(std::string_view name) const { return mWindow.FindControl(name); }

Point TestDriver::CentreOf(Control* c) { return c ? c->GetPos().Centre() : Point{}; }

// The result is in the main window's coordinates even for a row of the drop list, which is a
// widget of its own. SendMouse maps it through global coordinates back to the pop-up. With the
// list closed, or the row's rectangle empty, the control's own centre is used.
Point TestDriver::ShownCentreOf(Control* c) const {
    // A combo's items are never laid out in the window: the open drop list draws them.
    auto* combo = c && c->GetParent() ? static_cast<Combo*>(c->GetParent()->GetInterface("Combo")) : nullptr;
    ComboWnd* drop = combo ? combo->GetDropWindow() : nullptr;
    QWidget* list = drop ? drop->GetWidget() : nullptr;
    QWidget* widget = mWindow.GetWidget();
    if (!list || !widget) return CentreOf(c);
    const Rect row = drop->ItemRect(combo->GetItemIndex(c));
    if (row.IsEmpty()) return CentreOf(c);
    const Point mid = row.Centre();
    const QPoint at = widget->mapFromGlobal(list->mapToGlobal(QPoint(mid.x, mid.y)));
    return {at.x(), at.y()};
}

namespace {

// Event times: separate presses lie far apart, the two presses of DoubleClick close
// together, so the kit tells them apart as it does with real input.
quint64& EventTime() {
    static quint64 t = 1000000;
    return t;
}

// As Qt routes real pointer input: while a pop-up is open it gets the pointer.
void SendMouse(WindowBase& w, QEvent::Type type, Point pt, Qt::MouseButton button, Qt::MouseButtons buttons,
               quint64 advance = 1) {
    QWidget* widget = w.GetWidget();
    if (!widget) return;
    // Pending layout is applied first, so the event meets controls at their final positions.
    w.GetPaintManager().UpdateLayout();
    const QPointF global = widget->mapToGlobal(QPointF(pt.x, pt.y));
    QWidget* target = QApplication::activePopupWidget();
    if (!target || target == widget) target = widget;
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent e(type, local, global, button, buttons, Qt::NoModifier);
    // The clock is shared by all drivers in the process and only moves forward, so timestamps keep
    // rising across windows.
    EventTime() += advance;
    e.setTimestamp(EventTime());
    QApplication::sendEvent(target, &e);
}

constexpr quint64 kApart = 100000;  // far beyond any double-click interval

}  // namespace

void TestDriver::Press(Point pt) {
    SendMouse(mWindow, QEvent::MouseButtonPress, pt, Qt::LeftButton, Qt::LeftButton, kApart);
}
void TestDriver::Release(Point pt) { SendMouse(mWindow, QEvent::MouseButtonRelease, pt, Qt::LeftButton, Qt::NoButton); }
void TestDriver::MoveTo(Point pt, bool buttonDown) {
    SendMouse(mWindow, QEvent::MouseMove, pt, Qt::NoButton, buttonDown ? Qt::LeftButton : Qt::NoButton);
}
void TestDriver::Hover(Point pt) { MoveTo(pt, false); }

// The move comes first so that the control under the point sees the pointer arrive before the
// press, as with a real mouse.
void TestDriver::ClickAt(Point pt) {
    MoveTo(pt, false);
    Press(pt);
    Release(pt);
}

void TestDriver::Click(Control* control) {
    if (control) ClickAt(ShownCentreOf(control));
}

void TestDriver::Click(std::string_view name) { Click(Find(name)); }

void TestDriver::DoubleClick(Control* control) {
    if (!control) return;
    const Point pt = ShownCentreOf(control);
    // Qt's sequence: the second press comes as a press followed by a double click.
    Press(pt);
    Release(pt);
    // If the first press is at time T, the release is at T+1, this press at T+51 and the double
    // click at T+52, while an ordinary Press comes 100000 after the event before it.
    SendMouse(mWindow, QEvent::MouseButtonPress, pt, Qt::LeftButton, Qt::LeftButton, 50);
    SendMouse(mWindow, QEvent::MouseButtonDblClick, pt, Qt::LeftButton, Qt::LeftButton);
    Release(pt);
}

void TestDriver::RightClick(Control* control) {
    if (!control) return;
    const Point pt = ShownCentreOf(control);
    SendMouse(mWindow, QEvent::MouseButtonPress, pt, Qt::RightButton, Qt::RightButton, kApart);
    SendMouse(mWindow, QEvent::MouseButtonRelease, pt, Qt::RightButton, Qt::NoButton);
}

// Sends evenly spaced moves with the button held. Multiplying before dividing keeps the rounding
// from adding up and makes the last move land exactly on the target: from 0 to 10 in 4 steps gives
// 2, 5, 7 and 10.
void TestDriver::Drag(Point from, Point to, int steps) {
    MoveTo(from, false);
    Press(from);
    if (steps < 1) steps = 1;
    for (int i = 1; i <= steps; ++i) {
        const Point p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        MoveTo(p, true);
    }
    Release(to);
}

void TestDriver::Wheel(Control* control, int notches) {
    QWidget* widget = mWindow.GetWidget();
    if (!widget || !control || notches == 0) return;
    mWindow.GetPaintManager().UpdateLayout();
    const Point pt = CentreOf(control);
    const QPointF local(pt.x, pt.y);
    // Qt counts wheel rotation in eighths of a degree, 120 to a usual notch; positive notches turn
    // the wheel away from the user. The event goes to the window's widget even while a pop-up is
    // open.
    QWheelEvent e(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &e);
}

namespace {

int QtKey(std::uint32_t vk) {
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_DELETE: return Qt::Key_Delete;
    default: break;
    }
    // Both key ranges are contiguous, so the offset carries over: VK_F1 + 4 becomes Qt::Key_F5.
    if (vk >= VK_F1 && vk < VK_F1 + 12) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    // Digits and upper-case letters have the same codes in both sets, so 'A' is 0x41 either way.
    // Pass letters as upper case.
    return static_cast<int>(vk);  // digits and letters
}

}  // namespace

// Only space and Return carry text with the event; use Type to enter characters.
void TestDriver::Key(std::uint32_t vk, std::uint32_t modifiers) {
    QWidget* widget = mWindow.GetWidget();
    if (!widget) return;
    Qt::KeyboardModifiers m;
    if (modifiers & kModShift) m |= Qt::ShiftModifier;
    if (modifiers & kModControl) m |= Qt::ControlModifier;
    if (modifiers & kModAlt) m |= Qt::AltModifier;
    QString text;
    if (vk == VK_SPACE) text = " ";
    else if (vk == VK_RETURN) text = "\r";
    QKeyEvent down(QEvent::KeyPress, QtKey(vk), m, text);
    QApplication::sendEvent(widget, &down);
    // Handling the press may have closed the window, for instance on Escape, so the release is
    // sent only if a widget is still there.
    if (!mWindow.GetWidget()) return;
    QKeyEvent up(QEvent::KeyRelease, QtKey(vk), m, text);
    QApplication::sendEvent(widget, &up);
}

// Sends one key press per Unicode code point, so a character outside the basic plane arrives whole
// and not as two surrogates. The key code is unknown and no release follows: the text alone
// carries the input. The widget is fetched again each time, as a character may close the window.
void TestDriver::Type(std::string_view utf8) {
    const QString all = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
    for (char32_t ch : all.toUcs4()) {
        QWidget* widget = mWindow.GetWidget();
        if (!widget) return;
        const QString one = QString::fromUcs4(&ch, 1);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &down);
    }
}

void TestDriver::SystemClose() {
    if (QWidget* w = mWindow.GetWidget()) w->close();
}

// Work can request layout and layout can post work, so rounds repeat until one finds neither. The
// limit of 1000 rounds stops the test from hanging when work keeps posting more. Dead widgets are
// deleted at the end of a round, once the loop over the windows is finished.
void TestDriver::PumpAll() {
    for (int round = 0; round < 1000; ++round) {
        bool any = PumpOnce();
        for (WindowBase* w : AllWindows()) {
            PaintManager& m = w->GetPaintManager();
            if (m.IsLayoutPending()) {
                m.UpdateLayout();
                any = true;
            }
        }
        detail::DeleteDeadWidgets();
        if (!any) return;
    }
}

void TestDriver::Pump() { PumpAll(); }

// The clock jumps by the full amount in one go, and what has become due then runs in the pump.
void TestDriver::Advance(platform::FakeClock& clock, std::uint64_t ms) {
    clock.Advance(ms);
    PumpAll();
}

// Applies pending layout so the picture shows current positions; without a widget the image is
// null.
QImage TestDriver::Grab() {
    QWidget* w = mWindow.GetWidget();
    if (!w) return {};
    mWindow.GetPaintManager().UpdateLayout();
    return w->grab().toImage();
}

}  // namespace kit
