#pragma once
// CMsgWnd: the program-wide message box, with one to three buttons.
//
// Layout "XML_MSG": "MessageTitle", "MessageText" (wrapped), "confirm_btn", "cancel_btn",
// "third_btn" (hidden until asked for), "closebtn". Its defaults: the title "${tips}",
// confirm and cancel shown. Close codes: confirm 1, cancel and close 0, third 2; the
// system close closes it with 0.
#include <string>
#include <string_view>

#include "dialogs/base/DialogFrame.h"

class CMsgWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "MsgWnd";
    static constexpr const char* kWindowName = "msgwnd";

    CMsgWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_MSG"; }

    // Empty texts keep the layout's. A text longer than the layout's room makes the box
    // taller (it wraps at the box's width).
    void SetMessageTitle(std::string_view text);
    void SetMessageText(std::string_view text);
    // Captions for confirm, cancel and third; only the first `count` are read and null
    // ones are skipped. Below 2 the cancel button is hidden; from 3 the third is shown.
    void SetButtons(const char* const captions[], int count);
    // Grows the box to the text again (after a DPI or language change).
    void FitText();
};

// Opens a message box with the layout's buttons; returns its close code.
int ShowMsgWnd(kit::WindowHandle owner, const std::string& title, const std::string& text);
// The same with the buttons set from `captions` (confirm, cancel, third; `count` of them).
int ShowMsgWndButtons(kit::WindowHandle owner, const std::string& title, const std::string& text, int count,
                      const char* const captions[]);
// Closes every open message box with 0, the innermost first. Other dialogs stay.
void CloseOpenMessageBoxes();
