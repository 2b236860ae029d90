#include "controller/Boxes.h"

#if KORVEL_HAS_MSGWND
#include "dialogs/base/MsgWnd.h"
#else
#include "frame/DebugLog.h"
#endif

int ShowTipsBox(kit::WindowHandle owner, const std::string& text) {
#if KORVEL_HAS_MSGWND
    static const char* const kCaptions[] = {"${confirm}"};
    return ShowMsgWndButtons(owner, "${tips}", text, 1, kCaptions);
#else
    (void)owner;
    DebugLog(L"message box (no message-box window in this build): %S\n", text);
    return 0;
#endif
}
