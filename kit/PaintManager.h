#pragma once
// kit::PaintManager: one per window. It holds the control tree, the window's look
// defaults (fonts by index, default colours, DPI), the focus/capture/hot state, control
// timers, and the notification dispatch to the window.
//
// Focus model: a press on an enabled, mouse-enabled control first moves the focus to it
// ("killfocus" to the old control, then "setfocus" to the new one), then the press is
// delivered. SetFocus on null, a hidden or a disabled control clears the focus (the old
// control still gets "killfocus"). Window activation changes send no focus notifications.
// Capture: the control that got the press receives every move and the release, also
// outside its rectangle, until the release, or until a loop that takes the input (a
// modal dialog) starts: then it is let go and loses its pressed look, silently. A press
// whose focus change ran such a loop (a "killfocus" handler's message box) is dropped.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>

#include "kit/Control.h"
#include "kit/Event.h"

class QWidget;
class QPainter;

namespace kit {

class Container;
class WindowBase;
struct ImageData;

// Receives a window's notifications (the window base is one).
class INotify {
public:
    virtual ~INotify() = default;
    virtual void Notify(NotifyMsg& msg) = 0;
};

class PaintManager {
public:
    explicit PaintManager(WindowBase* window);
    ~PaintManager();
    PaintManager(const PaintManager&) = delete;
    PaintManager& operator=(const PaintManager&) = delete;

    WindowBase* GetWindow() const { return mWindow; }
    QWidget* GetWidget() const;  // null once the native window is gone

    // The tree. AttachRoot takes ownership (a previous root is deleted).
    void AttachRoot(Control* root);
    Control* GetRoot() const { return mRoot; }
    // Called when a control joins/leaves the tree (names, focus, capture, hot).
    void InitControl(Control* control, Container* parent);
    void ReapControl(Control* control);
    void ForgetName(Control* control);  // before a rename

    // Look-ups. Null when missing.
    Control* FindControl(std::string_view name) const;
    Control* FindControl(Point pt) const;
    // The first control named `name` inside `parent`'s subtree.
    Control* FindSubControlByName(Control* parent, std::string_view name) const;

    // DPI: 64, 77, 96, 120, 144, 192, 288 and any other positive value. The scale percent
    // is DPI x 100 / 96 rounded (64 -> 67, 77 -> 80). Changing it rescales fonts, the
    // window's initial size and the layout.
    void SetDPI(int dpi);
    int GetDPI() const { return mDpi; }
    int GetScale() const { return mScale; }
    int Scale(int skinUnits) const;          // rounded; 0 stays 0
    Rect Scale(const Rect& skinUnits) const;
    Size Scale(Size skinUnits) const;

    // Fonts by index; -1 or an unknown index gives the default font. Sizes are skin pixels.
    void AddFont(int index, std::string_view family, int size, bool bold, bool underline,
                 bool italic, bool isDefault);
    QFont GetFont(int index) const;          // scaled for the DPI
    // Process-wide: maps a font face named by the skin to the face to use.
    static void SetFontFaceHook(std::function<std::string(std::string_view)> hook);
    Color GetDefaultTextColor() const { return mDefaultTextColor; }
    void SetDefaultTextColor(Color c) { mDefaultTextColor = c; }
    Color GetDefaultDisabledColor() const { return mDefaultDisabledColor; }
    void SetDefaultDisabledColor(Color c) { mDefaultDisabledColor = c; }
    // <Default name="Button" value="attr list"/>: applied to new controls of that class.
    void AddDefaultAttributeList(std::string_view controlClass, std::string_view list);
    std::string GetDefaultAttributeList(std::string_view controlClass) const;

    // Images by name through the skin (cached process-wide until Skin::Term).
    const ImageData* GetImage(std::string_view name) const;

    // Window geometry from the layout (skin units; the scaled values are applied).
    Size GetInitSize() const;  // scaled
    void SetInitSize(Size skinUnits);
    // The window's minimum/maximum size in device pixels, applied at once (0 = none).
    // The layout's "mininfo"/"maxinfo" are skin units and follow the DPI unless the
    // program set a size itself.
    void SetMinInfo(Size devicePixels);
    void SetMaxInfo(Size devicePixels);
    void SetSkinMinInfo(Size skinUnits);
    void SetSkinMaxInfo(Size skinUnits);
    Size GetMinInfo() const;
    Size GetMaxInfo() const;
    void SetCaptionRect(const Rect& skinUnits);  // bottom: caption height from the top
    Rect GetCaptionRect() const;                 // scaled
    void SetSizeBox(const Rect& skinUnits);
    Rect GetSizeBox() const;
    Size GetClientSize() const;

    // Focus and capture.
    Control* GetFocus() const { return mFocus; }
    void SetFocus(Control* control);
    Control* GetCapture() const { return mCapture; }
    void SetCapture(Control* control);
    void ReleaseCapture();
    // A loop that takes the input (a modal dialog) starts: the release will never come
    // here, so the captured control is let go and loses its pressed look, silently.
    void CancelCapture();
    Control* GetHot() const { return mHot; }

    // Control timers (ids private to the control; kit-internal window timer ids).
    bool SetTimer(Control* control, std::uint32_t id, std::uint32_t elapseMs);
    bool KillTimer(Control* control, std::uint32_t id);
    void KillTimers(Control* control);
    // Called by the window for a WM_TIMER of a kit-internal id. True when it was one.
    bool DispatchControlTimer(std::uintptr_t windowTimerId);

    // Cursor over the window.
    void SetCursor(Cursor cursor);

    // Notifications: synchronous to every notifier (the window first).
    void AddNotifier(INotify* notifier);
    void RemoveNotifier(INotify* notifier);
    void SendNotify(Control* sender, std::string_view type, std::uintptr_t wParam = 0,
                    std::intptr_t lParam = 0);
    void SendNotify(NotifyMsg& msg);

    // Relayout and repaint.
    void NeedUpdate();             // relayout the whole tree before the next paint
    void Invalidate();             // the whole client area
    void Invalidate(const Rect& rc);
    // Runs a pending layout now (tests and size changes call this).
    void UpdateLayout();
    bool IsLayoutPending() const { return mNeedLayout; }

    // Input from the native window. Returns true when the kit consumed it.
    bool HandleInput(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
    void Paint(QPainter& painter, const Rect& dirty);
    // The native window's client area changed size: relayout now, then "windowsize".
    void OnClientResized();
    // The native window went away: focus, capture and timers are dropped silently.
    void OnWindowGone();

private:
    friend class WindowBase;
    struct ControlTimer {
        Control* control;
        std::uint32_t localId;
        std::uintptr_t windowId;
    };
    void SetHot(Control* control, Point pt);
    void Deliver(Control* c, EventType type, Point pt, std::uint32_t mods, int wheel = 0);
    bool IsLive(Control* c) const;

    WindowBase* mWindow;
    Control* mRoot = nullptr;
    std::multimap<std::string, Control*, std::less<>> mNames;
    Control* mFocus = nullptr;
    Control* mCapture = nullptr;
    Control* mHot = nullptr;
    Point mLastMouse;
    Size mLastLayoutSize{-1, -1};
    int mDpi = 96, mScale = 100;
    struct FontSpec {
        std::string family;
        int size;
        bool bold, underline, italic;
    };
    std::map<int, FontSpec> mFonts;
    int mDefaultFont = -2;  // -2: none declared
    Color mDefaultTextColor = 0xFF000000, mDefaultDisabledColor = 0xFFA7A6AA;
    std::map<std::string, std::string> mDefaultAttributes;  // lower-case class
    void ApplyMinMax();
    Size mInitSize, mMinInfo, mMaxInfo, mMinSkin, mMaxSkin;
    Rect mCaption, mSizeBox;
    std::vector<ControlTimer> mTimers;
    std::vector<INotify*> mNotifiers;
    bool mNeedLayout = true;
};

}  // namespace kit
