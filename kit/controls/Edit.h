#pragma once
// kit::Edit: a single-line edit box. While it has the focus a QLineEdit child sits over
// it (the native edit); the control's text follows every change in it, so "return" and
// "killfocus" handlers read the typed text with GetText. Focus loss closes the child
// (the manager sends "killfocus").
//
// Keys while editing: Return sends "return"; Left, Up, Right, Down send
// "valuechangedleft", "valuechangedup", "valuechangedright", "valuechangeddown" and never
// reach the child, so the caret does not move; Tab is swallowed. Other keys are the
// child's own. The wheel over an enabled box sends "valuechangedup" (up) or
// "valuechangeddown", whether or not it is being edited, and nothing behind it scrolls.
// A user change of the text sends "textchanged"; SetText is silent.
//
// While editing, the native edit shows the box's own look: its background is
// "nativebkcolor" when given, else the box's (or the nearest container's) background;
// its text and caret take the box's text colour; the selection is "selbkcolor" (default:
// the focus border colour) with "seltextcolor" (default: the background) on it.
//
// Attributes: "password", "readonly", "maxchar", "nativebkcolor", "selbkcolor",
// "seltextcolor", plus the label's.
#include <memory>
#include <string>

#include <QPointer>
#include <QLineEdit>

#include "kit/controls/Label.h"

class QKeyEvent;

namespace kit {

class EditLine;

class Edit : public Label {
public:
    Edit();
    ~Edit() override;
    std::string_view GetClass() const override;  // "Edit"
    void* GetInterface(std::string_view name) override;
    std::uint32_t GetControlFlags() const override;
    void DoEvent(Event& event) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void SetText(std::string_view text) override;
    void SetEnabled(bool enabled) override;
    void SetPos(const Rect& rc, bool needInvalidate = true) override;
    void PaintText(QPainter& painter) override;

    bool IsReadOnly() const { return mReadOnly; }
    void SetReadOnly(bool on);
    bool IsPasswordMode() const { return mPassword; }
    void SetPasswordMode(bool on);
    int GetMaxChar() const { return mMaxChar; }
    void SetMaxChar(int n);
    // Selects the whole text (now when editing, else when editing starts).
    void SetSelAll();
    // Caret to the end of the text.
    void SetSelEnd();
    bool IsEditing() const;
    // The native edit while editing, else null (tests look at the caret).
    QLineEdit* GetLineEdit() const;
    QWidget* GetNativeFocusWidget() const override;

private:
    friend class EditLine;
    void StartEditing();
    void StopEditing();
    void PlaceLine();
    // From the child: a key pressed while it has the keyboard.
    void OnLineKey(QKeyEvent* e);
    void Feed(std::uint32_t vk, std::uint32_t modifiers);

    QPointer<QLineEdit> mLine;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
    QKeyEvent* mPendingKey = nullptr;  // the child's key being routed through the window
    bool mPendingFed = false;
    bool mSettingText = false;
    bool mReadOnly = false, mPassword = false, mSelectAllPending = false;
    int mMaxChar = 255;
    Color mNativeBkColor = 0, mSelBkColor = 0, mSelTextColor = 0;
    // The colours the native edit is shown in (see above).
    void ApplyLook(QLineEdit& line) const;
};

}  // namespace kit
