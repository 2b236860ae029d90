/*
 * Lays out rows that may be taller than their box, scrolls them, and keeps one of them selected.
 * Layout derives the scroll range from the rows' heights, and the wheel, the bar and selection all
 * work from that range; a change of position simply runs the layout again. A press travels from a
 * row to its list, which moves the selected bit from the old row to the new one. When painting,
 * the row reads that bit and borrows its colours, font and padding from the list.
 */
#include "kit/controls/List.h"

#include <QPainter>
#include <algorithm>

#include "kit/Image.h"
#include "kit/PaintManager.h"
#include "kit/Render.h"

namespace kit {

// ---- ScrollVerticalLayout ----

std::string_view ScrollVerticalLayout::GetClass() const { return "ScrollVerticalLayout"; }

void* ScrollVerticalLayout::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "ScrollVerticalLayout")) return this;
    return VerticalLayout::GetInterface(name);
}

void ScrollVerticalLayout::SetAttribute(std::string_view name, std::string_view value) {
    if (EqualsNoCase(name, "vscrollbar")) mShowBar = ParseBool(value);
    else if (EqualsNoCase(name, "scrollstep")) mStep = std::max(1, ParseInt(value, 30));
    else VerticalLayout::SetAttribute(name, value);
}

// Measures first, then places. Three rows of 22 with a child padding of 2 total 70; in an inner
// height of 50 that gives a range of 20, while at 70 or more the plain vertical layout takes over.
void ScrollVerticalLayout::SetPos(const Rect& rc, bool needInvalidate) {
    const Rect inner = rc.Deflate(GetInset());
    int total = 0, shown = 0;
    bool allFixed = true;
    for (Control* c : mItems) {
        if (!c->IsOwnVisible() || c->IsFloat()) continue;
        const Rect pad = c->GetPadding();
        const int h = c->EstimateSize({inner.Width() - pad.left - pad.right, 0}).cy;
        // A child that reports no height has nothing fixed to stack, so one such child turns
        // scrolling off for the whole layout.
        if (h <= 0) allFixed = false;
        total += h + pad.top + pad.bottom;
        ++shown;
    }
    if (shown > 1) total += GetChildPadding() * (shown - 1);
    if (!allFixed || total <= inner.Height()) {
        // A zero range also makes the wheel handler pass its event on and keeps the bar from being
        // drawn.
        mScroll = mRange = 0;
        VerticalLayout::SetPos(rc, needInvalidate);
        return;
    }
    // Calls Control directly because VerticalLayout::SetPos would place the children by its own
    // rules.
    Control::SetPos(rc, needInvalidate);
    mRange = total - inner.Height();
    // Keeps the old position where it can; if rows went away or the box grew, it is pulled back to
    // the new end.
    mScroll = std::clamp(mScroll, 0, mRange);
    const int barRoom = mShowBar ? Scale(6) : 0;
    int y = inner.top - mScroll;
    for (Control* c : mItems) {
        if (!c->IsOwnVisible() || c->IsFloat()) continue;
        const Rect pad = c->GetPadding();
        const int h = c->EstimateSize({inner.Width() - pad.left - pad.right, 0}).cy;
        c->SetPos({inner.left + pad.left, y + pad.top, inner.right - barRoom - pad.right, y + pad.top + h}, false);
        y += h + pad.top + pad.bottom + GetChildPadding();
    }
    PlaceFloatChildren();
}

// Clamps to the range of the last layout, then moves the children by running SetPos again on the
// unchanged rectangle. The early return spares a layout when the position is already at an end.
void ScrollVerticalLayout::SetScrollPos(int pos) {
    const int p = std::clamp(pos, 0, mRange);
    if (p == mScroll) return;
    mScroll = p;
    SetPos(mPos, false);
    Invalidate();
}

void ScrollVerticalLayout::DoEvent(Event& event) {
    if (event.type == EventType::ScrollWheel && mRange > 0) {
        // A delta of 240 is two notches; 60 divides to 0 and counts as one, so small deltas still
        // scroll. Positive deltas lower the position, towards the top.
        const int notches = event.wheelDelta / 120 != 0 ? event.wheelDelta / 120 : (event.wheelDelta > 0 ? 1 : -1);
        SetScrollPos(mScroll - notches * Scale(mStep));
        return;
    }
    VerticalLayout::DoEvent(event);
}

void ScrollVerticalLayout::DoPaint(QPainter& painter, const Rect& paint) {
    VerticalLayout::DoPaint(painter, paint);
    if (!mShowBar || mRange <= 0) return;
    const Rect inner = mPos.Deflate(GetInset());
    const int total = inner.Height() + mRange;
    // The thumb's share of the height equals the visible share of the content. With a height of
    // 100 and a range of 100 it is 50 tall, and at position 50 it starts 25 down.
    const int barH = std::max(Scale(10), inner.Height() * inner.Height() / total);
    const int top = inner.top + (inner.Height() - barH) * mScroll / mRange;
    FillRect(painter, {inner.right - Scale(5), top, inner.right - Scale(1), top + barH}, 0x80808080);
}

// ---- item look ----

bool ListItemLook::SetAttribute(std::string_view name, std::string_view value) {
    Color c = 0;
    Rect r;
    // Returns true even when the value does not parse: the name belongs to the look, so the old
    // colour stays and the caller does not try the attribute elsewhere.
    auto colour = [&](Color& out) {
        if (ParseColor(value, c)) out = c;
        return true;
    };
    if (EqualsNoCase(name, "itembkcolor")) return colour(bk);
    if (EqualsNoCase(name, "itemhotbkcolor")) return colour(hotBk);
    if (EqualsNoCase(name, "itemselectedbkcolor")) return colour(selectedBk);
    if (EqualsNoCase(name, "itemdisabledbkcolor")) return colour(disabledBk);
    if (EqualsNoCase(name, "itemtextcolor")) return colour(text);
    if (EqualsNoCase(name, "itemhottextcolor")) return colour(hotText);
    if (EqualsNoCase(name, "itemselectedtextcolor")) return colour(selectedText);
    if (EqualsNoCase(name, "itemdisabledtextcolor")) return colour(disabledText);
    if (EqualsNoCase(name, "itemfont")) { font = ParseInt(value, -1); return true; }
    if (EqualsNoCase(name, "itemtextpadding")) { if (ParseRect(value, r)) textPadding = r; return true; }
    if (EqualsNoCase(name, "itemalign")) {
        // Both alignment bits are cleared first, so a later value replaces an earlier one, and
        // anything but center or right means left.
        style &= ~(DT_CENTER | DT_RIGHT);
        if (EqualsNoCase(value, "center")) style |= DT_CENTER;
        else if (EqualsNoCase(value, "right")) style |= DT_RIGHT;
        return true;
    }
    return false;
}

// ---- ListLabelElement ----

ListLabelElement::ListLabelElement() { mFixedHeight = 22; }

std::string_view ListLabelElement::GetClass() const { return "ListLabelElement"; }

void* ListLabelElement::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "ListLabelElement") || EqualsNoCase(name, "ListElement")) return this;
    return Label::GetInterface(name);
}

void ListLabelElement::DoEvent(Event& event) {
    auto* list = mParent ? static_cast<List*>(mParent->GetInterface("List")) : nullptr;
    if (list && IsEnabled()) {
        if (event.type == EventType::ButtonDown) {
            SendNotify("itemclick");
            // The "itemclick" handler has already run and may have moved this row, so the parent
            // is compared again before the list is asked to select it.
            if (GetParent() == list) list->SelectItem(list->GetItemIndex(this), false, true);
            return;
        }
        if (event.type == EventType::DoubleClick) {
            SendNotify("itemactivate");
            return;
        }
    }
    Label::DoEvent(event);
}

void ListLabelElement::PaintRow(QPainter& painter, const Rect& rc, const ListItemLook& look, PaintManager* fontsOf,
                                bool hot, bool selected) {
    const bool enabled = IsEnabled();
    // A colour of 0 means not set. The row's own background replaces only the normal one; disabled
    // beats selected, which beats hot, and each state without a colour falls through to the next.
    Color bk = mBkColor ? mBkColor : look.bk;
    if (!enabled && look.disabledBk) bk = look.disabledBk;
    else if (selected && look.selectedBk) bk = look.selectedBk;
    else if (hot && look.hotBk) bk = look.hotBk;
    FillRect(painter, rc, bk);
    if (!mBkImage.empty()) DrawImageDescription(painter, fontsOf, rc, mBkImage);
    Color tc = mTextColor ? mTextColor : look.text;
    // A disabled row ignores its own text colour, and without a look colour takes the manager's
    // default, or a fixed grey when there is no manager.
    if (!enabled) tc = look.disabledText ? look.disabledText : (fontsOf ? fontsOf->GetDefaultDisabledColor() : 0xFFA7A6AA);
    else if (selected && look.selectedText) tc = look.selectedText;
    else if (hot && look.hotText) tc = look.hotText;
    if (!tc) tc = fontsOf ? fontsOf->GetDefaultTextColor() : 0xFF000000;
    const Rect pad = fontsOf ? fontsOf->Scale(look.textPadding) : look.textPadding;
    DrawText(painter, fontsOf, rc.Deflate(pad), GetResolvedText(), tc, mFont >= 0 ? mFont : look.font, look.style);
}

void ListLabelElement::DoPaint(QPainter& painter, const Rect& paint) {
    if (paint.Intersect(mPos).IsEmpty()) return;
    auto* list = mParent ? static_cast<List*>(mParent->GetInterface("List")) : nullptr;
    if (!list) {
        Label::DoPaint(painter, paint);
        return;
    }
    PaintRow(painter, mPos, list->GetItemLook(), mManager, IsHot(), IsSelected());
    PaintBorder(painter);
}

// ---- List ----

std::string_view List::GetClass() const { return "List"; }

void* List::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "List")) return this;
    return ScrollVerticalLayout::GetInterface(name);
}

void List::SetAttribute(std::string_view name, std::string_view value) {
    // The item look gets the first chance; only names it does not know go to the layout.
    if (!mLook.SetAttribute(name, value)) ScrollVerticalLayout::SetAttribute(name, value);
}

// Returns false only when there is no such item. Selecting the current row again returns true and
// may still move the focus, but sends nothing.
bool List::SelectItem(int index, bool takeFocus, bool notify) {
    Control* item = GetItemAt(index);
    if (!item) return false;
    if (takeFocus) item->SetFocus();
    if (index == mCurSel) return true;
    const int old = mCurSel;
    if (Control* prev = GetItemAt(old)) prev->SetStateBits(kStateSelected, false);
    mCurSel = index;
    item->SetStateBits(kStateSelected, true);
    // Scrolled into view.
    const Rect inner = mPos.Deflate(GetInset());
    if (mRange > 0) {
        // Scrolls by just the hidden part: a row whose bottom is 22 below the inner edge at
        // position 10 moves the list to 32.
        if (item->GetPos().top < inner.top) SetScrollPos(mScroll - (inner.top - item->GetPos().top));
        else if (item->GetPos().bottom > inner.bottom) SetScrollPos(mScroll + item->GetPos().bottom - inner.bottom);
    }
    // Sent last, so a handler already sees the new selection and scroll position.
    if (notify) SendNotify("itemselect", static_cast<std::uintptr_t>(index), old);
    return true;
}

bool List::Remove(Control* child) {
    // The index must be read before removal, as the child has none afterwards. With row 3
    // selected, removing row 1 makes the selection 2, and removing row 3 itself clears it; neither
    // sends "itemselect".
    const int i = GetItemIndex(child);
    if (!ScrollVerticalLayout::Remove(child)) return false;
    if (i == mCurSel) mCurSel = -1;
    else if (i < mCurSel) --mCurSel;
    return true;
}

void List::RemoveAll() {
    ScrollVerticalLayout::RemoveAll();
    mCurSel = -1;
}

}  // namespace kit
