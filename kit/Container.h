#pragma once
// Containers: a plain container (children fill its inset rectangle, float children sit at
// their "pos"), vertical and horizontal layouts, and a tab layout (one child visible).
//
// Layout rules (vertical; horizontal is the same on the other axis): the inset rectangle
// is shared by the visible, non-float children in order, separated by the child padding.
// A child with a fixed height gets it (clamped to its min/max); the others share what is
// left equally, each clamped to its min/max. A child's padding is outside its rectangle.
// Across the axis a child takes the full inset width unless it has a fixed width.
// Float children are placed at their "pos" relative to the container's top-left, scaled.
#include <vector>

#include "kit/Control.h"

namespace kit {

// A container kind answers GetInterface("Container") (chain to Container::GetInterface),
// which is how the builder knows to add the children of its element.
class Container : public Control {
public:
    Container();
    ~Container() override;

    std::string_view GetClass() const override;  // "Container"
    void* GetInterface(std::string_view name) override;

    // Children; the container owns them.
    int GetCount() const { return static_cast<int>(mItems.size()); }
    Control* GetItemAt(int index) const;
    int GetItemIndex(Control* child) const;  // -1 when not a child
    virtual bool Add(Control* child);
    virtual bool AddAt(Control* child, int index);
    // Deletes the child (the manager forgets it first: focus, capture, hot, names).
    virtual bool Remove(Control* child);
    virtual void RemoveAll();
    // Detaches without deleting; the caller owns the child afterwards.
    Control* Detach(Control* child);

    Rect GetInset() const;  // scaled
    void SetInset(const Rect& rc);  // skin units
    int GetChildPadding() const;  // scaled
    void SetChildPadding(int padding);

    void SetManager(PaintManager* manager, Container* parent, bool init = true) override;
    void SetVisible(bool visible) override;
    void SetInternVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetPos(const Rect& rc, bool needInvalidate = true) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoPaint(QPainter& painter, const Rect& paint) override;
    Control* FindControl(const Matcher& match) override;
    Control* FindAt(Point pt) override;

protected:
    // Places the float children; called by every SetPos.
    void PlaceFloatChildren();
    std::vector<Control*> mItems;
    Rect mInset;
    int mChildPadding = 0;
};

class VerticalLayout : public Container {
public:
    std::string_view GetClass() const override;  // "VerticalLayout"
    void* GetInterface(std::string_view name) override;
    void SetPos(const Rect& rc, bool needInvalidate = true) override;
    Size EstimateSize(Size available) override;
};

class HorizontalLayout : public Container {
public:
    std::string_view GetClass() const override;  // "HorizontalLayout"
    void* GetInterface(std::string_view name) override;
    void SetPos(const Rect& rc, bool needInvalidate = true) override;
    Size EstimateSize(Size available) override;
};

class TabLayout : public Container {
public:
    std::string_view GetClass() const override;  // "TabLayout"
    void* GetInterface(std::string_view name) override;
    int GetCurSel() const { return mCurSel; }
    // Shows child `index` and hides the others. Silent. False when out of range.
    bool SelectItem(int index);
    bool Add(Control* child) override;
    bool AddAt(Control* child, int index) override;
    bool Remove(Control* child) override;
    void SetPos(const Rect& rc, bool needInvalidate = true) override;
    void SetAttribute(std::string_view name, std::string_view value) override;  // "selectedid"

private:
    int mCurSel = -1;
    int mInitialSel = 0;
};

}  // namespace kit
