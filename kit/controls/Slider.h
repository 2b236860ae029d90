#pragma once
// Progress bars and sliders.
//
// Progress: integer minimum, maximum and value ("min", "max", "value"), horizontal by
// default ("hor"); the filled part is "foreimage" (drawn with a source cut to the value)
// or "forecolor", painted by PaintForeColor and PaintForeImage, which custom controls
// override to draw their own bar.
// SetValue clamps into the range. Programmatic changes never notify.
//
// Slider: a progress bar with a thumb ("thumbsize" w,h; "thumbimage", "thumbhotimage",
// "thumbpushedimage"), a "step" and "sendmove". Input rules (an enabled slider only):
//  - a press (or the second press of a double click) does something only on the thumb:
//    it captures the thumb and takes the value at the pointer ("valuechanged" when it
//    moved);
//  - moves while captured take the value at the pointer, sending "movevaluechanged" per
//    change when "sendmove" is on; the hot state follows the pointer over the thumb;
//  - a release (left or right) ends the capture. Over the thumb it takes the value at
//    the pointer; elsewhere it is a track click: one step towards the pointer. The
//    value is taken only inside the range. "valuechanged" is sent when the value now
//    differs from the value of the last "valuechanged" (or the press), so a drag
//    without "sendmove" reports its end value once;
//  - the wheel adds (up) or subtracts (down) the step through the value setter;
//  - context menus are ignored; the cursor is the hand.
// SetValue refuses a value outside the range (no clamping) and is ignored while the
// thumb is captured, so a value pushed by the program never fights the pointer.
// With "showtext" the text shows the percentage ("%.0f%%").
#include <string>

#include "kit/controls/Label.h"

namespace kit {

class Progress : public Label {
public:
    Progress();
    std::string_view GetClass() const override;  // "Progress"
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void PaintForeColor(QPainter& painter) override;
    void PaintForeImage(QPainter& painter) override;

    bool IsHorizontal() const { return mHorizontal; }
    void SetHorizontal(bool on) { mHorizontal = on; Invalidate(); }
    int GetMinValue() const { return mMin; }
    int GetMaxValue() const { return mMax; }
    int GetValue() const { return mValue; }
    virtual void SetMinValue(int v);
    virtual void SetMaxValue(int v);
    virtual void SetValue(int v);
    void SetForeImage(std::string_view d) { mForeImage = d; Invalidate(); }
    void SetForeColor(Color c) { mForeColor = c; Invalidate(); }
    bool IsShowText() const { return mShowText; }
    void SetShowText(bool on);

protected:
    // The filled part of the bar (empty when nothing is filled).
    Rect FilledRect() const;
    // The percentage text when "showtext" is on.
    void UpdatePercentText();
    bool mHorizontal = true, mShowText = false;
    int mMin = 0, mMax = 100, mValue = 0;
    std::string mForeImage;
    Color mForeColor = 0;
};

class Slider : public Progress {
public:
    Slider();
    std::string_view GetClass() const override;  // "Slider"
    void* GetInterface(std::string_view name) override;
    std::uint32_t GetControlFlags() const override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoEvent(Event& event) override;
    void PaintForeImage(QPainter& painter) override;  // the filled part, then the thumb

    void SetValue(int v) override;  // refused outside the range and while captured
    int GetChangeStep() const { return mStep; }
    void SetChangeStep(int step) { mStep = step; }
    bool IsSendMove() const { return mSendMove; }
    void SetSendMove(bool on) { mSendMove = on; }
    Size GetThumbSize() const;  // scaled
    void SetThumbSize(Size skinUnits) { mThumbSize = skinUnits; Invalidate(); }
    void SetThumbImage(std::string_view d) { mThumbImage = d; Invalidate(); }
    bool IsCaptured() const { return (GetState() & kStateCaptured) != 0; }
    bool IsThumbHot() const { return mThumbHot; }
    // The thumb for the current value (device pixels).
    Rect GetThumbRect() const;
    // The value at a pointer position (the range ends within half a thumb of the edges).
    int ValueAt(Point pt) const;

private:
    void Take(int v);
    int mStep = 1;
    bool mSendMove = false, mThumbHot = false;
    int mNotifiedValue = 0;
    Size mThumbSize{10, 10};
    std::string mThumbImage, mThumbHotImage, mThumbPushedImage;
};

}  // namespace kit
