/*
 * Reads and writes one 32-bit word of DSP memory by hand. OnClick parses the edits, shows the
 * numbers back in a uniform form and asks the link; the answer to a read comes back as a posted
 * message that HandleCustomMessage shows. InitDialog registers the window with the link and
 * OnFinalMessage takes the registration back. Showing a number also saves it, so the settings
 * follow what is on screen.
 */
#include "dialogs/MemWrWnd.h"

#include <cstdio>

#include "frame/DebugLog.h"
#include "kit/Control.h"
#include "kit/Types.h"
#include "link/DeviceLink.h"
#include "link/Messages.h"
#include "link/ReplyRecords.h"
#include "platform/Settings.h"

namespace {

constexpr const char* kSection = "config";
constexpr const char* kAddrKey = "mem_addr";
constexpr const char* kDataKey = "mem_data";

// Eight digits with leading zeros: 31 gives "0x0000001f", ten characters and the terminator, which
// fits the buffer.
std::string Hex32(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

void Remember(const char* key, std::uint32_t v) {
    // Signed, so a word with the top bit set reads back through the same 32 bits. A
    // settings file that cannot be written leaves the window working on.
    platform::WriteProfileString(platform::SettingsFilePath(), kSection, key,
                                 std::to_string(static_cast<std::int32_t>(v)));
}

// Undoes the signed form of Remember: a stored -1 comes back as 0xffffffff. A missing key gives 0.
std::uint32_t Recall(const char* key) {
    return static_cast<std::uint32_t>(platform::ReadProfileInt(platform::SettingsFilePath(), kSection, key, 0));
}

}  // namespace

// An invalid digit gives 0 just as '0' does, so a caller that must tell them apart has to test the
// character first, as ParseCNumber does.
int DigitValue(char c, int radix) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v >= 0 && v < radix ? v : 0;
}

// "0x1F" gives 31, "017" gives 15 and "12ab" gives 12. "08" gives 0, because the leading zero
// selects octal and 8 ends the digits at once.
std::uint32_t ParseCNumber(std::string_view text) {
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '0') {
        radix = 8;
        text.remove_prefix(1);
    }
    auto isDigit = [radix](char c) {
        if (c >= '0' && c <= '7') return true;
        if (c == '8' || c == '9') return radix >= 10;
        return radix == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    };
    std::uint32_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) break;
        // Unsigned arithmetic makes the overflow well defined: "0x100000001" gives 1.
        value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(DigitValue(c, radix));
    }
    return value;
}

CMemWrWnd::CMemWrWnd() : DialogFrame(SysClosePolicy::EndProgram) {}

// Showing the recalled numbers writes them to the settings again unchanged. The handle goes to the
// link last, when the edits are ready to take a reply.
void CMemWrWnd::InitDialog() {
    mReadBtn = FindControl("read_btn");
    mWriteBtn = FindControl("write_btn");
    mAddrEdit = FindControl("addr_edit");
    mDataEdit = FindControl("data_edit");
    ShowMemAddr(Recall(kAddrKey));
    ShowMemData(Recall(kDataKey));
    if (mLink) mLink->mMemWnd = GetHandle();
}

// The address is saved even when the layout has no address edit.
void CMemWrWnd::ShowMemAddr(std::uint32_t address) {
    if (mAddrEdit) mAddrEdit->SetText(Hex32(address));
    Remember(kAddrKey, address);
}

void CMemWrWnd::ShowMemData(std::uint32_t data) {
    if (mDataEdit) mDataEdit->SetText(Hex32(data));
    Remember(kDataKey, data);
}

void CMemWrWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    if (msg.type == "setfocus") {
        const std::string name = msg.sender ? msg.sender->GetName() : std::string();
        DebugLog(L"on %S DUI_MSGTYPE_SETFOCUS\n", name);
    }
    DialogFrame::Notify(msg);
}

void CMemWrWnd::OnClick(kit::NotifyMsg& msg) {
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    if (kit::EqualsNoCase(name, "read_btn")) {
        // A missing edit parses as empty text and so means address 0. The parsed number is shown
        // back, so text such as "16" turns into "0x00000010" before the read.
        const std::uint32_t address = ParseCNumber(mAddrEdit ? mAddrEdit->GetText() : std::string());
        ShowMemAddr(address);
        DebugLog(L"read_btn read dsp mem, addr(0x%08x)\n", address);
        // Waits for the reply here; the reply itself arrives as a posted record.
        if (mLink) mLink->Get_MemData(address);
        return;
    }
    if (kit::EqualsNoCase(name, "write_btn")) {
        const std::uint32_t address = ParseCNumber(mAddrEdit ? mAddrEdit->GetText() : std::string());
        const std::uint32_t data = ParseCNumber(mDataEdit ? mDataEdit->GetText() : std::string());
        ShowMemAddr(address);
        ShowMemData(data);
        DebugLog(L"write_btn write dsp mem, addr(0x%08x), data(0x%08x)\n", address, data);
        if (mLink) mLink->Set_MemData(address, data, false);
        return;
    }
    DialogFrame::OnClick(msg);
}

std::intptr_t CMemWrWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                             platform::Payload* payload, bool& handled) {
    // The message counts as handled even when the payload is not the expected record; the edits
    // then stay as they are. The address shown is the one in the reply, which may differ from what
    // was typed since.
    if (msg == WM_READ_DSP_MEMORY) {
        handled = true;
        if (const auto* rec = platform::PayloadAs<DspMemDataRecord>(payload)) {
            DebugLog(L"mem data = addr(0x%08x), data(0x%08x)\n", rec->address, rec->data);
            ShowMemAddr(rec->address);
            ShowMemData(rec->data);
        }
        return 0;
    }
    return DialogFrame::HandleCustomMessage(msg, wParam, lParam, payload, handled);
}

void CMemWrWnd::OnFinalMessage() {
    // Only this window's own registration goes: a newer memory window keeps its slot.
    if (mLink) {
        // The exchange clears the slot only while it still holds this handle. It needs a variable
        // to compare with, because a failed exchange overwrites it with the handle found.
        platform::WindowHandle mine = GetLastHandle();
        mLink->mMemWnd.compare_exchange_strong(mine, 0);
    }
    DialogFrame::OnFinalMessage();
}

int OpenMemWrWnd(kit::WindowHandle owner, DeviceLink* link) {
    CMemWrWnd window;
    window.SetLink(link);
    return RunModal(window, owner, CMemWrWnd::kWindowName);
}
