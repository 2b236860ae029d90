/*
 * Turns mouse and key events into clicks and on/off selection, and picks the colours and pictures
 * that match the current state. DoEvent keeps the pushed and captured bits and calls the virtual
 * Activate, so one path serves mouse and keyboard: Button sends "click", and Option then changes
 * its selection. Painting reads the same state bits and falls back from the most specific look to
 * the plain one. Option tries its selected look first and leaves the rest to Button, while
 * CheckBox is an Option under another class name.
 */
#include "kit/controls/Button.h"

#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/Render.h"

namespace kit {

// ---- Button ----

Button::Button() { mTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

std::string_view Button::GetClass() const { return "Button"; }

// A type lookup by name: each class answers to its own name and passes others to its base, so a
// CheckBox is also found as "Option" and "Button". The result is a void pointer, so the caller
// must cast it to exactly the type it asked for.
void* Button::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Button")) return this;
    return Label::GetInterface(name);
}

// A disabled button reports no flags at all, which takes it out of the tab order and drops its
// claim to the cursor.
std::uint32_t Button::GetControlFlags() const { return IsEnabled() ? kFlagTabStop | kFlagSetCursor : 0; }

bool Button::Activate() {
    // When the base refuses, no "click" is sent, and the false result also stops Option from
    // changing its selection.
    if (!Label::Activate()) return false;
    SendNotify("click");
    return true;
}

void Button::DoEvent(Event& event) {
    switch (event.type) {
    case EventType::ButtonDown:
    case EventType::DoubleClick:
        // Captured means the press began on this button and lasts until the release; pushed means
        // it looks pressed right now. A double click counts as a press, so rapid clicking loses
        // none.
        if (mPos.Contains(event.ptMouse) && IsEnabled()) SetStateBits(kStatePushed | kStateCaptured, true);
        return;
    case EventType::MouseMove:
        // During a held press the button pops up when the pointer leaves it and goes down again
        // when it returns.
        if (GetState() & kStateCaptured) SetStateBits(kStatePushed, mPos.Contains(event.ptMouse));
        return;
    case EventType::ButtonUp:
        if (GetState() & kStateCaptured) {
            // Both bits are cleared before Activate, so "click" handlers find the button already
            // released. Letting go outside the button ends the press without a click.
            SetStateBits(kStatePushed | kStateCaptured, false);
            if (mPos.Contains(event.ptMouse)) Activate();
        }
        return;
    case EventType::KeyDown:
        if (IsKeyboardEnabled() && (event.key == VK_SPACE || event.key == VK_RETURN)) {
            Activate();
            return;
        }
        break;
    case EventType::SetCursor:
        if (mManager) mManager->SetCursor(Cursor::Hand);
        return;
    case EventType::MouseLeave:
        // Only the pushed look goes; the capture stays, so moving back in with the button held can
        // still end in a click. The base class gets this event as well.
        SetStateBits(kStatePushed, false);
        break;
    default:
        break;
    }
    Label::DoEvent(event);
}

void Button::SetAttribute(std::string_view name, std::string_view value) {
    // Colours are parsed into `c` first, so a value that does not parse leaves the earlier colour
    // in place.
    Color c = 0;
    if (EqualsNoCase(name, "normalimage")) SetNormalImage(value);
    else if (EqualsNoCase(name, "hotimage")) SetHotImage(value);
    else if (EqualsNoCase(name, "pushedimage")) SetPushedImage(value);
    else if (EqualsNoCase(name, "focusedimage")) mFocusedImage = value;
    else if (EqualsNoCase(name, "disabledimage")) mDisabledImage = value;
    else if (EqualsNoCase(name, "foreimage")) { mForeImage = value; Invalidate(); }
    else if (EqualsNoCase(name, "hotforeimage")) { mHotForeImage = value; Invalidate(); }
    else if (EqualsNoCase(name, "hotbkcolor")) { if (ParseColor(value, c)) mHotBkColor = c; }
    else if (EqualsNoCase(name, "pushedbkcolor")) { if (ParseColor(value, c)) mPushedBkColor = c; }
    else if (EqualsNoCase(name, "disabledbkcolor")) { if (ParseColor(value, c)) mDisabledBkColor = c; }
    else if (EqualsNoCase(name, "hottextcolor")) { if (ParseColor(value, c)) mHotTextColor = c; }
    else if (EqualsNoCase(name, "pushedtextcolor")) { if (ParseColor(value, c)) mPushedTextColor = c; }
    else if (EqualsNoCase(name, "focusedtextcolor")) { if (ParseColor(value, c)) mFocusedTextColor = c; }
    else Label::SetAttribute(name, value);
}

// A state colour of 0 counts as unset and the next state is tried: a pushed button without a
// pushed colour takes its hot colour if it is hot, else the normal one.
void Button::PaintBkColor(QPainter& painter) {
    const std::uint32_t s = GetState();
    Color c = mBkColor;
    if (!IsEnabled() && mDisabledBkColor) c = mDisabledBkColor;
    else if ((s & kStatePushed) && mPushedBkColor) c = mPushedBkColor;
    else if ((s & kStateHot) && mHotBkColor) c = mHotBkColor;
    // The top byte is the alpha, so a fully transparent colour such as 0x00FF0000 paints nothing.
    if (c >> 24) FillRect(painter, mPos, c);
}

// Each state's picture is used only if DrawImage reports success; otherwise the next one down is
// tried, ending at the normal image. A skin can therefore leave out states it does not need.
void Button::PaintStatusImage(QPainter& painter) {
    const std::uint32_t s = GetState();
    if (!IsEnabled() && DrawImage(painter, mDisabledImage)) return;
    if ((s & kStatePushed) && DrawImage(painter, mPushedImage)) return;
    if ((s & kStateHot) && DrawImage(painter, mHotImage)) return;
    if ((s & kStateFocused) && DrawImage(painter, mFocusedImage)) return;
    DrawImage(painter, mNormalImage);
}

void Button::PaintForeImage(QPainter& painter) {
    if (IsEnabled() && (GetState() & kStateHot) && DrawImage(painter, mHotForeImage)) return;
    DrawImage(painter, mForeImage);
}

// The order matches the pictures: pushed, hot, focused, then the ordinary colour. A disabled
// button skips them all.
Color Button::StateTextColor() const {
    if (!IsEnabled()) return EffectiveTextColor();
    const std::uint32_t s = GetState();
    if ((s & kStatePushed) && mPushedTextColor) return mPushedTextColor;
    if ((s & kStateHot) && mHotTextColor) return mHotTextColor;
    if ((s & kStateFocused) && mFocusedTextColor) return mFocusedTextColor;
    return EffectiveTextColor();
}

void Button::PaintText(QPainter& painter) {
    if (mText.empty()) return;
    DrawText(painter, mManager, mPos.Deflate(GetTextPadding()), GetResolvedText(), StateTextColor(), mFont,
             mTextStyle);
}

// ---- Option ----

std::string_view Option::GetClass() const { return "Option"; }

void* Option::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Option")) return this;
    return Button::GetInterface(name);
}

bool Option::Activate() {
    // "click" first, with the state still as it was: handlers read the old state.
    if (!Button::Activate()) return false;
    // In a group a click can only select, so clicking the selected option again changes nothing
    // and one stays chosen. Without a group each click toggles.
    if (!mGroup.empty()) Selected(true, true);
    else Selected(!mSelected, true);
    return true;
}

void Option::Selected(bool selected, bool notify) {
    // Without a change there is no notification. This also ends the recursion, since the options
    // deselected below come back through this method.
    if (mSelected == selected) return;
    mSelected = selected;
    SetStateBits(kStateSelected, selected);
    // Group members are searched from the window's root, so they need not share a parent. An
    // option that has no manager or root yet changes only itself.
    if (selected && !mGroup.empty() && mManager && mManager->GetRoot()) {
        std::vector<Option*> others;
        // The callback returns false for every control so that the search never stops at a match.
        // Matches are only collected here and changed afterwards, because deselecting may run
        // notification handlers, which should not happen in the middle of the walk.
        mManager->GetRoot()->FindControl([this, &others](Control* c) {
            if (c != this) {
                auto* o = static_cast<Option*>(c->GetInterface("Option"));
                if (o && o->mSelected && o->mGroup == mGroup) others.push_back(o);
            }
            return false;
        });
        // With A selected and B clicked, the order is "click" from B, "selectchanged" from A, then
        // "selectchanged" from B. By then both already hold their new state.
        for (Option* o : others) o->Selected(false, notify);
    }
    if (notify) SendNotify("selectchanged");
}

void Option::SetAttribute(std::string_view name, std::string_view value) {
    Color c = 0;
    if (EqualsNoCase(name, "group")) SetGroup(value);
    else if (EqualsNoCase(name, "selected")) Selected(ParseBool(value), false);
    else if (EqualsNoCase(name, "selectedimage")) mSelectedImage = value;
    else if (EqualsNoCase(name, "selectedhotimage")) mSelectedHotImage = value;
    else if (EqualsNoCase(name, "selectedpushedimage")) mSelectedPushedImage = value;
    else if (EqualsNoCase(name, "selectedtextcolor")) { if (ParseColor(value, c)) mSelectedTextColor = c; }
    else if (EqualsNoCase(name, "selectedbkcolor")) { if (ParseColor(value, c)) mSelectedBkColor = c; }
    else Button::SetAttribute(name, value);
}

void Option::PaintBkColor(QPainter& painter) {
    // The selected colour wins over the pushed, hot and even disabled ones, whereas the selected
    // pictures and text colour apply only while the option is enabled.
    if (mSelected && mSelectedBkColor) FillRect(painter, mPos, mSelectedBkColor);
    else Button::PaintBkColor(painter);
}

void Option::PaintStatusImage(QPainter& painter) {
    if (mSelected && IsEnabled()) {
        const std::uint32_t s = GetState();
        if ((s & kStatePushed) && DrawImage(painter, mSelectedPushedImage)) return;
        if ((s & kStateHot) && DrawImage(painter, mSelectedHotImage)) return;
        // The plain selected picture also stands in for a missing pushed or hot one. Only when
        // none of the three is drawn does the option look like an ordinary button.
        if (DrawImage(painter, mSelectedImage)) return;
    }
    Button::PaintStatusImage(painter);
}

Color Option::StateTextColor() const {
    if (mSelected && IsEnabled() && mSelectedTextColor) return mSelectedTextColor;
    return Button::StateTextColor();
}

// ---- CheckBox ----

std::string_view CheckBox::GetClass() const { return "CheckBox"; }

void* CheckBox::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "CheckBox")) return this;
    return Option::GetInterface(name);
}

}  // namespace kit
