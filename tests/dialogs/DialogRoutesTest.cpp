// The main window's menu items open the dialogs for the connected simulated device: each
// one shows the controller's live values, and the about box the device's own version.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/LoginCloser.h"
#include "controller/EqualizerManager.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/controls/Button.h"
#include "kit/controls/Menu.h"
#include "platform/Clock.h"
#include "sim/HotPlugSource.h"
#include "sim/Sim.h"
#include "tests/support/TempDir.h"
#include "ui/MainWnd.h"

namespace {

namespace fs = std::filesystem;

// Runs the real main window against a simulated device, with its files kept in a temporary
// directory. Tests change the controller's values, choose a menu item and read what the dialog
// shows.
class DialogRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::TestDriver::EnsureApplication();
        kit::ResetQuit();
        testsupport::LoginCloser::Install();
        model = gModelCfg[0];
        model.mENABLE_KTV = true;
        model.mENABLE_CS_AUTO = true;
        model.mENABLE_POWEROFF_DELAY = true;
        // The table must hold the test model before the main window, which owns the controller, is
        // built.
        SetModelTableForTest(std::span<const ModelCfg>(&model, 1));
        sim::Simulator::Reset();
        // Points the runtime and configuration directories at the temporary one, so the program
        // does not use the user's own.
        setenv("XDG_RUNTIME_DIR", tmp.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (tmp.Path() / "config").c_str(), 1);
        // Saved before the change, as TearDown has to return here before `tmp` is destroyed.
        oldCwd = fs::current_path();
        fs::current_path(tmp.Path());
        kit::Skin::Reset();
        const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
        ASSERT_FALSE(zip.empty());
        ASSERT_TRUE(kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")));
        ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
        sim::Simulator::Add({});
        wnd = std::make_unique<CMainWnd>();
        // Set before Create and Open, so the simulated source is in place before the window can
        // ask for one.
        wnd->mHotPlugSource = [] { return std::make_unique<sim::HotPlugSource>(); };
        ASSERT_NE(wnd->Create(nullptr, "mainwnd", kit::kStyleOverlapped), 0u);
        kit::TestDriver(*wnd).Open(96);
        // The device is opened in the course of messages and the worker's run, so the check below
        // holds only once both have finished.
        Settle();
        ASSERT_TRUE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
    }
    void TearDown() override {
        // The worker is joined while the window and its controller still exist; the window is null
        // if SetUp stopped early.
        if (wnd) wnd->Manager().JoinWorker();
        wnd.reset();
        kit::TestDriver::PumpAll();
        sim::Simulator::Reset();
        kit::Language::Clear();
        kit::Skin::Reset();
        kit::ResetQuit();
        fs::current_path(oldCwd);
        SetModelTableForTest({});
    }
    void Settle() {
        for (;;) {
            kit::TestDriver::PumpAll();
            // The worker is checked before the message count. A message it posted just before
            // ending is then still seen; in the opposite order it could slip between the two
            // checks. Both must be quiet, since handling a message can start work and the worker
            // can post messages.
            const bool busy = wnd && wnd->IsWindow() && wnd->Manager().IsWorkerRunning();
            if (!busy && kit::PendingMessageCount() == 0) break;
            std::this_thread::yield();
        }
    }
    // Chooses the menu item; `drive` runs in the dialog `name` once it is open.
    void Choose(const char* item, const char* name, std::function<void(kit::WindowBase&)> drive) {
        // Posted rather than sent, so that the call below can be queued before the dialog's modal
        // loop starts.
        wnd->PostMessage(kit::WM_MENU_COMMAND, 0, platform::MakePayload(kit::MenuCommandInfo::Make(item, "", "", false)));
        const std::string wanted = name;
        // Posted after the command: it runs in the dialog's own loop.
        kit::PostCall(wnd->GetHandle(), [wanted, drive] {
            auto found = kit::FindWindowsByName(wanted);
            // A failure leaves only this posted call: `drive` does not run, and the caller's
            // variable keeps its starting value.
            ASSERT_FALSE(found.empty()) << wanted << " did not open";
            kit::TestDriver d(*found.front());
            d.Pump();
            drive(*found.front());
            // Ends the modal loop, without which Settle below would not return.
            found.front()->Close(0);
        });
        // Runs the posted call before Choose returns, so `drive` may capture the caller's locals
        // by reference.
        Settle();
    }
    std::string Text(kit::WindowBase& w, const char* name) {
        kit::Control* c = w.FindControl(name);
        return c ? c->GetText() : "(missing)";
    }

    platform::ScopedFakeClock clock;
    ModelCfg model{};
    testsupport::TempDir tmp;
    fs::path oldCwd;
    std::unique_ptr<CMainWnd> wnd;
};

// Writes values straight into the controller and expects each dialog to show them in its own
// format: 640 becomes "640 ms", 120 becomes "120ms" and 0.5 becomes "0.500".
TEST_F(DialogRoutesTest, EachMenuItemOpensItsDialogOnTheLiveValues) {
    EqualizerManager& em = wnd->Manager();
    em.mCurProfile.mAccDelay = 9;
    em.mCurProfile.mPowerOffDelay = 640;
    em.mCurProfile.mKtvEchoDelay = 120;
    em.mCsAuto.levels[0] = 0.5f;
    em.mLinkMute = true;
    const struct {
        const char* item;
        // Two cases share the name "msgwnd"; they are told apart because each dialog is closed
        // before the next is opened.
        const char* window;
        const char* control;
        const char* shows;
    } cases[] = {
        {"advance_item_poweron_delay", "poweron_delay_wnd", "edit_acc", "9"},
        {"advance_item_poweroff_delay", "msgwnd", "value_edt", "640 ms"},
        {"advance_item_ktv", "msgwnd", "edit_echo_delay", "120ms"},
        {"advance_item_cs_auto", "CSAutoWnd", "edit_auto_0", "0.500"},
    };
    for (const auto& c : cases) {
        // Differs from the "(missing)" that Text returns, so a failure shows whether the dialog or
        // the control was absent.
        std::string shown = "(not opened)";
        Choose(c.item, c.window, [&](kit::WindowBase& w) { shown = Text(w, c.control); });
        EXPECT_EQ(shown, c.shows) << c.item;
    }
    bool mute = false;
    Choose("option_item_preference", "prefwnd", [&](kit::WindowBase& w) {
        auto* o = dynamic_cast<kit::Option*>(w.FindControl("ch_link_mute"));
        // Stays false when the control is missing, is not an option or is not selected.
        mute = o && o->IsSelected();
    });
    EXPECT_TRUE(mute);
}

TEST_F(DialogRoutesTest, TheAboutBoxShowsTheConnectedDevicesVersion) {
    const Profile& p = wnd->Manager().mCurProfile;
    // An id of -1 would mean that no device details had reached the profile, and the comparison
    // below would prove nothing.
    ASSERT_NE(p.mDevModelId, -1);
    char version[32];
    // Versions 1 and 29 give " v1.29". Even two ints of 11 characters need only 26 bytes with the
    // terminator, within the 32 available.
    std::snprintf(version, sizeof version, " v%d.%d", p.mDevMcuMainVer, p.mDevMcuSlaveVer);
    std::string fw;
    Choose("option_item_about", "msgwnd", [&](kit::WindowBase& w) { fw = Text(w, "fw_version"); });
    EXPECT_EQ(fw, std::string(model.mShowName) + " " + kit::Language::GetText("version") + version);
}

}  // namespace
