// Pop-up menus: item look-up and changes after the build, the posted command, ticks,
// sub-menus, and dismissal without a command.
#include "ControlsTestUtil.h"
#include "kit/controls/Menu.h"

namespace kctest {
namespace {

// Opens pop-up menus over the test window, works them through a driver of their own and checks
// which commands reach the owner. Choosing an item closes the menu at once, but its command is
// only posted, so it shows up in commands after d->Pump() has run the queue. The onMessage hook
// flattens each command into "name|user data|text|tick" for comparison. Open() builds a menu
// without showing it, which leaves room to change items before Show(), and the ticks in checks
// outlive the single menu.
class MenuTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        w->onMessage = [this](std::uint32_t msg, std::uintptr_t, std::intptr_t, platform::Payload* p, bool& handled) {
            if (msg != kit::WM_MENU_COMMAND) return std::intptr_t{0};
            handled = true;
            // A payload of another type becomes "no record", so the test fails on the comparison
            // instead of on a null pointer.
            auto* info = platform::PayloadAs<kit::MenuCommandInfo>(p);
            commands.push_back(info ? info->Name() + "|" + info->UserData() + "|" + info->Text() + "|" +
                                          (info->IsChecked() ? "1" : "0")
                                    : std::string("no record"));
            return std::intptr_t{0};
        };
    }
    void TearDown() override {
        // The menu was set up with w as its owner and with the address of checks, so it goes
        // before the base class clears up and before checks is destroyed.
        menu.reset();
        ControlsTest::TearDown();
    }
    // Each call deletes the previous menu, so references, item pointers and drivers taken from
    // that one are dead afterwards.
    kit::MenuWnd& Open(kit::MenuAnchor anchor = kit::MenuAnchor::TopLeft) {
        menu = std::make_unique<kit::MenuWnd>();
        EXPECT_TRUE(menu->Init(w.get(), "xml/menu.xml", {300, 200}, anchor, &checks));
        return *menu;
    }
    std::unique_ptr<kit::MenuWnd> menu;
    kit::MenuCheckMap checks;
    std::vector<std::string> commands;
};

TEST_F(MenuTest, AnItemClickClosesTheMenuAndPostsOneCommand) {
    kit::MenuWnd& m = Open();
    ASSERT_NE(m.FindItem("menu_a"), nullptr);
    EXPECT_EQ(m.FindItem("no_such_item"), nullptr);
    m.Show();
    ASSERT_TRUE(m.IsOpen());
    kit::TestDriver md(m);
    md.Click("menu_a");
    EXPECT_FALSE(m.IsOpen());
    EXPECT_TRUE(commands.empty());  // posted, not sent
    d->Pump();
    EXPECT_EQ(commands, std::vector<std::string>{"menu_a|7|Item A|0"});
}

TEST_F(MenuTest, APressOutsideClosesTheMenuWithoutACommand) {
    kit::MenuWnd& m = Open();
    m.Show();
    kit::TestDriver md(m);
    // Coordinates count from the menu's own window, so x -30 lies to its left.
    md.ClickAt({-30, 10});
    EXPECT_FALSE(m.IsOpen());
    d->Pump();
    EXPECT_TRUE(commands.empty());
    // Escape too.
    kit::MenuWnd& again = Open();
    again.Show();
    kit::TestDriver ad(again);
    ad.Key(kit::VK_ESCAPE);
    EXPECT_FALSE(again.IsOpen());
    d->Pump();
    EXPECT_TRUE(commands.empty());
}

TEST_F(MenuTest, HiddenAndDisabledItemsAndTheAnchor) {
    kit::MenuWnd& m = Open(kit::MenuAnchor::TopRight);
    m.FindItem("menu_b")->SetEnabled(false);
    m.FindItem("menu_hidden")->SetVisible(false);
    m.FindItem("menu_a")->SetIcon("right.png");
    m.Show();
    const kit::Rect r = m.GetWindowRect();
    // With TopRight the point {300, 200} is the menu's upper right corner, so at a width of 150 it
    // reaches left to x 150.
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.Width(), 150);
    // Four visible items of 26, the inset of 2 above and below.
    EXPECT_EQ(r.Height(), 4 * 26 + 4);
    // Each item, short text or long, spans the menu inside its inset (its hot background too).
    for (const char* name : {"menu_a", "menu_b"}) {
        EXPECT_EQ(m.FindItem(name)->GetPos().left, 2) << name;
        EXPECT_EQ(m.FindItem(name)->GetPos().right, 150 - 2) << name;
    }
    kit::TestDriver md(m);
    // A click on the disabled item neither closes the menu nor posts anything.
    md.Click("menu_b");
    EXPECT_TRUE(m.IsOpen());
    d->Pump();
    EXPECT_TRUE(commands.empty());
}

TEST_F(MenuTest, TicksLiveInTheCallersMapAcrossOpenings) {
    Open().Show();
    {
        // The driver refers to *menu, so its block ends before the next Open() deletes that menu.
        kit::TestDriver md(*menu);
        md.Click("menu_tick");
    }
    d->Pump();
    EXPECT_TRUE(checks["menu_tick"]);
    Open();
    // The tick is read from the map while the menu is built, before it is shown.
    EXPECT_TRUE(menu->FindItem("menu_tick")->IsChecked());
    menu->FindItem("menu_a")->SetChecked(true);  // the program ticks an item
    menu->Show();
    {
        kit::TestDriver md(*menu);
        md.Click("menu_tick");
    }
    d->Pump();
    Open().Show();
    {
        kit::TestDriver md(*menu);
        md.Click("menu_a");
    }
    d->Pump();
    // The record carries the state after the click: menu_tick goes to 1 and back to 0 in the
    // second menu. menu_a keeps the tick the program gave it, since a click does not flip that
    // item.
    EXPECT_EQ(commands, (std::vector<std::string>{"menu_tick||Tick|1", "menu_tick||Tick|0", "menu_a|7|Item A|1"}));
    EXPECT_FALSE(checks["menu_tick"]);
}

TEST_F(MenuTest, ASubMenuItemPostsToTheOwnerAndClosesEverything) {
    kit::MenuWnd& m = Open();
    m.FindItem("menu_sub_y")->SetEnabled(false);  // sub-items are found before they show
    m.Show();
    kit::TestDriver md(m);
    md.Click("menu_sub");
    ASSERT_NE(m.GetSubMenu(), nullptr);
    // The open sub-menu gets the pointer; what lands on its parent still works there.
    md.Hover(kit::TestDriver::CentreOf(m.FindItem("menu_a")));
    // Hovering another item of the parent closes the sub-menu, so it has to be opened and fetched
    // again below.
    EXPECT_EQ(m.GetSubMenu(), nullptr);
    md.Click("menu_sub");
    kit::MenuWnd* sub = m.GetSubMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_GE(sub->GetWindowRect().left, m.GetWindowRect().right);
    kit::TestDriver sd(*sub);
    sd.Click("menu_sub_y");
    // The disabled sub-item leaves both menus open; the enabled one closes the whole chain.
    EXPECT_TRUE(sub->IsOpen());
    sd.Click("menu_sub_x");
    EXPECT_FALSE(m.IsOpen());
    EXPECT_EQ(m.GetSubMenu(), nullptr);
    d->Pump();
    EXPECT_EQ(commands, std::vector<std::string>{"menu_sub_x|3|X|0"});
    // The sub-items went back to their element.
    EXPECT_NE(m.FindItem("menu_sub_x"), nullptr);
}

TEST_F(MenuTest, ReplacingAnOpenMenuClosesItAndTheOwnerGoingClosesTheMenu) {
    Open().Show();
    // Valid only until the next Open(), which deletes the object.
    kit::MenuWnd* first = menu.get();
    EXPECT_TRUE(first->IsOpen());
    Open().Show();  // the old object is deleted, its window with it
    EXPECT_TRUE(menu->IsOpen());
    // Only the menu's window goes with the owner. The MenuWnd object still belongs to the fixture,
    // so IsOpen() can be asked afterwards.
    w->DestroyWindow();
    EXPECT_FALSE(menu->IsOpen());
    d->Pump();
    EXPECT_TRUE(commands.empty());
}

TEST(MenuCommandInfoTest, TextsAreCutToTheirFieldSizes) {
    const std::string longName(300, 'n'), longText(2000, 't');
    const kit::MenuCommandInfo info = kit::MenuCommandInfo::Make(longName, "12", longText, true);
    // 300 characters are cut to 255, and below 2000 are cut to 1023.
    EXPECT_EQ(info.Name(), std::string(255, 'n'));
    EXPECT_EQ(info.UserData(), "12");
    EXPECT_EQ(info.Text(), std::string(1023, 't'));
    EXPECT_TRUE(info.IsChecked());
    const kit::MenuCommandInfo wide = kit::MenuCommandInfo::Make("\xC3\xA9t\xC3\xA9", "", "", false);
    // The name is stored as UTF-16: the two UTF-8 bytes of the accented letter become one unit,
    // and Name() turns it back into the same bytes.
    EXPECT_EQ(wide.name[0], u'\u00E9');
    EXPECT_EQ(wide.Name(), "\xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace kctest
