/*
 * Shows a value within a range as a partly filled bar and, for sliders, lets the pointer change it
 * with a thumb. Progress holds the range and value; each change refreshes the percentage text and
 * asks for a repaint, and painting derives the fill from FilledRect. In Slider, GetThumbRect turns
 * the value into pixels and ValueAt turns pixels into a value. DoEvent stores pointer results
 * through Take, while SetValue is locked out during a drag. mNotifiedValue remembers what
 * listeners last heard, so a drag is not reported twice.
 */
#include "kit/controls/Slider.h"

#include <algorithm>
#include <cstdio>

#include "kit/Image.h"
#include "kit/PaintManager.h"
#include "kit/Render.h"

namespace kit {

// ---- Progress ----

Progress::Progress() { mTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

std::string_view Progress::GetClass() const { return "Progress"; }

// The pointer is a Progress* for this name; other names go up to Label, so a caller must cast to
// the type it asked for.
void* Progress::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Progress")) return this;
    return Label::GetInterface(name);
}

// Keeps mMin <= mValue <= mMax by moving the other two along. With 0..100 and value 30, a minimum
// of 120 gives 120..120 and value 120.
void Progress::SetMinValue(int v) {
    mMin = v;
    if (mMax < mMin) mMax = mMin;
    if (mValue < mMin) mValue = mMin;
    UpdatePercentText();
    Invalidate();
}

// The mirror case: with 0..100 and value 30, a maximum of 20 lowers just the value to 20, and a
// maximum of -5 pulls the minimum down too.
void Progress::SetMaxValue(int v) {
    mMax = v;
    if (mMin > mMax) mMin = mMax;
    if (mValue > mMax) mValue = mMax;
    UpdatePercentText();
    Invalidate();
}

void Progress::SetValue(int v) {
    // std::clamp needs mMin <= mMax, which both range setters maintain.
    v = std::clamp(v, mMin, mMax);
    if (v == mValue) return;
    mValue = v;
    UpdatePercentText();
    Invalidate();
}

void Progress::SetShowText(bool on) {
    mShowText = on;
    UpdatePercentText();
}

// Overwrites the label's text. An empty range counts as 0%, which avoids a division by zero, and
// the format rounds: 2 of 0..3 shows 67%. Turning the option off leaves the last text in place.
void Progress::UpdatePercentText() {
    if (!mShowText) return;
    const double pct = mMax > mMin ? (mValue - mMin) * 100.0 / (mMax - mMin) : 0.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f%%", pct);
    SetText(buf);
}

// Attributes act in the order they arrive: a value of 150 given before a maximum of 200 is clamped
// to the default 100. The qualified SetValue call bypasses Slider's override, so a slider's layout
// value is clamped too, not refused.
void Progress::SetAttribute(std::string_view name, std::string_view value) {
    Color c = 0;
    if (EqualsNoCase(name, "hor")) SetHorizontal(ParseBool(value, true));
    else if (EqualsNoCase(name, "min")) SetMinValue(ParseInt(value));
    else if (EqualsNoCase(name, "max")) SetMaxValue(ParseInt(value));
    else if (EqualsNoCase(name, "value")) Progress::SetValue(ParseInt(value));
    else if (EqualsNoCase(name, "foreimage")) SetForeImage(value);
    else if (EqualsNoCase(name, "forecolor")) { if (ParseColor(value, c)) SetForeColor(c); }
    else if (EqualsNoCase(name, "showtext")) SetShowText(ParseBool(value));
    else Label::SetAttribute(name, value);
}

// Horizontal bars fill from the left, vertical ones from the bottom. The product is formed in 64
// bits before dividing, and fractions are cut: 200 pixels at 33 of 0..100 fill 66.
Rect Progress::FilledRect() const {
    if (mMax <= mMin) return {};
    const long long span = mMax - mMin, done = mValue - mMin;
    Rect fill = mPos;
    if (mHorizontal) fill.right = mPos.left + static_cast<int>(mPos.Width() * done / span);
    else fill.top = mPos.bottom - static_cast<int>(mPos.Height() * done / span);
    return fill.IsEmpty() ? Rect{} : fill;
}

void Progress::PaintForeColor(QPainter& painter) {
    const Rect fill = FilledRect();
    // A zero alpha byte means no fore colour.
    if (fill.IsEmpty() || !(mForeColor >> 24)) return;
    // A fore image that can be drawn takes the colour's place.
    if (!mForeImage.empty()) {
        ImageDescription d;
        if (ParseImageDescription(mForeImage, d) && mManager && mManager->GetImage(d.file)) return;
    }
    FillRect(painter, fill, mForeColor);
}

void Progress::PaintForeImage(QPainter& painter) {
    const Rect fill = FilledRect();
    if (fill.IsEmpty() || mForeImage.empty() || !mManager) return;
    // The fore image is cut, not squeezed: the part that matches the filled part.
    ImageDescription d;
    const ImageData* img = ParseImageDescription(mForeImage, d) ? mManager->GetImage(d.file) : nullptr;
    if (!img || img->width <= 0 || img->height <= 0) return;
    // The span cannot be zero here, because FilledRect is empty for an empty range. A 300 pixel
    // wide image at 33 of 0..100 is cut to its first 99 columns.
    const long long span = mMax - mMin, done = mValue - mMin;
    Rect src{0, 0, img->width, img->height};
    if (mHorizontal) src.right = static_cast<int>(img->width * done / span);
    else src.top = img->height - static_cast<int>(img->height * done / span);
    const Rect dst = fill.Offset(-mPos.left, -mPos.top);
    // The fill is in device pixels, so it is turned back into skin units: at scale 150, 66 becomes
    // 44. The lower bound of 1 prevents a division by zero.
    const int scale = std::max(1, mManager->GetScale());
    char modify[160];
    std::snprintf(modify, sizeof modify, "source='%d,%d,%d,%d' dest='%d,%d,%d,%d'", src.left, src.top, src.right,
                  src.bottom, dst.left * 100 / scale, dst.top * 100 / scale, dst.right * 100 / scale,
                  dst.bottom * 100 / scale);
    DrawImage(painter, mForeImage, modify);
}

// ---- Slider ----

Slider::Slider() = default;

std::string_view Slider::GetClass() const { return "Slider"; }

void* Slider::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Slider")) return this;
    return Progress::GetInterface(name);
}

std::uint32_t Slider::GetControlFlags() const { return IsEnabled() ? kFlagSetCursor : 0; }

Size Slider::GetThumbSize() const { return {Scale(mThumbSize.cx), Scale(mThumbSize.cy)}; }

// A refused value leaves text and picture untouched. The wheel comes through here as well, so it
// does nothing during a drag.
void Slider::SetValue(int v) {
    if (IsCaptured() || v < mMin || v > mMax || v == mValue) return;
    mValue = v;
    UpdatePercentText();
    Invalidate();
}

// Stores without a range or capture check, since the pointer must be able to move the value while
// SetValue is blocked. Callers pass a value already in range.
void Slider::Take(int v) {
    mValue = v;
    UpdatePercentText();
    Invalidate();
}

// The thumb's near edge travels over the bar length less one thumb. With a bar of 210, a thumb of
// 10 and value 50 of 0..100, travel is 200 and left is 100 from the bar's edge. Vertical sliders
// have the minimum at the bottom.
Rect Slider::GetThumbRect() const {
    const Size t = GetThumbSize();
    const long long span = mMax - mMin;
    if (mHorizontal) {
        const int travel = mPos.Width() - t.cx;
        const int left = mPos.left + (span > 0 ? static_cast<int>((mValue - mMin) * travel / span) : 0);
        const int top = (mPos.top + mPos.bottom - t.cy) / 2;
        return {left, top, left + t.cx, top + t.cy};
    }
    const int travel = mPos.Height() - t.cy;
    const int top = mPos.bottom - t.cy - (span > 0 ? static_cast<int>((mValue - mMin) * travel / span) : 0);
    const int left = (mPos.left + mPos.right - t.cx) / 2;
    return {left, top, left + t.cx, top + t.cy};
}

// Treats the pointer as the thumb's centre. On that same bar, x = 105 gives 100 * (105 - 5) / 200
// = 50. The edge tests come first, so the ends are reachable despite truncation and the result
// stays in range; a bar no longer than its thumb never divides by zero.
int Slider::ValueAt(Point pt) const {
    const Size t = GetThumbSize();
    const long long span = mMax - mMin;
    if (mHorizontal) {
        const int half = t.cx / 2;
        if (pt.x >= mPos.right - half) return mMax;
        if (pt.x <= mPos.left + half) return mMin;
        const int travel = mPos.Width() - t.cx;
        if (travel <= 0) return mMin;
        return mMin + static_cast<int>(span * (pt.x - half - mPos.left) / travel);
    }
    const int half = t.cy / 2;
    if (pt.y >= mPos.bottom - half) return mMin;
    if (pt.y <= mPos.top + half) return mMax;
    const int travel = mPos.Height() - t.cy;
    if (travel <= 0) return mMin;
    return mMin + static_cast<int>((mPos.bottom - half - pt.y) * span / travel);
}

void Slider::DoEvent(Event& event) {
    if (!IsEnabled()) {
        // A disabled slider ignores the pointer; focus and hot tracking stay the base's.
        if (event.type == EventType::SetFocus || event.type == EventType::KillFocus ||
            event.type == EventType::MouseLeave)
            Progress::DoEvent(event);
        return;
    }
    switch (event.type) {
    case EventType::ButtonDown:
    case EventType::DoubleClick: {
        if (!GetThumbRect().Contains(event.ptMouse)) return;
        SetStateBits(kStateCaptured, true);
        // Sets the baseline for the release: a drag that returns to this value reports nothing
        // more.
        mNotifiedValue = mValue;
        const int v = ValueAt(event.ptMouse);
        if (v != mValue && v >= mMin && v <= mMax) {
            Take(v);
            mNotifiedValue = v;
            SendNotify("valuechanged");
        }
        return;
    }
    case EventType::MouseMove:
        if (IsCaptured()) {
            const int v = ValueAt(event.ptMouse);
            if (v != mValue) {
                Take(v);
                if (mSendMove) SendNotify("movevaluechanged");
            }
        }
        mThumbHot = GetThumbRect().Contains(event.ptMouse);
        Invalidate();
        return;
    case EventType::ButtonUp:
    case EventType::RightButtonUp: {
        // Read before the bit is cleared, as the rest depends on it. Clearing comes before the
        // notification, so a listener may call SetValue from its handler.
        const bool wasCaptured = IsCaptured();
        SetStateBits(kStateCaptured, false);
        // Without a drag, the baseline is the current value, so changes made by the program are
        // not reported as the user's.
        if (!wasCaptured) mNotifiedValue = mValue;
        const Rect thumb = GetThumbRect();
        const Point p = event.ptMouse;
        int v = mValue;
        // A drag (the press was on the thumb) ends at the value under the pointer: on a
        // coarse slider the thumb, drawn at the truncated value, may lie beside the
        // pointer, and a step there would be one the user never asked for.
        if (wasCaptured || thumb.Contains(p)) {
            v = ValueAt(p);
        } else if (mHorizontal) {
            if (p.x < thumb.left) v = mValue - mStep;
            else if (p.x >= thumb.right) v = mValue + mStep;
        } else {
            if (p.y < thumb.top) v = mValue + mStep;
            else if (p.y >= thumb.bottom) v = mValue - mStep;
        }
        // A step past the end is dropped, not shortened: 98 plus 5 in 0..100 stays 98.
        if (v >= mMin && v <= mMax && v != mValue) Take(v);
        if (mValue != mNotifiedValue) {
            mNotifiedValue = mValue;
            SendNotify("valuechanged");
        }
        return;
    }
    case EventType::ScrollWheel: {
        const int before = mValue;
        SetValue(event.wheelDelta > 0 ? mValue + mStep : mValue - mStep);
        // SetValue may have refused the step, so the value is compared before anyone is told.
        if (mValue != before) SendNotify("valuechanged");
        return;  // nothing behind the slider scrolls
    }
    case EventType::ContextMenu:
    case EventType::RightButtonDown:
        return;
    case EventType::SetCursor:
        if (mManager) mManager->SetCursor(Cursor::Hand);
        return;
    case EventType::MouseLeave:
        mThumbHot = false;
        Invalidate();
        break;
    default:
        break;
    }
    Progress::DoEvent(event);
}

void Slider::SetAttribute(std::string_view name, std::string_view value) {
    Size s;
    if (EqualsNoCase(name, "step")) SetChangeStep(ParseInt(value, 1));
    else if (EqualsNoCase(name, "sendmove")) SetSendMove(ParseBool(value));
    else if (EqualsNoCase(name, "thumbsize")) { if (ParseSize(value, s)) SetThumbSize(s); }
    else if (EqualsNoCase(name, "thumbimage")) SetThumbImage(value);
    else if (EqualsNoCase(name, "thumbhotimage")) mThumbHotImage = value;
    else if (EqualsNoCase(name, "thumbpushedimage")) mThumbPushedImage = value;
    else Progress::SetAttribute(name, value);
}

void Slider::PaintForeImage(QPainter& painter) {
    Progress::PaintForeImage(painter);
    const Rect thumb = GetThumbRect();
    const Rect rel = thumb.Offset(-mPos.left, -mPos.top);
    const int scale = mManager ? std::max(1, mManager->GetScale()) : 100;
    char dest[96];
    std::snprintf(dest, sizeof dest, "dest='%d,%d,%d,%d'", rel.left * 100 / scale, rel.top * 100 / scale,
                  rel.right * 100 / scale, rel.bottom * 100 / scale);
    // Tries pushed, hot, then normal image; one that cannot be drawn falls through to the next.
    if (IsCaptured() && DrawImage(painter, mThumbPushedImage, dest)) return;
    if (mThumbHot && DrawImage(painter, mThumbHotImage, dest)) return;
    if (DrawImage(painter, mThumbImage, dest)) return;
    // No thumb image: a plain knob, so the slider stays usable in a bare skin.
    FillRect(painter, thumb, IsEnabled() ? 0xFF808080 : 0xFFC0C0C0);
}

}  // namespace kit
