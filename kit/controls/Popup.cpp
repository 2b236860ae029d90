#include "kit/controls/Popup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "kit/Control.h"
#include "kit/PaintManager.h"
#include "kit/Window.h"

namespace kit {

void MakePopup(WindowBase& window) {
    QWidget* w = window.GetWidget();
    if (!w) return;
    w->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // A press outside closes the pop-up and goes nowhere else, on every platform.
    w->setAttribute(Qt::WA_NoMouseReplay);
    // A change of flags makes a new native window: the transient parent goes with it.
    if (WindowBase* owner = window.GetOwner(); owner && owner->GetWidget()) {
        w->winId();
        if (w->windowHandle() && owner->GetWidget()->windowHandle())
            w->windowHandle()->setTransientParent(owner->GetWidget()->windowHandle());
    }
}

Rect ScreenRectOf(const Control* control) {
    if (!control || !control->GetManager()) return {};
    QWidget* w = control->GetManager()->GetWidget();
    if (!w) return {};
    const Rect& r = control->GetPos();
    const QPoint tl = w->mapToGlobal(QPoint(r.left, r.top));
    return {tl.x(), tl.y(), tl.x() + r.Width(), tl.y() + r.Height()};
}

Rect WorkAreaAt(Point pt) {
    QScreen* s = QGuiApplication::screenAt(QPoint(pt.x, pt.y));
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return {0, 0, 800, 600};
    const QRect g = s->availableGeometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

}  // namespace kit
