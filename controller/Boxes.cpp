#include "controller/Boxes.h"

#include <algorithm>

#include "dialogs/base/MsgLinkSelWnd.h"

#include "dialogs/base/MsgWnd.h"

int ShowTipsBox(kit::WindowHandle owner, const std::string& text) {
    static const char* const kCaptions[] = {"${confirm}"};
    return ShowMsgWndButtons(owner, "${tips}", text, 1, kCaptions);
}

int ShowLinkSelBox(kit::WindowHandle owner, const Profile& profile, int& count, LinkChoicePair (&pairs)[16]) {
    std::int32_t n = 0;
    LinkPair chosen[kMaxLinkPairs] = {};
    const int r = ShowMsgLinkSelWnd(owner, profile, n, chosen);
    if (r != 1) return r;
    count = std::clamp<std::int32_t>(n, 0, kMaxLinkPairs);
    for (int k = 0; k < count; ++k) pairs[k] = LinkChoicePair{chosen[k].first, chosen[k].second};
    return r;
}
