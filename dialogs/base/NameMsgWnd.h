#pragma once
// CNameMsgWnd: a one-line name entry ("name_edt", at most 7 characters). Enter in the
// edit or "confirm_btn" copies the name into the caller's buffer and answers 1;
// "third_btn" answers 2 and cancel, close and the system close 0, leaving it as it was.
// The buffer holds 8 UTF-16 units with the terminating zero; the copy keeps at most 7
// units, never half a surrogate pair. On models that take no input above code 127 such
// characters are removed as they are typed or pasted.
#include <string>

#include "dialogs/base/DialogFrame.h"

class CNameMsgWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "NameMsgWnd";
    static constexpr const char* kWindowName = "namemsgwnd";
    static constexpr int kBufferUnits = 8;

    CNameMsgWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_MSG_NAME"; }

    // Before Create: the buffer with the current name, which a confirm overwrites.
    void SetNameBuffer(char16_t (*buffer)[kBufferUnits]) { mBuffer = buffer; }
    // Puts the keyboard focus into the edit.
    void FocusName();

    void Notify(kit::NotifyMsg& msg) override;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    void CopyNameToBuffer();

    kit::Control* mNameEdit = nullptr;
    char16_t (*mBuffer)[kBufferUnits] = nullptr;
};

// Copies `name` into `buffer`: at most 7 units, cut before a surrogate pair that would not
// fit whole, zero-terminated, the rest zeroed.
void CopyNameUnits(std::u16string_view name, char16_t (&buffer)[CNameMsgWnd::kBufferUnits]);

int ShowNameMsgWnd(kit::WindowHandle owner, char16_t (&buffer)[8]);
