#pragma once
// Between the window base, the paint manager and the loop; not for program code.
#include <cstdint>

#include "platform/Post.h"

namespace kit {
class WindowBase;
}

namespace kit::detail {

constexpr std::uintptr_t kKitTimerBase = 0x80000000u;
constexpr std::uint32_t kMinTimerMs = 10;  // the shortest timer period

platform::WindowHandle NewHandle();
void RegisterWindow(WindowBase* window, platform::WindowHandle handle);
void UnregisterWindow(platform::WindowHandle handle);
// Window timers (program and kit ids alike); UI thread only.
bool SetTimer(platform::WindowHandle handle, std::uintptr_t id, std::uint32_t elapseMs);
bool KillTimer(platform::WindowHandle handle, std::uintptr_t id);
void KillAllTimers(platform::WindowHandle handle);
// How many kit loops (main and modal) are running on the stack, and how many were ever
// started (a change tells that a loop ran in between).
int LoopDepth();
unsigned LoopsStarted();
// How many native-window event handlers are on the stack; native windows of destroyed
// kit windows are deleted only when none is.
int& WidgetEventDepth();
void DeleteDeadWidgets();
// How many dispatches (native events, posted messages, sent messages, input, notifications)
// are on the stack. A control removed at depth N may still be used by those N frames; it
// is deleted only by a loop running below them.
int& DispatchDepth();
struct DispatchScope {
    DispatchScope() { ++DispatchDepth(); }
    ~DispatchScope() { --DispatchDepth(); }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

}  // namespace kit::detail
