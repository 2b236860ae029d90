#pragma once
// kit::Combo: a closed box showing the current item, with a drop list in a kit pop-up
// window. Items are its child elements (ListLabelElement, "text" and "userdata"); they
// stay in the window's tree, so FindControl finds them by name.
//
//  - A press on an enabled combo opens the drop list ("dropdown"); a click on an item
//    there closes it and selects the item with notification. A press outside the list
//    closes it without a change; Up, Down and Return work in the open list, Escape
//    closes it.
//  - SelectItem(index, takeFocus, notify): "itemselect" (wParam the new index, lParam
//    the old) only when the index changes and notify is set, delivered before
//    SelectItem returns. SelectItem(index, takeFocus, false) is the silent form.
//  - RemoveAll and RemoveAt are silent; the current index becomes -1 (or follows).
//  - Both presses of a double click on the combo send "dbclick".
// Attributes: "dropboxsize" (w,h skin units; 0 = the combo's width, the items' height),
// "normalimage", "hotimage", "pushedimage", "disabledimage", and the item look of List.
#include <memory>
#include <string>

#include "kit/Container.h"
#include "kit/Window.h"
#include "kit/controls/List.h"

namespace kit {

class ComboWnd;

class Combo : public Container {
public:
    Combo();
    ~Combo() override;
    std::string_view GetClass() const override;  // "Combo"
    void* GetInterface(std::string_view name) override;
    std::uint32_t GetControlFlags() const override;
    bool Activate() override;  // opens the drop list
    void DoEvent(Event& event) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void SetPos(const Rect& rc, bool needInvalidate = true) override;
    void DoPaint(QPainter& painter, const Rect& paint) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;
    Control* FindAt(Point pt) override;
    bool Remove(Control* child) override;
    void RemoveAll() override;
    // The current item's text (the combo's own when none is selected).
    const std::string& GetText() const override;

    int GetCurSel() const { return mCurSel; }
    bool SelectItem(int index, bool takeFocus = false, bool notify = true);
    bool RemoveAt(int index);
    // Appends a text item; returns it.
    ListLabelElement* AddItem(std::string_view text, std::string_view userData = {});
    Size GetDropBoxSize() const { return mDropBox; }
    void SetDropBoxSize(Size skinUnits) { mDropBox = skinUnits; }
    const ListItemLook& GetItemLook() const { return mLook; }
    bool IsDropOpen() const;
    void CloseDrop();
    // The drop list window while it exists (tests drive it).
    ComboWnd* GetDropWindow() const;

    // A choice in the drop list: closes it, then selects with notification.
    void OnDropChoice(int index);

private:
    std::unique_ptr<ComboWnd> mDrop;
    ListItemLook mLook;
    int mCurSel = -1;
    Size mDropBox;
    std::string mNormalImage, mHotImage, mPushedImage, mDisabledImage;
};

// The drop list of a combo: a pop-up window owned by the combo's window.
class ComboWnd : public WindowBase {
public:
    explicit ComboWnd(Combo* combo) : mCombo(combo) {}
    std::string GetWindowClassName() const override { return "ComboWnd"; }
    std::string GetSkinFile() override { return {}; }
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;
    // Creates, sizes, places and shows the list. False when there is nothing to show.
    bool Open();
    // The row of item `index` in the list's client coordinates (empty when not shown).
    Rect ItemRect(int index) const;

private:
    Combo* mCombo;
};

}  // namespace kit
