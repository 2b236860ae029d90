/*
 * Runs pop-up menus as a chain of windows, one for each open level. Init creates the first window
 * and Show measures and places it. Opening a sub-menu moves an element's children into the layout
 * of a new window, and destroying that window moves them back, so the items exist once and have
 * one parent at a time. The tick map is kept by the root menu and found through the parent links.
 * A click closes the whole chain and then posts the command to the owner's window.
 */
#include "kit/controls/Menu.h"

#include <QPainter>
#include <QString>
#include <algorithm>

#include "kit/Image.h"
#include "kit/PaintManager.h"
#include "kit/Render.h"
#include "kit/controls/Popup.h"
#include "platform/Post.h"

namespace kit {

namespace {

// Cuts the text to fit the fixed buffer and always leaves room for the terminator: with N of 4,
// "abcde" is stored as "abc" and a 0.
template <std::size_t N>
void CopyUtf16(char16_t (&out)[N], std::string_view utf8) {
    const QString q = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(q.size()), N - 1);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(q.at(static_cast<int>(i)).unicode());
    out[n] = 0;
}

// Stops at the first 0 or at the end of the array, so a buffer filled to the brim is not read past
// its end.
template <std::size_t N>
std::string FromUtf16(const char16_t (&in)[N]) {
    std::size_t n = 0;
    while (n < N && in[n]) ++n;
    return QString::fromUtf16(in, static_cast<int>(n)).toStdString();
}

constexpr int kIconArea = 28;   // skin units left of the text: icon or tick
constexpr int kArrowArea = 16;  // right of the text: the sub-menu arrow

}  // namespace

// ---- MenuCommandInfo ----

MenuCommandInfo MenuCommandInfo::Make(std::string_view name, std::string_view userData, std::string_view text,
                                      bool checked) {
    MenuCommandInfo info;
    CopyUtf16(info.name, name);
    CopyUtf16(info.userData, userData);
    CopyUtf16(info.text, text);
    info.checked = checked ? 1 : 0;
    return info;
}

std::string MenuCommandInfo::Name() const { return FromUtf16(name); }
std::string MenuCommandInfo::UserData() const { return FromUtf16(userData); }
std::string MenuCommandInfo::Text() const { return FromUtf16(text); }

// ---- MenuLayout ----

std::string_view MenuLayout::GetClass() const { return "Menu"; }

void* MenuLayout::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Menu")) return this;
    return VerticalLayout::GetInterface(name);
}

void MenuLayout::SetPos(const Rect& rc, bool needInvalidate) {
    // The base must run first: it sets mPos and each item's vertical place, which the loop keeps
    // while it stretches the sides. In an inner width of 150 an item estimated at 90 becomes 150
    // wide, less its padding.
    VerticalLayout::SetPos(rc, needInvalidate);
    // An item's estimated width is its own text's; the menu is as wide as the widest.
    const Rect inner = mPos.Deflate(GetInset());
    for (int i = 0; i < GetCount(); ++i) {
        Control* c = GetItemAt(i);
        if (!c->IsOwnVisible() || c->IsFloat()) continue;
        const Rect pad = c->GetPadding();
        Rect r = c->GetPos();
        r.left = inner.left + pad.left;
        r.right = inner.right - pad.right;
        // Items that already fit are left alone, which spares them a second layout.
        if (r != c->GetPos()) c->SetPos(r, needInvalidate);
    }
}

// ---- MenuElement ----

MenuElement::MenuElement() {
    mFixedHeight = 26;
    mTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
}

std::string_view MenuElement::GetClass() const { return "MenuElement"; }

void* MenuElement::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "MenuElement")) return this;
    return Container::GetInterface(name);
}

std::uint32_t MenuElement::GetControlFlags() const { return IsEnabled() ? kFlagSetCursor : 0; }

void MenuElement::SetAttribute(std::string_view name, std::string_view value) {
    Size s;
    Color c = 0;
    if (EqualsNoCase(name, "icon")) SetIcon(value);
    else if (EqualsNoCase(name, "iconsize")) { if (ParseSize(value, s)) SetIconSize(s); }
    else if (EqualsNoCase(name, "checkable")) SetCheckable(ParseBool(value));
    else if (EqualsNoCase(name, "submenuleft")) SetSubMenuToLeft(ParseBool(value));
    else if (EqualsNoCase(name, "hotbkcolor")) { if (ParseColor(value, c)) mHotBkColor = c; }
    else Container::SetAttribute(name, value);
}

MenuWnd* MenuElement::Menu() const {
    // Null when the element has no manager or sits in a window that is not a menu; callers test
    // for it.
    return mManager ? dynamic_cast<MenuWnd*>(mManager->GetWindow()) : nullptr;
}

// The tick is not stored in the element but in the root menu's map under the element's name, so
// elements with the same name share it. A name missing from the map, or no map at all, reads as
// unchecked.
bool MenuElement::IsChecked() const {
    const MenuWnd* m = Menu();
    const MenuCheckMap* checks = m ? m->GetCheckMap() : nullptr;
    if (!checks) return false;
    auto it = checks->find(mName);
    return it != checks->end() && it->second;
}

void MenuElement::SetChecked(bool checked) {
    MenuWnd* m = Menu();
    if (MenuCheckMap* checks = m ? m->GetCheckMap() : nullptr) (*checks)[mName] = checked;
    Invalidate();
}

bool MenuElement::HasSubMenu() const {
    // While its sub-menu is open the items are in that window.
    const MenuWnd* m = Menu();
    // Without this test an element would lose its arrow while its sub-menu is open, because its
    // own child list is empty then.
    if (m && m->GetSubMenu() && m->GetSubMenu()->mFromElement == this) return true;
    return std::any_of(mItems.begin(), mItems.end(), [](Control* c) { return c->IsOwnVisible(); });
}

// The sub-items are shown by the sub-menu's window, never inside the element.
void MenuElement::SetPos(const Rect& rc, bool needInvalidate) { Control::SetPos(rc, needInvalidate); }
// The children have no place inside the element, so a hit is the element itself.
Control* MenuElement::FindAt(Point pt) { return Control::FindAt(pt); }

Size MenuElement::EstimateSize(Size available) {
    Size s = Control::EstimateSize(available);
    if (s.cx == 0) {
        const Size text = MeasureText(mManager, GetResolvedText(), mFont, mTextStyle);
        // At 100% scale and without padding, a text 100 wide gives 28 + 16 + 100 = 144. The icon
        // and arrow columns are counted even when empty, so the texts of all items line up.
        s.cx = Scale(kIconArea + kArrowArea) + text.cx + GetTextPadding().left + GetTextPadding().right;
    }
    return s;
}

void MenuElement::DoPaint(QPainter& painter, const Rect& paint) {
    if (paint.Intersect(mPos).IsEmpty()) return;
    PaintBkColor(painter);
    // Tests the alpha byte, so a hot colour that is fully transparent draws nothing.
    if (IsHot() && IsEnabled() && (mHotBkColor >> 24)) FillRect(painter, mPos, mHotBkColor);
    PaintBkImage(painter);
    const int area = Scale(kIconArea);
    // The icon and the tick share one column and the icon wins: a checked item with an icon shows
    // no tick.
    if (!mIcon.empty()) {
        const Size is{Scale(mIconSize.cx), Scale(mIconSize.cy)};
        // Centres the icon in its column: 16 wide in 28 leaves 6 on each side. Only left and top
        // are used from this rectangle.
        const Rect r{mPos.left + (area - is.cx) / 2, (mPos.top + mPos.bottom - is.cy) / 2, 0, 0};
        DrawImageDescription(painter, mManager, {r.left, r.top, r.left + is.cx, r.top + is.cy}, mIcon);
    } else if (IsChecked()) {
        const int cx = mPos.left + area / 2, cy = (mPos.top + mPos.bottom) / 2, u = Scale(4);
        const Color c = EffectiveTextColor();
        DrawLine(painter, {cx - u, cy}, {cx - u / 3, cy + u}, std::max(1, Scale(2)), c);
        DrawLine(painter, {cx - u / 3, cy + u}, {cx + u, cy - u}, std::max(1, Scale(2)), c);
    }
    Rect text = mPos.Deflate(GetTextPadding());
    text.left += area;
    text.right -= Scale(kArrowArea);
    DrawText(painter, mManager, text, GetResolvedText(), EffectiveTextColor(), mFont, mTextStyle);
    if (HasSubMenu()) {
        const int x = mPos.right - Scale(kArrowArea) / 2, y = (mPos.top + mPos.bottom) / 2, u = Scale(3);
        DrawLine(painter, {x - u / 2, y - u}, {x + u / 2, y}, 1, EffectiveTextColor());
        DrawLine(painter, {x + u / 2, y}, {x - u / 2, y + u}, 1, EffectiveTextColor());
    }
    PaintBorder(painter);
}

void MenuElement::DoEvent(Event& event) {
    MenuWnd* menu = Menu();
    switch (event.type) {
    case EventType::MouseEnter:
        // The base handles the event first; then entering an item without a sub-menu closes the
        // one a sibling had open.
        Container::DoEvent(event);
        if (menu && IsEnabled()) {
            if (HasSubMenu()) menu->OpenSubMenu(this);
            else menu->CloseSubMenu();
        }
        return;
    case EventType::ButtonUp:
        if (menu && IsEnabled() && mPos.Contains(event.ptMouse)) {
            if (HasSubMenu()) menu->OpenSubMenu(this);
            else menu->OnItemClick(this);  // may move this element: nothing after it
        }
        return;
    case EventType::SetCursor:
        if (mManager) mManager->SetCursor(Cursor::Arrow);
        return;
    default:
        Container::DoEvent(event);
    }
}

// ---- MenuWnd ----

MenuWnd::MenuWnd() = default;

// Closing the window and freeing the object are separate steps: destroying the sub-menu's window
// triggers the return of its items, which still needs both objects and this menu's elements.
MenuWnd::~MenuWnd() {
    // While the derived part still exists, so the sub-items go back to their elements.
    CloseSubMenu();
    mSub.reset();
    if (IsWindow()) DestroyWindow();
}

// Climbs the parent links, so a third-level menu reaches the first through the second. The tick
// map is read from there, since sub-menus are never given one.
MenuWnd* MenuWnd::Root() { return mParentMenu ? mParentMenu->Root() : this; }
const MenuWnd* MenuWnd::Root() const { return mParentMenu ? mParentMenu->Root() : this; }

MenuCheckMap* MenuWnd::GetCheckMap() const { return Root()->mChecks; }

bool MenuWnd::Init(WindowBase* owner, std::string_view file, Point screenPoint, MenuAnchor anchor,
                   MenuCheckMap* checks) {
    // One object drives one window at a time, and the owner must be live because its handle
    // becomes the target of the command.
    if (IsWindow() || !owner || !owner->IsWindow()) return false;
    // Stored before Create, so code that runs during creation already finds them set.
    mFile = file;
    mPoint = screenPoint;
    mAnchor = anchor;
    mChecks = checks;
    mTarget = owner->GetHandle();
    if (!Create(owner, "menuwnd", kStylePopup | kStyleToolWindow)) return false;
    MakePopup(*this);
    GetPaintManager().SetDPI(owner->GetPaintManager().GetDPI());
    // The root is later cast to a container without a check, so a skin whose root is not a menu is
    // refused here and its window taken down again.
    if (!GetPaintManager().GetRoot() || !GetPaintManager().GetRoot()->GetInterface("Menu")) {
        DestroyWindow();
        return false;
    }
    return true;
}

MenuElement* MenuWnd::FindItem(std::string_view name) {
    Control* root = GetPaintManager().GetRoot();
    // The open sub-menu is asked first, as its items are not under this root for now. The search
    // goes down through every open level.
    if (!root || name.empty()) return nullptr;
    // Also inside elements whose sub-menu is open elsewhere.
    if (MenuWnd* sub = GetSubMenu())
        if (MenuElement* e = sub->FindItem(name)) return e;
    Control* c = root->FindControl([name](Control* x) { return EqualsNoCase(x->GetName(), name); });
    // A control with the right name that is not a menu element gives null.
    return c ? static_cast<MenuElement*>(c->GetInterface("MenuElement")) : nullptr;
}

Size MenuWnd::MeasureMenu() {
    auto* root = static_cast<Container*>(GetPaintManager().GetRoot());
    if (!root) return {1, 1};
    const Rect inset = root->GetInset();
    // A fixed width on the root wins over the items' widths. For height, two items of 26 with a
    // child padding of 1 and insets of 4 above and below give 8 + 52 + 1 = 61.
    int width = root->GetFixedWidth(), height = inset.top + inset.bottom;
    const bool fixedWidth = width > 0;
    int shown = 0;
    for (int i = 0; i < root->GetCount(); ++i) {
        Control* c = root->GetItemAt(i);
        if (!c->IsOwnVisible()) continue;
        const Size s = c->EstimateSize({0, 0});
        const Rect pad = c->GetPadding();
        // An item that reports no height is counted as 26 skin units.
        height += (s.cy > 0 ? s.cy : GetPaintManager().Scale(26)) + pad.top + pad.bottom;
        if (!fixedWidth) width = std::max(width, s.cx + pad.left + pad.right + inset.left + inset.right);
        ++shown;
    }
    if (shown > 1) height += root->GetChildPadding() * (shown - 1);
    const int bw = root->GetBorderSize();
    return {std::max(1, width + (fixedWidth ? 0 : 2 * bw)), std::max(1, height)};
}

void MenuWnd::Show() {
    if (!IsWindow()) return;
    const Size s = MeasureMenu();
    int x = mPoint.x, y = mPoint.y;
    // The anchor names the corner of the menu that sits on the point: a 150 by 61 menu anchored
    // bottom right at 500, 400 starts at 350, 339.
    if (mAnchor == MenuAnchor::TopRight || mAnchor == MenuAnchor::BottomRight) x -= s.cx;
    if (mAnchor == MenuAnchor::BottomLeft || mAnchor == MenuAnchor::BottomRight) y -= s.cy;
    const Rect work = WorkAreaAt(mPoint);
    // The left and top limits are applied last, so a menu larger than the work area keeps its top
    // left corner visible and runs over at the far side.
    x = std::max(work.left, std::min(x, work.right - s.cx));
    y = std::max(work.top, std::min(y, work.bottom - s.cy));
    ResizeClient(s.cx, s.cy);
    MoveWindow(x, y);
    ShowWindow(true);
    GetPaintManager().NeedUpdate();
    GetPaintManager().UpdateLayout();
}

void MenuWnd::CloseMenu() {
    MenuWnd* root = Root();
    // Owned windows (the sub-menus) go first, and give their items back.
    if (root->IsWindow()) root->DestroyWindow();
}

// Destroys only the window. The object stays in mSub until the next sub-menu replaces it or this
// menu is destroyed.
void MenuWnd::CloseSubMenu() {
    if (mSub && mSub->IsWindow()) mSub->DestroyWindow();
}

void MenuWnd::OpenSubMenu(MenuElement* element) {
    if (!IsWindow() || !element) return;
    // Moving over the element again must not rebuild a sub-menu that is already open for it.
    if (GetSubMenu() && mSub->mFromElement == element) return;
    // The previous sub-menu gives its items back before a new one is built.
    CloseSubMenu();
    auto sub = std::make_unique<MenuWnd>();
    sub->mParentMenu = this;
    sub->mTarget = mTarget;
    // Creation comes before any item is moved, so on failure the element still has all its
    // children.
    if (!sub->Create(this, "menuwnd", kStylePopup | kStyleToolWindow)) return;
    MakePopup(*sub);
    sub->GetPaintManager().SetDPI(GetPaintManager().GetDPI());
    auto* layout = new MenuLayout;
    if (auto* mine = static_cast<Container*>(GetPaintManager().GetRoot())) {
        layout->SetBkColor(mine->GetBkColor());
        layout->SetBorderColor(mine->GetBorderColor());
        // Skin units again: the getters are scaled.
        const int scale = std::max(1, GetPaintManager().GetScale());
        // At a scale of 150 a border of 2 skin units reads as 3, and 3 * 100 / 150 gives 2 again;
        // passing 3 on would scale it twice.
        layout->SetBorderSize(mine->GetBorderSize() * 100 / scale);
        const Rect in = mine->GetInset();
        layout->SetInset({in.left * 100 / scale, in.top * 100 / scale, in.right * 100 / scale, in.bottom * 100 / scale});
    }
    sub->GetPaintManager().AttachRoot(layout);
    while (element->GetCount() > 0) layout->Add(element->Detach(element->GetItemAt(0)));
    // Records where the items must return to, and also tells HasSubMenu which element they came
    // from.
    sub->mFromElement = element;
    // Frees the previous sub-menu object. That can be the very one that forwarded the current
    // mouse message, which is why its handler touches nothing after forwarding.
    mSub = std::move(sub);

    const Rect er = ScreenRectOf(element);
    const Rect me = GetWindowRect();
    const Size s = mSub->MeasureMenu();
    const Rect work = WorkAreaAt({er.right, er.top});
    int x = me.right;
    // Flips to the left side when the right has no room: with this menu from 800 to 950, a
    // sub-menu 120 wide would end at 1070, so on a screen ending at 1000 it starts at 680.
    if (element->IsSubMenuToLeft() || x + s.cx > work.right) x = me.left - s.cx;
    x = std::max(work.left, std::min(x, work.right - s.cx));
    // Raised by the top inset so that the first sub-item lines up with the element it opened from.
    const int y = std::max(work.top, std::min(er.top - layout->GetInset().top, work.bottom - s.cy));
    mSub->mPoint = {x, y};
    mSub->mAnchor = MenuAnchor::TopLeft;
    mSub->Show();
}

// Does nothing for a root menu or on a second call, since the link is cleared at the end. Taking
// index 0 each time keeps the items in their order.
void MenuWnd::ReturnSubItems() {
    if (!mFromElement) return;
    auto* layout = static_cast<Container*>(GetPaintManager().GetRoot());
    if (layout)
        while (layout->GetCount() > 0) mFromElement->Add(layout->Detach(layout->GetItemAt(0)));
    mFromElement = nullptr;
}

void MenuWnd::OnItemClick(MenuElement* element) {
    MenuWnd* root = Root();
    MenuCheckMap* checks = root->mChecks;
    // Everything the message needs is copied before the menu closes, because closing moves the
    // items and may end the life of the element and this window.
    const std::string name = element->GetName();
    bool checked = false;
    if (checks) {
        auto it = checks->find(name);
        // An item that is not checkable still reports the state stored under its name. A checkable
        // one is flipped first, so the message carries the new state: false in the map becomes
        // true in both places.
        checked = it != checks->end() && it->second;
        if (element->IsCheckable()) {
            checked = !checked;
            (*checks)[name] = checked;
        }
    }
    const MenuCommandInfo info =
        MenuCommandInfo::Make(name, element->GetUserData(), element->GetResolvedText(), checked);
    const WindowHandle target = root->mTarget;
    // Closed before posting, so the menu windows are gone when the owner handles the command. The
    // message goes to a window handle and does not depend on this object.
    root->CloseMenu();
    platform::PostMessageTo(target, WM_MENU_COMMAND, 0, platform::MakePayload(info));
}

std::intptr_t MenuWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                           platform::Payload*, bool& handled) {
    switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The newest pop-up gets all pointer input while it is open: what lands on a
        // parent menu belongs to that menu, and a press outside every menu closes them.
        const Size client = GetPaintManager().GetClientSize();
        const Point pt{PointParamX(lParam), PointParamY(lParam)};
        // The far edges are outside: a client 150 wide takes x from 0 to 149. Input inside is left
        // unhandled for the normal route.
        if (pt.x >= 0 && pt.y >= 0 && pt.x < client.cx && pt.y < client.cy) return 0;
        const Point screen = ClientToScreen(pt);
        // The nearest parent comes first, so where menus overlap the deeper level gets the input.
        for (MenuWnd* p = mParentMenu; p; p = p->mParentMenu) {
            if (!p->IsWindow() || !p->GetWindowRect().Contains(screen)) continue;
            handled = true;
            const Rect r = p->GetWindowRect();
            // May close this sub-menu and delete this object: nothing after it.
            p->HandleMessage(msg, wParam, MakePointParam(screen.x - r.left, screen.y - r.top), nullptr);
            return 0;
        }
        // Moves and releases outside every menu are left alone; only a press closes the chain.
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
            handled = true;
            CloseMenu();
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            handled = true;
            // Escape goes back one level at a time, and in the first menu closes everything.
            if (mParentMenu) DestroyWindow();
            else CloseMenu();
        }
        return 0;
    case WM_DESTROY:
        // Order matters: a deeper sub-menu first returns its items to elements of this window, and
        // only then do those elements go back to their own parent.
        CloseSubMenu();
        ReturnSubItems();
        return 0;
    default:
        return 0;
    }
}

}  // namespace kit
