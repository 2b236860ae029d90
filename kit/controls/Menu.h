#pragma once
// Pop-up menus built from XML menu files of the skin.
//
//     <Window>
//       <Menu width="160" bkcolor="#FFFFFFFF" bordercolor="#FF808080" bordersize="1" inset="2,2,2,2">
//         <MenuElement name="scene_item_load_file" text="${load_file}" userdata="1"/>
//         <MenuElement name="option_item_language" text="${language}">
//           <MenuElement name="option_item_language_en" text="English" checkable="true"/>
//         </MenuElement>
//       </Menu>
//     </Window>
//
// MenuElement attributes: "text", "userdata", "icon" (an image description), "iconsize"
// (w,h skin units, 18,18 by default), "checkable" (a click toggles its tick),
// "submenuleft" (its sub-menu opens to the left), "hotbkcolor", "height" (26 by default).
// Elements nested in an element form its sub-menu, opened by a click on (or the
// pointer entering) the element.
//
// Use: a MenuWnd object per opener slot, owned by the opener; opening again replaces
// the object (deleting it closes its window). Init builds the menu hidden, so items can
// be found by name and changed (SetVisible, SetEnabled, SetIcon, SetChecked); Show sizes
// it, places the given corner at the screen point (kept on the screen) and shows it.
// A click on an item without a sub-menu closes the whole menu and posts
// WM_MENU_COMMAND (wParam 0) to the owner with a MenuCommandInfo payload, which the
// kit frees after the owner handled it. A press outside the menu (or Escape) closes it
// with no command.
//
// Tick states live in a map the caller owns (item name -> ticked), so they survive
// between openings; a checkable item's click toggles its entry before the command is
// posted, and the command carries the state after the click.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kit/Container.h"
#include "kit/Messages.h"
#include "kit/Window.h"

namespace kit {

constexpr std::uint32_t WM_MENU_COMMAND = WM_USER + 3;

// The record of a menu choice. Sizes are UTF-16 units with the terminator; longer texts
// are cut.
struct MenuCommandInfo {
    char16_t name[256] = {};
    char16_t userData[1024] = {};
    char16_t text[1024] = {};
    std::int32_t checked = 0;

    static MenuCommandInfo Make(std::string_view name, std::string_view userData, std::string_view text,
                                bool checked);
    std::string Name() const;      // UTF-8
    std::string UserData() const;
    std::string Text() const;
    bool IsChecked() const { return checked != 0; }
};

using MenuCheckMap = std::map<std::string, bool, std::less<>>;

// Which corner of the menu sits at the point given to Init.
enum class MenuAnchor { TopLeft, TopRight, BottomLeft, BottomRight };

class MenuWnd;

// The column of a menu window (tag "Menu"): a vertical layout of elements.
class MenuLayout : public VerticalLayout {
public:
    std::string_view GetClass() const override;  // "Menu"
    void* GetInterface(std::string_view name) override;
    // Every item spans the menu's width (its hot background too), whatever its own text.
    void SetPos(const Rect& rc, bool needInvalidate = true) override;
};

class MenuElement : public Container {
public:
    MenuElement();
    std::string_view GetClass() const override;  // "MenuElement"
    void* GetInterface(std::string_view name) override;
    std::uint32_t GetControlFlags() const override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void SetPos(const Rect& rc, bool needInvalidate = true) override;
    void DoPaint(QPainter& painter, const Rect& paint) override;
    Control* FindAt(Point pt) override;
    void DoEvent(Event& event) override;
    Size EstimateSize(Size available) override;

    const std::string& GetIcon() const { return mIcon; }
    void SetIcon(std::string_view description) { mIcon = description; Invalidate(); }
    void SetIconSize(Size skinUnits) { mIconSize = skinUnits; Invalidate(); }
    bool IsCheckable() const { return mCheckable; }
    void SetCheckable(bool on) { mCheckable = on; }
    // The tick state, kept in the menu's check map (false without one).
    bool IsChecked() const;
    void SetChecked(bool checked);
    bool IsSubMenuToLeft() const { return mSubMenuLeft; }
    void SetSubMenuToLeft(bool on) { mSubMenuLeft = on; }
    bool HasSubMenu() const;

private:
    MenuWnd* Menu() const;
    std::string mIcon;
    Size mIconSize{18, 18};
    bool mCheckable = false, mSubMenuLeft = false;
    Color mHotBkColor = 0xFFDDEBFA;
};

class MenuWnd : public WindowBase {
public:
    MenuWnd();
    ~MenuWnd() override;
    std::string GetWindowClassName() const override { return "MenuWnd"; }
    std::string GetSkinFile() override { return mFile; }
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;

    // Builds the menu of `file` for `owner`, hidden. False when the owner is gone or the
    // file has no menu.
    bool Init(WindowBase* owner, std::string_view file, Point screenPoint, MenuAnchor anchor,
              MenuCheckMap* checks);
    // An item of this menu or of its sub-menus by name; null when missing.
    MenuElement* FindItem(std::string_view name);
    void Show();
    // Closes this menu with its sub-menus (and, from a sub-menu, the whole menu).
    void CloseMenu();
    bool IsOpen() const { return IsWindow(); }
    MenuWnd* GetSubMenu() const { return mSub && mSub->IsWindow() ? mSub.get() : nullptr; }
    MenuCheckMap* GetCheckMap() const;

private:
    friend class MenuElement;
    MenuWnd* Root();
    const MenuWnd* Root() const;
    void OpenSubMenu(MenuElement* element);
    void CloseSubMenu();
    void OnItemClick(MenuElement* element);
    Size MeasureMenu();
    void ReturnSubItems();

    std::string mFile;
    Point mPoint;
    MenuAnchor mAnchor = MenuAnchor::TopLeft;
    MenuCheckMap* mChecks = nullptr;
    WindowHandle mTarget = 0;
    MenuWnd* mParentMenu = nullptr;
    MenuElement* mFromElement = nullptr;  // the parent's element this sub-menu shows
    std::unique_ptr<MenuWnd> mSub;
};

}  // namespace kit
