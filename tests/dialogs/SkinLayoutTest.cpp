// Every dialog layout of the product skin: the controls the code looks up are there, and
// in each language at DPI 96 and 144 no text is cut (single lines fit their control's
// width, wrapped texts their height) and no message box is narrower than 360.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestUtil.h"
#include "dialogs/base/LoadingWnd.h"
#include "dialogs/base/MsgCheckBoxWnd.h"
#include "dialogs/base/MsgLinkSelWnd.h"
#include "dialogs/base/MsgWnd.h"
#include "dialogs/base/NameMsgWnd.h"
#include "kit/Container.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Render.h"
#include "kit/Resources.h"

namespace dlgtest {
namespace {

// The memory window's class lives above this library; a frame on its layout stands in.
class MemLayoutWnd : public DialogFrame {
public:
    // This window has no behaviour of its own; the two overrides are enough for the frame to build
    // the layout.
    std::string GetWindowClassName() const override { return "MemLayoutProbe"; }
    std::string GetSkinFile() override { return "XML_MEM_WR"; }
};

// One row of the table: the layout's resource name, a factory for a window using it, and the
// control names that must be found in it.
struct LayoutCase {
    const char* layout;
    std::function<std::unique_ptr<DialogFrame>()> make;
    std::vector<const char*> controls;
};

// The table is shared by both tests. It holds factories and not windows, so each check gets a
// fresh window and no text or size carries over from an earlier language or DPI.
const std::vector<LayoutCase>& Layouts() {
    static const std::vector<LayoutCase> cases = {
        {"XML_MSG", [] { return std::make_unique<CMsgWnd>(); },
         {"MessageTitle", "MessageText", "confirm_btn", "cancel_btn", "third_btn", "closebtn"}},
        {"XML_LOADING", [] { return std::make_unique<CLoadingWnd>(); }, {"MessageText"}},
        {"XML_MEM_WR", [] { return std::make_unique<MemLayoutWnd>(); },
         {"closebtn", "read_btn", "write_btn", "addr_edit", "data_edit"}},
        {"XML_CHECKBOX_MSG", [] { return std::make_unique<CMsgCheckBoxWnd>(); },
         {"MessageTitle", "MessageText", "check_box_0", "check_box_1", "confirm_btn", "cancel_btn", "closebtn"}},
        {"XML_LINK_SEL", [] { return std::make_unique<CMsgLinkSelWnd>(); },
         {"check_box_0", "check_box_1", "check_box_2", "check_box_3", "check_box_left", "check_box_right",
          "confirm_btn", "cancel_btn", "closebtn"}},
        {"XML_MSG_NAME", [] { return std::make_unique<CNameMsgWnd>(); },
         {"name_edt", "confirm_btn", "cancel_btn", "third_btn", "closebtn"}},
    };
    return cases;
}

class SkinLayoutTest : public DialogsTest {};

TEST_F(SkinLayoutTest, EveryLayoutHasItsNamedControls) {
    for (const LayoutCase& c : Layouts()) {
        SCOPED_TRACE(c.layout);
        // A result equal to the name passed in counts as unresolved.
        EXPECT_NE(kit::Skin::ResolveLayout(c.layout), c.layout) << "not in the resource list";
        auto w = c.make();
        // A zero handle means creation failed. ASSERT ends the test there, since looking up
        // controls in a window that wasn't built would only add misleading failures.
        ASSERT_NE(w->Create(owner.get(), "probe", kit::kStylePopup | kit::kStyleToolWindow), 0u);
        // EXPECT lets the loop go on, so one run names every missing control of the layout.
        for (const char* name : c.controls) EXPECT_NE(w->FindControl(name), nullptr) << name;
        w->DestroyWindow();
    }
}

// Every visible text control whose text does not fit.
std::vector<std::string> CutTexts(kit::WindowBase& w) {
    std::vector<std::string> cut;
    // The callback returns false for each control, so the search finds no match and becomes a walk
    // over the whole tree; the findings are collected in cut.
    w.GetPaintManager().GetRoot()->FindControl([&](kit::Control* c) {
        // Hidden controls, controls without text and containers are skipped.
        if (!c->IsVisible() || c->GetText().empty() || c->GetInterface("Container")) return false;
        // Text may use just the area inside the padding: a control 200 wide with 10 on the left
        // and right offers 180.
        const kit::Rect pad = c->GetTextPadding();
        const int width = c->GetWidth() - pad.left - pad.right;
        const int height = c->GetHeight() - pad.top - pad.bottom;
        const std::string text = c->GetResolvedText();
        const std::uint32_t style = c->GetTextStyle();
        // The available width is passed in as the width to wrap at, so a wrapped text that is too
        // long shows up as extra height.
        const kit::Size need = kit::MeasureText(c->GetManager(), text, c->GetFont(), style, width);
        const bool wraps = (style & kit::DT_WORDBREAK) != 0;
        // Each kind is tested in one direction. A single line needing 190 in 180 is reported,
        // while a wrapped text needing 32 of 40 in height passes whatever width was measured. An
        // exact fit passes too.
        if ((!wraps && need.cx > width) || (wraps && need.cy > height))
            cut.push_back(c->GetName() + " \"" + text + "\" needs " + std::to_string(need.cx) + "x" +
                          std::to_string(need.cy) + ", has " + std::to_string(width) + "x" + std::to_string(height));
        return false;
    });
    return cut;
}

TEST_F(SkinLayoutTest, NoTextIsCutInAnyLanguageAtEitherDpi) {
    for (const char* language : {"en", "de", "ru", "cn_zh"}) {
        // If the selection failed, the texts of the previous language would be measured under this
        // one's name, so the test stops.
        ASSERT_TRUE(kit::Language::Select(language));
        for (int dpi : {96, 144}) {
            for (const LayoutCase& c : Layouts()) {
                SCOPED_TRACE(std::string(c.layout) + " " + language + " " + std::to_string(dpi));
                auto w = c.make();
                ASSERT_NE(w->Create(owner.get(), "probe", kit::kStylePopup | kit::kStyleToolWindow), 0u);
                kit::TestDriver d(*w);
                d.Open(dpi);
                // Windows that are a CMsgWnd, or derive from it, get a long text and three
                // captions, the harder case for the layout. The others keep the texts they were
                // built with.
                if (auto* box = dynamic_cast<CMsgWnd*>(w.get())) {
                    const char* const three[] = {"${confirm}", "${cancel}", "${dlg_third}"};
                    box->SetMessageText("${dlg_link_sel_text} ${dlg_busy_text} ${dlg_link_sel_text}");
                    box->SetButtons(three, 3);
                }
                // The fitting is asked for after Open, so it works at the DPI under test.
                if (auto* busy = dynamic_cast<CLoadingWnd*>(w.get())) busy->FitText();
                d.Pump();
                // Comparing with an empty list, and not just testing for emptiness, prints each
                // cut text with its needed and available size.
                EXPECT_EQ(CutTexts(*w), std::vector<std::string>{});
                // The limit is scaled by the window's own paint manager, so that it is in the same
                // units as the client size at either DPI.
                EXPECT_GE(w->GetPaintManager().GetClientSize().cx, w->GetPaintManager().Scale(360));
                w->DestroyWindow();
            }
        }
    }
}

}  // namespace
}  // namespace dlgtest
