#pragma once
// The input record the paint manager hands to Control::DoEvent, and the notification
// record controls send to their window.
#include <cstdint>
#include <string>

#include "kit/Types.h"

namespace kit {

class Control;

enum class EventType {
    MouseMove,     // with capture: every move, also outside the control
    MouseEnter,    // pointer entered the control (hot tracking)
    MouseLeave,
    ButtonDown,    // left press; the second press of a double click is DoubleClick instead
    ButtonUp,      // left release; goes to the capturing control
    DoubleClick,
    RightButtonDown,
    RightButtonUp,
    ContextMenu,
    ScrollWheel,   // wheelDelta > 0: turned up (away from the user)
    KeyDown,       // key: VK_ code
    KeyUp,
    Char,          // ch: Unicode code point
    SetFocus,
    KillFocus,
    SetCursor,     // the control may call PaintManager::SetCursor
    Timer,         // wParam: the control's timer id
};

struct Event {
    EventType type = EventType::MouseMove;
    Control* sender = nullptr;
    std::uint64_t timestamp = 0;   // platform::NowMs() when made
    Point ptMouse;                 // client coordinates
    std::uint32_t key = 0;
    char32_t ch = 0;
    int wheelDelta = 0;            // 120 per notch
    std::uint32_t modifiers = 0;   // kMod* bits
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// A notification: synchronous, delivered to the window's Notify while the sender's
// handler is still on the stack, so the window may call straight back into the sender.
struct NotifyMsg {
    std::string type;          // "click", "selectchanged", "setfocus", "windowsize", ...
    Control* sender = nullptr;
    std::uint64_t timestamp = 0;
    Point ptMouse;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::string virtualWnd;    // the sender's "virtualwnd" attribute, "" when none
};

}  // namespace kit
