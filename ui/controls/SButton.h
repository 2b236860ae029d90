#pragma once
// CSButtonUI (skin tag "SButton"): a push button with a selected state that the program
// owns. A click only sends "click"; the program decides the state with SetSelected and
// reads it with IsSelected. While selected the button paints with its own set of
// colours, images and font:
//   "selected", "selectedfont", "selectedbkcolor", "selectedtextcolor",
//   "selectedhottextcolor", "selectedimage", "selectedhotimage", "selectedpushedimage",
//   "selectedforeimage", "selectedstatecount", "selectedstateimage" (one image cut into
//   `count` cells of equal width: selected, hot, pushed), "hottextcolor".
// Unset selected looks draw nothing of their own: a selected button without them shows
// its text and fore image only.
#include <string>
#include <string_view>

#include "kit/controls/Button.h"

class CSButtonUI : public kit::Button {
public:
    std::string_view GetClass() const override;                 // "SButtonUI"
    void* GetInterface(std::string_view name) override;         // "SButton"
    bool Activate() override;                                   // "click"; the state stays
    void SetEnabled(bool enabled) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintForeImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;

    virtual const std::string& GetSelectedStateImage() const { return mSelStateImage; }
    // A new state image: the cells cut from the old one are dropped with it.
    virtual void SetSelectedStateImage(std::string_view description);
    virtual void SetSelected(bool selected);
    // The selected state is the control's selected state bit, so code that knows only
    // the kit's controls (the controller) can set and read it too.
    bool IsSelected() const { return (GetState() & kit::kStateSelected) != 0; }

    int GetSelectedFont() const { return mSelFont == -1 ? GetFont() : mSelFont; }
    void SetSelectedFont(int index) { mSelFont = index; Invalidate(); }
    kit::Color GetSelectedBkColor() const { return mSelBkColor; }
    void SetSelectedBkColor(kit::Color c) { mSelBkColor = c; }
    // The window's default text colour when none is set (and it is kept from then on).
    kit::Color GetSelectedTextColor();
    void SetSelectedTextColor(kit::Color c) { mSelTextColor = c; }
    kit::Color GetSelectedHotTextColor() const { return mSelHotTextColor; }
    void SetSelectedHotTextColor(kit::Color c) { mSelHotTextColor = c; Invalidate(); }
    const std::string& GetSelectedImage() const { return mSelImage; }
    void SetSelectedImage(std::string_view d) { mSelImage = d; Invalidate(); }
    const std::string& GetSelectedHotImage() const { return mSelHotImage; }
    void SetSelectedHotImage(std::string_view d) { mSelHotImage = d; Invalidate(); }
    const std::string& GetSelectedPushedImage() const { return mSelPushedImage; }
    void SetSelectedPushedImage(std::string_view d) { mSelPushedImage = d; Invalidate(); }
    const std::string& GetSelectedForeImage() const { return mSelForeImage; }
    void SetSelectedForeImage(std::string_view d) { mSelForeImage = d; Invalidate(); }
    int GetSelectedStateCount() const { return mSelStateCount; }
    void SetSelectedStateCount(int n) { mSelStateCount = n; Invalidate(); }

private:
    void DeriveStateCells();

    int mSelFont = -1;
    kit::Color mSelBkColor = 0, mSelTextColor = 0, mSelHotTextColor = 0;
    std::string mSelImage, mSelHotImage, mSelPushedImage, mSelForeImage;
    int mSelStateCount = 0;
    std::string mSelStateImage;
    bool mCellsDerived = false;  // the three selected images above were cut from mSelStateImage
};
