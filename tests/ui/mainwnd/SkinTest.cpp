// The product skin's main layout: every control the program addresses is there with its
// index in its user data, every language key it shows exists in all four languages, and
// (with KORVEL_SHOTS set to a folder) pictures of the window for people to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "kit/Application.h"
#include "kit/Container.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "platform/Clock.h"
#include "sim/HotPlugSource.h"
#include "sim/Sim.h"
#include "tests/support/ModalCloser.h"
#include "tests/support/TempDir.h"
#include "ui/MainWnd.h"
#include "frame/ModelCfg.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

// Without KORVEL_SOURCE_DIR the path starts at the working directory, so the tests must then be
// run from the source root. Only the plain text tests call this. The window fixture moves into a
// temporary folder, where the "." fallback would no longer lead to the skin.
fs::path SkinDir() {
    const char* root = std::getenv("KORVEL_SOURCE_DIR");
    return fs::path(root ? root : ".") / "skin" / "KorvelPralin_skin2_Vantrel";
}

// A file that can't be opened gives an empty string rather than an error, so callers check for
// empty text before they trust a search of it. Binary mode keeps the bytes as they are on disk.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Loads the skin from the resource built into the program, while the text tests below read the XML
// files in the source tree. It returns void because the ASSERT macros can only be used in
// functions that do.
void LoadProductSkin() {
    kit::Skin::Reset();
    const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
    ASSERT_FALSE(zip.empty());
    ASSERT_TRUE(kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")));
    ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
    // The second argument of each Load is the id the language is later selected by, and it can
    // differ from the file name: lan_cn.xml goes in as "cn_zh".
    kit::Language::Clear();
    ASSERT_TRUE(kit::Language::Load("lan/lan_ru.xml", "ru"));
    ASSERT_TRUE(kit::Language::Load("lan/lan_de.xml", "de"));
    ASSERT_TRUE(kit::Language::Load("lan/lan_cn.xml", "cn_zh"));
    ASSERT_TRUE(kit::Language::Load("lan/lan_en.xml", "en"));
}

// The window as the program starts it, cut off from everything outside this process: the
// fake clock (no timer or device wait runs on real time, however loaded the machine), no
// simulated device, the simulator's hot-plug notices in place of the system's, no restart
// of a new copy on a display change, the one-copy lock, settings and working folder in a
// folder of this test's own, and any modal window that opens at start-up (the one-copy box,
// the login window) closed and recorded rather than waited on.
class MainSkin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::TestDriver::EnsureApplication(); }
    void SetUp() override {
        kit::ResetQuit();
        // In place before the window exists, so that nothing the window starts can pick up real
        // time. TearDown gives it up only after the window is gone.
        clock = std::make_unique<platform::ScopedFakeClock>();
        sim::Simulator::Reset();
        setenv("XDG_RUNTIME_DIR", tmp.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (tmp.Path() / "config").c_str(), 1);
        // Kept so that TearDown can step out of the temporary folder again.
        oldCwd = fs::current_path();
        fs::current_path(tmp.Path());
        // Has to be there before Create, since a modal window opened during start-up would
        // otherwise hold SetUp up.
        modals = std::make_unique<testsupport::ModalCloser>();
        LoadProductSkin();
        wnd = std::make_unique<CMainWnd>();
        // Both hooks are replaced after construction but before Create, so the start-up code
        // already finds the test's versions. A request to restart fails the test instead of
        // launching anything.
        wnd->mHotPlugSource = [] { return std::make_unique<sim::HotPlugSource>(); };
        wnd->mRestartProgram = [] { ADD_FAILURE() << "restart asked for"; };
        ASSERT_NE(wnd->Create(nullptr, platform::Utf16ToUtf8(CurModelCfg().mProgramTitle), kit::kStyleOverlapped), 0u);
        driver = std::make_unique<kit::TestDriver>(*wnd);
        driver->Open(96);
        ASSERT_TRUE(wnd->IsWindow());
        // The login window may appear at start-up, but a message box means the start went wrong,
        // so its text is reported.
        for (const auto& m : modals->shown) EXPECT_NE(m.window, "msgwnd") << m.text;
    }
    void TearDown() override {
        // TearDown also runs when a fatal assertion ended SetUp early, so the window may be null
        // here. The worker is joined while the window and the driver still exist.
        if (wnd) wnd->Manager().JoinWorker();
        // The driver was built on a reference to the window, so it goes first.
        driver.reset();
        wnd.reset();
        // Events still queued after the window's destruction are handled here, while the modal
        // closer, the simulator and the fake clock are still in place.
        kit::TestDriver::PumpAll();
        modals.reset();
        sim::Simulator::Reset();
        kit::Language::Clear();
        kit::Skin::Reset();
        clock.reset();
        kit::ResetQuit();
        // tmp is a member and is destroyed after TearDown, so the process must have left that
        // folder by then.
        fs::current_path(oldCwd);
    }
    testsupport::TempDir tmp;
    fs::path oldCwd;
    std::unique_ptr<platform::ScopedFakeClock> clock;
    std::unique_ptr<testsupport::ModalCloser> modals;
    std::unique_ptr<CMainWnd> wnd;
    std::unique_ptr<kit::TestDriver> driver;
};

TEST_F(MainSkin, EveryAddressedControlIsThereWithItsIndexAsUserData) {
    // A printf pattern for a control name and the range of its index, both ends included.
    struct Family {
        const char* format;
        int first, last;
    };
    // Most families count from 0, but the speaker ones count from 1: "speaker_%d" with 1 to 28
    // expects speaker_1 with user data "1" up to speaker_28 with "28".
    const Family families[] = {
        {"eq_freq_%d", 0, 30}, {"eq_q_%d", 0, 30}, {"eq_gain_%d", 0, 30}, {"eq_slider_%d", 0, 30},
        {"pt_enable_%d", 0, 30}, {"eq_container_%d", 0, 30},
        {"ch_bridge_%d", 0, 7}, {"bridge_checkbox_%d", 0, 7}, {"bridge_hl_%d", 0, 7},
        {"ch_show_%d", 0, 15}, {"ch_enable_%d", 0, 15}, {"ch_output_btn_%d", 0, 15},
        {"slider_ch_volume_%d", 0, 15}, {"edit_ch_volume_%d", 0, 15}, {"ch_volume_bg_%d", 0, 15},
        {"ch_mute_%d", 0, 15}, {"ch_solo_%d", 0, 15}, {"ch_phase_%d", 0, 15},
        {"ch_synchronize_%d", 0, 15}, {"delay_link_%d", 0, 15},
        {"slider_ch_delay_%d", 0, 15}, {"container_ch_delay_%d", 0, 15}, {"delay_lable_%d", 0, 15},
        {"edit_ch_delay_%d", 0, 15}, {"control_empty_%d", 0, 15}, {"input_123_%d", 0, 15},
        {"input_456_%d", 0, 15},
        {"speaker_%d", 1, 28}, {"spk_con_%d", 1, 28}, {"spk_delay_%d", 1, 28},
        {"autoSave%d", 0, 9},
    };
    for (const Family& f : families)
        for (int i = f.first; i <= f.last; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, f.format, i);
            kit::Control* c = wnd->FindControl(name);
            // A missing control ends the test here, because the next line dereferences it. A wrong
            // index is only noted, and the loop goes on.
            ASSERT_NE(c, nullptr) << name;
            EXPECT_EQ(c->GetUserData(), std::to_string(i)) << name;
        }
    // Inputs count from 1 and output channels from 0, which makes 12 x 16 = 192 options. Inputs 1
    // to 6 belong in the channel's input_123 panel and 7 to 12 in its input_456 panel:
    // option_ch_in6_3 must lie in input_123_3, option_ch_in7_3 in input_456_3.
    for (int in = 1; in <= 12; ++in)
        for (int ch = 0; ch < 16; ++ch) {
            const std::string name = "option_ch_in" + std::to_string(in) + "_" + std::to_string(ch);
            kit::Control* c = wnd->FindControl(name);
            ASSERT_NE(c, nullptr) << name;
            kit::Control* panel = wnd->FindControl((in <= 6 ? "input_123_" : "input_456_") + std::to_string(ch));
            bool inside = false;
            // Climbs the whole parent chain, so the option may sit at any depth inside the panel.
            // A panel that wasn't found is null and matches no parent, which fails the check.
            for (kit::Control* p = c->GetParent(); p; p = p->GetParent()) inside = inside || p == panel;
            EXPECT_TRUE(inside) << name;
        }
    // The pointers need no check, as the family loop above has already asserted autoSave0 to
    // autoSave9.
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_EQ(wnd->FindControl("autoSave" + std::to_string(slot))->GetText(), "--:--");

    for (const char* name :
         {"login_status_btn", "btnConnect", "btn_devices", "edit_device_name", "btn_input_source", "btn_source",
          "btn_advance", "btn_option", "btn_scene", "btn_debug", "minbtn", "closebtn", "channel_settings",
          "ch_select_0", "ch_select_1", "ch_setting_hl_0", "ch_setting_hl_1", "ch_show_hl_0", "ch_show_hl_1",
          "btn_amp_onoff", "btn_rem_out1_onoff", "btn_rem_out2_onoff", "btn_2ohm_spk", "btn_2ohm_spk_13",
          "btn_2ohm_spk_21", "btn_noise_gate", "win_btn_noise_gate", "phaseCurveBtn", "edit_main_volume",
          "slider_main_volume", "main_mute", "edit_acc", "slider_acc", "comb_ch_unit", "comb_eq_type", "hp_type",
          "lp_type", "hp_slop", "lp_slop", "hp_freq", "lp_freq", "label_channel_name", "btn_auto_on",
          "option_noise", "btn_reset_eq", "btn_bypass", "btn_arg_eq", "btn_reset_output", "btn_lock_output",
          "btn_link_output", "btn_link_select", "btn_reset_link", "btn_delay_down", "btn_delay_up",
          "enableAutoSave", "soft_version", "inner_fw_version", "btn_irc", "btn_costom_eq", "btn_compressor"})
        EXPECT_NE(wnd->FindControl(name), nullptr) << name;
    // The selected-state buttons are the program's own kind.
    for (const char* name : {"login_status_btn", "btnConnect", "enableAutoSave", "ch_select_0", "btn_amp_onoff",
                             "btn_noise_gate", "btn_arg_eq", "btn_bypass", "pt_enable_0", "speaker_1"})
        EXPECT_NE(wnd->FindControl(name)->GetInterface("SButton"), nullptr) << name;
    // Features this build's model lacks stay hidden; the layout holds no page switcher.
    for (const char* name : {"btn_debug", "edit_device_name", "btn_auto_on", "option_noise", "btn_irc",
                             "btn_costom_eq", "btn_compressor", "input_123_0", "input_456_15"})
        EXPECT_FALSE(wnd->FindControl(name)->IsVisible()) << name;
    for (const char* name : {"btnDpi", "web_btn_1", "maxbtn", "restorebtn", "mainpage"})
        EXPECT_EQ(wnd->FindControl(name), nullptr) << name;
}

TEST_F(MainSkin, TheCombosHoldTheirItemsInIndexOrder) {
    // The position of a name in items is the user data expected of it, so source_bt, third in its
    // list, must carry "2". Reordering a list here changes what is tested.
    struct Combo {
        const char* name;
        std::vector<std::string> items;
    };
    const Combo combos[] = {
        {"comb_ch_unit", {"unit_item_0", "unit_item_1", "unit_item_2"}},
        {"comb_eq_type", {"eq_type_item_0", "eq_type_item_1"}},
        {"btn_input_source", {"source_opt", "source_coax", "source_bt", "source_aux", "source_low", "source_hi",
                              "source_dmp", "source_udp", "source_scp", "source_a2b"}},
    };
    for (const Combo& c : combos)
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            kit::Control* item = wnd->FindControl(c.items[i]);
            ASSERT_NE(item, nullptr) << c.items[i];
            EXPECT_EQ(item->GetUserData(), std::to_string(i));
        }
    // Without a device the unit box names the unit the delays are shown in.
    EXPECT_EQ(wnd->FindControl("comb_ch_unit")->GetText(), "${unit_ms}");
    // Type item 0 must exist in both filter boxes but be hidden itself, leaving types 1 to 5 to
    // choose from. The slopes run from 0 to 8.
    for (const char* kind : {"hp", "lp"}) {
        EXPECT_FALSE(wnd->FindControl(std::string(kind) + "_type_item_0")->IsOwnVisible());
        for (int t = 1; t <= 5; ++t) EXPECT_NE(wnd->FindControl(std::string(kind) + "_type_item_" + std::to_string(t)), nullptr);
        for (int s = 0; s <= 8; ++s) EXPECT_NE(wnd->FindControl(std::string(kind) + "_slop_item_" + std::to_string(s)), nullptr);
    }
}

// Reads key and value pairs by pattern, not with an XML parser: an entry counts only if key comes
// directly before value, both in double quotes, in a self-closing tag. For a repeated key the
// later value wins. An unreadable file gives an empty map, so every key looked up in it is
// reported as lacking.
std::map<std::string, std::string> LanguageEntries(const fs::path& file) {
    const std::string s = ReadText(file);
    std::map<std::string, std::string> entries;
    // The raw string needs its own delimiter, because the pattern itself contains a parenthesis
    // followed by a quote.
    static const std::regex entry(R"re(<Text\s+key="([^"]*)"\s+value="([^"]*)"\s*/>)re");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), entry); it != std::sregex_iterator(); ++it)
        entries[(*it)[1].str()] = (*it)[2].str();
    return entries;
}

// One text per key: the kit keeps the last of two, so a second block of the file silently
// changes what an earlier one gave (the main window's noise-gate switch read "Sperre aus").
TEST(MainSkinTexts, NoKeyIsGivenTwiceInALanguageFile) {
    // Matches the key alone, so an entry is counted whatever follows its key.
    static const std::regex key(R"re(<Text\s+key="([^"]*)")re");
    for (const char* lang : {"en", "cn", "ru", "de"}) {
        const std::string s = ReadText(SkinDir() / "lan" / (std::string("lan_") + lang + ".xml"));
        // Without this an unreadable file would pass, since a text with no entries has no
        // duplicates.
        ASSERT_FALSE(s.empty()) << lang;
        std::set<std::string> seen;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), key); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(seen.insert((*it)[1].str()).second) << lang << " gives " << (*it)[1].str() << " twice";
    }
}

// Gathers keys from two places, the references in the layout files and a list of those used from
// code, then looks each one up in every language file. The set folds repeated uses into one
// lookup.
TEST(MainSkinTexts, EveryKeyTheMainLayoutAndItsMenusShowExistsInEveryLanguage) {
    std::set<std::string> keys;
    // Captures the bare name, so ${unit_ms} in a layout gives the key unit_ms.
    static const std::regex ref(R"re(\$\{([A-Za-z0-9_]+)\})re");
    for (const char* file : {"main.xml", "channel_settings_6in_mixer.xml", "output_menu.xml", "link_group_menu.xml",
                             "delay_link_group_menu.xml", "option_menu.xml", "scene_menu.xml", "advance_menu.xml",
                             "source_menu.xml"}) {
        const std::string s = ReadText(SkinDir() / "xml" / file);
        ASSERT_FALSE(s.empty()) << file;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), ref); it != std::sregex_iterator(); ++it)
            keys.insert((*it)[1].str());
    }
    // Texts the program puts on main-window controls and in its message boxes.
    for (const char* key : {"btn_disconnected", "btn_connecting", "btn_connected", "auth_not_logged", "mutex_tips",
                            "device_connect_fail", "device_status_unnormal", "device_auth_failure", "device_reboot",
                            "dsp_fw_new_tips", "amp_on", "amp_off", "rem_out1_on", "rem_out2_on", "btn_2ohm_spk",
                            "btn_4ohm_spk", "btn_noise_gate_on", "btn_noise_gate_off", "noise_close", "off",
                            "reverse_phase", "positive_phase", "bypass_eq", "restore_eq", "peq_mode", "geq_mode",
                            "all_bypass", "lock_output_tips", "unlock_output_tips", "link_tips", "empty_output_tips",
                            "tips", "confirm", "cancel"})
        keys.insert(key);
    // Guards against a pattern that stops matching: the list above supplies only 34 keys, so the
    // layouts must contribute well over a hundred.
    EXPECT_GT(keys.size(), 150u);
    for (const char* lang : {"en", "cn", "ru", "de"}) {
        const auto entries = LanguageEntries(SkinDir() / "lan" / (std::string("lan_") + lang + ".xml"));
        // Only the presence of the key is checked, so an entry with an empty value passes.
        for (const std::string& k : keys) EXPECT_TRUE(entries.count(k)) << lang << " lacks " << k;
    }
}

// Pictures for people to look at: KORVEL_SHOTS=/folder ctest -R ui.MainSkinShots
TEST_F(MainSkin, Shots) {
    // The fixture has already moved into its temporary folder, so a relative path would be
    // resolved there. Give an absolute path to an existing folder.
    const char* dir = std::getenv("KORVEL_SHOTS");
    if (!dir) GTEST_SKIP() << "KORVEL_SHOTS not set";
    // Three languages at two resolutions give six pictures, such as skin_ru_144.png.
    for (const char* lang : {"en", "ru", "de"})
        for (int dpi : {96, 144}) {
            kit::Language::Select(lang);
            driver->Open(dpi);
            // The initial size is read after Open, so it is the one the manager reports for the
            // resolution just set.
            wnd->ResizeClient(wnd->GetPaintManager().GetInitSize().cx, wnd->GetPaintManager().GetInitSize().cy);
            // Lets the pending resize and repaint work run before the picture is taken.
            driver->Pump();
            const std::string file = std::string(dir) + "/skin_" + lang + "_" + std::to_string(dpi) + ".png";
            EXPECT_TRUE(driver->Grab().save(QString::fromStdString(file)));
        }
}

}  // namespace
