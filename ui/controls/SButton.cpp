/*
 * Adds a second, selected look to the kit's push button. The paint methods ask IsSelected first:
 * an unselected button is painted by the base class, a selected one from the mSel members. Its
 * three state images are either set one by one or cut from a single strip, which happens at the
 * first selected paint, because only then must the strip's size be known. SetAttribute fills the
 * same members from the skin.
 */
#include "ui/controls/SButton.h"

#include <cstdio>

#include "kit/Image.h"
#include "kit/PaintManager.h"
#include "kit/Render.h"

std::string_view CSButtonUI::GetClass() const { return "SButtonUI"; }

void* CSButtonUI::GetInterface(std::string_view name) {
    if (kit::EqualsNoCase(name, "SButton")) return this;
    return kit::Button::GetInterface(name);
}

bool CSButtonUI::Activate() { return kit::Button::Activate(); }

void CSButtonUI::SetSelected(bool selected) {
    SetStateBits(kit::kStateSelected, selected);
    Invalidate();
}

void CSButtonUI::SetEnabled(bool enabled) {
    kit::Button::SetEnabled(enabled);
    // Hot and pushed go with the pointer; only the program's selection stays.
    if (!enabled) SetStateBits(kit::kStateHot | kit::kStatePushed | kit::kStateFocused | kit::kStateCaptured, false);
}

void CSButtonUI::SetSelectedStateImage(std::string_view description) {
    mSelStateImage = description;
    // Only images cut from the old strip are cleared. Images the skin set one by one stay, and
    // they keep the new strip from being cut.
    if (mCellsDerived) {
        mSelImage.clear();
        mSelHotImage.clear();
        mSelPushedImage.clear();
        mCellsDerived = false;
    }
    Invalidate();
}

kit::Color CSButtonUI::GetSelectedTextColor() {
    if (mSelTextColor == 0 && mManager) mSelTextColor = mManager->GetDefaultTextColor();
    return mSelTextColor;
}

void CSButtonUI::SetAttribute(std::string_view name, std::string_view value) {
    using kit::EqualsNoCase;
    // Colour attributes are parsed into c first, so text that is no colour leaves the current
    // setting as it was.
    kit::Color c = 0;
    if (EqualsNoCase(name, "selected")) SetSelected(EqualsNoCase(value, "true"));
    else if (EqualsNoCase(name, "selectedfont")) SetSelectedFont(kit::ParseInt(value, -1));
    else if (EqualsNoCase(name, "selectedbkcolor")) { if (kit::ParseColor(value, c)) SetSelectedBkColor(c); }
    else if (EqualsNoCase(name, "selectedtextcolor")) { if (kit::ParseColor(value, c)) SetSelectedTextColor(c); }
    else if (EqualsNoCase(name, "selectedhottextcolor")) { if (kit::ParseColor(value, c)) SetSelectedHotTextColor(c); }
    else if (EqualsNoCase(name, "selectedimage")) SetSelectedImage(value);
    else if (EqualsNoCase(name, "selectedhotimage")) SetSelectedHotImage(value);
    else if (EqualsNoCase(name, "selectedpushedimage")) SetSelectedPushedImage(value);
    else if (EqualsNoCase(name, "selectedforeimage")) SetSelectedForeImage(value);
    else if (EqualsNoCase(name, "selectedstatecount")) SetSelectedStateCount(kit::ParseInt(value));
    else if (EqualsNoCase(name, "selectedstateimage")) SetSelectedStateImage(value);
    else if (EqualsNoCase(name, "hottextcolor")) { if (kit::ParseColor(value, c)) SetHotTextColor(c); }
    else kit::Button::SetAttribute(name, value);
}

void CSButtonUI::PaintBkColor(QPainter& painter) {
    if (!IsSelected()) {
        kit::Button::PaintBkColor(painter);
        return;
    }
    // The base class's background is not painted here, so without a selected colour whatever lies
    // behind the button shows through.
    if (mSelBkColor >> 24) kit::FillRect(painter, mPos, mSelBkColor);
}

void CSButtonUI::DeriveStateCells() {
    // A filled mSelImage ends the work at once. That makes the cut happen once, and lets an
    // explicitly set selected image win over the strip.
    if (mSelStateImage.empty() || mSelStateCount <= 0 || !mSelImage.empty()) return;
    kit::ImageDescription d;
    if (!kit::ParseImageDescription(mSelStateImage, d)) return;
    const kit::ImageData* img = mManager ? mManager->GetImage(d.file) : kit::LoadSkinImage(d.file);
    // Nothing has been stored yet, so a strip that cannot be loaded is tried again at the next
    // selected paint.
    if (!img || img->width <= 0 || img->height <= 0) return;
    // A 300 px strip with 3 states gives cells 0-100, 100-200 and 200-300. Columns left over by
    // the division are not used.
    const int cell = img->width / mSelStateCount;
    auto describe = [&](int i) {
        char buf[512];
        if (d.dest)
            std::snprintf(buf, sizeof buf, "res='%s' restype='' dest='%d,%d,%d,%d' source='%d,%d,%d,%d'",
                          d.file.c_str(), d.dest->left, d.dest->top, d.dest->right, d.dest->bottom, i * cell, 0,
                          (i + 1) * cell, img->height);
        else
            std::snprintf(buf, sizeof buf, "res='%s' restype='' source='%d,%d,%d,%d'", d.file.c_str(), i * cell, 0,
                          (i + 1) * cell, img->height);
        return std::string(buf);
    };
    mSelImage = describe(0);
    // With two cells hot and pushed share the second one. With one cell both stay empty, and
    // PaintStatusImage falls back to the selected image.
    if (mSelStateCount > 1) mSelHotImage = mSelPushedImage = describe(1);
    if (mSelStateCount > 2) mSelPushedImage = describe(2);
    mCellsDerived = true;
}

void CSButtonUI::PaintStatusImage(QPainter& painter) {
    if (!IsSelected()) {
        kit::Button::PaintStatusImage(painter);
        return;
    }
    DeriveStateCells();
    const std::uint32_t s = GetState();
    // A pushed button without a pushed image can still take the hot one. If the chosen image
    // cannot be drawn, the plain selected image follows.
    if ((s & kit::kStatePushed) && !mSelPushedImage.empty()) {
        if (DrawImage(painter, mSelPushedImage)) return;
    } else if ((s & kit::kStateHot) && !mSelHotImage.empty()) {
        if (DrawImage(painter, mSelHotImage)) return;
    }
    if (!mSelImage.empty()) DrawImage(painter, mSelImage);
}

void CSButtonUI::PaintForeImage(QPainter& painter) {
    // The base's fore image is the fallback both for an unselected button and for a selected fore
    // image that is unset or fails to draw.
    if (IsSelected() && !mSelForeImage.empty() && DrawImage(painter, mSelForeImage)) return;
    kit::Button::PaintForeImage(painter);
}

void CSButtonUI::PaintText(QPainter& painter) {
    if (!IsSelected()) {
        kit::Button::PaintText(painter);
        return;
    }
    if (mText.empty()) return;
    kit::Color c = mSelTextColor;
    if ((GetState() & kit::kStateHot) && mSelHotTextColor) c = mSelHotTextColor;
    if (c == 0 && mManager) c = mManager->GetDefaultTextColor();
    // Tested last, so the disabled colour replaces the selected and hot colours.
    if (!IsEnabled()) {
        if (mDisabledTextColor == 0 && mManager) mDisabledTextColor = mManager->GetDefaultDisabledColor();
        c = mDisabledTextColor;
    }
    const int font = mSelFont == -1 ? mFont : mSelFont;
    kit::DrawText(painter, mManager, mPos.Deflate(GetTextPadding()), GetResolvedText(), c, font, mTextStyle);
}
