/*
 * The name goes from the caller's UTF-16 buffer into the edit as UTF-8 when the dialog starts, and
 * comes back through CopyNameToBuffer just before a confirm closes it, by Enter or by button.
 * CopyNameUnits makes the final cut to length, whatever the edit let in. The window keeps a
 * pointer to the buffer, so the buffer must outlive it.
 */
#include "dialogs/base/NameMsgWnd.h"

#include <algorithm>

#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "kit/Messages.h"
#include "kit/Types.h"
#include "kit/controls/Edit.h"
#include "platform/Text.h"

namespace {

constexpr int kNameUnits = CNameMsgWnd::kBufferUnits - 1;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// Removes every character whose code is 128 or above; true when anything went.
bool StripNonAscii(std::string& utf8) {
    // In UTF-8 every byte of a non-ASCII character is 0x80 or above, so testing single bytes
    // removes whole characters: 61 C3 A9 31 becomes 61 31.
    const auto end = std::remove_if(utf8.begin(), utf8.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (end == utf8.end()) return false;
    utf8.erase(end, utf8.end());
    return true;
}

}  // namespace

void CopyNameUnits(std::u16string_view name, char16_t (&buffer)[CNameMsgWnd::kBufferUnits]) {
    // Six letters and an emoji make 8 units: n starts at 7, name[6] is the high surrogate, and n
    // drops to 6.
    std::size_t n = std::min<std::size_t>(name.size(), kNameUnits);
    // A pair split by the cut would leave a lone high surrogate: keep the pair out.
    if (n > 0 && n < name.size() && IsHighSurrogate(name[n - 1])) --n;
    std::fill(std::begin(buffer), std::end(buffer), u'\0');
    std::copy_n(name.begin(), n, buffer);
}

CNameMsgWnd::CNameMsgWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

void CNameMsgWnd::InitDialog() {
    mNameEdit = FindControl("name_edt");
    if (!mNameEdit) return;
    if (auto* edit = dynamic_cast<kit::Edit*>(mNameEdit)) edit->SetMaxChar(kNameUnits);
    if (mBuffer) {
        const char16_t* b = *mBuffer;
        // The search stops at the buffer's end, so a buffer with no zero yields 8 units instead of
        // a read past it.
        const std::size_t len = std::find(b, b + kBufferUnits, u'\0') - b;
        mNameEdit->SetText(platform::Utf16ToUtf8({b, len}));
    }
}

void CNameMsgWnd::FocusName() {
    // This runs on every key press, so an edit that already has the focus is left alone.
    if (mNameEdit && !mNameEdit->IsFocused()) mNameEdit->SetFocus();
}

void CNameMsgWnd::CopyNameToBuffer() {
    if (!mBuffer || !mNameEdit) return;
    CopyNameUnits(platform::Utf8ToUtf16(mNameEdit->GetText()), *mBuffer);
}

void CNameMsgWnd::Notify(kit::NotifyMsg& msg) {
    if (msg.sender && msg.sender == mNameEdit) {
        if (msg.type == "return") {
            CopyNameToBuffer();
            Close(kDlgConfirm);
        } else if (msg.type == "textchanged" && CurModelCfg().mUNENABLE_INPUT_ZH) {
            std::string text = mNameEdit->GetText();
            // The text is set again only if something was removed, so a change notice raised by
            // SetText would find nothing to strip and end there.
            if (StripNonAscii(text)) {
                mNameEdit->SetText(text);
                if (auto* edit = dynamic_cast<kit::Edit*>(mNameEdit)) edit->SetSelEnd();
            }
        }
    }
    DialogFrame::Notify(msg);
}

std::intptr_t CNameMsgWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                               platform::Payload* payload, bool& handled) {
    // Typing lands in the name wherever the focus was.
    if (msg == kit::WM_KEYDOWN) FocusName();
    // `handled` is not set here, so the key still takes its usual way after the focus has moved.
    return DialogFrame::HandleCustomMessage(msg, wParam, lParam, payload, handled);
}

void CNameMsgWnd::OnClick(kit::NotifyMsg& msg) {
    if (msg.sender && kit::EqualsNoCase(msg.sender->GetName(), "confirm_btn")) {
        CopyNameToBuffer();
        Close(kDlgConfirm);
        return;
    }
    DialogFrame::OnClick(msg);
}

int ShowNameMsgWnd(kit::WindowHandle owner, char16_t (&buffer)[8]) {
    CNameMsgWnd window;
    window.SetNameBuffer(&buffer);
    return RunModal(window, owner, CNameMsgWnd::kWindowName, [&] { window.FocusName(); });
}
