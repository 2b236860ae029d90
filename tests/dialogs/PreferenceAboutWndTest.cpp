// The preferences dialog (quiet opening, the link flags, the USB input choice on the
// simulated device, the program-ending system close) and the about box (versions and
// the company link buttons).
#include <gmock/gmock.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceDialogFixture.h"
#include "dialogs/AboutWnd.h"
#include "dialogs/PreferenceWnd.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/controls/Button.h"

namespace dlgtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A control that is missing or is not an Option counts as not selected, so an expected false alone
// does not prove that the control exists.
bool Selected(kit::WindowBase& w, const char* name) {
    auto* o = dynamic_cast<kit::Option*>(w.FindControl(name));
    return o && o->IsSelected();
}

// Runs the dialog against the model in M() and the frames that Sent() collects. Sent() hands over
// what went out since its last call, so each call also marks where the next step's frames begin.
// Initial state must therefore be set before the window opens.
class PreferenceTest : public DeviceDialogTest {};

TEST_F(PreferenceTest, OpensQuietlyAndSwitchesUsbToScpOnce) {
    M().mLinkPhase = true;
    M().mLinkMute = false;
    M().mUsbUdpOrScp = false;
    M().mCurProfile.mInputSource = 7;  // UDP
    // Each flag starts as the opposite of what is expected, so a script that did not run cannot
    // pass.
    bool phase = false, mute = true, udp = false, scp = true, registered = false;
    std::vector<std::string> atOpen, onScp;
    DriveNext(CPreferenceWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
        // The open dialog is published through CurrentPreferenceWnd, which has to be null again
        // once the window is closed.
        registered = CurrentPreferenceWnd() == &w;
        atOpen = Sent();
        phase = Selected(w, "ch_link_phase");
        mute = Selected(w, "ch_link_mute");
        udp = Selected(w, "ch_usb_udp");
        scp = Selected(w, "ch_usb_scp");
        d.Click("ch_usb_scp");
        // Collected before the link options are clicked, so this list holds the frames of the USB
        // choice alone.
        onScp = Sent();
        d.Click("ch_link_phase");
        d.Click("ch_link_mute");
        d.Click("closebtn");
    });
    // The close button answers 1 here, unlike the message box, where it answers 0. The system
    // close answers 0.
    EXPECT_EQ(OpenPreferenceWnd(Owner(), M()), 1);
    EXPECT_TRUE(registered);
    EXPECT_EQ(CurrentPreferenceWnd(), nullptr);
    EXPECT_THAT(atOpen, IsEmpty());
    EXPECT_TRUE(phase);
    EXPECT_FALSE(mute);
    EXPECT_TRUE(udp);
    EXPECT_FALSE(scp);
    // The power-pin command once, then the source moves from UDP to SCP (and the
    // switching model's DSP off command follows the source change).
    ASSERT_GE(onScp.size(), 2u);
    // Counted over the whole list, since a repeat could also come after the two frames checked by
    // position. The size assertion above keeps those two lookups in range.
    EXPECT_EQ(std::count(onScp.begin(), onScp.end(), "00 AA 55 04 03 95 BB 00 A9"), 1);
    EXPECT_EQ(onScp[0], "00 AA 55 04 03 95 BB 00 A9");
    EXPECT_EQ(onScp[1], "00 AA 55 04 01 01 BB 59 E6");
    EXPECT_TRUE(M().mUsbUdpOrScp);
    EXPECT_EQ(M().mCurProfile.mInputSource, 8);
    // Both flags were set the other way round before opening, so one click each must have flipped
    // them.
    EXPECT_FALSE(M().mLinkPhase);
    EXPECT_TRUE(M().mLinkMute);
}

TEST_F(PreferenceTest, SystemCloseEndsTheProgram) {
    DriveNext(CPreferenceWnd::kWindowName, [&](kit::WindowBase&, kit::TestDriver& d) { d.SystemClose(); });
    EXPECT_EQ(OpenPreferenceWnd(Owner(), M()), 0);
    EXPECT_TRUE(kit::IsQuitRequested());
}

// Records what the about box hands to the desktop, without opening anything.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Keeps the links in the order they arrive; the test empties it before each row.
    std::vector<std::string> opened;
public slots:
    // Qt calls this slot by its name as given to setUrlHandler, so it must remain a slot called
    // Open that takes one QUrl.
    void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

class AboutTest : public DeviceDialogTest {
protected:
    void AdjustModel(ModelCfg& m) override {
        // Clearing the array first and copying at most one byte less than its size keeps the name
        // terminated, whatever its length.
        std::memset(m.mShowName, 0, sizeof m.mShowName);
        std::strncpy(m.mShowName, name, sizeof m.mShowName - 1);
        m.mCOMPANY_URL = companyUrl;
        m.mENABLE_FORCE_UPDATE = forceUpdate;
    }
    // Defaults that AdjustModel copies into the model. The tests below change the model directly
    // for each row.
    const char* name = "Vantrel";
    int companyUrl = 0;
    bool forceUpdate = true;
};

TEST_F(AboutTest, VersionLabels) {
    // With model id -1 no version is appended, which leaves "Vantrel " with its trailing space. An
    // empty name adds no space in front of "Firmware". The label is hidden only in the row with no
    // name, no device and no forced update.
    const struct {
        const char* name;
        int modelId, main, sub;
        bool forceUpdate;
        bool fwShown;
        const char* fw;
        bool innerShown;
    } cases[] = {
        {"", -1, 0, 0, false, false, "", false},
        {"Vantrel", -1, 0, 0, true, true, "Vantrel ", true},
        {"Vantrel", 95, 1, 29, true, true, "Vantrel Firmware v1.29", true},
        {"", 95, 2, 5, false, true, "Firmware v2.5", false},
    };
    for (const auto& c : cases) {
        // strncpy fills the rest of the count with zeros, so an empty name also wipes the one left
        // by the previous row.
        std::strncpy(model.mShowName, c.name, sizeof model.mShowName - 1);
        model.mShowName[std::strlen(c.name)] = 0;
        model.mENABLE_FORCE_UPDATE = c.forceUpdate;
        Profile p;
        p.mDevModelId = c.modelId;
        p.mDevMcuMainVer = c.main;
        p.mDevMcuSlaveVer = c.sub;
        bool fwShown = false, innerShown = false, titleShown = false;
        std::string fw, soft, inner;
        DriveNext(CAboutWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            fwShown = w.FindControl("fw_version")->IsVisible();
            fw = Text(w, "fw_version");
            soft = Text(w, "soft_version");
            innerShown = w.FindControl("inner_fw_version")->IsVisible();
            inner = Text(w, "inner_fw_version");
            titleShown = w.FindControl("company_title")->IsVisible();
            d.Click("confirm_btn");
        });
        // Selected before the box opens because the expected texts are English. The script
        // registered above has not run yet at this point.
        kit::Language::Select("en");
        EXPECT_EQ(OpenAboutWnd(Owner(), p), 1);
        EXPECT_EQ(fwShown, c.fwShown) << c.name << " " << c.modelId;
        // A hidden label's text is left open, so it is compared only when the label is shown.
        if (c.fwShown) {
            EXPECT_EQ(fw, c.fw);
        }
        EXPECT_EQ(soft, "Software v6.8.16");
        EXPECT_EQ(innerShown, c.innerShown);
        if (c.innerShown) {
            // This version does not come from the device: the row with device version 0.0 expects
            // 1.29 as well.
            EXPECT_EQ(inner, "Bundled firmware v1.29");
        }
        EXPECT_TRUE(titleShown);
    }
}

TEST_F(AboutTest, LinkButtonsOpenOnlyWebLinksAndOnlyWithACompanyLink) {
    UrlCatcher catcher;
    // "file" and "mailto" are caught too, so a link that wrongly got through would be recorded
    // here instead of starting something on the test machine.
    for (const char* scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    const struct {
        int companyUrl;
        const char* text;
        const char* opened;  // "" for nothing
    } cases[] = {
        {0, "https://example.com/", ""},
        {1, "https://example.com/", "https://example.com/"},
        {1, "http://example.com/dsp", "http://example.com/dsp"},
        {1, "www.example.com", "http://www.example.com"},
        {1, "file:///etc/passwd", ""},
        {1, "mailto:someone@example.com", ""},
        {1, "/bin/sh -c reboot", ""},
        {1, "", ""},
        // A bare name is a web address to the browser, never a program to start.
        {1, "calc.exe", "http://calc.exe"},
    };
    for (const auto& c : cases) {
        model.mCOMPANY_URL = c.companyUrl;
        catcher.opened.clear();
        bool titleShown = true;
        DriveNext(CAboutWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            titleShown = w.FindControl("company_title")->IsVisible();
            kit::Control* link = w.FindControl("web_btn_1");
            ASSERT_NE(link, nullptr);
            // The click uses the button's text as its target, which lets each row put in its own
            // address.
            link->SetText(c.text);
            link->SetVisible(true);  // clickable also where the model keeps it hidden
            d.Pump();
            d.Click(link);
            d.Click("confirm_btn");
        });
        EXPECT_EQ(OpenAboutWnd(Owner(), Profile{}), 1);
        // Tests the first character: an empty string means that nothing may be opened, so the
        // expected list is empty and not a list with one empty entry.
        const std::vector<std::string> expected = *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{};
        EXPECT_EQ(catcher.opened, expected) << c.companyUrl << " " << c.text;
        // The title and the company link exclude each other: the title shows only while the model
        // has no company link.
        EXPECT_EQ(titleShown, c.companyUrl == 0);
    }
    // The handlers are global and point at the local catcher, so they must be gone before it is
    // destroyed.
    for (const char* scheme : {"http", "https", "file", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace
}  // namespace dlgtest

#include "PreferenceAboutWndTest.moc"
