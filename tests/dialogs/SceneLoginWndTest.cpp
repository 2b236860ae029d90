// The scene slots dialog and the login window, driven offscreen against the simulator.
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "DialogsTestUtil.h"
#include "controller/EqualizerManager.h"
#include "controller/Login.h"
#include "dialogs/LoginWnd.h"
#include "dialogs/SceneWnd.h"
#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/controls/Button.h"
#include "kit/controls/Edit.h"
#include "kit/controls/List.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "sim/Sim.h"

namespace dlgtest {
namespace {

// Answers every message box with 1 (keeping its text) and the name dialog with `name`.
class Answerer {
public:
    // A zero interval fires on each pass of the event loop, including the nested loops of modal
    // dialogs, so boxes get answered while the test itself is blocked in a show call. The callback
    // holds this object's address, so the object must stay in place; the timer is a member and
    // stops with it.
    explicit Answerer(std::string name) : mName(std::move(name)) {
        mTimer.setInterval(0);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            for (kit::WindowBase* w : kit::FindWindowsByName("msgwnd")) {
                // A box can still be found on a later tick after it was told to close. The handle
                // set keeps it from being answered, and its text recorded, twice.
                if (!w->IsWindow() || mDone.count(w->GetHandle())) continue;
                kit::Control* t = w->FindControl("MessageText");
                // A box without a text label still adds an entry, so the number of texts equals
                // the number of boxes.
                texts.push_back(t ? t->GetText() : std::string());
                mDone.insert(w->GetHandle());
                w->Close(1);
            }
            for (kit::WindowBase* w : kit::FindWindowsByName("namemsgwnd")) {
                if (!w->IsWindow() || mDone.count(w->GetHandle())) continue;
                mDone.insert(w->GetHandle());
                kit::TestDriver d(*w);
                w->FindControl("name_edt")->SetText(mName);
                d.Click("confirm_btn");
            }
        });
        mTimer.start();
    }
    std::vector<std::string> texts;

private:
    std::string mName;
    QTimer mTimer;
    std::set<kit::WindowHandle> mDone;
};

// Each scene test opens a simulated device, installs the scene window opener, points `current` at
// the manager and then calls RunScene, which opens the dialog, confirms one row and waits for the
// worker. The login test uses the same manager's link but opens its window directly.
class SceneLoginTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        char pattern[] = "/tmp/korvel-scene-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        sim::Simulator::Reset();
        // Put in place before the manager is made and removed after it, so the manager never sees
        // the clock change under it.
        clock = std::make_unique<platform::ScopedFakeClock>();
        manager = std::make_unique<EqualizerManager>();
        manager->InitCore(&owner->GetPaintManager(), Owner());
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the manager holds the link and the owner window's handle, so it
        // goes before the simulator and the owner do.
        manager.reset();
        clock.reset();
        sim::Simulator::Reset();
        DialogsTest::TearDown();
        std::error_code ec;
        // The overload with an error code does not throw, so a failed cleanup does not fail the
        // test.
        std::filesystem::remove_all(dir, ec);
    }
    void Open(const sim::DeviceConfig& cfg = {}) {
        device = &sim::Simulator::Add(cfg);
        DeviceLink& l = manager->mDeviceLink;
        l.OpenHIDDevice("");
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(l.IsDeviceOpen());
        ASSERT_TRUE(l.Hand_Connect(cfg.loginValue));
    }
    // Opens the dialog in `mode`, presses confirm on row `row`, and closes it when idle.
    int RunScene(int mode, int row) {
        // The script captures nothing but the row, which is why it reaches the manager and hands
        // back its result through static members.
        DriveNext(CSceneWnd::kWindowName, [row](kit::WindowBase& w, kit::TestDriver& d) {
            char name[16];
            std::snprintf(name, sizeof name, "listitem%d", row);
            d.Click(name);
            d.Click("confirm_btn");
            d.Pump();
            while (manager_busy()) kit::TestDriver::PumpAll();
            d.Pump();
            // Read while the window still exists; after the close there is no dialog left to ask.
            rowAfter = static_cast<CSceneWnd&>(w).CurrentRow();
            w.Close(0);
        });
        // Blocks until the script closes the dialog. The opener has to be installed beforehand.
        return manager->mSceneWndOpener(*manager, mode);
    }
    // Without a current manager this is false, and the script would not wait for the worker at
    // all.
    static bool manager_busy() { return current && current->IsWorkerRunning(); }

    std::string dir;
    std::unique_ptr<platform::ScopedFakeClock> clock;
    std::unique_ptr<EqualizerManager> manager;
    sim::Device* device = nullptr;
    // Has to be set in each test that calls RunScene, since SetUp makes a new manager every time.
    static inline EqualizerManager* current = nullptr;
    // Starts at -2 because -1 already stands for "no current row" in the expectations.
    static inline int rowAfter = -2;
};

TEST_F(SceneLoginTest, SaveCountsOnlyOnTheDevicesAcknowledgement) {
    struct Case {
        const char* what;
        bool dropSave;
        const char* said;
        int currentRow;
        const char16_t* nameAfter;
    } cases[] = {
        {"acknowledged", false, "${save_scene_ok}", 3, u"Road"},
        {"no reply", true, "${save_scene_fail}", -1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Simulator::Reset();
        Open();
        // The rule makes the device swallow the save, so the dialog has to cope without an
        // acknowledgement.
        if (c.dropSave) device->AddFault({sim::FaultRule::Kind::Drop, 2, 0x08});
        InstallSceneWndOpener(*manager);
        current = manager.get();
        // Clears the name table as one flat run, which works because the rows of a two-dimensional
        // array lie next to each other. Without it the name saved in the first pass would still be
        // there in the second.
        std::fill(&manager->mSceneNames[0][0], &manager->mSceneNames[0][0] + 80, u'\0');
        manager->mSceneId = 0;
        Answerer answers("Road");
        RunScene(CSceneWnd::kSaveAs, 3);
        // Comparing the whole list also proves that saving to an empty slot asks no overwrite
        // question.
        EXPECT_EQ(answers.texts, std::vector<std::string>{std::string(c.said)});
        EXPECT_EQ(rowAfter, c.currentRow);
        EXPECT_EQ(std::u16string(manager->mSceneNames[3]), c.nameAfter);
        EXPECT_EQ(manager->mDeviceLink.mSceneWnd.load(), 0u);  // the closed dialog left the slot
        // The manager and its link live on across the rows, so the link is closed before the next
        // pass resets the simulator.
        manager->mDeviceLink.CloseHIDDevice(false);
    }
}

TEST_F(SceneLoginTest, DuplicateNameIsRefusedBeforeTheSlotChanges) {
    Open();
    InstallSceneWndOpener(*manager);
    current = manager.get();
    std::u16string club = u"Club", old = u"Old";
    std::copy(club.begin(), club.end(), manager->mSceneNames[1]);
    std::copy(old.begin(), old.end(), manager->mSceneNames[3]);
    // Differs from the stored "Club" in case only, so the duplicate check has to ignore case.
    Answerer answers("club");
    sim::Simulator::ClearTrace();
    RunScene(CSceneWnd::kSaveAs, 3);
    ASSERT_EQ(answers.texts.size(), 2u);  // the overwrite question, then the refusal
    EXPECT_NE(answers.texts[1].find("Club"), std::string::npos);
    // Slots are numbered from 1 for the user: the name sits at index 1, so the message says 2.
    EXPECT_NE(answers.texts[1].find('2'), std::string::npos);
    EXPECT_EQ(std::u16string(manager->mSceneNames[3]), u"Old");
    // The device also counts from 1, so row 3 is its scene 4. Sixteen 0xFF bytes mean that no name
    // was written there.
    EXPECT_EQ(device->SceneName(4), std::vector<std::uint8_t>(16, 0xFF));
}

TEST_F(SceneLoginTest, DeleteWithoutAcknowledgementGivesTheNameBack) {
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "no reply" : "acknowledged");
        sim::Simulator::Reset();
        Open();
        if (drop) device->AddFault({sim::FaultRule::Kind::Drop, 2, 0x0A});
        InstallSceneWndOpener(*manager);
        current = manager.get();
        std::u16string name = u"Club";
        std::fill(&manager->mSceneNames[0][0], &manager->mSceneNames[0][0] + 80, u'\0');
        std::copy(name.begin(), name.end(), manager->mSceneNames[2]);
        Answerer answers("");
        RunScene(CSceneWnd::kDelete, 2);
        EXPECT_EQ(std::u16string(manager->mSceneNames[2]), drop ? u"Club" : u"");
        // An acknowledged delete shows no message, and none of the rows expects a question
        // beforehand.
        EXPECT_EQ(answers.texts, drop ? std::vector<std::string>{std::string("${delete_scene_fail}")}
                                      : std::vector<std::string>{});
        manager->mDeviceLink.CloseHIDDevice(false);
    }
}

TEST_F(SceneLoginTest, LoginStoresOnlyWhatTheDeviceAccepted) {
    struct Case {
        const char* password;
        bool remember;
        int code;
        const char* said;
        bool stored;
    } cases[] = {
        {"1234", true, 1, nullptr, true},
        {"9999", true, -1, "${device_auth_failure}", false},
        {"", true, -1, "${auth_password_empty}", false},
        {"1234", false, 1, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        sim::Simulator::Reset();
        // Removes what an earlier row stored; otherwise the accepted first row would make the
        // later checks for "not stored" fail.
        ClearStoredCredential(platform::SettingsFilePath());
        sim::DeviceConfig cfg;
        cfg.loginLocked = true;
        cfg.loginValue = 0xA08FAA2Cu;
        Open(cfg);
        Answerer answers("");
        int code = -1;
        DriveNext(CLoginWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            auto* pw = dynamic_cast<kit::Edit*>(w.FindControl("password_edit"));
            ASSERT_NE(pw, nullptr);
            EXPECT_TRUE(pw->IsPasswordMode());
            w.FindControl("username_edit")->SetText("admin");
            pw->SetText(c.password);
            dynamic_cast<kit::Option*>(w.FindControl("remember_opt"))->Selected(c.remember, false);
            d.Click("ok_btn");
            d.Pump();
            kit::TestDriver::PumpAll();
            // 7 is a code of the test's own: getting it back proves that the window did not close
            // by itself after the refusal.
            if (w.IsWindow()) w.Close(7);  // still open: the refusal was said inside it
        });
        code = ShowLoginWnd(Owner(), &manager->mDeviceLink);
        // In the table -1 stands for "still open", which the script turns into 7.
        EXPECT_EQ(code, c.code == -1 ? 7 : c.code);
        if (c.said) EXPECT_EQ(answers.texts, std::vector<std::string>{std::string(c.said)});
        else EXPECT_TRUE(answers.texts.empty());
        StoredCredential stored;
        // Storing takes both an accepted password and the remember option: the last row logs in
        // with the option off and must leave nothing behind.
        EXPECT_EQ(LoadStoredCredential(platform::SettingsFilePath(), stored), c.stored);
        manager->mDeviceLink.CloseHIDDevice(false);
    }
}

}  // namespace
}  // namespace dlgtest
