// The main window opens the room calibration from its button and its advance menu when the
// model has it: the dialog runs over the minimised main window, which comes back after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/LoginCloser.h"
#include "dialogs/AutoCalWnd.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/controls/Menu.h"
#include "platform/Clock.h"
#include "sim/HotPlugSource.h"
#include "sim/Sim.h"
#include "tests/support/TempDir.h"
#include "ui/MainWnd.h"
#include "platform/Text.h"

namespace {

// Drives the real main window through both ways of opening the calibration dialog with the model's
// switch on, then through the same two with it off. SetUp builds the window on the product skin,
// each test triggers a route by message or notification, and TearDown takes it all down again. The
// dialog runs its own message loop inside the call that opens it, so a test cannot look at it
// directly: CloseWhenOpen queues a call that runs within that loop, notes what it sees in two
// flags and closes the dialog.
class AutoCalRoute : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::TestDriver::EnsureApplication(); }
    void SetUp() override {
        kit::ResetQuit();
        testsupport::LoginCloser::Install();
        clock = std::make_unique<platform::ScopedFakeClock>();
        sim::Simulator::Reset();
        // A program instance of its own: its lock, settings and flag files in a fresh folder.
        setenv("XDG_RUNTIME_DIR", tmp.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (tmp.Path() / "config").c_str(), 1);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(tmp.Path());
        model = gModelCfg[0];
        model.mENABLE_AUTO_CALIBRATION = true;
        // The second test clears the switch in model after this call and expects the window to
        // follow, so model has to stay in place until TearDown puts the normal table back.
        SetModelTableForTest({&model, 1});
        kit::Skin::Reset();
        const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
        ASSERT_FALSE(zip.empty());
        ASSERT_TRUE(kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")));
        ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
        kit::Language::Clear();
        ASSERT_TRUE(kit::Language::Load("lan/lan_en.xml", "en"));
        wnd = std::make_unique<CMainWnd>();
        wnd->mHotPlugSource = [] { return std::make_unique<sim::HotPlugSource>(); };
        ASSERT_NE(wnd->Create(nullptr, platform::Utf16ToUtf8(CurModelCfg().mProgramTitle), kit::kStyleOverlapped), 0u);
        driver = std::make_unique<kit::TestDriver>(*wnd);
        driver->Open(96);
    }
    void TearDown() override {
        driver.reset();
        wnd.reset();
        kit::TestDriver::PumpAll();
        kit::Language::Clear();
        kit::Skin::Reset();
        SetModelTableForTest({});
        sim::Simulator::Reset();
        clock.reset();
        kit::ResetQuit();
        std::filesystem::current_path(oldCwd);
    }
    // Closes the calibration dialog once it runs, noting what was seen.
    void CloseWhenOpen() {
        ASSERT_TRUE(kit::PostCall(wnd->GetHandle(), [this] {
            auto found = kit::FindWindowsByName(CAutoCalWnd::kWindowName);
            opened = !found.empty() && found.front()->GetWindowClassName() == "AutoCalWnd";
            // Read before the click below, since closing the dialog brings the main window back
            // up.
            ownerMinimised = wnd->IsMinimized();
            if (opened) kit::TestDriver(*found.front()).Click("closebtn");
        }));
    }
    testsupport::TempDir tmp;
    std::filesystem::path oldCwd;
    std::unique_ptr<platform::ScopedFakeClock> clock;
    ModelCfg model;
    std::unique_ptr<CMainWnd> wnd;
    std::unique_ptr<kit::TestDriver> driver;
    bool opened = false, ownerMinimised = false;
};

TEST_F(AutoCalRoute, MenuAndButtonOpenTheDialog) {
    ASSERT_TRUE(kit::PostMessage(wnd->GetHandle(), kit::WM_MENU_COMMAND, 0,
                                 platform::MakePayload(kit::MenuCommandInfo::Make("advance_item_autocal", "", "", false))));
    CloseWhenOpen();  // runs inside the dialog's loop, after the menu choice opened it
    kit::TestDriver::PumpAll();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(ownerMinimised);
    EXPECT_FALSE(wnd->IsMinimized());
    EXPECT_TRUE(kit::FindWindowsByName(CAutoCalWnd::kWindowName).empty());

    // Still true from the menu route; left so, the button route would pass without opening
    // anything.
    opened = false;
    // Queued before the click this time: SendNotify runs the dialog inside itself, so a call
    // posted after it would come too late to end that loop.
    CloseWhenOpen();
    kit::Control* button = wnd->FindControl("btn_irc");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsVisible());  // the model has the calibration: its button is offered
    button->SendNotify("click");
    kit::TestDriver::PumpAll();
    EXPECT_TRUE(opened);
}

TEST_F(AutoCalRoute, NothingOpensWithoutTheSwitch) {
    model.mENABLE_AUTO_CALIBRATION = false;
    ASSERT_TRUE(kit::PostMessage(wnd->GetHandle(), kit::WM_MENU_COMMAND, 0,
                                 platform::MakePayload(kit::MenuCommandInfo::Make("advance_item_autocal", "", "", false))));
    CloseWhenOpen();
    kit::TestDriver::PumpAll();
    // The pump above has used up the first closer, so the button route needs its own. Should a
    // dialog open after all, it gets closed and the test fails at the end instead of hanging.
    CloseWhenOpen();
    wnd->FindControl("btn_irc")->SendNotify("click");
    kit::TestDriver::PumpAll();
    EXPECT_FALSE(opened);
}

}  // namespace
