#pragma once
// kit::Control: the base of everything in a window's control tree.
//
// Contract:
//  - Layout values set from XML or with the Set* calls below are skin units; the getters
//    marked "scaled" return device pixels for the window's DPI (PaintManager::Scale).
//  - Texts are UTF-8 and stored raw; "${key}" is resolved through the language table each
//    time the text is painted or measured (GetResolvedText), so a language switch
//    re-resolves every such text. GetText returns the raw text.
//  - Programmatic changes never notify. SendNotify delivers synchronously.
//  - Painting runs DoPaint, which calls the hooks in this fixed order: PaintBkColor,
//    PaintBkImage, PaintStatusImage, PaintForeColor, PaintForeImage, PaintText,
//    PaintBorder. Custom controls override any hook, or DoPaint itself.
//  - Input arrives through DoEvent; the base handles SetFocus/KillFocus (focused state),
//    MouseEnter/MouseLeave (hot state) and SetCursor (arrow).
//  - A container owns its children; a control is deleted by its parent.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit/Event.h"
#include "kit/Types.h"

class QPainter;
class QWidget;

namespace kit {

class Container;
class PaintManager;

// GetControlFlags bits.
constexpr std::uint32_t kFlagTabStop = 0x01;
constexpr std::uint32_t kFlagSetCursor = 0x02;  // wants EventType::SetCursor

// State bits (GetState): the same bits the skin's status images are chosen by.
constexpr std::uint32_t kStateFocused = 0x01;
constexpr std::uint32_t kStateSelected = 0x02;
constexpr std::uint32_t kStateDisabled = 0x04;
constexpr std::uint32_t kStateHot = 0x08;
constexpr std::uint32_t kStatePushed = 0x10;
constexpr std::uint32_t kStateReadOnly = 0x20;
constexpr std::uint32_t kStateCaptured = 0x40;

// Text style bits (the classic DT_* values, so 37 = centre | vcentre | single line).
constexpr std::uint32_t DT_LEFT = 0x0000;
constexpr std::uint32_t DT_TOP = 0x0000;
constexpr std::uint32_t DT_CENTER = 0x0001;
constexpr std::uint32_t DT_RIGHT = 0x0002;
constexpr std::uint32_t DT_VCENTER = 0x0004;
constexpr std::uint32_t DT_BOTTOM = 0x0008;
constexpr std::uint32_t DT_WORDBREAK = 0x0010;
constexpr std::uint32_t DT_SINGLELINE = 0x0020;
constexpr std::uint32_t DT_CALCRECT = 0x0400;
constexpr std::uint32_t DT_NOPREFIX = 0x0800;
constexpr std::uint32_t DT_END_ELLIPSIS = 0x8000;

enum class Cursor { Arrow, Hand, IBeam, SizeWE, SizeNS, SizeAll, SizeNWSE, SizeNESW, Wait };

class Control {
public:
    Control();
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Kind. GetInterface answers this for its own kind names (case-insensitive), else null.
    virtual std::string_view GetClass() const;               // "Control"
    virtual void* GetInterface(std::string_view name);        // "Control" -> this
    virtual std::uint32_t GetControlFlags() const;            // 0
    // Programmatic activation (buttons send "click" here). True when visible and enabled.
    virtual bool Activate();

    // Identity.
    const std::string& GetName() const { return mName; }
    virtual void SetName(std::string_view name);
    const std::string& GetUserData() const { return mUserData; }
    void SetUserData(std::string_view data) { mUserData = data; }
    std::uintptr_t GetTag() const { return mTag; }
    void SetTag(std::uintptr_t tag) { mTag = tag; }
    const std::string& GetVirtualWnd() const { return mVirtualWnd; }

    // Text (raw; see contract).
    virtual const std::string& GetText() const { return mText; }
    virtual void SetText(std::string_view text);
    std::string GetResolvedText() const;
    const std::string& GetToolTip() const { return mToolTip; }
    void SetToolTip(std::string_view tip) { mToolTip = tip; }

    // Tree.
    PaintManager* GetManager() const { return mManager; }
    Container* GetParent() const { return mParent; }
    // Attaches the control (and, for containers, its children) to a window. `init` runs
    // DoInit once the control is attached.
    virtual void SetManager(PaintManager* manager, Container* parent, bool init = true);
    virtual void DoInit() {}

    // Visibility and state. IsVisible is false also while a parent is hidden.
    virtual bool IsVisible() const { return mVisible && mInternVisible; }
    bool IsOwnVisible() const { return mVisible; }
    virtual void SetVisible(bool visible);
    virtual void SetInternVisible(bool visible);  // set by a hidden/shown parent
    virtual bool IsEnabled() const { return mEnabled; }
    virtual void SetEnabled(bool enabled);
    bool IsMouseEnabled() const { return mMouseEnabled; }
    void SetMouseEnabled(bool on) { mMouseEnabled = on; }
    bool IsKeyboardEnabled() const { return mKeyboardEnabled; }
    void SetKeyboardEnabled(bool on) { mKeyboardEnabled = on; }
    bool IsFocused() const { return (mState & kStateFocused) != 0; }
    // Asks the manager for the focus (a hidden or disabled control clears it instead).
    virtual void SetFocus();
    // The native child that takes the keyboard while this control has the focus (an edit
    // box being edited), else null.
    virtual QWidget* GetNativeFocusWidget() const { return nullptr; }
    bool IsHot() const { return (mState & kStateHot) != 0; }
    std::uint32_t GetState() const { return mState; }
    void SetStateBits(std::uint32_t bits, bool on);
    bool IsFloat() const { return mFloat; }
    void SetFloat(bool f);

    // Geometry. GetPos is the rectangle given by the last layout pass (device pixels).
    const Rect& GetPos() const { return mPos; }
    virtual void SetPos(const Rect& rc, bool needInvalidate = true);
    int GetWidth() const { return mPos.Width(); }
    int GetHeight() const { return mPos.Height(); }
    // Float position relative to the parent's top-left (skin units; "pos" attribute).
    const Rect& GetFloatPos() const { return mFloatPos; }
    void SetFloatPos(const Rect& rc);
    int GetFixedWidth() const;   // scaled; 0 = stretch
    int GetFixedHeight() const;  // scaled
    void SetFixedWidth(int w);   // skin units
    void SetFixedHeight(int h);
    int GetMinWidth() const;     // scaled
    int GetMaxWidth() const;     // scaled (a large value when unset)
    int GetMinHeight() const;
    int GetMaxHeight() const;
    void SetMinWidth(int v);
    void SetMaxWidth(int v);
    void SetMinHeight(int v);
    void SetMaxHeight(int v);
    Rect GetPadding() const;     // scaled outer margin
    void SetPadding(const Rect& rc);
    // The size this control wants inside `available` (device pixels); 0 = take what is given.
    virtual Size EstimateSize(Size available);

    // Look. Colours with alpha 0 are not painted.
    Color GetBkColor() const { return mBkColor; }
    void SetBkColor(Color c);
    const std::string& GetBkImage() const { return mBkImage; }
    void SetBkImage(std::string_view description);
    Color GetBorderColor() const { return mBorderColor; }
    void SetBorderColor(Color c);
    Color GetFocusBorderColor() const { return mFocusBorderColor; }
    void SetFocusBorderColor(Color c);
    int GetBorderSize() const;    // scaled, at least 1 when set
    void SetBorderSize(int size);  // skin units; 0 = no border
    Color GetTextColor() const { return mTextColor; }   // 0: the window's default
    void SetTextColor(Color c);
    Color GetDisabledTextColor() const { return mDisabledTextColor; }
    void SetDisabledTextColor(Color c);
    int GetFont() const { return mFont; }                // -1: the window's default font
    void SetFont(int index);
    Rect GetTextPadding() const;                         // scaled
    void SetTextPadding(const Rect& rc);
    std::uint32_t GetTextStyle() const { return mTextStyle; }
    void SetTextStyle(std::uint32_t dt);

    // Repaint / relayout requests (no-ops while detached or the window is gone).
    void Invalidate();
    void NeedUpdate();        // relayout this control's subtree
    void NeedParentUpdate();  // relayout the parent (a size change)

    // Input hook. Overrides call the base for what they do not handle.
    virtual void DoEvent(Event& event);
    // Sends a synchronous notification from this control to its window.
    void SendNotify(std::string_view type, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

    // XML attribute hook. Names are compared case-insensitively; unknown names are ignored.
    virtual void SetAttribute(std::string_view name, std::string_view value);
    // `name="value" name2="value2"` as one string.
    void ApplyAttributeList(std::string_view list);

    // Painting (device pixels; the painter is clipped to the window's dirty area).
    virtual void DoPaint(QPainter& painter, const Rect& paint);
    virtual void PaintBkColor(QPainter& painter);
    virtual void PaintBkImage(QPainter& painter);
    virtual void PaintStatusImage(QPainter& painter) { (void)painter; }
    virtual void PaintForeColor(QPainter& painter) { (void)painter; }
    virtual void PaintForeImage(QPainter& painter) { (void)painter; }
    virtual void PaintText(QPainter& painter);  // the resolved text with the text style
    virtual void PaintBorder(QPainter& painter);
    // Draws an image description (see Image.h) inside this control's rectangle. False
    // when nothing was drawn (empty description, image missing).
    bool DrawImage(QPainter& painter, std::string_view description, std::string_view modify = {});

    // Tree walks. FindControl visits this control (and children for containers) in
    // paint order; the first for which `match` is true wins.
    using Matcher = std::function<bool(Control*)>;
    virtual Control* FindControl(const Matcher& match);
    // The topmost visible, mouse-enabled control at `pt`, or null.
    virtual Control* FindAt(Point pt);

protected:
    // Scaling helper for subclasses: skin units to device pixels of this control's window.
    int Scale(int skinUnits) const;
    // The effective text colour (own, else the window's default; disabled variant when disabled).
    Color EffectiveTextColor() const;

    PaintManager* mManager = nullptr;
    Container* mParent = nullptr;
    std::string mName, mUserData, mText, mToolTip, mVirtualWnd;
    std::uintptr_t mTag = 0;
    bool mVisible = true, mInternVisible = true, mEnabled = true;
    bool mMouseEnabled = true, mKeyboardEnabled = true, mFloat = false;
    std::uint32_t mState = 0;
    Rect mPos, mFloatPos, mPadding, mTextPadding;
    int mFixedWidth = 0, mFixedHeight = 0;
    int mMinWidth = 0, mMinHeight = 0, mMaxWidth = 0, mMaxHeight = 0;  // 0 = unset
    Color mBkColor = 0, mBorderColor = 0, mFocusBorderColor = 0;
    Color mTextColor = 0, mDisabledTextColor = 0;
    int mBorderSize = 0, mFont = -1;
    std::uint32_t mTextStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    std::string mBkImage;
};

}  // namespace kit
