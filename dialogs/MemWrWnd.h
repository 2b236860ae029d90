#pragma once
// CMemWrWnd: the DSP memory window, a debugging aid that reads or writes one 32-bit word
// of the DSP's memory. The last address and word are kept in the settings file
// ([config] "mem_addr", "mem_data", signed decimal) and shown again at the next opening.
// The system close ends the program.
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/base/DialogFrame.h"

class DeviceLink;

// C-style integer text: "0x"/"0X" hexadecimal, a leading "0" octal, else decimal; no
// sign. Digits run to the first character that is not one of the radix; none gives 0.
// The value wraps modulo 2^32.
std::uint32_t ParseCNumber(std::string_view text);
// The value of `c` as a digit of `radix` (8, 10 or 16), 0 when it is not one.
int DigitValue(char c, int radix);

class CMemWrWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "MemWrWnd";
    static constexpr const char* kWindowName = "memwrwnd";

    CMemWrWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_MEM_WR"; }

    // Before Create: the link the window reads and writes through and whose memory
    // replies it takes while open.
    void SetLink(DeviceLink* link) { mLink = link; }

    // The edit shows "0x%08x"; the settings key is rewritten with the signed value.
    void ShowMemAddr(std::uint32_t address);
    void ShowMemData(std::uint32_t data);

    void Notify(kit::NotifyMsg& msg) override;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;
    void OnFinalMessage() override;

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    kit::Control* mReadBtn = nullptr;
    kit::Control* mWriteBtn = nullptr;
    kit::Control* mAddrEdit = nullptr;
    kit::Control* mDataEdit = nullptr;
    DeviceLink* mLink = nullptr;
};

// Opens the memory window over `owner` for `link`; returns its close code.
int OpenMemWrWnd(kit::WindowHandle owner, DeviceLink* link);
