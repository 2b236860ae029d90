#pragma once
// Message numbers, key codes and system-command codes the program's windows see in
// HandleMessage / HandleCustomMessage. The values are the classic ones, so code written
// against them keeps its numbers; nothing here talks to any native window system.
#include <cstdint>
#include <string>

#include "platform/Post.h"

namespace kit {

using platform::WM_USER;  // 0x0400: program-defined messages are WM_USER + n

constexpr std::uint32_t WM_CREATE = 0x0001;
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_SIZE = 0x0005;         // wParam: SIZE_*; lParam: MakePointParam(width, height)
constexpr std::uint32_t WM_ACTIVATE = 0x0006;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_CLOSE = 0x0010;        // wParam: close code (ShowModal's result)
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;   // wParam: 1 shown, 0 hidden
constexpr std::uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;      // wParam: VK_ code; lParam: modifier bits (kMod*)
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;         // wParam: Unicode code point
constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;   // wParam: SC_ code
constexpr std::uint32_t WM_TIMER = 0x0113;        // wParam: timer id
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;    // mouse messages: lParam = MakePointParam(x, y)
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;   // wParam: signed delta (120 per notch, + away from user)
constexpr std::uint32_t WM_DEVICECHANGE = 0x0219; // wParam: DBT_ code; payload: platform::HidDeviceChange
constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;

// WM_SIZE states.
constexpr std::uintptr_t SIZE_RESTORED = 0;
constexpr std::uintptr_t SIZE_MINIMIZED = 1;
constexpr std::uintptr_t SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND codes.
constexpr std::uintptr_t SC_MINIMIZE = 0xF020;
constexpr std::uintptr_t SC_MAXIMIZE = 0xF030;
constexpr std::uintptr_t SC_CLOSE = 0xF060;
constexpr std::uintptr_t SC_RESTORE = 0xF120;

// WM_DEVICECHANGE codes.
constexpr std::uintptr_t DBT_DEVNODES_CHANGED = 0x0007;
constexpr std::uintptr_t DBT_DEVICEARRIVAL = 0x8000;
constexpr std::uintptr_t DBT_DEVICEREMOVECOMPLETE = 0x8004;

// Messages the kit uses for itself; above every WM_USER + n the program uses.
constexpr std::uint32_t WM_KIT_FIRST = 0x7F00;
constexpr std::uint32_t WM_KIT_CALL = 0x7F01;  // payload: std::function<void()>, run on delivery

// Key codes (wParam of WM_KEYDOWN). Letters and digits are their upper-case ASCII codes.
constexpr std::uint32_t VK_BACK = 0x08;
constexpr std::uint32_t VK_TAB = 0x09;
constexpr std::uint32_t VK_RETURN = 0x0D;
constexpr std::uint32_t VK_SHIFT = 0x10;
constexpr std::uint32_t VK_CONTROL = 0x11;
constexpr std::uint32_t VK_MENU = 0x12;
constexpr std::uint32_t VK_ESCAPE = 0x1B;
constexpr std::uint32_t VK_SPACE = 0x20;
constexpr std::uint32_t VK_PRIOR = 0x21;
constexpr std::uint32_t VK_NEXT = 0x22;
constexpr std::uint32_t VK_END = 0x23;
constexpr std::uint32_t VK_HOME = 0x24;
constexpr std::uint32_t VK_LEFT = 0x25;
constexpr std::uint32_t VK_UP = 0x26;
constexpr std::uint32_t VK_RIGHT = 0x27;
constexpr std::uint32_t VK_DOWN = 0x28;
constexpr std::uint32_t VK_DELETE = 0x2E;
constexpr std::uint32_t VK_F1 = 0x70;
constexpr std::uint32_t VK_F4 = 0x73;

// Modifier and button bits (Event::modifiers, lParam of key messages).
constexpr std::uint32_t kModShift = 0x01;
constexpr std::uint32_t kModControl = 0x02;
constexpr std::uint32_t kModAlt = 0x04;
constexpr std::uint32_t kModLeftButton = 0x10;
constexpr std::uint32_t kModRightButton = 0x20;

inline std::intptr_t MakePointParam(int x, int y) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                      static_cast<std::uint32_t>(x & 0xFFFF));
}
inline int PointParamX(std::intptr_t l) { return static_cast<std::int16_t>(l & 0xFFFF); }
inline int PointParamY(std::intptr_t l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

}  // namespace kit
