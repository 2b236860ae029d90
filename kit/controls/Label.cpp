/*
 * Adds one thing to the base control: with auto-height on, an estimate without a height gets one
 * by measuring the text wrapped at the width on offer.
 */
#include "kit/controls/Label.h"

#include "kit/Render.h"

namespace kit {

std::string_view Label::GetClass() const { return "Label"; }

void* Label::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Label")) return this;
    return Control::GetInterface(name);
}

void Label::SetAttribute(std::string_view name, std::string_view value) {
    if (EqualsNoCase(name, "autocalcheight")) SetAutoCalcHeight(ParseBool(value));
    else Control::SetAttribute(name, value);
}

void Label::SetAutoCalcHeight(bool on) {
    if (mAutoCalcHeight == on) return;
    mAutoCalcHeight = on;
    NeedParentUpdate();
}

Size Label::EstimateSize(Size available) {
    Size s = Control::EstimateSize(available);
    if (mAutoCalcHeight && s.cy == 0) {
        const Rect pad = GetTextPadding();
        // With no width of its own, 200 available and padding of 4 each side, text wraps at 192;
        // no room measures as 1.
        const int width = (s.cx > 0 ? s.cx : available.cx) - pad.left - pad.right;
        const Size text = MeasureText(mManager, GetResolvedText(), mFont, mTextStyle, width > 0 ? width : 1);
        s.cy = text.cy + pad.top + pad.bottom;
    }
    return s;
}

}  // namespace kit
