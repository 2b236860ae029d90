/*
 * Fills in title, caption and button count for the general message window.
 */
#include "controller/Boxes.h"

#include "dialogs/base/MsgWnd.h"

int ShowTipsBox(kit::WindowHandle owner, const std::string& text) {
    static const char* const kCaptions[] = {"${confirm}"};
    return ShowMsgWndButtons(owner, "${tips}", text, 1, kCaptions);
}
