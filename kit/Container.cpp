/*
 * Holds child controls, lays them out inside its rectangle and passes attachment, visibility,
 * painting and hit tests down the tree. A new child gets its visibility, then its manager and
 * parent, and then a layout is requested; removal goes through Detach and deletes later. SetPos
 * stores the container's own rectangle and derives the children's from it, so layout runs from the
 * root down. The two box layouts share one routine, and the tab layout works by switching its
 * children's visible flags. The order of mItems decides placement, paint order and, reversed, hit
 * order.
 */
#include "kit/Container.h"

#include <QPainter>
#include <algorithm>

#include "kit/Application.h"
#include "kit/PaintManager.h"

namespace kit {

Container::Container() = default;

Container::~Container() {
    for (Control* c : mItems) delete c;
    mItems.clear();
}

std::string_view Container::GetClass() const { return "Container"; }

void* Container::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Container")) return this;
    return Control::GetInterface(name);
}

Control* Container::GetItemAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return mItems[static_cast<std::size_t>(index)];
}

int Container::GetItemIndex(Control* child) const {
    auto it = std::find(mItems.begin(), mItems.end(), child);
    return it == mItems.end() ? -1 : static_cast<int>(it - mItems.begin());
}

bool Container::Add(Control* child) { return AddAt(child, GetCount()); }

// Refuses a null child, an index outside 0..GetCount() and a child already in the list, which the
// destructor would otherwise delete twice. On false the caller still owns the child.
bool Container::AddAt(Control* child, int index) {
    if (!child || index < 0 || index > GetCount() || GetItemIndex(child) >= 0) return false;
    mItems.insert(mItems.begin() + index, child);
    // Comes before SetManager, so that the child's DoInit already sees the right visibility.
    child->SetInternVisible(IsVisible());
    if (mManager) child->SetManager(mManager, this, true);
    else child->SetManager(nullptr, this, false);
    NeedUpdate();
    return true;
}

// Removed controls leave the tree (and the manager's names, focus, capture, hot) at
// once but are deleted by the loop afterwards: the removal may run inside a handler of
// the removed control itself (a click that rebuilds its own list).
bool Container::Remove(Control* child) {
    if (!Detach(child)) return false;
    DeferDelete(child);
    return true;
}

// Calls the virtual Remove, so TabLayout keeps its selection in step. An override must really take
// the child out, or this loop never ends.
void Container::RemoveAll() {
    while (!mItems.empty()) Remove(mItems.back());
}

Control* Container::Detach(Control* child) {
    const int i = GetItemIndex(child);
    if (i < 0) return nullptr;
    mItems.erase(mItems.begin() + i);
    if (mManager) {
        // Forget the whole subtree in the manager; the caller re-attaches it elsewhere.
        child->FindControl([this](Control* c) {
            // Returning false accepts no control as found, so the walk covers the whole subtree.
            mManager->ReapControl(c);
            return false;
        });
    }
    // Clears the manager pointer as well, so a later delete does not call ReapControl again.
    child->SetManager(nullptr, nullptr, false);
    NeedUpdate();
    return child;
}

Rect Container::GetInset() const {
    return {Scale(mInset.left), Scale(mInset.top), Scale(mInset.right), Scale(mInset.bottom)};
}
void Container::SetInset(const Rect& rc) { mInset = rc; NeedUpdate(); }
int Container::GetChildPadding() const { return Scale(mChildPadding); }
void Container::SetChildPadding(int padding) { mChildPadding = std::max(0, padding); NeedUpdate(); }

// Children are attached before the container itself, so their DoInit runs before its own. With a
// null manager the same walk detaches them, but they keep this container as parent.
void Container::SetManager(PaintManager* manager, Container* parent, bool init) {
    for (Control* c : mItems) c->SetManager(manager, this, init);
    Control::SetManager(manager, parent, init);
}

void Container::SetVisible(bool visible) {
    if (mVisible == visible) return;
    Control::SetVisible(visible);
    // Children get IsVisible() rather than the argument, so showing a container inside a hidden
    // one does not reveal them.
    for (Control* c : mItems) c->SetInternVisible(IsVisible());
}

void Container::SetInternVisible(bool visible) {
    Control::SetInternVisible(visible);
    for (Control* c : mItems) c->SetInternVisible(IsVisible());
}

void Container::SetEnabled(bool enabled) {
    // Children keep their own flags; a disabled container only stops its own input.
    Control::SetEnabled(enabled);
}

// Scales the position and the size separately. Unscaled, a container at left 100 and a float
// rectangle from 10 to 60 give a child from 110 to 160. Minimum and maximum sizes are not applied.
void Container::PlaceFloatChildren() {
    for (Control* c : mItems) {
        if (!c->IsFloat() || !c->IsOwnVisible()) continue;
        const Rect& fp = c->GetFloatPos();
        const int left = mPos.left + Scale(fp.left), top = mPos.top + Scale(fp.top);
        c->SetPos({left, top, left + Scale(fp.Width()), top + Scale(fp.Height())}, false);
    }
}

void Container::SetPos(const Rect& rc, bool needInvalidate) {
    Control::SetPos(rc, needInvalidate);
    // Uses mPos, not rc, since Control::SetPos has collapsed an inverted rectangle. Children are
    // placed even if the rectangle is unchanged, because their own sizes may have changed.
    const Rect inner = mPos.Deflate(GetInset());
    for (Control* c : mItems) {
        if (!c->IsOwnVisible() || c->IsFloat()) continue;
        const Rect pad = c->GetPadding();
        Rect r = inner.Deflate(pad);
        const Size want = c->EstimateSize({r.Width(), r.Height()});
        // Zero means no wish, so the child fills the area inside its padding: 200 wide with 10 on
        // both sides gives 180. Children here start from the same area and may overlap.
        int w = want.cx > 0 ? want.cx : r.Width();
        int h = want.cy > 0 ? want.cy : r.Height();
        // std::clamp needs low <= high, so a maximum below the minimum is raised to it and the
        // minimum wins.
        w = std::clamp(w, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
        h = std::clamp(h, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
        c->SetPos({r.left, r.top, r.left + w, r.top + h}, false);
    }
    PlaceFloatChildren();
}

void Container::SetAttribute(std::string_view name, std::string_view value) {
    Rect rc;
    if (EqualsNoCase(name, "inset")) { if (ParseRect(value, rc)) SetInset(rc); }
    else if (EqualsNoCase(name, "childpadding")) SetChildPadding(ParseInt(value));
    else Control::SetAttribute(name, value);
}

void Container::DoPaint(QPainter& painter, const Rect& paint) {
    const Rect area = paint.Intersect(mPos);
    if (area.IsEmpty()) return;
    PaintBkColor(painter);
    PaintBkImage(painter);
    PaintStatusImage(painter);
    PaintForeColor(painter);
    PaintForeImage(painter);
    PaintText(painter);
    for (Control* c : mItems) {
        if (!c->IsVisible()) continue;
        const Rect childArea = area.Intersect(c->GetPos());
        if (childArea.IsEmpty()) continue;
        // The clip is intersected with the one in force, so a child cannot paint outside its
        // container. Save and restore keep it from reaching the next sibling or the border.
        painter.save();
        painter.setClipRect(childArea.left, childArea.top, childArea.Width(), childArea.Height(),
                            Qt::IntersectClip);
        c->DoPaint(painter, childArea);
        painter.restore();
    }
    // Last: children that fill the container (a window's root) never hide its edge.
    PaintBorder(painter);
}

Control* Container::FindControl(const Matcher& match) {
    if (match(this)) return this;
    // Copy: a matcher may reap controls (Detach).
    const std::vector<Control*> items = mItems;
    for (Control* c : items)
        if (Control* found = c->FindControl(match)) return found;
    return nullptr;
}

Control* Container::FindAt(Point pt) {
    if (!IsVisible() || !mPos.Contains(pt)) return nullptr;
    // Later children are painted on top, so they win.
    for (auto it = mItems.rbegin(); it != mItems.rend(); ++it)
        if (Control* found = (*it)->FindAt(pt)) return found;
    // With the mouse switched off the children can still be hit; only the container's bare area
    // lets the point through.
    return mMouseEnabled ? this : nullptr;
}

// ---- vertical / horizontal ----

namespace {

// One axis of the box layout. `along` reads/writes the main axis of sizes and rects.
struct Item {
    Control* c;
    int size;     // main-axis size (0 = stretch)
    int minSize, maxSize;
};

}  // namespace

std::string_view VerticalLayout::GetClass() const { return "VerticalLayout"; }
void* VerticalLayout::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "VerticalLayout")) return this;
    return Container::GetInterface(name);
}

// Measures the children, shares the spare main-axis length among those without a size, then places
// them in order. Example: length 100, gap 10, children of 20, stretch and stretch. Fixed is 20 +
// 20 = 40, so 60 remain and both stretch children get 30.
static void LayoutBox(Container& box, const Rect& inner, int childPadding, bool vertical,
                      const std::vector<Control*>& items) {
    std::vector<Item> list;
    int fixedTotal = 0, stretchCount = 0;
    for (Control* c : items) {
        if (!c->IsOwnVisible() || c->IsFloat()) continue;
        const Rect pad = c->GetPadding();
        const int availW = inner.Width() - pad.left - pad.right;
        const int availH = inner.Height() - pad.top - pad.bottom;
        const Size want = c->EstimateSize({availW, availH});
        Item it{c, vertical ? want.cy : want.cx, vertical ? c->GetMinHeight() : c->GetMinWidth(),
                vertical ? c->GetMaxHeight() : c->GetMaxWidth()};
        if (it.maxSize < it.minSize) it.maxSize = it.minSize;
        if (it.size > 0) {
            it.size = std::clamp(it.size, it.minSize, it.maxSize);
            fixedTotal += it.size;
        } else {
            ++stretchCount;
        }
        fixedTotal += vertical ? pad.top + pad.bottom : pad.left + pad.right;
        list.push_back(it);
    }
    if (!list.empty()) fixedTotal += childPadding * static_cast<int>(list.size() - 1);
    const int mainAvail = vertical ? inner.Height() : inner.Width();
    // Share the rest among the stretch items; an item clamped by its min/max leaves the
    // others the difference.
    int remaining = std::max(0, mainAvail - fixedTotal);
    int left = stretchCount;
    std::vector<bool> settled(list.size(), false);
    bool changed = true;
    // A pass tests the open items against one share and settles those outside their limits. With
    // 60 for two items, one of minimum 40, the share is 30; that item settles at 40 and the next
    // pass offers 20 to the other. A pass that settles nothing ends the loop.
    while (changed && left > 0) {
        changed = false;
        const int share = remaining / left;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].size > 0 || settled[i]) continue;
            if (share < list[i].minSize || share > list[i].maxSize) {
                const int v = std::clamp(share, list[i].minSize, list[i].maxSize);
                list[i].size = -v;  // negative: a settled stretch size
                // Needed besides the sign, since a settled size of 0 would look like an open item.
                settled[i] = true;
                // Stops at 0 when the minimums need more than there is; the children then run past
                // the inset rectangle.
                remaining = std::max(0, remaining - v);
                --left;
                changed = true;
            }
        }
    }
    const int share = left > 0 ? remaining / left : 0;
    // Integer division can leave a remainder: 100 among three is 33 each with 1 over, so the last
    // open item gets 34.
    int extra = left > 0 ? remaining - share * left : 0;  // the last stretch item takes it
    int pos = vertical ? inner.top : inner.left;
    int stretchSeen = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Item& it = list[i];
        int size;
        if (it.size > 0) size = it.size;
        else if (settled[i]) size = -it.size;
        else {
            ++stretchSeen;
            size = share + (stretchSeen == left ? extra : 0);
        }
        const Rect pad = it.c->GetPadding();
        const int availCross = vertical ? inner.Width() - pad.left - pad.right : inner.Height() - pad.top - pad.bottom;
        // Measured again with the final main-axis size, as a control's cross size may depend on
        // it.
        const Size want = it.c->EstimateSize({vertical ? availCross : size, vertical ? size : availCross});
        int cross = vertical ? want.cx : want.cy;
        if (cross <= 0) cross = availCross;
        const int cmin = vertical ? it.c->GetMinWidth() : it.c->GetMinHeight();
        const int cmax = vertical ? it.c->GetMaxWidth() : it.c->GetMaxHeight();
        cross = std::clamp(cross, cmin, std::max(cmin, cmax));
        Rect r;
        if (vertical) {
            pos += pad.top;
            r = {inner.left + pad.left, pos, inner.left + pad.left + cross, pos + size};
            pos += size + pad.bottom + childPadding;
        } else {
            pos += pad.left;
            r = {pos, inner.top + pad.top, pos + size, inner.top + pad.top + cross};
            pos += size + pad.right + childPadding;
        }
        it.c->SetPos(r, false);
    }
    (void)box;
}

void VerticalLayout::SetPos(const Rect& rc, bool needInvalidate) {
    Control::SetPos(rc, needInvalidate);
    LayoutBox(*this, mPos.Deflate(GetInset()), GetChildPadding(), true, mItems);
    PlaceFloatChildren();
}

Size VerticalLayout::EstimateSize(Size available) {
    // A fixed size wins; otherwise stretch.
    return Control::EstimateSize(available);
}

std::string_view HorizontalLayout::GetClass() const { return "HorizontalLayout"; }
void* HorizontalLayout::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "HorizontalLayout")) return this;
    return Container::GetInterface(name);
}

void HorizontalLayout::SetPos(const Rect& rc, bool needInvalidate) {
    Control::SetPos(rc, needInvalidate);
    LayoutBox(*this, mPos.Deflate(GetInset()), GetChildPadding(), false, mItems);
    PlaceFloatChildren();
}

Size HorizontalLayout::EstimateSize(Size available) { return Control::EstimateSize(available); }

// ---- tab ----

std::string_view TabLayout::GetClass() const { return "TabLayout"; }
void* TabLayout::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "TabLayout")) return this;
    return Container::GetInterface(name);
}

bool TabLayout::Add(Control* child) { return AddAt(child, GetCount()); }

// While nothing is selected, the child arriving at index mInitialSel is selected and others are
// hidden. After that new children are hidden, and an insert at or before the selected one shifts
// mCurSel: with 1 selected, an insert at 0 makes it 2.
bool TabLayout::AddAt(Control* child, int index) {
    if (!Container::AddAt(child, index)) return false;
    if (mCurSel < 0) {
        if (index == mInitialSel) SelectItem(index);
        else child->SetVisible(false);
    } else {
        if (index <= mCurSel) ++mCurSel;  // the selected child moved along
        child->SetVisible(false);
    }
    return true;
}

bool TabLayout::Remove(Control* child) {
    const int i = GetItemIndex(child);
    if (i < 0) return false;
    const bool wasSel = i == mCurSel;
    if (!Container::Remove(child)) return false;
    if (i < mCurSel) --mCurSel;
    else if (wasSel) {
        // Reset first, or SelectItem would return early when the successor takes the same index.
        // Removing child 1 of three selects the old child 2, now at 1; removing the last selects
        // the new last.
        mCurSel = -1;
        if (GetCount() > 0) SelectItem(std::min(i, GetCount() - 1));
    }
    return true;
}

bool TabLayout::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) return false;
    if (index == mCurSel) return true;
    mCurSel = index;
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
    NeedUpdate();
    return true;
}

void TabLayout::SetPos(const Rect& rc, bool needInvalidate) {
    Control::SetPos(rc, needInvalidate);
    const Rect inner = mPos.Deflate(GetInset());
    for (Control* c : mItems) {
        if (!c->IsOwnVisible() || c->IsFloat()) continue;
        // The page fills the area whatever its fixed size or limits. Hidden pages are skipped and
        // get their rectangle in the layout that SelectItem requests.
        c->SetPos(inner.Deflate(c->GetPadding()), false);
    }
    PlaceFloatChildren();
}

void TabLayout::SetAttribute(std::string_view name, std::string_view value) {
    if (EqualsNoCase(name, "selectedid")) {
        // Remembered because the attribute may be set before the children exist; AddAt applies it
        // then.
        mInitialSel = ParseInt(value);
        if (GetCount() > mInitialSel) SelectItem(mInitialSel);
    } else {
        Container::SetAttribute(name, value);
    }
}

}  // namespace kit
