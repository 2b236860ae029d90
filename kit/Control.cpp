/*
 * Implements the base control: name, text, colours, sizes and state flags, with default painting,
 * event handling and attribute parsing. Setters store a value and then ask the manager for a
 * repaint of the control's rectangle or for a new layout. Without a manager these requests do
 * nothing, so a control can be set up before it is attached. Lengths such as sizes and paddings
 * are stored in skin units and scaled when read, while mPos holds the final rectangle that a
 * container assigns.
 */
#include "kit/Control.h"

#include <QPainter>
#include <algorithm>
#include <climits>

#include "kit/Container.h"
#include "kit/Image.h"
#include "kit/Language.h"
#include "kit/PaintManager.h"
#include "kit/Render.h"
#include "platform/Clock.h"

namespace kit {

namespace {
// Leaves headroom, so that a few such limits can be added without int overflow.
constexpr int kUnbounded = INT_MAX / 4;
}

Control::Control() = default;

Control::~Control() {
    // The manager must drop its pointers to this control before the memory goes. A detached
    // control has no manager and skips this.
    if (mManager) mManager->ReapControl(this);
}

std::string_view Control::GetClass() const { return "Control"; }

void* Control::GetInterface(std::string_view name) {
    return EqualsNoCase(name, "Control") ? this : nullptr;
}

std::uint32_t Control::GetControlFlags() const { return 0; }

bool Control::Activate() { return IsVisible() && IsEnabled(); }

void Control::SetName(std::string_view name) {
    if (mName == name) return;
    // Runs while mName still holds the old name; InitControl follows once the new one is set.
    if (mManager) mManager->ForgetName(this);
    mName = name;
    if (mManager) mManager->InitControl(this, mParent);
}

void Control::SetText(std::string_view text) {
    if (mText == text) return;
    mText = text;
    Invalidate();
}

std::string Control::GetResolvedText() const { return Language::Resolve(mText); }

// The previous manager is not told here; Container::Detach makes it forget the control first.
// DoInit runs last, with manager and parent already set.
void Control::SetManager(PaintManager* manager, Container* parent, bool init) {
    mManager = manager;
    mParent = parent;
    if (manager) {
        manager->InitControl(this, parent);
        if (init) DoInit();
    }
}

void Control::SetVisible(bool visible) {
    if (mVisible == visible) return;
    // Visibility is compared before and after, so focus is given up only when the control really
    // disappears. The layout is requested either way, as containers go by the control's own flag.
    const bool wasVisible = IsVisible();
    mVisible = visible;
    if (wasVisible && !IsVisible() && mManager && mManager->GetFocus() == this) mManager->SetFocus(nullptr);
    NeedParentUpdate();
}

// Lets the parent container pass its visibility down. No layout or repaint is requested here; the
// container code that starts the change does that.
void Control::SetInternVisible(bool visible) {
    mInternVisible = visible;
    if (!IsVisible() && mManager && mManager->GetFocus() == this) mManager->SetFocus(nullptr);
}

void Control::SetEnabled(bool enabled) {
    if (mEnabled == enabled) return;
    mEnabled = enabled;
    SetStateBits(kStateDisabled, !enabled);
    if (!enabled && mManager && mManager->GetFocus() == this) mManager->SetFocus(nullptr);
    Invalidate();
}

void Control::SetFocus() {
    if (mManager) mManager->SetFocus(this);
}

void Control::SetStateBits(std::uint32_t bits, bool on) {
    const std::uint32_t before = mState;
    mState = on ? (mState | bits) : (mState & ~bits);
    if (mState != before) Invalidate();
}

void Control::SetFloat(bool f) {
    if (mFloat == f) return;
    mFloat = f;
    NeedParentUpdate();
}

void Control::SetPos(const Rect& rc, bool needInvalidate) {
    Rect r = rc;
    // An inverted rectangle collapses to zero size: left 10 and right 5 become 10 and 10. This
    // comes before the comparison, so the same input given again returns early.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    if (r == mPos) return;
    if (needInvalidate) Invalidate();  // the old area
    mPos = r;
    if (needInvalidate) Invalidate();
}

void Control::SetFloatPos(const Rect& rc) {
    mFloatPos = rc;
    NeedParentUpdate();
}

int Control::Scale(int v) const { return mManager ? mManager->Scale(v) : v; }

// The getter returns scaled pixels but the setter takes skin units, so feeding one into the other
// would scale twice. Zero means no fixed size.
int Control::GetFixedWidth() const { return Scale(mFixedWidth); }
int Control::GetFixedHeight() const { return Scale(mFixedHeight); }
void Control::SetFixedWidth(int w) {
    if (w < 0 || w == mFixedWidth) return;
    mFixedWidth = w;
    NeedParentUpdate();
}
void Control::SetFixedHeight(int h) {
    if (h < 0 || h == mFixedHeight) return;
    mFixedHeight = h;
    NeedParentUpdate();
}
int Control::GetMinWidth() const { return Scale(mMinWidth); }
int Control::GetMinHeight() const { return Scale(mMinHeight); }
// Zero means no limit; kUnbounded is returned unscaled, so scaling cannot overflow it.
int Control::GetMaxWidth() const { return mMaxWidth > 0 ? Scale(mMaxWidth) : kUnbounded; }
int Control::GetMaxHeight() const { return mMaxHeight > 0 ? Scale(mMaxHeight) : kUnbounded; }
void Control::SetMinWidth(int v) { mMinWidth = std::max(0, v); NeedParentUpdate(); }
void Control::SetMaxWidth(int v) { mMaxWidth = std::max(0, v); NeedParentUpdate(); }
void Control::SetMinHeight(int v) { mMinHeight = std::max(0, v); NeedParentUpdate(); }
void Control::SetMaxHeight(int v) { mMaxHeight = std::max(0, v); NeedParentUpdate(); }

Rect Control::GetPadding() const {
    return {Scale(mPadding.left), Scale(mPadding.top), Scale(mPadding.right), Scale(mPadding.bottom)};
}
void Control::SetPadding(const Rect& rc) {
    mPadding = rc;
    NeedParentUpdate();
}

// A zero tells the layouts that the control has no wish on that axis, so they stretch it.
Size Control::EstimateSize(Size) { return {GetFixedWidth(), GetFixedHeight()}; }

void Control::SetBkColor(Color c) { if (mBkColor != c) { mBkColor = c; Invalidate(); } }
void Control::SetBkImage(std::string_view d) { if (mBkImage != d) { mBkImage = d; Invalidate(); } }
void Control::SetBorderColor(Color c) { if (mBorderColor != c) { mBorderColor = c; Invalidate(); } }
void Control::SetFocusBorderColor(Color c) { if (mFocusBorderColor != c) { mFocusBorderColor = c; Invalidate(); } }
// At least one pixel, so that scaling down cannot make a wanted border vanish.
int Control::GetBorderSize() const { return mBorderSize > 0 ? std::max(1, Scale(mBorderSize)) : 0; }
void Control::SetBorderSize(int size) { if (mBorderSize != size) { mBorderSize = std::max(0, size); Invalidate(); } }
void Control::SetTextColor(Color c) { if (mTextColor != c) { mTextColor = c; Invalidate(); } }
void Control::SetDisabledTextColor(Color c) { if (mDisabledTextColor != c) { mDisabledTextColor = c; Invalidate(); } }
void Control::SetFont(int index) { if (mFont != index) { mFont = index; Invalidate(); } }
Rect Control::GetTextPadding() const {
    return {Scale(mTextPadding.left), Scale(mTextPadding.top), Scale(mTextPadding.right), Scale(mTextPadding.bottom)};
}
void Control::SetTextPadding(const Rect& rc) { mTextPadding = rc; Invalidate(); }
void Control::SetTextStyle(std::uint32_t dt) { if (mTextStyle != dt) { mTextStyle = dt; Invalidate(); } }

// A colour of 0 means not set: the control's own colour comes first, then the manager's default,
// then a constant when there is no manager.
Color Control::EffectiveTextColor() const {
    if (!IsEnabled()) {
        if (mDisabledTextColor) return mDisabledTextColor;
        return mManager ? mManager->GetDefaultDisabledColor() : 0xFFA7A6AA;
    }
    if (mTextColor) return mTextColor;
    return mManager ? mManager->GetDefaultTextColor() : 0xFF000000;
}

void Control::Invalidate() {
    // A control that has just been hidden gets no repaint from this; SetVisible relies on its
    // layout request instead.
    if (mManager && IsVisible() && !mPos.IsEmpty()) mManager->Invalidate(mPos);
}

void Control::NeedUpdate() {
    if (mManager) mManager->NeedUpdate();
}

void Control::NeedParentUpdate() {
    if (mManager) mManager->NeedUpdate();
}

// Turns focus and hover events into state bits, which repaint only on a change. A wheel event
// climbs the parent chain until a handler keeps it or no parent is left.
void Control::DoEvent(Event& event) {
    switch (event.type) {
    case EventType::SetFocus:
        SetStateBits(kStateFocused, true);
        break;
    case EventType::KillFocus:
        SetStateBits(kStateFocused, false);
        break;
    case EventType::MouseEnter:
        SetStateBits(kStateHot, true);
        break;
    case EventType::MouseLeave:
        SetStateBits(kStateHot, false);
        break;
    case EventType::SetCursor:
        if (mManager) mManager->SetCursor(Cursor::Arrow);
        break;
    case EventType::ScrollWheel:
        // Not handled here: the parent may scroll.
        if (mParent) mParent->DoEvent(event);
        break;
    default:
        break;
    }
}

void Control::SendNotify(std::string_view type, std::uintptr_t wParam, std::intptr_t lParam) {
    if (mManager) mManager->SendNotify(this, type, wParam, lParam);
}

// An unknown name is ignored, and a rectangle, colour or size that fails to parse leaves the old
// value. Subclasses such as Container test their own names first and pass the rest here.
void Control::SetAttribute(std::string_view name, std::string_view value) {
    Rect rc;
    Size sz;
    Color c = 0;
    if (EqualsNoCase(name, "name")) SetName(value);
    else if (EqualsNoCase(name, "text")) SetText(value);
    else if (EqualsNoCase(name, "tooltip")) SetToolTip(value);
    else if (EqualsNoCase(name, "userdata")) SetUserData(value);
    else if (EqualsNoCase(name, "virtualwnd")) mVirtualWnd = value;
    else if (EqualsNoCase(name, "visible")) SetVisible(ParseBool(value, true));
    else if (EqualsNoCase(name, "enabled")) SetEnabled(ParseBool(value, true));
    else if (EqualsNoCase(name, "mouse")) SetMouseEnabled(ParseBool(value, true));
    else if (EqualsNoCase(name, "keyboard")) SetKeyboardEnabled(ParseBool(value, true));
    else if (EqualsNoCase(name, "float")) SetFloat(ParseBool(value));
    else if (EqualsNoCase(name, "pos")) {
        // Sets the float position and, where positive, the fixed size: left 10, top 10, right 110,
        // bottom 40 gives 100 by 30. A zero extent leaves the fixed size alone.
        if (ParseRect(value, rc)) {
            SetFloatPos(rc);
            // A positioned control keeps its size in a layout too.
            if (rc.Width() > 0) mFixedWidth = rc.Width();
            if (rc.Height() > 0) mFixedHeight = rc.Height();
        }
    } else if (EqualsNoCase(name, "width")) SetFixedWidth(ParseInt(value));
    else if (EqualsNoCase(name, "height")) SetFixedHeight(ParseInt(value));
    else if (EqualsNoCase(name, "minwidth")) SetMinWidth(ParseInt(value));
    else if (EqualsNoCase(name, "maxwidth")) SetMaxWidth(ParseInt(value));
    else if (EqualsNoCase(name, "minheight")) SetMinHeight(ParseInt(value));
    else if (EqualsNoCase(name, "maxheight")) SetMaxHeight(ParseInt(value));
    else if (EqualsNoCase(name, "padding")) { if (ParseRect(value, rc)) SetPadding(rc); }
    else if (EqualsNoCase(name, "bkcolor")) { if (ParseColor(value, c)) SetBkColor(c); }
    else if (EqualsNoCase(name, "bkimage")) SetBkImage(value);
    else if (EqualsNoCase(name, "bordercolor")) { if (ParseColor(value, c)) SetBorderColor(c); }
    else if (EqualsNoCase(name, "focusbordercolor")) { if (ParseColor(value, c)) SetFocusBorderColor(c); }
    else if (EqualsNoCase(name, "bordersize")) SetBorderSize(ParseInt(value));
    else if (EqualsNoCase(name, "textcolor")) { if (ParseColor(value, c)) SetTextColor(c); }
    else if (EqualsNoCase(name, "disabledtextcolor")) { if (ParseColor(value, c)) SetDisabledTextColor(c); }
    else if (EqualsNoCase(name, "font")) SetFont(ParseInt(value, -1));
    else if (EqualsNoCase(name, "textpadding")) { if (ParseRect(value, rc)) SetTextPadding(rc); }
    else if (EqualsNoCase(name, "align")) {
        // Both bits are cleared first, so changing from right to center leaves just one set. Other
        // values, such as left, leave both clear, which is left alignment.
        std::uint32_t s = mTextStyle & ~(DT_CENTER | DT_RIGHT);
        if (EqualsNoCase(value, "center")) s |= DT_CENTER;
        else if (EqualsNoCase(value, "right")) s |= DT_RIGHT;
        SetTextStyle(s);
    } else if (EqualsNoCase(name, "valign")) {
        std::uint32_t s = mTextStyle & ~(DT_VCENTER | DT_BOTTOM);
        if (EqualsNoCase(value, "vcenter") || EqualsNoCase(value, "center")) s |= DT_VCENTER;
        else if (EqualsNoCase(value, "bottom")) s |= DT_BOTTOM;
        SetTextStyle(s);
    } else if (EqualsNoCase(name, "wordbreak")) {
        // Word break and single line exclude each other, so setting one clears the other.
        SetTextStyle(ParseBool(value) ? ((mTextStyle | DT_WORDBREAK) & ~DT_SINGLELINE)
                                      : ((mTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE));
    } else if (EqualsNoCase(name, "endellipsis")) {
        SetTextStyle(ParseBool(value) ? (mTextStyle | DT_END_ELLIPSIS) : (mTextStyle & ~DT_END_ELLIPSIS));
    } else if (EqualsNoCase(name, "size")) {
        if (ParseSize(value, sz)) { SetFixedWidth(sz.cx); SetFixedHeight(sz.cy); }
    }
}

// Applies each pair as soon as it is read, so a later duplicate wins and pairs before a malformed
// one stay applied. Only the opening quote character ends a value, so text='a "b"' yields a "b";
// there are no escapes.
void Control::ApplyAttributeList(std::string_view list) {
    // name="value" or name='value', separated by spaces.
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == '\n' || list[i] == '\r')) ++i;
        const std::size_t nameStart = i;
        while (i < list.size() && list[i] != '=' && list[i] != ' ') ++i;
        // Also the normal end when only blanks follow the last pair. A space between the name and
        // the = stops the parsing.
        if (i >= list.size() || list[i] != '=') break;
        const std::string_view name = list.substr(nameStart, i - nameStart);
        ++i;
        if (i >= list.size() || (list[i] != '"' && list[i] != '\'')) break;
        const char quote = list[i++];
        const std::size_t valueStart = i;
        while (i < list.size() && list[i] != quote) ++i;
        if (i >= list.size()) break;
        SetAttribute(name, list.substr(valueStart, i - valueStart));
        ++i;
    }
}

// The paint rectangle serves only as a test; drawing addresses the whole of mPos and relies on the
// clip set by the parent container.
void Control::DoPaint(QPainter& painter, const Rect& paint) {
    if (paint.Intersect(mPos).IsEmpty()) return;
    PaintBkColor(painter);
    PaintBkImage(painter);
    PaintStatusImage(painter);
    PaintForeColor(painter);
    PaintForeImage(painter);
    PaintText(painter);
    PaintBorder(painter);
}

void Control::PaintBkColor(QPainter& painter) {
    // The top byte is alpha, so a fully transparent colour is not drawn.
    if (mBkColor >> 24) FillRect(painter, mPos, mBkColor);
}

void Control::PaintBkImage(QPainter& painter) {
    if (!mBkImage.empty()) DrawImage(painter, mBkImage);
}

void Control::PaintText(QPainter& painter) {
    if (mText.empty()) return;
    const Rect rc = mPos.Deflate(GetTextPadding());
    DrawText(painter, mManager, rc, GetResolvedText(), EffectiveTextColor(), mFont, mTextStyle);
}

void Control::PaintBorder(QPainter& painter) {
    const int size = GetBorderSize();
    if (size <= 0) return;
    // A focus colour of 0 keeps the normal border. A nonzero one with zero alpha, such as
    // 0x00FFFFFF, is chosen but not drawn, so the border disappears while focused.
    const Color c = (IsFocused() && mFocusBorderColor) ? mFocusBorderColor : mBorderColor;
    if (c >> 24) DrawRectOutline(painter, mPos, size, c);
}

bool Control::DrawImage(QPainter& painter, std::string_view description, std::string_view modify) {
    return DrawImageDescription(painter, mManager, mPos, description, modify);
}

Control* Control::FindControl(const Matcher& match) { return match(this) ? this : nullptr; }

Control* Control::FindAt(Point pt) {
    // Disabled controls are still found, as the enabled flag is not tested. With the mouse flag
    // off, the point goes on to a sibling or container behind.
    if (!IsVisible() || !mMouseEnabled || !mPos.Contains(pt)) return nullptr;
    return this;
}

}  // namespace kit
