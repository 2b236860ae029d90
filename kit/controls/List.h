#pragma once
// Lists and the scrolling layout under them.
//
// ScrollVerticalLayout: a vertical layout whose children, when their fixed heights do
// not fit, are stacked at those heights and scrolled by the wheel ("vscrollbar" draws a
// thin bar; "scrollstep" is the wheel step in skin units, 30 by default). While the
// children fit it is a plain vertical layout.
//
// ListLabelElement: a text row of a list or a combo ("text", "userdata", "height").
//
// List: a scrolling column of elements. A press on an element sends "itemclick" from the
// element, then selects it ("itemselect" from the list when the selection changed,
// wParam the new index, lParam the old); a double click sends "itemactivate".
// SelectItem(index, takeFocus, notify) selects from the program ("itemselect" only with
// notify and a change); RemoveAll is silent. Look: "itembkcolor", "itemhotbkcolor",
// "itemselectedbkcolor", "itemtextcolor", "itemselectedtextcolor", "itemfont",
// "itemtextpadding", "itemalign".
#include "kit/Container.h"
#include "kit/controls/Label.h"

namespace kit {

class ScrollVerticalLayout : public VerticalLayout {
public:
    std::string_view GetClass() const override;  // "ScrollVerticalLayout"
    void* GetInterface(std::string_view name) override;
    void SetPos(const Rect& rc, bool needInvalidate = true) override;
    void DoEvent(Event& event) override;
    void DoPaint(QPainter& painter, const Rect& paint) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    int GetScrollPos() const { return mScroll; }
    int GetScrollRange() const { return mRange; }
    void SetScrollPos(int pos);

protected:
    int mScroll = 0, mRange = 0, mStep = 30;
    bool mShowBar = false;
};

// The look shared by lists and combo drop lists (skin colours, font, padding).
struct ListItemLook {
    Color bk = 0, hotBk = 0xFFE8F0FF, selectedBk = 0xFFC0D8FF, disabledBk = 0;
    Color text = 0, hotText = 0, selectedText = 0, disabledText = 0;
    int font = -1;
    Rect textPadding{4, 0, 4, 0};  // skin units
    std::uint32_t style = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    // True when the attribute was one of the item look's.
    bool SetAttribute(std::string_view name, std::string_view value);
};

class ListLabelElement : public Label {
public:
    ListLabelElement();
    std::string_view GetClass() const override;  // "ListLabelElement"
    void* GetInterface(std::string_view name) override;
    void DoEvent(Event& event) override;
    void DoPaint(QPainter& painter, const Rect& paint) override;
    bool IsSelected() const { return (GetState() & kStateSelected) != 0; }
    // Paints a row with `look` into `rc` (device pixels) with the fonts of `fontsOf`.
    void PaintRow(QPainter& painter, const Rect& rc, const ListItemLook& look, PaintManager* fontsOf, bool hot,
                  bool selected);
};

class List : public ScrollVerticalLayout {
public:
    std::string_view GetClass() const override;  // "List"
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    bool Remove(Control* child) override;
    void RemoveAll() override;
    int GetCurSel() const { return mCurSel; }
    bool SelectItem(int index, bool takeFocus = false, bool notify = true);
    const ListItemLook& GetItemLook() const { return mLook; }

private:
    ListItemLook mLook;
    int mCurSel = -1;
};

}  // namespace kit
