/*
 * The texts and captions go in through the callback given to RunModal, and from then on clicks
 * drive the window. OnClick turns a confirm into a close code by asking the two option controls
 * which is selected, and passes other clicks to DialogFrame. The choice lives in those controls
 * alone; the object keeps no copy.
 */
#include "dialogs/base/MsgCheckBoxWnd.h"

#include "kit/Control.h"
#include "kit/Types.h"
#include "kit/controls/Button.h"

namespace {

// A control that is missing or is no Option counts as not chosen.
bool IsChosen(kit::WindowBase& w, const char* name) {
    auto* option = dynamic_cast<kit::Option*>(w.FindControl(name));
    return option && option->IsSelected();
}

}  // namespace

CMsgCheckBoxWnd::CMsgCheckBoxWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

void CMsgCheckBoxWnd::SetMessageTitle(std::string_view text) { SetControlText("MessageTitle", text); }

void CMsgCheckBoxWnd::SetMessageText(std::string_view text) {
    if (SetControlText("MessageText", text)) GrowToFitText("MessageText");
}

void CMsgCheckBoxWnd::SetCheckTexts(std::string_view first, std::string_view second) {
    if (first.empty() || second.empty()) return;
    SetControlText("check_box_0", first);
    SetControlText("check_box_1", second);
}

void CMsgCheckBoxWnd::OnClick(kit::NotifyMsg& msg) {
    if (msg.sender && kit::EqualsNoCase(msg.sender->GetName(), "confirm_btn")) {
        if (IsChosen(*this, "check_box_0")) Close(kDlgConfirm);
        else if (IsChosen(*this, "check_box_1")) Close(kDlgThird);
        return;  // no choice yet: the question stays
    }
    DialogFrame::OnClick(msg);
}

int ShowMsgCheckBoxWnd(kit::WindowHandle owner, const std::string& title, const std::string& text,
                       const char* const captions[2]) {
    CMsgCheckBoxWnd window;
    return RunModal(window, owner, CMsgCheckBoxWnd::kWindowName, [&] {
        window.SetMessageTitle(title);
        window.SetMessageText(text);
        // Building a string_view from a null pointer is undefined, so a null array or entry is
        // replaced before SetCheckTexts sees it.
        const char* first = captions ? captions[0] : nullptr;
        const char* second = captions ? captions[1] : nullptr;
        window.SetCheckTexts(first ? first : "", second ? second : "");
    });
}
