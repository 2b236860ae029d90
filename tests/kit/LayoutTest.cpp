// Layout rules, DPI scaling, the builder and sub-layouts built at run time.
#include "KitTestUtil.h"

namespace kittest {
namespace {

using kit::Rect;
using kit::TestDriver;

class LayoutTest : public KitTest {
protected:
    // A window whose tree is `xml`, laid out at `size` and `dpi`.
    std::unique_ptr<TestWindow> Make(const char* xml, kit::Size size, int dpi = 96) {
        // The window is created before the tree is built because the builder gets it as the source
        // of custom tags, and its paint manager takes over the finished tree.
        auto w = std::make_unique<TestWindow>("");
        w->Create(nullptr, "layout", kit::kStylePopup);
        kit::PaintManager& m = w->GetPaintManager();
        m.SetDPI(dpi);
        kit::Control* root = kit::Builder::BuildFromText(xml, w.get(), &m);
        // EXPECT rather than ASSERT: the ASSERT macros return without a value, which a function
        // returning a window does not allow.
        EXPECT_NE(root, nullptr) << kit::Builder::LastError();
        m.AttachRoot(root);
        w->ResizeClient(size.cx, size.cy);
        TestDriver(*w).Open();
        return w;
    }
    static Rect Pos(TestWindow& w, const char* name) {
        kit::Control* c = w.FindControl(name);
        EXPECT_NE(c, nullptr) << name;
        // A missing name has already failed the test; the empty rectangle only lets the caller's
        // comparison run without touching null.
        return c ? c->GetPos() : Rect{};
    }
};

// The hidden child takes neither height nor a gap, so the five visible ones have four gaps. An
// even share would be about 40 each, which "capped" may not reach; what it leaves goes to the
// other two: (122 - 10) / 2 = 56.
TEST_F(LayoutTest, BoxLayoutsShareTheRestAmongStretchChildren) {
    auto w = Make(R"(<VerticalLayout inset="5,5,5,5" childpadding="4">
        <Control name="fixed" height="20" padding="2,1,3,1"/>
        <Control name="stretch1"/>
        <Control name="capped" maxheight="10" width="50"/>
        <Control name="stretch2"/>
        <Control name="hidden" height="30" visible="false"/>
        <HorizontalLayout name="row" height="30" childpadding="2">
          <Control name="h1" width="40"/>
          <Control name="h2" minwidth="150"/>
          <Control name="h3"/>
          <Control name="floater" float="true" pos="10,5,30,15"/>
        </HorizontalLayout>
      </VerticalLayout>)", {200, 200});
    // 190 high inside: fixed 20 + 2 padding, row 30, four gaps of 4: 190-22-30-16 = 122
    // for three stretch children; "capped" takes 10, the other two 56 each.
    struct Case { const char* name; Rect expected; };
    // Going down from the inset at 5: "fixed" starts at 6 after its top padding, ends at 26 and
    // leaves 1 below, so with the gap "stretch1" starts at 31. In the row, "h1" ends at 45 and
    // "h2" starts at 47; its minimum of 150 carries it to 197, past the row's edge at 195, which
    // leaves "h3" at 199 with no width. "floater" is placed from the row's corner, so x is 5 + 10
    // and y is 165 + 5, and it takes no part in the sharing.
    for (const Case& c : {Case{"fixed", {7, 6, 192, 26}}, Case{"stretch1", {5, 31, 195, 87}},
                          Case{"capped", {5, 91, 55, 101}}, Case{"stretch2", {5, 105, 195, 161}},
                          Case{"row", {5, 165, 195, 195}}, Case{"h1", {5, 165, 45, 195}},
                          Case{"h2", {47, 165, 197, 195}}, Case{"h3", {199, 165, 199, 195}},
                          Case{"floater", {15, 170, 35, 180}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pos(*w, c.name), c.expected);
    }
    EXPECT_FALSE(w->FindControl("hidden")->IsVisible());
}

TEST_F(LayoutTest, TabLayoutShowsOneChild) {
    auto w = Make(R"(<TabLayout name="tabs" selectedid="1">
        <Control name="t0"/><Control name="t1"/><Control name="t2"/></TabLayout>)", {100, 50});
    // The cast is unchecked, so its type has to match the name passed to GetInterface; a control
    // of another kind is caught by the null check below.
    auto* tabs = static_cast<kit::TabLayout*>(w->FindControl("tabs")->GetInterface("TabLayout"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_FALSE(w->FindControl("t0")->IsVisible());
    EXPECT_TRUE(w->FindControl("t1")->IsVisible());
    EXPECT_TRUE(tabs->SelectItem(2));
    // Valid indexes are 0 to 2. The refused call leaves the selection alone, as "t2" is still the
    // visible child afterwards.
    EXPECT_FALSE(tabs->SelectItem(3));
    EXPECT_FALSE(w->FindControl("t1")->IsVisible());
    EXPECT_TRUE(w->FindControl("t2")->IsVisible());
    // Visibility changes with the selection itself, while the position is read only after the
    // queue has run, so that a pending layout is done.
    TestDriver(*w).Pump();
    EXPECT_EQ(Pos(*w, "t2"), (Rect{0, 0, 100, 50}));
}

TEST_F(LayoutTest, LayoutAt144IsOneAndAHalfTimesTheLayoutAt96) {
    // Both windows use the same layout from the archive and differ only in DPI, so each control
    // can be compared by name.
    TestWindow at96, at144;
    at96.Create(nullptr, "a", kit::kStylePopup);
    at144.Create(nullptr, "b", kit::kStylePopup);
    at96.GetPaintManager().SetDPI(96);
    at144.GetPaintManager().SetDPI(144);
    TestDriver(at96).Open();
    TestDriver(at144).Open();
    EXPECT_EQ(at144.GetPaintManager().GetScale(), 150);
    EXPECT_EQ(at144.GetPaintManager().GetClientSize(), (kit::Size{450, 300}));
    for (const char* name : {"caption", "left", "middle", "right", "confirm_btn", "cancel_btn", "channel_settings"}) {
        SCOPED_TRACE(name);
        const Rect a = Pos(at96, name), b = Pos(at144, name);
        // Integer division drops a half here, so an odd edge such as 5 would be expected at 7; the
        // positions in the layout have to agree with that.
        EXPECT_EQ(b, (Rect{a.left * 3 / 2, a.top * 3 / 2, a.right * 3 / 2, a.bottom * 3 / 2}));
    }
    EXPECT_EQ(at144.GetPaintManager().GetFont(1).pixelSize(), 24);
    // A border of 1 scales to 1.5 and is expected as 2, so a half rounds up here.
    EXPECT_EQ(at144.FindControl("middle")->GetBorderSize(), 2);
}

TEST_F(LayoutTest, ScalePercentFollowsTheDpi) {
    // No window is needed, since only the arithmetic of the scale is checked.
    kit::PaintManager m(nullptr);
    struct Case { int dpi, scale, scaled16; };
    // Both steps round to the nearest whole number. At 64 DPI the scale is 64 * 100 / 96 = 66.7,
    // so 67, and 16 * 67 / 100 = 10.72 gives 11. At 77 DPI 80.2 becomes 80, and 12.8 becomes 13.
    for (const Case& c : {Case{64, 67, 11}, Case{77, 80, 13}, Case{96, 100, 16}, Case{120, 125, 20},
                          Case{144, 150, 24}, Case{192, 200, 32}, Case{288, 300, 48}}) {
        SCOPED_TRACE(c.dpi);
        m.SetDPI(c.dpi);
        EXPECT_EQ(m.GetDPI(), c.dpi);
        EXPECT_EQ(m.GetScale(), c.scale);
        EXPECT_EQ(m.Scale(16), c.scaled16);
    }
}

TEST_F(LayoutTest, SubLayoutBuiltAtRunTimeIsFoundThroughTheWindow) {
    TestWindow w;
    w.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    auto* host = static_cast<kit::Container*>(w.FindControl("channel_settings")->GetInterface("Container"));
    ASSERT_NE(host, nullptr);
    // Checked before building, so that finding the name later proves it came from the sub-layout.
    EXPECT_EQ(w.FindControl("sub_probe"), nullptr);
    // With a host given, the built controls are added to it and the first of them is returned,
    // which is why the result is "sub_row" while the host counts 2.
    kit::Control* first = kit::Builder::Build("xml/sub.xml", &w, &w.GetPaintManager(), host);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), "sub_row");
    EXPECT_EQ(host->GetCount(), 2);
    // The custom tag in any case came from the window's CreateControl; an unknown tag
    // is skipped with what it holds.
    kit::Control* probe = w.FindControl("SUB_PROBE");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetClass(), "Probe");
    EXPECT_NE(w.FindControl("sub_second"), nullptr);
    EXPECT_EQ(w.FindControl("skipped"), nullptr);
    EXPECT_EQ(w.FindControl("inside_skipped"), nullptr);
    TestDriver(w).Open();
    // The width is known only once the window has been opened and laid out.
    EXPECT_EQ(probe->GetPos().Width(), 40);
    // Removing it forgets the names and any focus on it.
    probe->SetFocus();
    // The raw pointers taken above are not to be used after this; the checks go through the name
    // lookup and the focus instead.
    host->RemoveAll();
    EXPECT_EQ(w.FindControl("sub_probe"), nullptr);
    EXPECT_EQ(w.GetPaintManager().GetFocus(), nullptr);
}

TEST_F(LayoutTest, AClickHandlerMayRemoveItsOwnSender) {
    TestWindow w;
    w.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    auto* host = static_cast<kit::Container*>(w.FindControl("channel_settings")->GetInterface("Container"));
    ASSERT_NE(kit::Builder::Build("xml/sub.xml", &w, &w.GetPaintManager(), host), nullptr);
    int rebuilt = 0;
    w.onNotify = [&](kit::NotifyMsg& m) {
        if (m.type == "click" && m.sender->GetName() == "sub_probe") {
            // Probe calls Invalidate on itself after SendNotify returns, so the removed control
            // has to stay alive until its event is finished.
            host->RemoveAll();  // the sender goes while its handler is on the stack
            kit::Builder::Build("xml/sub.xml", &w, &w.GetPaintManager(), host);
            ++rebuilt;
        }
        // False passes the message on to WindowBase::Notify, which therefore also runs with a
        // sender already removed from the tree.
        return false;
    };
    TestDriver d(w);
    d.Open();
    d.Click("sub_probe");
    // Lets the rebuilt controls settle before the second click, which looks the name up afresh and
    // hits the new probe.
    d.Pump();
    d.Click("sub_probe");
    EXPECT_EQ(rebuilt, 2);
    // Still 2 after two rebuilds, because the host is emptied before each one.
    EXPECT_EQ(host->GetCount(), 2);
}

TEST_F(LayoutTest, MalformedOrMissingLayoutsGiveNoTree) {
    TestWindow w("");
    w.Create(nullptr, "x", kit::kStylePopup);
    EXPECT_EQ(kit::Builder::BuildFromText("<VerticalLayout><Control></VerticalLayout>", &w, &w.GetPaintManager()), nullptr);
    EXPECT_EQ(kit::Builder::Build("xml/none.xml", &w, &w.GetPaintManager()), nullptr);
    // A window whose layout is missing still opens, empty.
    TestWindow missing("XML_NONE");
    EXPECT_NE(missing.Create(nullptr, "x", kit::kStylePopup), 0u);
    // InitWindow runs even without a layout, so a program's own set-up must cope with controls
    // that are not there.
    EXPECT_EQ(missing.initCalls, 1);
    EXPECT_FALSE(missing.initSawControls);
}

TEST_F(LayoutTest, AttributesParse) {
    kit::Control c;
    // Eight hex digits carry their own alpha, while six get FF, so FF0000 becomes 0xFFFF0000. The
    // leading # is optional, either kind of quote works, and "0" counts as false.
    c.ApplyAttributeList(R"(name="n" bkcolor="#80102030" bordersize="2" textcolor="FF0000" align="center" )"
                         R"(valign="bottom" userdata='5' tooltip="t" visible="false" enabled="0")");
    EXPECT_EQ(c.GetName(), "n");
    EXPECT_EQ(c.GetBkColor(), 0x80102030u);
    EXPECT_EQ(c.GetBorderSize(), 2);
    EXPECT_EQ(c.GetTextColor(), 0xFFFF0000u);
    EXPECT_EQ(c.GetTextStyle(), kit::DT_CENTER | kit::DT_BOTTOM | kit::DT_SINGLELINE);
    EXPECT_EQ(c.GetUserData(), "5");
    EXPECT_EQ(c.GetToolTip(), "t");
    EXPECT_FALSE(c.IsVisible());
    EXPECT_FALSE(c.IsEnabled());
}

}  // namespace
}  // namespace kittest
