/*
 * Runs the closed box and the list that drops from it. A press or key reaches Activate, which
 * builds a fresh ComboWnd; its Open creates the pop-up and roots a view in it that holds no copy
 * of the items but asks the combo for them at each step. A choice made by mouse or Return comes
 * back through OnDropChoice, which closes the pop-up and then calls SelectItem. Rows, the hot row
 * and the selection are all item indices of the combo, so whatever removes items closes the list
 * first and then corrects mCurSel.
 */
#include "kit/controls/Combo.h"

#include <QPainter>
#include <algorithm>

#include "kit/Image.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/Render.h"
#include "kit/controls/Popup.h"

namespace kit {

namespace {

// Rows of the drop list: the combo's visible items, drawn with the combo window's fonts.
class ComboListView final : public Control {
public:
    explicit ComboListView(Combo* combo) : mCombo(combo) {}
    std::string_view GetClass() const override { return "ComboList"; }

    // Gives item indices, not row positions: of items 0, 1 and 2 with 1 hidden it returns {0, 2}.
    // The other methods walk this list, so hidden items take no space and can't be hit.
    std::vector<int> Rows() const {
        std::vector<int> rows;
        for (int i = 0; i < mCombo->GetCount(); ++i)
            if (mCombo->GetItemAt(i)->IsOwnVisible()) rows.push_back(i);
        return rows;
    }
    // A fixed height above 0 is used as it stands; otherwise the row is 22 units, scaled by the
    // combo's manager when it has one.
    int RowHeight(int item) const {
        Control* c = mCombo->GetItemAt(item);
        const int h = c ? c->GetFixedHeight() : 0;
        return h > 0 ? h : (mCombo->GetManager() ? mCombo->GetManager()->Scale(22) : 22);
    }
    int ContentHeight() const {
        int h = 0;
        for (int i : Rows()) h += RowHeight(i);
        return h;
    }
    // Adds up row heights from the scrolled top: with 22-pixel rows and scroll 30, the third row
    // starts at mPos.top - 30 + 44, so 14 below the top. An item without a row gives an empty
    // rectangle.
    Rect ItemRect(int item) const {
        int y = mPos.top - scroll;
        for (int i : Rows()) {
            const int h = RowHeight(i);
            if (i == item) return {mPos.left, y, mPos.right, y + h};
            y += h;
        }
        return {};
    }
    // The view is tested first, because rows scrolled out still have rectangles above or below it.
    // Returns -1 when no row is hit.
    int ItemAt(Point pt) const {
        if (!mPos.Contains(pt)) return -1;
        for (int i : Rows())
            if (ItemRect(i).Contains(pt)) return i;
        return -1;
    }
    void SetHot(int item) {
        if (item == hot) return;
        hot = item;
        Invalidate();
    }
    // Shifts by the smallest amount that shows the row: with the view at 0 to 100 and a row at 88
    // to 110, scroll grows by 10. A row already in view moves nothing.
    void ScrollToShow(int item) {
        const Rect r = ItemRect(item);
        if (r.IsEmpty()) return;
        if (r.top < mPos.top) scroll -= mPos.top - r.top;
        else if (r.bottom > mPos.bottom) scroll += r.bottom - mPos.bottom;
        Invalidate();
    }
    // Starts from the hot row, or from the current selection when none is hot. If neither is a
    // row, the start lies just outside the list, so Down lands on the first row and Up on the
    // last. The clamp stops at the ends instead of wrapping.
    void MoveHot(int delta) {
        const std::vector<int> rows = Rows();
        if (rows.empty()) return;
        auto it = std::find(rows.begin(), rows.end(), hot >= 0 ? hot : mCombo->GetCurSel());
        int pos = it == rows.end() ? (delta > 0 ? -1 : static_cast<int>(rows.size())) : static_cast<int>(it - rows.begin());
        pos = std::clamp(pos + delta, 0, static_cast<int>(rows.size()) - 1);
        SetHot(rows[static_cast<std::size_t>(pos)]);
        ScrollToShow(hot);
    }

    void DoEvent(Event& e) override {
        switch (e.type) {
        case EventType::MouseMove: SetHot(ItemAt(e.ptMouse)); return;
        case EventType::MouseLeave: SetHot(-1); return;
        case EventType::ButtonUp: {
            const int item = ItemAt(e.ptMouse);
            Control* c = mCombo->GetItemAt(item);
            // A disabled item or a release beside the rows leaves the list open. OnDropChoice
            // destroys the window this view lives in, so nothing of the view is used after it.
            if (c && c->IsEnabled()) mCombo->OnDropChoice(item);
            return;
        }
        case EventType::ScrollWheel: {
            // One wheel event moves one row, whatever the size of its delta, by the height of the
            // hot row or of item 0. Content of 220 in a view of 100 can scroll from 0 to 120; a
            // list that fits has range 0 and stays put.
            const int range = std::max(0, ContentHeight() - mPos.Height());
            scroll = std::clamp(scroll - (e.wheelDelta > 0 ? 1 : -1) * RowHeight(std::max(0, hot)), 0, range);
            Invalidate();
            return;
        }
        default: Control::DoEvent(e);
        }
    }
    void DoPaint(QPainter& painter, const Rect& paint) override {
        Control::DoPaint(painter, paint);
        PaintManager* fonts = mCombo->GetManager();
        for (int i : Rows()) {
            const Rect r = ItemRect(i);
            if (r.Intersect(mPos).IsEmpty()) continue;
            // An item that offers no ListLabelElement keeps its space in the list but is not
            // drawn.
            auto* item = static_cast<ListLabelElement*>(mCombo->GetItemAt(i)->GetInterface("ListLabelElement"));
            if (item) item->PaintRow(painter, r, mCombo->GetItemLook(), fonts, i == hot, i == mCombo->GetCurSel());
        }
    }

    Combo* mCombo;
    // hot is an item index, -1 for none; scroll is the number of pixels hidden above the view's
    // top.
    int hot = -1, scroll = 0;
};

// Null while no list view is the window's root, so callers must check the result.
ComboListView* ViewOf(const ComboWnd* w) {
    return w ? dynamic_cast<ComboListView*>(const_cast<ComboWnd*>(w)->GetPaintManager().GetRoot()) : nullptr;
}

}  // namespace

// ---- the drop window ----

bool ComboWnd::Open() {
    // The combo must sit in a window that already exists, since that window owns the pop-up. On
    // false, Activate throws the object away.
    PaintManager* owner = mCombo->GetManager();
    if (!owner || !owner->GetWindow() || !owner->GetWidget()) return false;
    if (!Create(owner->GetWindow(), "combownd", kStylePopup | kStyleToolWindow)) return false;
    MakePopup(*this);
    GetPaintManager().SetDPI(owner->GetDPI());
    auto* view = new ComboListView(mCombo);
    view->SetBkColor(0xFFFFFFFF);
    view->SetBorderColor(0xFF808080);
    view->SetBorderSize(1);
    GetPaintManager().AttachRoot(view);

    const Rect combo = ScreenRectOf(mCombo);
    const Size box = owner->Scale(mCombo->GetDropBoxSize());
    // A box width of 0 takes the combo's width. The box height is only an upper limit: ten rows of
    // 22 with a limit of 100 give 100, and the rest is reached by scrolling. A list without rows
    // still opens one row high.
    const int width = box.cx > 0 ? box.cx : combo.Width();
    int height = view->ContentHeight();
    if (box.cy > 0) height = std::min(height, box.cy);
    if (height <= 0) height = owner->Scale(22);
    const Rect work = WorkAreaAt({combo.left, combo.bottom});
    int top = combo.bottom;
    // Flips above the combo only when the list doesn't fit below and does fit above: work area 0
    // to 1000, combo 950 to 980, height 100 gives 1080 > 1000, so top becomes 850. If neither side
    // has room it stays below.
    if (top + height > work.bottom && combo.top - height >= work.top) top = combo.top - height;
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp
    // requires, when the list is wider than the work area.
    const int left = std::clamp(combo.left, work.left, std::max(work.left, work.right - width));
    ResizeClient(std::max(1, width), height);
    MoveWindow(left, top);
    view->hot = mCombo->GetCurSel();
    ShowWindow(true);
    GetPaintManager().UpdateLayout();
    // Must follow UpdateLayout: it compares the row with the view's position.
    view->ScrollToShow(view->hot);
    return true;
}

// The IsWindow test matters because this object outlives its native window: after CloseDrop it
// stays until the next Activate replaces it.
Rect ComboWnd::ItemRect(int index) const {
    const ComboListView* v = ViewOf(this);
    return v && IsWindow() ? v->ItemRect(index) : Rect{};
}

// A press inside the list leaves handled untouched, so it goes on to the view as a normal event.
// Keys are all marked handled, including those that do nothing here.
std::intptr_t ComboWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                            platform::Payload*, bool& handled) {
    ComboListView* view = ViewOf(this);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The pop-up gets every press while it is open: one outside it closes it.
        const Size client = GetPaintManager().GetClientSize();
        const Point pt{PointParamX(lParam), PointParamY(lParam)};
        if (pt.x < 0 || pt.y < 0 || pt.x >= client.cx || pt.y >= client.cy) {
            handled = true;
            // The first press of a double click on the combo opened this list, so the
            // second one arrives here: it is still the combo's double click.
            const bool onCombo = msg == WM_LBUTTONDBLCLK && ScreenRectOf(mCombo).Contains(ClientToScreen(pt));
            // Copied to a local so that nothing after CloseDrop has to read this window's members.
            Combo* combo = mCombo;
            combo->CloseDrop();
            if (onCombo && combo->IsEnabled()) combo->SendNotify("dbclick");
        }
        return 0;
    }
    case WM_KEYDOWN:
        handled = true;
        if (!view) return 0;
        if (wParam == VK_ESCAPE) mCombo->CloseDrop();
        else if (wParam == VK_UP) view->MoveHot(-1);
        else if (wParam == VK_DOWN) view->MoveHot(1);
        else if (wParam == VK_RETURN && view->hot >= 0) mCombo->OnDropChoice(view->hot);
        return 0;
    default:
        return 0;
    }
}

// ---- Combo ----

Combo::Combo() { mTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT; mTextPadding = {4, 0, 4, 0}; }

// mDrop is declared before the look and the selection, so by default it would be destroyed after
// them. Resetting it here takes the pop-up down while everything its view reads still exists.
Combo::~Combo() { mDrop.reset(); }

std::string_view Combo::GetClass() const { return "Combo"; }

void* Combo::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Combo")) return this;
    return Container::GetInterface(name);
}

std::uint32_t Combo::GetControlFlags() const { return IsEnabled() ? kFlagTabStop | kFlagSetCursor : 0; }

bool Combo::IsDropOpen() const { return mDrop && mDrop->IsWindow(); }

ComboWnd* Combo::GetDropWindow() const { return IsDropOpen() ? mDrop.get() : nullptr; }

// Destroys the native window but keeps the ComboWnd object, because this is called from handlers
// of that window and its view. The repaint is needed since an open list shows the pushed image.
void Combo::CloseDrop() {
    if (IsDropOpen()) mDrop->DestroyWindow();
    Invalidate();
}

// Calling it with the list open changes nothing and returns true. "dropdown" goes out last, so a
// handler sees the list open.
bool Combo::Activate() {
    if (!Container::Activate()) return false;
    if (IsDropOpen()) return true;
    mDrop = std::make_unique<ComboWnd>(this);
    if (!mDrop->Open()) {
        mDrop.reset();
        return false;
    }
    // The open pop-up takes the pointer, so this window may never see the release.
    SetStateBits(kStatePushed, false);
    if (mManager && mManager->GetCapture() == this) mManager->ReleaseCapture();
    SendNotify("dropdown");
    return true;
}

void Combo::OnDropChoice(int index) {
    // The list goes first, so an "itemselect" handler sees the combo closed.
    CloseDrop();
    SelectItem(index, false, true);
}

// An index without an item returns false and keeps the selection, so this can't be used to clear
// it. Choosing the current index again returns true without a notification, though focus is still
// taken if asked for. The notification comes after the state bits and mCurSel agree.
bool Combo::SelectItem(int index, bool takeFocus, bool notify) {
    Control* item = GetItemAt(index);
    if (!item) return false;
    if (takeFocus) SetFocus();
    if (index == mCurSel) return true;
    const int old = mCurSel;
    if (Control* prev = GetItemAt(old)) prev->SetStateBits(kStateSelected, false);
    mCurSel = index;
    item->SetStateBits(kStateSelected, true);
    Invalidate();
    if (notify) SendNotify("itemselect", static_cast<std::uintptr_t>(index), old);
    return true;
}

bool Combo::Remove(Control* child) {
    // The index has to be read before the child leaves the container. With item 3 selected,
    // removing item 1 makes mCurSel 2, removing item 3 makes it -1, and removing item 5 leaves it.
    const int i = GetItemIndex(child);
    if (i < 0) return false;
    CloseDrop();
    if (!Container::Remove(child)) return false;
    if (i == mCurSel) mCurSel = -1;
    else if (i < mCurSel) --mCurSel;
    Invalidate();
    return true;
}

bool Combo::RemoveAt(int index) {
    Control* c = GetItemAt(index);
    return c && Remove(c);
}

void Combo::RemoveAll() {
    CloseDrop();
    Container::RemoveAll();
    mCurSel = -1;
    Invalidate();
}

ListLabelElement* Combo::AddItem(std::string_view text, std::string_view userData) {
    auto* item = new ListLabelElement;
    item->SetText(text);
    item->SetUserData(userData);
    Add(item);
    return item;
}

// The reference may point into the selected item, so don't keep it past that item's removal.
const std::string& Combo::GetText() const {
    if (Control* item = GetItemAt(mCurSel)) return item->GetText();
    return Container::GetText();
}

void Combo::DoEvent(Event& event) {
    switch (event.type) {
    case EventType::ButtonDown:
        if (IsEnabled()) {
            SetStateBits(kStatePushed, true);
            Activate();
        }
        return;
    case EventType::DoubleClick:
        // The first press opened the list; the second one on the combo is a double click.
        CloseDrop();
        if (IsEnabled()) SendNotify("dbclick");
        return;
    case EventType::ButtonUp:
        SetStateBits(kStatePushed, false);
        return;
    case EventType::KeyDown:
        // With the list closed, Up and Down step the selection itself, with notification, and stop
        // at the ends. From -1, Down selects item 0 and Up does nothing.
        if (event.key == VK_UP && mCurSel > 0) SelectItem(mCurSel - 1, false, true);
        else if (event.key == VK_DOWN && mCurSel + 1 < GetCount()) SelectItem(mCurSel + 1, false, true);
        else if (event.key == VK_SPACE || event.key == VK_RETURN || event.key == VK_F4) Activate();
        return;
    // Swallowed, so turning the wheel over a closed combo neither changes the selection nor
    // reaches Container's handling.
    case EventType::ScrollWheel:
        return;
    case EventType::SetCursor:
        if (mManager) mManager->SetCursor(Cursor::Hand);
        return;
    default:
        Container::DoEvent(event);
    }
}

void Combo::SetAttribute(std::string_view name, std::string_view value) {
    Size s;
    // The item look is asked first; a name it accepts never gets to the combo's own attributes.
    if (mLook.SetAttribute(name, value)) return;
    if (EqualsNoCase(name, "dropboxsize")) { if (ParseSize(value, s)) SetDropBoxSize(s); }
    else if (EqualsNoCase(name, "normalimage")) mNormalImage = value;
    else if (EqualsNoCase(name, "hotimage")) mHotImage = value;
    else if (EqualsNoCase(name, "pushedimage")) mPushedImage = value;
    else if (EqualsNoCase(name, "disabledimage")) mDisabledImage = value;
    else Container::SetAttribute(name, value);
}

// The items are shown by the drop list only: the combo lays out and paints itself alone.
void Combo::SetPos(const Rect& rc, bool needInvalidate) { Control::SetPos(rc, needInvalidate); }

void Combo::DoPaint(QPainter& painter, const Rect& paint) { Control::DoPaint(painter, paint); }

// Leaves out Container's search through the children, so the items, which have no place of their
// own in the box, can't take its presses.
Control* Combo::FindAt(Point pt) { return Control::FindAt(pt); }

// Each state falls through to the next when its image can't be drawn, ending at the normal one.
// The open list is tested beside the pushed bit because Activate clears that bit.
void Combo::PaintStatusImage(QPainter& painter) {
    const std::uint32_t s = GetState();
    if (!IsEnabled() && DrawImage(painter, mDisabledImage)) return;
    if (((s & kStatePushed) || IsDropOpen()) && DrawImage(painter, mPushedImage)) return;
    if ((s & kStateHot) && DrawImage(painter, mHotImage)) return;
    DrawImage(painter, mNormalImage);
}

void Combo::PaintText(QPainter& painter) {
    Control* item = GetItemAt(mCurSel);
    const std::string text = item ? item->GetResolvedText() : GetResolvedText();
    if (text.empty()) return;
    DrawText(painter, mManager, mPos.Deflate(GetTextPadding()), text, EffectiveTextColor(), mFont, mTextStyle);
}

}  // namespace kit
