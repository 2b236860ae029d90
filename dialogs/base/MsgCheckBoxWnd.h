#pragma once
// CMsgCheckBoxWnd: a message with two exclusive choices ("check_box_0", "check_box_1",
// one group in the layout). Confirm answers 1 for the first choice, 2 for the second,
// and does nothing while neither is chosen; cancel, close and the system close answer 0.
#include <string>
#include <string_view>

#include "dialogs/base/DialogFrame.h"

class CMsgCheckBoxWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "MsgCheckBoxWnd";
    static constexpr const char* kWindowName = "msgcbwnd";

    CMsgCheckBoxWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_CHECKBOX_MSG"; }

    // Empty texts keep the layout's; a long text wraps and makes the window taller.
    void SetMessageTitle(std::string_view text);
    void SetMessageText(std::string_view text);
    // Both captions or neither: with either one empty the layout's stay.
    void SetCheckTexts(std::string_view first, std::string_view second);

protected:
    void OnClick(kit::NotifyMsg& msg) override;
};

// Title, text and the two choices' captions; returns 1, 2 or 0 as above. Null captions
// count as empty.
int ShowMsgCheckBoxWnd(kit::WindowHandle owner, const std::string& title, const std::string& text,
                       const char* const captions[2]);
