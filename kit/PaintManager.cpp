/*
 * Holds one window's control tree and sits between the native Qt widget and the controls: input,
 * timer ticks, layout and paint requests enter here and leave as control events or as
 * notifications to the registered notifiers. HandleInput first brings the layout up to date, then
 * picks a target from the capture, the hit test or the focus, and hands it an event. Focus,
 * capture and hot are plain pointers into the tree, so ReapControl must drop a control's entries
 * when it leaves. Handlers run synchronously and may change the tree, focus or timers, so state is
 * updated before a handler is called and targets are checked again afterwards.
 */
#include "kit/PaintManager.h"

#include <QCursor>
#include <QToolTip>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <cctype>

#include "kit/Container.h"
#include "kit/Image.h"
#include "kit/Language.h"
#include "kit/LoopInternal.h"
#include "kit/Messages.h"
#include "kit/Types.h"
#include "kit/Window.h"
#include "platform/Clock.h"

namespace kit {

namespace {

}  // namespace

PaintManager::PaintManager(WindowBase* window) : mWindow(window) {}

// The root pointer is cleared before the delete, so a look-up by point or a liveness check made
// while the tree is torn down finds no tree. The name map and timer list still exist at that
// moment, because members are destroyed after this body, so ReapControl can still be called.
PaintManager::~PaintManager() {
    Control* root = mRoot;
    mRoot = nullptr;
    delete root;
}

QWidget* PaintManager::GetWidget() const { return mWindow ? mWindow->GetWidget() : nullptr; }

// The old tree goes first, with no root set. Focus, capture and hot are cleared after that delete,
// so nothing set during the teardown survives into the new tree. No focus or leave events are
// sent. A null root leaves the window empty.
void PaintManager::AttachRoot(Control* root) {
    Control* old = mRoot;
    mRoot = nullptr;
    delete old;
    mFocus = mCapture = mHot = nullptr;
    mRoot = root;
    if (root) root->SetManager(this, nullptr, true);
    NeedUpdate();
}

// Names are stored in lower case, which makes FindControl ignore case. The multimap keeps
// duplicates in the order they were added; unnamed controls get no entry.
void PaintManager::InitControl(Control* control, Container*) {
    if (!control->GetName().empty()) mNames.emplace(Lower(control->GetName()), control);
}

// Drops the control silently: no "killfocus" or leave event goes out. Without this, later input,
// name look-ups or timer ticks would reach a control that has left the tree.
void PaintManager::ReapControl(Control* control) {
    if (mFocus == control) mFocus = nullptr;
    if (mCapture == control) mCapture = nullptr;
    if (mHot == control) mHot = nullptr;
    ForgetName(control);
    KillTimers(control);
}

// Compares pointers rather than names and scans the whole map, so it finds the entry whatever the
// control is called now. erase returns the next position, which keeps the loop valid.
void PaintManager::ForgetName(Control* control) {
    for (auto it = mNames.begin(); it != mNames.end();) {
        if (it->second == control) it = mNames.erase(it);
        else ++it;
    }
}

Control* PaintManager::FindControl(std::string_view name) const {
    if (name.empty()) return nullptr;
    // The first control added under the name wins.
    auto it = mNames.lower_bound(Lower(name));
    // lower_bound stops at the first key not less than the name, which may be a different one:
    // with just "okay" stored, a search for "ok" lands there, and the comparison turns it into
    // null.
    return it == mNames.end() || it->first != Lower(name) ? nullptr : it->second;
}

Control* PaintManager::FindControl(Point pt) const { return mRoot ? mRoot->FindAt(pt) : nullptr; }

Control* PaintManager::FindSubControlByName(Control* parent, std::string_view name) const {
    if (!parent) return nullptr;
    // Compares names during a walk of the subtree instead of using the map, which covers the whole
    // window and could return a namesake outside the parent.
    return parent->FindControl([name](Control* c) { return EqualsNoCase(c->GetName(), name); });
}

void PaintManager::SetDPI(int dpi) {
    if (dpi <= 0) return;
    mDpi = dpi;
    // Adding 48, half of 96, rounds the integer division to nearest: 64 gives 6448 / 96 = 67, and
    // 120 gives 12048 / 96 = 125.
    mScale = (dpi * 100 + 48) / 96;
    // The limits are rescaled before the window is resized, because Qt clamps a resize to the
    // widget's current minimum and maximum, which would still be those of the old DPI.
    ApplyMinMax();
    if (mWindow && mWindow->IsWindow() && mInitSize.cx > 0 && mInitSize.cy > 0) {
        const Size s = GetInitSize();
        mWindow->ResizeClient(s.cx, s.cy);
    }
    NeedUpdate();
    Invalidate();
}

// Rounds halves away from zero. Integer division truncates, so negative values are mirrored to
// round the same way: at 150 percent, 3 gives (450 + 50) / 100 = 5 and -3 gives -5. The product is
// 64 bits wide so that a large value cannot overflow before the division.
int PaintManager::Scale(int v) const {
    if (v == 0 || mScale == 100) return v;
    const long long p = static_cast<long long>(v) * mScale;
    return static_cast<int>(p >= 0 ? (p + 50) / 100 : -((-p + 50) / 100));
}

// The edges are scaled, not the width, so rectangles that share an edge still share it afterwards.
// The width can differ from a scaled width: at 150 percent, edges 1 and 2 become 2 and 3, a width
// of 1, while Scale(1) is 2.
Rect PaintManager::Scale(const Rect& r) const { return {Scale(r.left), Scale(r.top), Scale(r.right), Scale(r.bottom)}; }
Size PaintManager::Scale(Size s) const { return {Scale(s.cx), Scale(s.cy)}; }

namespace {
// The function object is allocated once and not freed, so it stays usable while other static
// objects are destroyed at exit. It is empty until a hook is set, and AddFont tests for that.
std::function<std::string(std::string_view)>& FontFaceHook() {
    static auto* h = new std::function<std::string(std::string_view)>;
    return *h;
}
}  // namespace

void PaintManager::SetFontFaceHook(std::function<std::string(std::string_view)> hook) { FontFaceHook() = std::move(hook); }

void PaintManager::AddFont(int index, std::string_view family, int size, bool bold, bool underline,
                           bool italic, bool isDefault) {
    // The hook is applied when a font is added, so setting another hook later does not change
    // fonts already in the table.
    const std::string face = FontFaceHook() ? FontFaceHook()(family) : std::string(family);
    mFonts[index] = FontSpec{face, size, bold, underline, italic};
    // The first font added becomes the default even when not marked as such, so GetFont has
    // something to fall back on; a later font marked as default replaces it.
    if (isDefault || mDefaultFont == -2) mDefaultFont = index;
    Invalidate();
}

// Falls back from the index to the default font, then to a plain 12 unit font when none was added.
// The scaled size is held at 1 or more because Qt rejects a pixel size of zero or less.
QFont PaintManager::GetFont(int index) const {
    auto it = mFonts.find(index);
    if (it == mFonts.end()) it = mFonts.find(mDefaultFont);
    QFont f;
    if (it == mFonts.end()) {
        f.setPixelSize(std::max(1, Scale(12)));
        return f;
    }
    const FontSpec& s = it->second;
    if (!s.family.empty()) f.setFamily(QString::fromStdString(s.family));
    f.setPixelSize(std::max(1, Scale(s.size)));
    f.setBold(s.bold);
    f.setUnderline(s.underline);
    f.setItalic(s.italic);
    return f;
}

void PaintManager::AddDefaultAttributeList(std::string_view controlClass, std::string_view list) {
    mDefaultAttributes[Lower(controlClass)] = std::string(list);
}

std::string PaintManager::GetDefaultAttributeList(std::string_view controlClass) const {
    auto it = mDefaultAttributes.find(Lower(controlClass));
    return it == mDefaultAttributes.end() ? std::string() : it->second;
}

const ImageData* PaintManager::GetImage(std::string_view name) const { return LoadSkinImage(name); }

Size PaintManager::GetInitSize() const { return Scale(mInitSize); }
void PaintManager::SetInitSize(Size s) { mInitSize = s; }
void PaintManager::SetMinInfo(Size s) { mMinInfo = s; ApplyMinMax(); }
void PaintManager::SetMaxInfo(Size s) { mMaxInfo = s; ApplyMinMax(); }
void PaintManager::SetSkinMinInfo(Size s) { mMinSkin = s; ApplyMinMax(); }
void PaintManager::SetSkinMaxInfo(Size s) { mMaxSkin = s; ApplyMinMax(); }
// A size set by the program is in device pixels already and is returned unscaled; its width
// decides whether it counts as set. Otherwise the skin's size is scaled on every call, so it
// follows the DPI.
Size PaintManager::GetMinInfo() const { return mMinInfo.cx > 0 ? mMinInfo : Scale(mMinSkin); }
Size PaintManager::GetMaxInfo() const { return mMaxInfo.cx > 0 ? mMaxInfo : Scale(mMaxSkin); }

void PaintManager::ApplyMinMax() {
    QWidget* w = GetWidget();
    if (!w) return;
    const Size mn = GetMinInfo(), mx = GetMaxInfo();
    w->setMinimumSize(std::max(0, mn.cx), std::max(0, mn.cy));
    // Zero means no limit here, but Qt would take it as a maximum of zero pixels, so it is
    // replaced by Qt's own largest widget size, separately for width and height.
    w->setMaximumSize(mx.cx > 0 ? mx.cx : QWIDGETSIZE_MAX, mx.cy > 0 ? mx.cy : QWIDGETSIZE_MAX);
}
void PaintManager::SetCaptionRect(const Rect& r) { mCaption = r; }
Rect PaintManager::GetCaptionRect() const { return Scale(mCaption); }
void PaintManager::SetSizeBox(const Rect& r) { mSizeBox = r; }
Rect PaintManager::GetSizeBox() const { return Scale(mSizeBox); }

Size PaintManager::GetClientSize() const {
    QWidget* w = GetWidget();
    return w ? Size{w->width(), w->height()} : Size{};
}

namespace {

bool IsAttached(const Control* c, const Control* root) {
    // Walks up to the root: a control removed from the tree has no path to it.
    for (const Control* p = c; p; p = p->GetParent())
        if (p == root) return true;
    return false;
}

}  // namespace

void PaintManager::SetFocus(Control* control) {
    if (control && (control->GetManager() != this || !control->IsVisible() || !control->IsEnabled()))
        control = nullptr;
    if (control == mFocus) return;
    if (Control* old = mFocus) {
        // Cleared before the old control is told, so a handler that calls SetFocus does not send
        // it a second "killfocus".
        mFocus = nullptr;
        Event e;
        e.type = EventType::KillFocus;
        e.sender = old;
        e.timestamp = platform::NowMs();
        old->DoEvent(e);
        SendNotify(old, "killfocus");
        // A handler that moved the focus itself wins over this move.
        if (mFocus) return;
    }
    // The handlers of the old control may have hidden, disabled or removed the new one, so the
    // conditions are tested again; if they fail, the window is left without focus.
    if (!control || control->GetManager() != this || !control->IsVisible() || !control->IsEnabled()) return;
    mFocus = control;
    Event e;
    e.type = EventType::SetFocus;
    e.sender = control;
    e.timestamp = platform::NowMs();
    control->DoEvent(e);
    // The control's own event handler may have moved the focus on; "setfocus" would then be untrue
    // and is not sent.
    if (mFocus == control) SendNotify(control, "setfocus");
}

// Qt already keeps delivering moves and the release to the pressed window while a
// button is held, so capture is the kit's own routing only (no Qt grab, which would keep
// a pop-up opened from a press handler from getting the mouse).
void PaintManager::SetCapture(Control* control) { mCapture = control; }

void PaintManager::ReleaseCapture() { mCapture = nullptr; }

void PaintManager::CancelCapture() {
    Control* c = std::exchange(mCapture, nullptr);
    if (c && IsLive(c)) c->SetStateBits(kStatePushed | kStateCaptured, false);
}

// Setting an id the control already uses restarts that timer under the same window id. New window
// ids come from one counter shared by all managers. It is incremented before use, so the first is
// kKitTimerBase + 1 and the base itself stays free for the tooltip timer.
bool PaintManager::SetTimer(Control* control, std::uint32_t id, std::uint32_t elapseMs) {
    if (!mWindow || !mWindow->IsWindow() || !control) return false;
    static std::uintptr_t next = detail::kKitTimerBase;
    for (ControlTimer& t : mTimers) {
        if (t.control == control && t.localId == id)
            return detail::SetTimer(mWindow->GetHandle(), t.windowId, elapseMs);
    }
    const std::uintptr_t wid = ++next;
    mTimers.push_back({control, id, wid});
    return detail::SetTimer(mWindow->GetHandle(), wid, elapseMs);
}

bool PaintManager::KillTimer(Control* control, std::uint32_t id) {
    for (auto it = mTimers.begin(); it != mTimers.end(); ++it) {
        if (it->control == control && it->localId == id) {
            if (mWindow) detail::KillTimer(mWindow->GetLastHandle(), it->windowId);
            mTimers.erase(it);
            return true;
        }
    }
    return false;
}

void PaintManager::KillTimers(Control* control) {
    for (auto it = mTimers.begin(); it != mTimers.end();) {
        if (it->control == control) {
            if (mWindow) detail::KillTimer(mWindow->GetLastHandle(), it->windowId);
            it = mTimers.erase(it);
        } else {
            ++it;
        }
    }
}

bool PaintManager::DispatchControlTimer(std::uintptr_t windowTimerId) {
    if (windowTimerId == detail::kKitTimerBase) {
        // Window timers repeat, so the tooltip timer is stopped on its first tick. The tip is then
        // shown if a control with one is still hot and no button drag is in progress.
        if (mWindow) detail::KillTimer(mWindow->GetLastHandle(), windowTimerId);
        QWidget* w = GetWidget();
        if (w && mHot && !mCapture && !mHot->GetToolTip().empty()) {
            const std::string tip = Language::Resolve(mHot->GetToolTip());
            QToolTip::showText(w->mapToGlobal(QPoint(mLastMouse.x, mLastMouse.y + 20)), QString::fromStdString(tip), w);
        }
        return true;
    }
    for (const ControlTimer& t : mTimers) {
        if (t.windowId != windowTimerId) continue;
        Event e;
        e.type = EventType::Timer;
        e.sender = t.control;
        e.timestamp = platform::NowMs();
        e.wParam = t.localId;
        // The handler may add or kill timers, which can invalidate t and the loop's iterators, so
        // nothing from the list is touched after this call.
        t.control->DoEvent(e);
        return true;
    }
    // A tick can arrive after its timer was removed. Its id is still in the kit's range, so it is
    // reported as handled and not mistaken for a program timer.
    return windowTimerId >= detail::kKitTimerBase;
}

void PaintManager::SetCursor(Cursor cursor) {
    QWidget* w = GetWidget();
    if (!w) return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursor) {
    case Cursor::Arrow: shape = Qt::ArrowCursor; break;
    case Cursor::Hand: shape = Qt::PointingHandCursor; break;
    case Cursor::IBeam: shape = Qt::IBeamCursor; break;
    case Cursor::SizeWE: shape = Qt::SizeHorCursor; break;
    case Cursor::SizeNS: shape = Qt::SizeVerCursor; break;
    case Cursor::SizeAll: shape = Qt::SizeAllCursor; break;
    case Cursor::SizeNWSE: shape = Qt::SizeFDiagCursor; break;
    case Cursor::SizeNESW: shape = Qt::SizeBDiagCursor; break;
    case Cursor::Wait: shape = Qt::WaitCursor; break;
    }
    if (w->cursor().shape() != shape) w->setCursor(shape);
}

void PaintManager::AddNotifier(INotify* n) {
    if (n && std::find(mNotifiers.begin(), mNotifiers.end(), n) == mNotifiers.end()) mNotifiers.push_back(n);
}

void PaintManager::RemoveNotifier(INotify* n) {
    mNotifiers.erase(std::remove(mNotifiers.begin(), mNotifiers.end(), n), mNotifiers.end());
}

void PaintManager::SendNotify(Control* sender, std::string_view type, std::uintptr_t wParam, std::intptr_t lParam) {
    NotifyMsg msg;
    msg.type = type;
    msg.sender = sender;
    msg.timestamp = platform::NowMs();
    msg.ptMouse = mLastMouse;
    msg.wParam = wParam;
    msg.lParam = lParam;
    if (sender) msg.virtualWnd = sender->GetVirtualWnd();
    SendNotify(msg);
}

void PaintManager::SendNotify(NotifyMsg& msg) {
    if (mWindow && !mWindow->IsWindow()) return;  // the native window is gone
    // Raises the dispatch depth, so a control that a handler removes, the sender included, is not
    // deleted while this dispatch is still on the stack.
    detail::DispatchScope scope;
    const std::vector<INotify*> notifiers = mNotifiers;  // a handler may add or remove one
    // A notifier removed by an earlier handler still gets this message from the copy, so it must
    // stay alive until the dispatch ends.
    for (INotify* n : notifiers) n->Notify(msg);
}

void PaintManager::NeedUpdate() {
    mNeedLayout = true;
    Invalidate();
}

void PaintManager::Invalidate() {
    if (QWidget* w = GetWidget()) w->update();
}

void PaintManager::Invalidate(const Rect& rc) {
    if (QWidget* w = GetWidget()) w->update(rc.left, rc.top, rc.Width(), rc.Height());
}

void PaintManager::UpdateLayout() {
    if (!mNeedLayout) return;
    // Cleared before the layout runs, so a NeedUpdate made by a control or handler during it stays
    // pending for the next pass, and a nested call returns at once.
    mNeedLayout = false;
    QWidget* w = GetWidget();
    if (!w || !mRoot) return;
    const Size client{w->width(), w->height()};
    mRoot->SetPos({0, 0, client.cx, client.cy}, false);
    // The stored size starts at -1 by -1, which no widget has, so the first layout also sends
    // "windowsize". A relayout at an unchanged size sends nothing.
    if (client != mLastLayoutSize) {
        // After the new layout is applied: handlers read the new positions.
        mLastLayoutSize = client;
        SendNotify(mRoot, "windowsize");
    }
}

void PaintManager::OnClientResized() {
    mNeedLayout = true;
    UpdateLayout();
    Invalidate();
}

void PaintManager::Paint(QPainter& painter, const Rect& dirty) {
    // This may send "windowsize", whose handler can replace the root, so the root is read after
    // it.
    UpdateLayout();
    if (mRoot && mRoot->IsVisible()) mRoot->DoPaint(painter, dirty);
}

void PaintManager::OnWindowGone() {
    mFocus = mCapture = mHot = nullptr;
    mTimers.clear();
}

// Reads the control, so the object must still exist; the dispatch scopes keep removed controls
// alive for that. Both tests must hold: this manager and an unbroken parent path to the current
// root.
bool PaintManager::IsLive(Control* c) const { return c && c->GetManager() == this && IsAttached(c, mRoot); }

void PaintManager::SetHot(Control* control, Point pt) {
    if (control == mHot) return;
    if (Control* old = mHot) {
        mHot = nullptr;
        Event e;
        e.type = EventType::MouseLeave;
        e.sender = old;
        e.ptMouse = pt;
        e.timestamp = platform::NowMs();
        old->DoEvent(e);
    }
    if (!QToolTip::text().isEmpty()) QToolTip::hideText();
    // The leave handler may have removed the new control, so it is checked before it becomes hot.
    if (control && IsLive(control)) {
        mHot = control;
        // The tooltip shows after the pointer rests a moment (kit timer id 0 of the window).
        if (!control->GetToolTip().empty() && mWindow)
            detail::SetTimer(mWindow->GetHandle(), detail::kKitTimerBase, 500);
        Event e;
        e.type = EventType::MouseEnter;
        e.sender = control;
        e.ptMouse = pt;
        e.timestamp = platform::NowMs();
        control->DoEvent(e);
    }
}

void PaintManager::Deliver(Control* c, EventType type, Point pt, std::uint32_t mods, int wheel) {
    if (!IsLive(c)) return;
    Event e;
    e.type = type;
    e.sender = c;
    e.ptMouse = pt;
    e.modifiers = mods;
    e.wheelDelta = wheel;
    e.timestamp = platform::NowMs();
    c->DoEvent(e);
}

bool PaintManager::HandleInput(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!mRoot) return false;
    detail::DispatchScope scope;
    // A pending layout runs first, so the hit tests below use current positions.
    UpdateLayout();
    // The coordinates are signed 16-bit values, so a captured drag left of the window works: x =
    // -5 travels as 0xFFFB and comes back as -5. For key messages these bits hold modifiers, and
    // pt is not used.
    const Point pt{PointParamX(lParam), PointParamY(lParam)};
    const std::uint32_t mods = static_cast<std::uint32_t>(wParam);
    switch (msg) {
    case WM_MOUSEMOVE: {
        mLastMouse = pt;
        // During capture the hot control and the cursor are left alone; the first move after the
        // release brings them up to date.
        if (mCapture) {
            Deliver(mCapture, EventType::MouseMove, pt, mods);
            return true;
        }
        Control* c = FindControl(pt);
        SetHot(c, pt);
        if (c && IsLive(c)) {
            if (c->GetControlFlags() & kFlagSetCursor) Deliver(c, EventType::SetCursor, pt, mods);
            else SetCursor(Cursor::Arrow);
            Deliver(c, EventType::MouseMove, pt, mods);
        }
        return true;
    }
    case WM_MOUSELEAVE:
        if (!mCapture) SetHot(nullptr, mLastMouse);
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        mLastMouse = pt;
        Control* c = FindControl(pt);
        if (!c || !c->IsEnabled()) return true;
        // The focus moves first ("killfocus", "setfocus"); then the press is handled,
        // unless a dialog opened meanwhile (a "killfocus" handler's message box) and
        // took the input: its release went there, so the press is void.
        const unsigned loops = detail::LoopsStarted();
        SetFocus(c);
        if (loops != detail::LoopsStarted()) return true;
        // Focus handlers may have removed, hidden or disabled the target, in which case the press
        // is swallowed.
        if (!IsLive(c) || !c->IsEnabled() || !c->IsVisible()) return true;
        if (msg == WM_RBUTTONDOWN) {
            Deliver(c, EventType::RightButtonDown, pt, mods);
            return true;
        }
        // Captured before the press is delivered, so a handler can release or move the capture
        // without it being overwritten afterwards. Right presses return earlier and take no
        // capture.
        SetCapture(c);
        Deliver(c, msg == WM_LBUTTONDBLCLK ? EventType::DoubleClick : EventType::ButtonDown, pt, mods);
        return true;
    }
    case WM_LBUTTONUP: {
        mLastMouse = pt;
        Control* captured = mCapture;
        Control* c = captured ? captured : FindControl(pt);
        // Released before the button-up event, so a handler that opens a dialog or moves the
        // capture starts with none held. The captured control gets its release even if it was
        // disabled meanwhile; without capture, the control under the pointer must be enabled.
        ReleaseCapture();
        if (c && (c == captured || c->IsEnabled())) Deliver(c, EventType::ButtonUp, pt, mods);
        return true;
    }
    case WM_RBUTTONUP: {
        mLastMouse = pt;
        Control* c = FindControl(pt);
        if (c && c->IsEnabled()) {
            Deliver(c, EventType::RightButtonUp, pt, mods);
            // Deliver checks liveness again, so no context menu event goes to a control that the
            // button-up handler removed.
            Deliver(c, EventType::ContextMenu, pt, mods);
        }
        return true;
    }
    case WM_MOUSEWHEEL: {
        // wParam carries the delta here, so the modifiers are not known.
        mLastMouse = pt;
        Control* c = FindControl(pt);
        if (c && c->IsEnabled())
            Deliver(c, EventType::ScrollWheel, pt, 0, static_cast<int>(static_cast<std::intptr_t>(wParam)));
        return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
        Control* c = mFocus;
        // Without a live focus the key is reported as not consumed, so the caller can still act on
        // it. With one, it counts as consumed whatever the control does with it.
        if (!c || !IsLive(c)) return false;
        Event e;
        e.type = msg == WM_KEYDOWN ? EventType::KeyDown : msg == WM_KEYUP ? EventType::KeyUp : EventType::Char;
        e.sender = c;
        e.key = msg == WM_CHAR ? 0 : static_cast<std::uint32_t>(wParam);
        e.ch = msg == WM_CHAR ? static_cast<char32_t>(wParam) : 0;
        e.modifiers = static_cast<std::uint32_t>(lParam);
        e.ptMouse = mLastMouse;
        e.timestamp = platform::NowMs();
        c->DoEvent(e);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace kit
