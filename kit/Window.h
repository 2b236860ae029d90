#pragma once
// kit::WindowBase: the base of every window of the program. One Qt top-level widget per
// window; the kit draws everything else (frameless, skin-drawn caption). A press on the
// layout's caption area (outside interactive controls) moves the window, one on its size
// box resizes it; where the system refuses that (no window manager), the window follows
// the pointer itself until the release.
//
// Lifecycle:
//  - Create(owner, name, style) makes the native window, builds the layout named by
//    GetSkinFile() (a resource-list name such as "XML_MSG", or a file inside the skin),
//    calling CreateControl for tags the kit does not know, then calls InitWindow, all
//    inside Create. A layout that cannot be loaded gives an empty window (said on
//    standard error), not a failure. Returns the window's handle, 0 on failure.
//  - Close(code) posts WM_CLOSE(code). The default handling of WM_CLOSE destroys the
//    native window: owned windows are destroyed first, then WM_DESTROY is handled, then
//    OnFinalMessage is called. The object itself stays valid; it is deleted by whoever
//    owns it. Every call on a window whose native window is gone does nothing (returns
//    0/false/null).
//  - The system close (Alt+F4, the window manager's close button) arrives as
//    WM_SYSCOMMAND(SC_CLOSE); OnSysCommand decides: the default closes with code 0.
//
// Messages: every message for the window (posted ones, timers, input, WM_CLOSE, ...)
// goes through HandleMessage. The default HandleMessage first offers it to
// HandleCustomMessage, in arrival order; unless that sets `handled`, the kit handles it
// (input to the controls, WM_CLOSE destroys, WM_SYSCOMMAND to OnSysCommand, kit timers).
// A posted message's payload is borrowed during the call and freed afterwards.
//
// ShowModal shows the window, disables the owner, and runs a nested loop that keeps
// dispatching every window's posted messages, timers and device notices, until this
// window's native window is gone or a quit is requested (the quit stays requested, so
// the enclosing loops end too). A WM_CLOSE taken from the queue sets the result and
// releases the owner at once. The owner is re-enabled only when no modal child of it
// remains. Returns the close code (0 when the window went without a posted close).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Event.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "platform/Post.h"

class QWidget;

namespace kit {

class Control;
class WindowWidget;

using WindowHandle = platform::WindowHandle;

// Create styles.
constexpr std::uint32_t kStylePopup = 0x01;       // dialog: owned, no taskbar entry with kStyleToolWindow
constexpr std::uint32_t kStyleOverlapped = 0x02;  // top-level main window
constexpr std::uint32_t kStyleToolWindow = 0x04;
constexpr std::uint32_t kStyleFixedSize = 0x08;   // not resizable, no maximise
constexpr std::uint32_t kStyleVisible = 0x10;     // shown at once

// The builder's callback for tags the kit does not know (case-insensitive tag names).
class IBuilderCallback {
public:
    virtual ~IBuilderCallback() = default;
    virtual Control* CreateControl(std::string_view tag) = 0;
};

// Notification map: {type, control name (empty = any)} -> handler. Entries with a name
// are tried before the catch-all of the same type; the first match handles it.
class NotifyMap {
public:
    using Handler = std::function<void(NotifyMsg&)>;
    void On(std::string_view type, std::string_view controlName, Handler handler);
    bool Dispatch(NotifyMsg& msg) const;  // true when an entry handled it
    bool Empty() const { return mEntries.empty(); }

private:
    struct Entry {
        std::string type, name;
        Handler handler;
    };
    std::vector<Entry> mEntries;
};

class WindowBase : public INotify, public IBuilderCallback {
public:
    WindowBase();
    ~WindowBase() override;  // destroys the native window if it still exists
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // ---- hooks for the program's windows ----
    virtual std::string GetWindowClassName() const = 0;
    virtual std::string GetSkinFile() = 0;
    virtual void InitWindow() {}
    // Default: the window's NotifyMap, then the kit's own handling of "click" on
    // "closebtn" (Close(0)), "minbtn", "maxbtn", "restorebtn".
    void Notify(NotifyMsg& msg) override;
    virtual std::intptr_t HandleMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                        platform::Payload* payload);
    virtual std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam,
                                              std::intptr_t lParam, platform::Payload* payload,
                                              bool& handled);
    // Default: SC_CLOSE -> close with 0 (a WM_CLOSE(0) handled at once), SC_MINIMIZE,
    // SC_MAXIMIZE, SC_RESTORE change the window state. Set `handled` to replace that.
    virtual std::intptr_t OnSysCommand(std::uintptr_t command, bool& handled);
    virtual void OnFinalMessage() {}
    Control* CreateControl(std::string_view tag) override { (void)tag; return nullptr; }

    // ---- native window ----
    WindowHandle Create(WindowBase* owner, std::string_view name, std::uint32_t style,
                        int x = 0, int y = 0, int width = 0, int height = 0);
    bool IsWindow() const { return mWidget != nullptr; }
    WindowHandle GetHandle() const { return IsWindow() ? mHandle : 0; }
    // The handle given at Create, also after the native window is gone.
    WindowHandle GetLastHandle() const { return mHandle; }
    const std::string& GetCreationName() const { return mCreationName; }
    WindowBase* GetOwner() const;  // null when the owner's native window is gone
    QWidget* GetWidget() const;

    void CenterWindow();
    std::intptr_t ShowModal();
    bool IsModalRunning() const { return mModalDepth > 0; }
    void Close(std::uintptr_t code = 0);
    void DestroyWindow();
    void ShowWindow(bool show = true, bool takeFocus = true);
    bool IsShown() const;
    void Minimize();
    void Maximize();
    void Restore();
    bool IsMinimized() const;
    bool IsMaximized() const;
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void SetTitle(std::string_view title);
    std::string GetTitle() const;
    void ResizeClient(int width, int height);  // device pixels
    Rect GetWindowRect() const;                // screen coordinates
    void MoveWindow(int x, int y);
    Point ClientToScreen(Point pt) const;      // for placing pop-ups at a control

    // Synchronous message (HandleMessage at once); 0 when the native window is gone.
    std::intptr_t SendMessage(std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    // Queued message to this window; false (payload freed) when the native window is gone.
    bool PostMessage(std::uint32_t msg, std::uintptr_t wParam = 0,
                     std::unique_ptr<platform::Payload> payload = nullptr, std::intptr_t lParam = 0);

    // Program timers: periodic WM_TIMER(id) to HandleCustomMessage. Setting an id again
    // restarts it; at most one tick is ever pending. A period below 10 ms (0 too) runs
    // at 10 ms. Ids from 0x80000000 up are the kit's own and are refused here.
    bool SetTimer(std::uintptr_t id, std::uint32_t elapseMs);
    bool KillTimer(std::uintptr_t id);

    PaintManager& GetPaintManager() { return mManager; }
    const PaintManager& GetPaintManager() const { return mManager; }
    Control* FindControl(std::string_view name) const { return IsWindow() ? mManager.FindControl(name) : nullptr; }
    NotifyMap& GetNotifyMap() { return mNotifyMap; }

    // A loop that takes the input starts: a press held in this window (a control's
    // capture, a move or resize by the caption or the size box) ends here (kit-internal).
    void CancelInput();
    // The loop hands a posted message over here (kit-internal).
    void DeliverPosted(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                       platform::Payload* payload);

protected:
    // The kit's default handling of a "click" notification (closebtn, minbtn, ...).
    virtual void OnClick(NotifyMsg& msg);

private:
    friend class WindowWidget;
    void ReleaseOwner();
    void ApplyEnabled();
    // Owned windows, WM_DESTROY (only while the derived window still exists), the
    // registry, focus and capture, the owner, the native window.
    void TearDown(bool tellWindow);

    PaintManager mManager;
    NotifyMap mNotifyMap;
    WindowWidget* mWidget = nullptr;
    WindowHandle mHandle = 0;
    std::string mCreationName;
    WindowHandle mOwnerHandle = 0;
    std::uint32_t mStyle = 0;
    int mModalDepth = 0;
    int mModalChildren = 0;      // modal children currently holding this window disabled
    bool mHoldsOwner = false;    // this window's modal loop keeps its owner disabled
    std::intptr_t mModalResult = 0;
    bool mUserEnabled = true;
    bool mDestroying = false;
};

// The live window of a handle, or null (handles are never reused).
WindowBase* WindowFromHandle(WindowHandle handle);
// Live top-level windows created under `name` (case-insensitive), most recent first.
std::vector<WindowBase*> FindWindowsByName(std::string_view name);
std::vector<WindowBase*> AllWindows();

}  // namespace kit
