// The layouts of the device-settings dialogs: the controls the code looks up are there,
// and in each language at DPI 96 and 144 no text is cut and nothing lies outside the
// window.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceDialogFixture.h"
#include "dialogs/AboutWnd.h"
#include "dialogs/CSAutoWnd.h"
#include "dialogs/KtvWnd.h"
#include "dialogs/PowerOffDelayWnd.h"
#include "dialogs/PowerOnDelayWnd.h"
#include "dialogs/PreferenceWnd.h"
#include "kit/Container.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Render.h"
#include "kit/Resources.h"
#include "kit/controls/Combo.h"

namespace dlgtest {
namespace {

// Adds a table of the six dialogs to the device fixture and loads the controller with long values,
// so that the fit is checked with wide texts in the edits.
class DeviceLayoutTest : public DeviceDialogTest {
protected:
    // One dialog to check. `make` returns a new dialog that is not yet created as a window,
    // because every language and DPI pair needs a fresh one.
    struct LayoutCase {
        const char* layout;
        std::function<std::unique_ptr<DialogFrame>()> make;
        std::vector<std::string> controls;
    };
    // Call only after SetUp: the factories keep a raw pointer to the controller and use it when
    // they run, so it must outlive them.
    std::vector<LayoutCase> Layouts() {
        std::vector<std::string> cs = {"closebtn", "confirm_btn", "btn_restore_cs_auto", "combo_mode", "combo_front",
                                       "combo_surround", "combo_subwoofer"};
        // The counts differ: buttons run from btn_auto_0 to btn_auto_10, while sliders and edits
        // run from 0 to 8. With the seven fixed names that makes 36 controls.
        for (int k = 0; k < 11; ++k) cs.push_back("btn_auto_" + std::to_string(k));
        for (int k = 0; k < 9; ++k) {
            cs.push_back("slider_auto_" + std::to_string(k));
            cs.push_back("edit_auto_" + std::to_string(k));
        }
        std::vector<std::string> ktv = {"closebtn", "confirm_btn", "option_howling_control"};
        // Each name stands for a slider and an edit, so "bass" gives slider_bass and edit_bass;
        // nine names add 18 controls to the three above.
        for (const char* n : {"mic_volume", "bgmusic_volume", "echo_level", "echo_delay", "reverb_level", "reverb_time",
                              "voice_changer", "bass", "treble"}) {
            ktv.push_back(std::string("slider_") + n);
            ktv.push_back(std::string("edit_") + n);
        }
        EqualizerManager* m = em.get();
        return {
            {"XML_POWERON_DELAY",
             [m] {
                 auto w = std::make_unique<CPowerOnDelayWnd>();
                 w->SetManager(m, m->GetDeviceLink());
                 return w;
             },
             {"closebtn", "minbtn", "confirm_btn", "slider_acc", "slider_remout_delay", "edit_acc", "edit_remout_delay"}},
            {"XML_POWEROFF_DELAY",
             [m] {
                 auto w = std::make_unique<CPowerOffDelayWnd>();
                 w->SetManager(m);
                 return w;
             },
             {"closebtn", "value_edt", "slider_poweroff_delay", "confirm_btn", "cancel_btn"}},
            {"XML_PREFERENCE",
             [m] {
                 auto w = std::make_unique<CPreferenceWnd>();
                 w->SetManager(m);
                 return w;
             },
             {"closebtn", "confirm_btn", "ch_link_phase", "ch_link_mute", "ch_usb_udp", "ch_usb_scp"}},
            {"XML_ABOUT", [this] { return std::make_unique<CAboutWnd>(device); },
             {"closebtn", "confirm_btn", "fw_version", "soft_version", "inner_fw_version", "company_title", "web_btn_1"}},
            {"XML_CS_AUTO",
             [m] {
                 auto w = std::make_unique<CSAutoWnd>(m->mCsAuto, m->mCurProfile);
                 w->SetManager(m, m->GetDeviceLink());
                 return w;
             },
             cs},
            {"XML_KTV",
             [m] {
                 auto w = std::make_unique<CKtvWnd>();
                 w->SetManager(m, m->GetDeviceLink());
                 return w;
             },
             ktv},
        };
    }
    void SetUp() override {
        // The base set-up comes first because it creates the controller that M() refers to below.
        DeviceDialogTest::SetUp();
        device.mDevModelId = 95;
        device.mDevMcuMainVer = 10;
        device.mDevMcuSlaveVer = 29;
        // The widest values each edit shows.
        Profile& p = M().mCurProfile;
        p.mAccDelay = 255;
        p.mRemOutDelay = 255;
        p.mPowerOffDelay = 1000;
        p.mKtvEchoDelay = 500;
        p.mKtvBassGain = -12;
        M().mCsAuto.SetDefaults();
        // Follows SetDefaults, which would otherwise overwrite these levels.
        for (float& l : M().mCsAuto.levels) l = 10.0f;
    }
    Profile device;
};

// Every visible control that is cut: its text does not fit, or it reaches outside the
// window's client area.
std::vector<std::string> Faults(kit::WindowBase& w) {
    std::vector<std::string> faults;
    const kit::Size client = w.GetPaintManager().GetClientSize();
    // The search serves as a walk over the control tree: the callback returns false on every path,
    // so no control counts as a match and the walk goes on to the next.
    w.GetPaintManager().GetRoot()->FindControl([&](kit::Control* c) {
        // The items of a closed drop list are laid out only when it opens.
        if (!c->IsVisible() || dynamic_cast<kit::Combo*>(c->GetParent())) return false;
        const kit::Rect r = c->GetPos();
        // Controls with an empty rectangle are not judged by position. Touching the edge is
        // allowed: in a client area 400 wide, a right edge of 400 passes and 401 is reported.
        if (r.right > r.left && r.bottom > r.top && (r.left < 0 || r.top < 0 || r.right > client.cx || r.bottom > client.cy))
            faults.push_back(c->GetName() + " outside the window");
        // Containers and controls without text are done here; their position has already been
        // checked above.
        if (c->GetText().empty() || c->GetInterface("Container")) return false;
        const kit::Rect pad = c->GetTextPadding();
        // The room for text is what the padding leaves: a control 100 wide with 4 on each side has
        // 92.
        const int width = c->GetWidth() - pad.left - pad.right;
        const int height = c->GetHeight() - pad.top - pad.bottom;
        const std::string text = c->GetResolvedText();
        const std::uint32_t style = c->GetTextStyle();
        // The available width is passed in so that wrapped text is measured at the width it will
        // really have, which decides its height.
        const kit::Size need = kit::MeasureText(c->GetManager(), text, c->GetFont(), style, width);
        const bool wraps = (style & kit::DT_WORDBREAK) != 0;
        // Single-line text is judged by width alone and word-wrapped text by height alone. With
        // 92x36 available, a single line needing 95 across is reported, and so is a wrapped text
        // needing 40 down.
        if ((!wraps && need.cx > width) || (wraps && need.cy > height))
            faults.push_back(c->GetName() + " \"" + text + "\" needs " + std::to_string(need.cx) + "x" +
                             std::to_string(need.cy) + ", has " + std::to_string(width) + "x" + std::to_string(height));
        return false;
    });
    return faults;
}

// Opens each of the six dialogs in four languages at two DPI values, 48 windows in all. Missing
// controls and cut texts are collected without stopping, while a language that cannot be selected
// or a window that cannot be created ends the test.
TEST_F(DeviceLayoutTest, EveryLayoutHasItsNamedControlsAndNothingIsCut) {
    for (const LayoutCase& c : Layouts()) {
        // A layout name that comes back unchanged counts as not listed.
        EXPECT_NE(kit::Skin::ResolveLayout(c.layout), c.layout) << c.layout << " is not in the resource list";
        for (const char* language : {"en", "de", "ru", "cn_zh"}) {
            // Selected before the dialog is made, so that the window is created and measured in
            // this language.
            ASSERT_TRUE(kit::Language::Select(language));
            for (int dpi : {96, 144}) {
                // Names the layout, language and DPI in any failure below, as the control names
                // alone would not tell which of the windows failed.
                SCOPED_TRACE(std::string(c.layout) + " " + language + " " + std::to_string(dpi));
                auto w = c.make();
                ASSERT_NE(w->Create(owner.get(), "probe", kit::kStylePopup | kit::kStyleToolWindow), 0u);
                kit::TestDriver d(*w);
                d.Open(dpi);
                // Handles the messages left by opening before any control is looked up or
                // measured.
                d.Pump();
                for (const std::string& name : c.controls) EXPECT_NE(w->FindControl(name), nullptr) << name;
                // Comparing with an empty list, rather than testing for emptiness, prints every
                // fault in the failure message.
                EXPECT_EQ(Faults(*w), std::vector<std::string>{});
                // The dialog is not run modally here, so nothing else closes it before the next
                // one is made.
                w->DestroyWindow();
            }
        }
    }
}

}  // namespace
}  // namespace dlgtest
