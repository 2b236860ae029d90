#pragma once
// Buttons, options (radio-like, by group) and check boxes.
//
// Button: a press captures it (pushed while the pointer stays over it); a release over
// it calls Activate, which sends "click" synchronously. Space and Return activate a
// focused button. Look by state: images "normalimage", "hotimage", "pushedimage",
// "focusedimage", "disabledimage", over them "foreimage" and "hotforeimage"; colours "hotbkcolor", "pushedbkcolor",
// "disabledbkcolor", "hottextcolor", "pushedtextcolor", "focusedtextcolor".
//
// Option: Activate sends "click" first, then selects (with a group) or toggles (without
// one), sending "selectchanged" when the state changed. Selected(state, notify) changes
// the state from the program: "selectchanged" only when it changed and notify is set.
// Selecting an option of a group ("group" attribute) deselects the group's others in
// the same window, with the same notify flag. Extra look: "selectedimage",
// "selectedhotimage", "selectedpushedimage", "selectedtextcolor", "selectedbkcolor".
//
// CheckBox: an option without a group; its "click" arrives while it still shows the
// state before the click.
#include <string>

#include "kit/controls/Label.h"

namespace kit {

class Button : public Label {
public:
    Button();
    std::string_view GetClass() const override;  // "Button"
    void* GetInterface(std::string_view name) override;
    std::uint32_t GetControlFlags() const override;
    bool Activate() override;
    void DoEvent(Event& event) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintForeImage(QPainter& painter) override;  // "foreimage", "hotforeimage"
    void PaintText(QPainter& painter) override;

    void SetNormalImage(std::string_view d) { mNormalImage = d; Invalidate(); }
    void SetHotImage(std::string_view d) { mHotImage = d; Invalidate(); }
    void SetPushedImage(std::string_view d) { mPushedImage = d; Invalidate(); }
    void SetHotTextColor(Color c) { mHotTextColor = c; Invalidate(); }
    Color GetHotTextColor() const { return mHotTextColor; }

protected:
    // The text colour for the current state (hot, pushed, focused, else the plain one).
    virtual Color StateTextColor() const;
    std::string mNormalImage, mHotImage, mPushedImage, mFocusedImage, mDisabledImage;
    std::string mForeImage, mHotForeImage;
    Color mHotBkColor = 0, mPushedBkColor = 0, mDisabledBkColor = 0;
    Color mHotTextColor = 0, mPushedTextColor = 0, mFocusedTextColor = 0;
};

class Option : public Button {
public:
    std::string_view GetClass() const override;  // "Option"
    void* GetInterface(std::string_view name) override;
    bool Activate() override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;

    bool IsSelected() const { return mSelected; }
    virtual void Selected(bool selected, bool notify = true);
    const std::string& GetGroup() const { return mGroup; }
    void SetGroup(std::string_view group) { mGroup = group; }

protected:
    Color StateTextColor() const override;
    bool mSelected = false;
    std::string mGroup;
    std::string mSelectedImage, mSelectedHotImage, mSelectedPushedImage;
    Color mSelectedTextColor = 0, mSelectedBkColor = 0;
};

class CheckBox : public Option {
public:
    std::string_view GetClass() const override;  // "CheckBox"
    void* GetInterface(std::string_view name) override;
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool notify = true) { Selected(check, notify); }
};

}  // namespace kit
