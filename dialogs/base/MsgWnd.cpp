/*
 * The Show functions build a box on the stack, run it modally and return its close code. Title,
 * text and buttons are set in the callback given to RunModal, because they are written to controls
 * found by name. CloseOpenMessageBoxes finds open boxes by window name, so no list of them is kept
 * here.
 */
#include "dialogs/base/MsgWnd.h"

#include <vector>

#include "kit/Control.h"
#include "kit/Types.h"

CMsgWnd::CMsgWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

void CMsgWnd::SetMessageTitle(std::string_view text) { SetControlText("MessageTitle", text); }

void CMsgWnd::SetMessageText(std::string_view text) {
    SetControlText("MessageText", text);
    FitText();
}

void CMsgWnd::FitText() { GrowToFitText("MessageText"); }

void CMsgWnd::SetButtons(const char* const captions[], int count) {
    // The array needs no more than `count` entries: with a count of 1, caption(1) is null without
    // captions[1] being read.
    auto caption = [&](int i) -> const char* { return captions && i < count ? captions[i] : nullptr; };
    if (kit::Control* confirm = FindControl("confirm_btn"); confirm && caption(0)) confirm->SetText(caption(0));
    if (kit::Control* cancel = FindControl("cancel_btn")) {
        if (count < 2) cancel->SetVisible(false);
        else if (caption(1)) cancel->SetText(caption(1));
    }
    if (kit::Control* third = FindControl("third_btn"); third && count >= 3) {
        if (caption(2)) third->SetText(caption(2));
        third->SetVisible(true);
    }
}

int ShowMsgWnd(kit::WindowHandle owner, const std::string& title, const std::string& text) {
    CMsgWnd box;
    return RunModal(box, owner, CMsgWnd::kWindowName, [&] {
        box.SetMessageTitle(title);
        box.SetMessageText(text);
    });
}

int ShowMsgWndButtons(kit::WindowHandle owner, const std::string& title, const std::string& text, int count,
                      const char* const captions[]) {
    CMsgWnd box;
    return RunModal(box, owner, CMsgWnd::kWindowName, [&] {
        box.SetMessageTitle(title);
        box.SetMessageText(text);
        box.SetButtons(captions, count);
    });
}

// The class is compared as well because a window name need not belong to one class:
// CMsgCheckBoxWnd and CMsgLinkSelWnd share theirs.
void CloseOpenMessageBoxes() {
    // Most recent first, so nested boxes close innermost first; each close is posted, and
    // each box's loop returns 0 as its turn comes.
    for (kit::WindowBase* w : kit::FindWindowsByName(CMsgWnd::kWindowName))
        if (kit::EqualsNoCase(w->GetWindowClassName(), CMsgWnd::kClassName)) w->Close(0);
}
