/*
 * Hosts a tree of controls in a frameless Qt widget and turns Qt events into Windows-style
 * messages. WindowWidget translates pointer, key, size and close events and calls HandleMessage,
 * which asks HandleCustomMessage first, then acts itself or hands the message to the paint
 * manager. Notifications from controls come back through Notify, which tries the notify map and
 * then the standard title-bar buttons. A window exists from Create until TearDown, and a null
 * mWidget is the sign that there is none. A modal dialog keeps its owner disabled through a count
 * stored in the owner.
 */
#include "kit/Window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "kit/Application.h"
#include "kit/Builder.h"
#include "kit/Container.h"
#include "kit/LoopInternal.h"
#include "kit/Resources.h"

namespace kit {

// ---- the native window ----

class WindowWidget final : public QWidget {
public:
    explicit WindowWidget(WindowBase* owner) : mWindow(owner) {
        // Without tracking, Qt reports moves only while a button is down, so hovering and the
        // resize cursors would not work.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Qt does not clear the background first; paintEvent therefore has to fill the whole
        // exposed rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // Called by TearDown. The widget lives on until Qt deletes it, and the handlers drop their
    // events once mWindow is null.
    void Detach() { mWindow = nullptr; }
    // A loop that takes the input ends a move or resize in progress.
    void CancelDrag() { mDrag = {}; }
    // While false, a close event is refused and passed to the window as SC_CLOSE. TearDown sets it
    // so that the dying widget accepts.
    bool allowClose = false;

protected:
    bool event(QEvent* e) override {
        // Counted so that a loop nested in a handler never deletes this widget under it.
        ++detail::WidgetEventDepth();
        detail::DispatchScope scope;
        // The base class calls the specific handlers below from here, so they run with the depth
        // raised.
        const bool r = QWidget::event(e);
        --detail::WidgetEventDepth();
        return r;
    }
    void paintEvent(QPaintEvent* e) override {
        if (!mWindow) return;
        QPainter p(this);
        const QRect r = e->rect();
        p.fillRect(r, Qt::white);
        // QRect's right() and bottom() are inclusive, the kit's edges exclusive: a 100 pixel wide
        // area at 0 has right() 99 and is passed as 100.
        mWindow->mManager.Paint(p, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    }
    void resizeEvent(QResizeEvent*) override { SizeMessage(); }
    void SizeMessage() {
        if (!mWindow) return;
        // Minimised is tested first because Qt can report a window as minimised and maximised at
        // once.
        const std::uintptr_t state = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
        mWindow->HandleMessage(WM_SIZE, state, MakePointParam(width(), height()), nullptr);
    }
    // Qt delivers the second press of a double click as a press and then a double click;
    // the kit's controls must see it once, as the double click. The press is recognised
    // here by Qt's own rule (same button, within the interval and the distance), across
    // windows, so a pop-up opened by the first press still tells a double click.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            // A right press breaks the pair: left, right, left gives two single presses, however
            // quick.
            LastPress() = {};
            Mouse(e, WM_RBUTTONDOWN);
            return;
        }
        PressRecord& last = LastPress();
        // Screen coordinates, because the two presses may land in different windows whose local
        // origins differ.
        const QPoint g = e->globalPosition().toPoint();
        const QStyleHints* hints = QGuiApplication::styleHints();
        // The times are unsigned, so a timestamp earlier than the recorded one wraps to a huge
        // difference and does not count as a double click.
        const bool doubled = last.valid && e->button() == Qt::LeftButton &&
                             e->timestamp() - last.timestamp < static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
                             (g - last.global).manhattanLength() <= hints->mouseDoubleClickDistance();
        // A completed pair clears the record. With an interval of 400 ms, presses at 1000, 1300
        // and 1500 are a press, a double click and a fresh press, not two double clicks.
        last = doubled ? PressRecord{} : PressRecord{true, e->timestamp(), g};
        SwallowDoubleClick() = doubled;
        Mouse(e, doubled ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && mDrag.active) {
            mDrag = {};  // the press started the move or resize: the kit never saw it
            return;
        }
        Mouse(e, e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (std::exchange(SwallowDoubleClick(), false)) return;  // already delivered with its press
        // A right double click reaches the controls as a second right press, so fast right
        // clicking loses no press.
        Mouse(e, e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDBLCLK);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (mDrag.active) {
            // A move without the left button means its release was missed; the drag ends here
            // instead of sticking to the pointer. Moves during a drag are not passed to the
            // controls.
            if (e->buttons() & Qt::LeftButton) FollowDrag(e->globalPosition().toPoint());
            else mDrag = {};
            return;
        }
        Mouse(e, WM_MOUSEMOVE);
    }
    void leaveEvent(QEvent*) override {
        if (mWindow && mWindow->IsWindowEnabled()) mWindow->HandleMessage(WM_MOUSELEAVE, 0, 0, nullptr);
    }
    void wheelEvent(QWheelEvent* e) override {
        if (!mWindow || !mWindow->IsWindowEnabled()) return;
        const QPoint p = e->position().toPoint();
        const int delta = e->angleDelta().y();
        // Purely sideways scrolling has no vertical part and is dropped.
        if (delta == 0) return;
        // The cast through intptr_t keeps the sign: -120 (down) reads as -120 again when wParam is
        // cast back to a signed type.
        mWindow->HandleMessage(WM_MOUSEWHEEL, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(delta)),
                               MakePointParam(p.x(), p.y()), nullptr);
    }
    void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }
    void closeEvent(QCloseEvent* e) override {
        if (allowClose || !mWindow) {
            e->accept();
            return;
        }
        // The window manager's close: the window decides through WM_SYSCOMMAND. A window
        // held disabled by a modal dialog takes no system close.
        e->ignore();
        if (mWindow->IsWindowEnabled()) mWindow->HandleMessage(WM_SYSCOMMAND, SC_CLOSE, 0, nullptr);
    }
    void showEvent(QShowEvent*) override {
        if (mWindow) mWindow->HandleMessage(WM_SHOWWINDOW, 1, 0, nullptr);
    }
    void hideEvent(QHideEvent*) override {
        if (mWindow) mWindow->HandleMessage(WM_SHOWWINDOW, 0, 0, nullptr);
    }
    // Activation changes reach HandleMessage as WM_ACTIVATE (pop-ups close on it) but
    // are deliberately not turned into control focus notifications.
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::ActivationChange && mWindow)
            mWindow->HandleMessage(WM_ACTIVATE, isActiveWindow() ? 1 : 0, 0, nullptr);
        else if (e->type() == QEvent::WindowStateChange)
            SizeMessage();  // maximise and restore: dialogs swap "maxbtn" and "restorebtn"
        QWidget::changeEvent(e);
    }
    // Empty overrides keep out QWidget's own repaint on focus changes; which control has the focus
    // is the paint manager's matter.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like others

private:
    // The last press that may still become the first half of a double click. One record is shared
    // by the widgets of every window, and a default one (valid false) matches nothing.
    struct PressRecord {
        bool valid = false;
        quint64 timestamp = 0;
        QPoint global;
    };
    static PressRecord& LastPress() {
        static PressRecord last;
        return last;
    }
    // Links a press already delivered as a double click to the Qt double-click event that follows
    // it. Reading it there also clears it, so one press swallows one event.
    static bool& SwallowDoubleClick() {
        static bool swallow = false;
        return swallow;
    }
    // Packs Qt's modifiers and buttons into the kit's bits. On a press Qt's buttons() already
    // includes the button going down; on a release it no longer includes the one going up.
    static std::uint32_t Mods(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
        std::uint32_t r = 0;
        if (m & Qt::ShiftModifier) r |= kModShift;
        if (m & Qt::ControlModifier) r |= kModControl;
        if (m & Qt::AltModifier) r |= kModAlt;
        if (b & Qt::LeftButton) r |= kModLeftButton;
        if (b & Qt::RightButton) r |= kModRightButton;
        return r;
    }
    // Common path of the pointer handlers: filter, size box, delivery to the kit, then the resize
    // cursor or a window move. The order matters, as a press on the size box must not reach a
    // control, while a press on the caption must first show which control takes it.
    void Mouse(QMouseEvent* e, std::uint32_t msg) {
        if (!mWindow || !mWindow->IsWindowEnabled()) return;
        // A move carries no button of its own, so it is exempt from the filter that drops the
        // middle and extra buttons.
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton && msg != WM_MOUSEMOVE) return;
        const QPoint p = e->position().toPoint();
        // HandleMessage may destroy the window, and even the object. Detach then clears mWindow,
        // so the later tests compare mWindow with this copy before they dereference it.
        WindowBase* w = mWindow;
        if (msg == WM_LBUTTONDOWN && StartResize(p, e->globalPosition().toPoint())) return;
        w->HandleMessage(msg, Mods(e->modifiers(), e->buttons()), MakePointParam(p.x(), p.y()), nullptr);
        // Runs after the move was handled, so the resize cursor replaces the one a control chose.
        // With a capture, a control is being dragged and its cursor stays.
        if (msg == WM_MOUSEMOVE && mWindow == w && w->IsWindow() && !w->mManager.GetCapture()) SizeBoxCursor(p);
        // A press on the caption area outside any interactive control moves the window.
        if (msg == WM_LBUTTONDOWN && mWindow == w && w->IsWindow()) {
            // Left, top and bottom of the caption are positions, but right is an inset from the
            // window's right edge. With {0,0,10,30} in a 400 wide window the caption covers x
            // 0..389 and y 0..29; a bottom of 0 means no caption.
            const Rect cap = w->mManager.GetCaptionRect();
            const Point pt{p.x(), p.y()};
            const bool inCaption = cap.bottom > 0 && pt.y >= cap.top && pt.y < cap.bottom &&
                                   pt.x >= cap.left && pt.x < width() - cap.right;
            Control* hit = w->mManager.FindControl(pt);
            // The spot counts as free when nothing was hit, or when the hit is a container or has
            // no control flags. The capture must also still be with that hit (or absent for none):
            // if a handler gave it to another control, the press belongs there.
            if (inCaption && (!hit || dynamic_cast<Container*>(hit) || hit->GetControlFlags() == 0) &&
                w->mManager.GetCapture() == hit && windowHandle() && !w->IsMaximized()) {
                // The press was already delivered and may have captured the pointer. The move
                // takes over the rest of the gesture, so the control must not go on waiting for
                // the release.
                w->mManager.ReleaseCapture();
                // Without a window manager (a bare X server) the system move is refused:
                // the window then follows the pointer itself.
                if (!windowHandle()->startSystemMove()) BeginDrag({}, e->globalPosition().toPoint());
            }
        }
    }
    // The layout's size box: the band along the edges that resizes the window.
    Qt::Edges SizeBoxEdges(const QPoint& p) const {
        WindowBase* w = mWindow;
        Qt::Edges edges;
        if ((w->mStyle & kStyleFixedSize) || w->IsMaximized()) return edges;
        // The four fields are band widths, not coordinates. With a width of 400 and a right band
        // of 5, x 395..399 is the right edge; near a corner two edges are set.
        const Rect box = w->mManager.GetSizeBox();
        if (box.left > 0 && p.x() < box.left) edges |= Qt::LeftEdge;
        if (box.right > 0 && p.x() >= width() - box.right) edges |= Qt::RightEdge;
        if (box.top > 0 && p.y() < box.top) edges |= Qt::TopEdge;
        if (box.bottom > 0 && p.y() >= height() - box.bottom) edges |= Qt::BottomEdge;
        return edges;
    }
    // True means the press was used up by a resize and the caller must not deliver it. Without a
    // native window no resize can start and the press goes on to the controls.
    bool StartResize(const QPoint& p, const QPoint& global) {
        const Qt::Edges edges = SizeBoxEdges(p);
        if (!edges || !windowHandle()) return false;
        if (!windowHandle()->startSystemResize(edges)) BeginDrag(edges, global);
        return true;
    }
    // A move (no edges) or resize by the pointer's travel since the press.
    struct Drag {
        // Holds the state at the press. FollowDrag works from these values and the total travel,
        // not from the previous move, so a clamped size recovers exactly when the pointer comes
        // back.
        bool active = false;
        Qt::Edges edges;
        QPoint start;
        QRect geometry;
    };
    void BeginDrag(Qt::Edges edges, const QPoint& global) { mDrag = {true, edges, global, geometry()}; }
    void FollowDrag(const QPoint& global) {
        // Measured in screen coordinates, since local ones would shift along with the window being
        // dragged.
        const QPoint d = global - mDrag.start;
        const QRect g0 = mDrag.geometry;
        if (!mDrag.edges) {
            move(g0.topLeft() + d);
            return;
        }
        const Qt::Edges e = mDrag.edges;
        // Clamps v to lo..hi with lo winning when the limits cross: span(90, 100, 80) is 100.
        const auto span = [](int v, int lo, int hi) { return std::max(lo, std::min(v, std::max(lo, hi))); };
        QRect g = g0;
        if (e & (Qt::LeftEdge | Qt::RightEdge)) {
            // Dragging the left edge leftwards grows the window, hence the minus sign. From x 100
            // and width 400, a travel of -30 gives width 430 and left 70, and the right edge stays
            // put.
            const int w = span(g0.width() + ((e & Qt::LeftEdge) ? -d.x() : d.x()), minimumWidth(), maximumWidth());
            // Left is derived from the clamped width. With a minimum of 300 and a travel of +150,
            // the width stops at 300 and left at 200 in the example above, instead of pushing the
            // window to the right.
            if (e & Qt::LeftEdge) g.setLeft(g0.right() + 1 - w);
            else g.setWidth(w);
        }
        if (e & (Qt::TopEdge | Qt::BottomEdge)) {
            // Same rule for the height: the top edge moves against a fixed bottom.
            const int h = span(g0.height() + ((e & Qt::TopEdge) ? -d.y() : d.y()), minimumHeight(), maximumHeight());
            if (e & Qt::TopEdge) g.setTop(g0.bottom() + 1 - h);
            else g.setHeight(h);
        }
        setGeometry(g);
    }
    // Over the size box the pointer shows which way the window resizes.
    void SizeBoxCursor(const QPoint& p) {
        const Qt::Edges e = SizeBoxEdges(p);
        // Off the size box the cursor that the controls chose is left alone.
        if (!e) return;
        const bool h = e & (Qt::LeftEdge | Qt::RightEdge), v = e & (Qt::TopEdge | Qt::BottomEdge);
        Cursor c = Cursor::SizeWE;
        // Top-left and bottom-right corners share one diagonal, the other two corners the opposite
        // one.
        if (h && v) c = (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge)) ? Cursor::SizeNWSE : Cursor::SizeNESW;
        else if (v) c = Cursor::SizeNS;
        mWindow->mManager.SetCursor(c);
    }
    // Maps a Qt key to a Windows key code, or 0 when it has none here. A key with 0 sends no key
    // message, but its text still arrives as WM_CHAR.
    static std::uint32_t VirtualKey(int key) {
        switch (key) {
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Tab: return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Delete: return VK_DELETE;
        default: break;
        }
        if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
        // Qt's codes for digits and capital letters are their ASCII values, as the Windows codes
        // are, so they pass unchanged.
        if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
            return static_cast<std::uint32_t>(key);
        return 0;
    }
    void Key(QKeyEvent* e, bool down) {
        if (!mWindow || !mWindow->IsWindowEnabled()) return;
        WindowBase* w = mWindow;
        const std::uint32_t vk = VirtualKey(e->key());
        const std::uint32_t mods = Mods(e->modifiers(), Qt::NoButton);
        // Alt+F4 takes the same route as the close button, and the focused control does not see
        // the key going down.
        if (down && vk == VK_F4 && (mods & kModAlt)) {
            w->HandleMessage(WM_SYSCOMMAND, SC_CLOSE, 0, nullptr);
            return;
        }
        if (vk) w->HandleMessage(down ? WM_KEYDOWN : WM_KEYUP, vk, mods, nullptr);
        // Characters follow the key-down message, as in Windows. The key may have closed the
        // window, in which case its text has nowhere to go.
        if (!down || mWindow != w || !w->IsWindow()) return;
        const QString text = e->text();
        // UCS-4 joins surrogate pairs, so a character outside the basic plane is sent as one
        // WM_CHAR rather than two halves.
        for (char32_t ch : text.toUcs4()) {
            if (ch < 0x20 || ch == 0x7F) continue;  // control characters come as keys
            w->HandleMessage(WM_CHAR, ch, mods, nullptr);
            if (mWindow != w || !w->IsWindow()) return;
        }
    }

    WindowBase* mWindow;
    Drag mDrag;
};

// ---- notify map ----

void NotifyMap::On(std::string_view type, std::string_view controlName, Handler handler) {
    // Entries keep their order of registration, and an empty control name stands for any sender.
    // For duplicates the earlier entry wins.
    mEntries.push_back({std::string(type), std::string(controlName), std::move(handler)});
}

// Two passes let an entry for a named control win over a general one registered before it. Types
// must match exactly, names regardless of case; a message without a sender can only match general
// entries.
bool NotifyMap::Dispatch(NotifyMsg& msg) const {
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    for (const Entry& e : mEntries)
        if (!e.name.empty() && e.type == msg.type && EqualsNoCase(e.name, name)) {
            e.handler(msg);
            return true;
        }
    for (const Entry& e : mEntries)
        if (e.name.empty() && e.type == msg.type) {
            e.handler(msg);
            return true;
        }
    return false;
}

// ---- window base ----

WindowBase::WindowBase() : mManager(this) { mManager.AddNotifier(this); }

// Passes false because virtual calls made from here no longer reach the derived class, so
// WM_DESTROY would not get to its handler.
WindowBase::~WindowBase() {
    // The derived part is gone: only the kit's own teardown runs here.
    if (mWidget) TearDown(false);
    mManager.RemoveNotifier(this);
}

QWidget* WindowBase::GetWidget() const { return mWidget; }

// Drops both kinds of pointer gesture: a control's capture and the widget's own move or resize,
// which the paint manager knows nothing of.
void WindowBase::CancelInput() {
    mManager.CancelCapture();
    if (mWidget) mWidget->CancelDrag();
}

// The owner is kept as a handle and looked up on each call, so an owner already destroyed gives
// null instead of a dangling pointer.
WindowBase* WindowBase::GetOwner() const { return WindowFromHandle(mOwnerHandle); }

// Builds the native window and its control tree and returns the handle. Returns 0 when a window
// already exists or when InitWindow destroys the new one.
WindowHandle WindowBase::Create(WindowBase* owner, std::string_view name, std::uint32_t style, int x, int y,
                                int width, int height) {
    if (mWidget) return 0;
    mHandle = detail::NewHandle();
    mCreationName = name;
    mOwnerHandle = owner && owner->IsWindow() ? owner->GetHandle() : 0;
    mStyle = style;
    // These fields are reset because the same object may be created again after its window was
    // destroyed.
    mModalResult = 0;
    mUserEnabled = true;
    mModalChildren = 0;
    mWidget = new WindowWidget(this);
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (style & kStyleToolWindow) flags |= Qt::Tool;
    mWidget->setWindowFlags(flags);
    mWidget->setWindowTitle(QString::fromStdString(std::string(name)));
    // Registered before the layout is built and InitWindow runs, so code called from there can
    // already find the window by its handle.
    detail::RegisterWindow(this, mHandle);

    // The tree: the layout, or an empty root when it cannot be had.
    const std::string skin = GetSkinFile();
    Control* root = skin.empty() ? nullptr : Builder::Build(skin, this, &mManager);
    if (!root) {
        if (!skin.empty())
            std::fprintf(stderr, "kit: layout \"%s\" of %s could not be loaded: %s\n", skin.c_str(),
                         GetWindowClassName().c_str(), Builder::LastError().c_str());
        root = new Container;
    }
    mManager.AttachRoot(root);

    Size size = mManager.GetInitSize();
    // The layout's size wins over the arguments. If either of its dimensions is missing, both come
    // from the arguments: width 0 and height 200 make 400 x 200.
    if (size.cx <= 0 || size.cy <= 0) size = {width > 0 ? width : 400, height > 0 ? height : 300};
    mWidget->resize(size.cx, size.cy);
    mManager.ApplyMinMax();
    mWidget->move(x, y);
    // windowHandle() is null until winId() has made the native window, and without both handles
    // the stacking link is skipped.
    if (WindowBase* o = GetOwner()) {
        // Native windows for both, so the dialog stacks over its owner.
        mWidget->winId();
        if (o->mWidget) o->mWidget->winId();
        if (o->mWidget && o->mWidget->windowHandle() && mWidget->windowHandle())
            mWidget->windowHandle()->setTransientParent(o->mWidget->windowHandle());
    }

    // InitWindow may destroy the window or the object, so the check after it relies on this local
    // copy and not on members.
    const WindowHandle h = mHandle;
    InitWindow();
    if (!WindowFromHandle(h)) return 0;  // InitWindow destroyed it
    if (style & kStyleVisible) ShowWindow(true);
    return h;
}

// Centres on the owner when that is visible and not minimised, otherwise on the work area of the
// screen, preferring the owner's screen.
void WindowBase::CenterWindow() {
    if (!mWidget) return;
    WindowBase* owner = GetOwner();
    QScreen* screen = nullptr;
    if (owner && owner->mWidget) screen = owner->mWidget->screen();
    if (!screen) screen = mWidget->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QRect centreOn = owner && owner->mWidget && !owner->IsMinimized() && owner->mWidget->isVisible()
                               ? owner->mWidget->frameGeometry()
                               : work;
    const QSize sz = mWidget->frameGeometry().size();
    int left = centreOn.left() + (centreOn.width() - sz.width()) / 2;
    int top = centreOn.top() + (centreOn.height() - sz.height()) / 2;
    // Kept inside the work area (its top-left wins for a window larger than it).
    left = std::max(work.left(), std::min(left, work.right() + 1 - sz.width()));
    // bottom() is inclusive, hence the + 1. In a work area of 0..1039 a 600 high window gets a top
    // of at most 440.
    top = std::max(work.top(), std::min(top, work.bottom() + 1 - sz.height()));
    mWidget->move(left, top);
}

// Runs a nested message loop until the window is gone, then returns the code of the posted close,
// or 0 when it ended another way. Members are read after the loop, so the object must outlive the
// call although its window does not.
std::intptr_t WindowBase::ShowModal() {
    if (!mWidget) return 0;
    const WindowHandle h = mHandle;
    mModalResult = 0;
    ++mModalDepth;
    // mHoldsOwner makes this window count once in the owner, so the matching release lowers the
    // count once as well.
    if (WindowBase* owner = GetOwner(); owner && !mHoldsOwner) {
        mHoldsOwner = true;
        ++owner->mModalChildren;
        owner->ApplyEnabled();
    }
    ShowWindow(true);
    // The condition captures the handle, not the object, and turns true as soon as TearDown
    // unregisters the window.
    RunLoopUntil([h] { return WindowFromHandle(h) == nullptr; });
    // Usually already done by DeliverPosted or TearDown; a second call does nothing.
    ReleaseOwner();
    --mModalDepth;
    return mModalResult;
}

// Gives back this window's hold on its owner and may be called repeatedly. With two dialogs over
// one owner, the first release lowers the count from 2 to 1 and the owner stays disabled; the
// second enables and activates it.
void WindowBase::ReleaseOwner() {
    if (!mHoldsOwner) return;
    mHoldsOwner = false;
    WindowBase* owner = GetOwner();
    if (!owner) return;
    if (owner->mModalChildren > 0) --owner->mModalChildren;
    owner->ApplyEnabled();
    if (owner->mModalChildren == 0 && owner->mWidget && owner->mWidget->isVisible()) {
        owner->mWidget->activateWindow();
        // Disabling took the keyboard from a native child (an edit being edited): it
        // gets it back, silently, as the kit's focus never moved.
        Control* focus = owner->mManager.GetFocus();
        QWidget* child = focus ? focus->GetNativeFocusWidget() : nullptr;
        (child && child->isVisible() ? child : owner->mWidget)->setFocus(Qt::OtherFocusReason);
    }
}

// Combines two independent reasons for being disabled. EnableWindow(true) during a modal dialog is
// remembered and takes effect when the last dialog lets go.
void WindowBase::ApplyEnabled() {
    if (mWidget) mWidget->setEnabled(mUserEnabled && mModalChildren == 0);
}

// Posted rather than carried out at once, so a control's click handler can call it without the
// window being torn down beneath it. The code travels as wParam.
void WindowBase::Close(std::uintptr_t code) {
    if (mWidget) PostMessage(WM_CLOSE, code);
}

void WindowBase::DestroyWindow() {
    // mDestroying stops a second teardown when a WM_DESTROY handler or an owned window calls back
    // into this one.
    if (!mWidget || mDestroying) return;
    TearDown(true);
    // Comes last, with the window gone, and no member is touched after it.
    OnFinalMessage();
}

void WindowBase::TearDown(bool tellWindow) {
    mDestroying = true;
    // Owned windows go first; their modal loops end with what they have.
    for (WindowBase* w : AllWindows())
        if (w->mOwnerHandle == mHandle) w->DestroyWindow();
    // Sent while mWidget is still set, since HandleMessage ignores messages once it is null.
    if (tellWindow) HandleMessage(WM_DESTROY, 0, 0, nullptr);
    detail::UnregisterWindow(mHandle);
    mManager.ReleaseCapture();
    mManager.OnWindowGone();
    // Done before the hide below, so the owner already accepts input when this window disappears.
    ReleaseOwner();
    WindowWidget* widget = mWidget;
    // Both links are cut before hide(), which raises a hide event: the widget then finds no window
    // and sends no WM_SHOWWINDOW, and calls made on this object return early.
    mWidget = nullptr;
    widget->Detach();
    widget->allowClose = true;
    widget->hide();
    // Deleted by Qt later: this may run inside one of the widget's own event handlers.
    widget->deleteLater();
    mDestroying = false;
}

// With takeFocus false the window is shown without being asked to rise or become active, which
// suits pop-ups that leave the keyboard where it is.
void WindowBase::ShowWindow(bool show, bool takeFocus) {
    if (!mWidget) return;
    if (show) {
        mWidget->show();
        if (takeFocus) {
            // The offscreen platform of the tests has no stacking order to change.
            if (QGuiApplication::platformName() != QLatin1String("offscreen")) mWidget->raise();
            mWidget->activateWindow();
        }
    } else {
        mWidget->hide();
    }
}

bool WindowBase::IsShown() const { return mWidget && mWidget->isVisible(); }
void WindowBase::Minimize() { if (mWidget) mWidget->showMinimized(); }
void WindowBase::Maximize() { if (mWidget && !(mStyle & kStyleFixedSize)) mWidget->showMaximized(); }
void WindowBase::Restore() { if (mWidget) mWidget->showNormal(); }
bool WindowBase::IsMinimized() const { return mWidget && mWidget->isMinimized(); }
bool WindowBase::IsMaximized() const { return mWidget && mWidget->isMaximized(); }

void WindowBase::EnableWindow(bool enable) {
    mUserEnabled = enable;
    ApplyEnabled();
}

// Uses the same two conditions as ApplyEnabled. The widget's input handlers ask this before they
// pass anything on.
bool WindowBase::IsWindowEnabled() const { return mWidget && mUserEnabled && mModalChildren == 0; }

void WindowBase::SetTitle(std::string_view title) {
    if (mWidget) mWidget->setWindowTitle(QString::fromUtf8(title.data(), static_cast<int>(title.size())));
}

std::string WindowBase::GetTitle() const { return mWidget ? mWidget->windowTitle().toStdString() : std::string(); }

void WindowBase::ResizeClient(int width, int height) {
    if (!mWidget || width <= 0 || height <= 0) return;
    mWidget->resize(width, height);
}

Rect WindowBase::GetWindowRect() const {
    if (!mWidget) return {};
    const QRect g = mWidget->frameGeometry();
    // Adding the size gives exclusive edges: x 10 with width 100 gives right 110, where QRect's
    // own right() would say 109.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

Point WindowBase::ClientToScreen(Point pt) const {
    if (!mWidget) return pt;
    const QPoint g = mWidget->mapToGlobal(QPoint(pt.x, pt.y));
    return {g.x(), g.y()};
}

void WindowBase::MoveWindow(int x, int y) {
    if (mWidget) mWidget->move(x, y);
}

// Handles the message before returning and hands back its result; 0 may also mean that there is no
// window.
std::intptr_t WindowBase::SendMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!mWidget) return 0;
    detail::DispatchScope scope;
    return HandleMessage(msg, wParam, lParam, nullptr);
}

bool WindowBase::PostMessage(std::uint32_t msg, std::uintptr_t wParam, std::unique_ptr<platform::Payload> payload,
                             std::intptr_t lParam) {
    if (!mWidget) return false;
    // The qualifier is needed, as the plain name would find this member function. The target is a
    // handle, so the queued message holds no pointer to this object.
    return kit::PostMessage(mHandle, msg, wParam, std::move(payload), lParam);
}

bool WindowBase::SetTimer(std::uintptr_t id, std::uint32_t elapseMs) {
    // Ids from kKitTimerBase up are refused here and in KillTimer, so a window cannot replace or
    // stop a timer in that range.
    if (!mWidget || id >= detail::kKitTimerBase) return false;
    return detail::SetTimer(mHandle, id, elapseMs);
}

bool WindowBase::KillTimer(std::uintptr_t id) {
    if (!mWidget || id >= detail::kKitTimerBase) return false;
    return detail::KillTimer(mHandle, id);
}

void WindowBase::DeliverPosted(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                               platform::Payload* payload) {
    if (!mWidget) return;
    detail::DispatchScope scope;
    // Traced for Close(5) in a modal window: 5 is stored here, the default handling of WM_CLOSE
    // destroys the window, the loop ends and ShowModal returns 5. Outside a modal loop the code is
    // just the wParam of WM_CLOSE.
    if (msg == WM_CLOSE && mModalDepth > 0) {
        // A close taken from the queue: its code is the modal result and the owner is
        // free again at once, before the window handles the close.
        mModalResult = static_cast<std::intptr_t>(wParam);
        ReleaseOwner();
    }
    HandleMessage(msg, wParam, lParam, payload);
}

// The single entry for sent, posted and input messages. The derived class sees each one first and
// can stop the default handling by setting `handled`.
std::intptr_t WindowBase::HandleMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                        platform::Payload* payload) {
    if (!mWidget) return 0;
    bool handled = false;
    const std::intptr_t r = HandleCustomMessage(msg, wParam, lParam, payload, handled);
    // The custom handler may have destroyed the window without claiming the message; the default
    // handling needs a live one.
    if (handled || !mWidget) return r;
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SYSCOMMAND: {
        bool h = false;
        return OnSysCommand(wParam, h);
    }
    case WM_TIMER:
        mManager.DispatchControlTimer(wParam);
        return 0;
    case WM_SIZE:
        mManager.OnClientResized();
        return 0;
    case WM_KIT_CALL:
        // Runs a function carried by the message. A payload of another kind or an empty function
        // is ignored.
        if (auto* fn = platform::PayloadAs<std::function<void()>>(payload); fn && *fn) (*fn)();
        return 0;
    default:
        // Whatever is not about the window itself, such as pointer and key messages, goes to the
        // controls.
        mManager.HandleInput(msg, wParam, lParam);
        return 0;
    }
}

std::intptr_t WindowBase::HandleCustomMessage(std::uint32_t, std::uintptr_t, std::intptr_t, platform::Payload*,
                                              bool& handled) {
    handled = false;
    return 0;
}

std::intptr_t WindowBase::OnSysCommand(std::uintptr_t command, bool& handled) {
    handled = true;
    // Windows keeps the low four bits of a system command for its own use, so they are masked off:
    // 0xF063 is treated as 0xF060.
    switch (command & 0xFFF0) {
    case SC_CLOSE:
        // Not a posted close: a modal loop keeps result 0.
        return SendMessage(WM_CLOSE, 0);
    case SC_MINIMIZE:
        Minimize();
        return 0;
    case SC_MAXIMIZE:
        Maximize();
        return 0;
    case SC_RESTORE:
        Restore();
        return 0;
    default:
        handled = false;
        return 0;
    }
}

void WindowBase::Notify(NotifyMsg& msg) {
    // A map entry replaces the built-in handling. A general "click" entry therefore also takes the
    // clicks of "closebtn" and the other title-bar buttons.
    if (mNotifyMap.Dispatch(msg)) return;
    if (msg.type == "click") OnClick(msg);
}

// Gives the four title-bar button names their usual effect. Closing is posted, as the click is
// still being handled inside the control; the others are sent as system commands, so an override
// of HandleCustomMessage or OnSysCommand can step in.
void WindowBase::OnClick(NotifyMsg& msg) {
    if (!msg.sender) return;
    const std::string& name = msg.sender->GetName();
    if (EqualsNoCase(name, "closebtn")) Close(0);
    else if (EqualsNoCase(name, "minbtn")) SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    else if (EqualsNoCase(name, "maxbtn")) SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    else if (EqualsNoCase(name, "restorebtn")) SendMessage(WM_SYSCOMMAND, SC_RESTORE);
}

}  // namespace kit
