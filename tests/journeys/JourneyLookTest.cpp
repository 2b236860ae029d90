// Journey: the look of the main window. Connected to a device, the user switches the
// language through the option menu to each language the program offers; the program is
// run once per screen, so that it chooses DPI 96, 120 and 144 itself. In every language
// at every DPI each visible control of the main window lies inside the window, and its
// text, in that language, fits the control with its font and padding.
#include "tests/journeys/Journey.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "frame/Screen.h"
#include "kit/Container.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Render.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Menu.h"
#include "platform/Settings.h"

namespace {

using journeys::Journey;

namespace fs = std::filesystem;

fs::path LanguageFile(const std::string& suffix) {
    const char* root = std::getenv("KORVEL_SOURCE_DIR");
    return fs::path(root ? root : ".") / "skin" / "KorvelPralin_skin2_Vantrel" / "lan" / ("lan_" + suffix + ".xml");
}

// key -> value of a language file, read apart from the kit's table.
std::map<std::string, std::string> LanguageEntries(const std::string& suffix) {
    std::ifstream in(LanguageFile(suffix), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    std::map<std::string, std::string> out;
    static const std::regex entry(R"re(<Text\s+key="([^"]+)"\s+value="([^"]*)")re");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), entry); it != std::sregex_iterator(); ++it)
        out[(*it)[1].str()] = (*it)[2].str();
    return out;
}

std::string Str(const kit::Rect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

std::string Unescape(std::string s) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : kEntities)
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, std::strlen(from), to);
    return s;
}

// Every visible control of `w` that lies outside the window's client area, outside the
// control that holds it, or whose text does not fit it: single lines by their width,
// wrapped texts by their height.
std::vector<std::string> Faults(kit::WindowBase& w) {
    std::vector<std::string> faults;
    kit::PaintManager& pm = w.GetPaintManager();
    const kit::Size client = pm.GetClientSize();
    pm.GetRoot()->FindControl([&](kit::Control* c) {
        // The items of a closed drop list are laid out only when it opens.
        if (!c->IsVisible() || dynamic_cast<kit::Combo*>(c->GetParent())) return false;
        const std::string name = c->GetName().empty() ? std::string("(") + std::string(c->GetClass()) + ")" : c->GetName();
        const kit::Rect r = c->GetPos();
        const bool sized = r.right > r.left && r.bottom > r.top;
        if (sized && (r.left < 0 || r.top < 0 || r.right > client.cx || r.bottom > client.cy))
            faults.push_back(name + " " + Str(r) + " lies outside the window");
        if (kit::Control* parent = c->GetParent(); sized && parent && !c->IsFloat()) {
            const kit::Rect p = parent->GetPos();
            if (r.left < p.left || r.top < p.top || r.right > p.right || r.bottom > p.bottom)
                faults.push_back(name + " " + Str(r) + " lies outside " + parent->GetName() + " " + Str(p));
        }
        if (c->GetText().empty() || c->GetInterface("Container")) return false;
        const kit::Rect pad = c->GetTextPadding();
        const int width = c->GetWidth() - pad.left - pad.right;
        const int height = c->GetHeight() - pad.top - pad.bottom;
        const std::string text = c->GetResolvedText();
        const std::uint32_t style = c->GetTextStyle();
        const kit::Size need = kit::MeasureText(c->GetManager(), text, c->GetFont(), style, width);
        const bool wraps = (style & kit::DT_WORDBREAK) != 0;
        if ((!wraps && (need.cx > width || need.cy > height)) || (wraps && need.cy > height))
            faults.push_back(name + " \"" + text + "\" needs " + std::to_string(need.cx) + "x" +
                             std::to_string(need.cy) + ", has " + std::to_string(width) + "x" + std::to_string(height));
        return false;
    });
    return faults;
}

struct Screen {
    int dpi;  // what the program should choose for it
    ScreenRect rect;
};
// For the 1536 x 760 design size: 1600 x 900 scales by 1.04, 1920 x 1080 by 1.25 and
// 2560 x 1440 by 1.67.
const Screen kScreens[] = {
    {96, {0, 0, 1600, 900}},
    {120, {0, 0, 1920, 1080}},
    {144, {0, 0, 2560, 1440}},
};

struct Lang {
    const char* item;    // its option-menu item
    const char* name;    // the kit's name of it
    const char* suffix;  // its file, lan_<suffix>.xml
    int index;           // [config] "lan"
};
// English, the first language of this model, comes last, so that every choice is a change.
const Lang kLanguages[] = {
    {"option_item_language_cn", "cn_zh", "cn", 1},
    {"option_item_language_ru", "ru", "ru", 2},
    {"option_item_language_de", "de", "de", 3},
    {"option_item_language_en", "en", "en", 0},
};

class LookJourney : public Journey {
protected:
    // Opens the option menu and picks `item` in its language sub-menu, as a user does.
    // False when the item is not offered.
    bool ChooseLanguage(const char* item) {
        driver->Click("btn_option");
        driver->Pump();
        kit::MenuWnd* menu = wnd->Manager().m_pMenuWnd.get();
        if (!menu || !menu->IsOpen()) {
            ADD_FAILURE() << "the option menu did not open";
            return false;
        }
        kit::TestDriver menuDriver(*menu);
        menuDriver.Click(menu->FindItem("option_item_language"));
        menuDriver.Pump();
        kit::MenuWnd* sub = menu->GetSubMenu();
        if (!sub) {
            ADD_FAILURE() << "the language sub-menu did not open";
            return false;
        }
        kit::MenuElement* e = sub->FindItem(item);
        if (!e || !e->IsVisible()) {
            menu->CloseMenu();
            driver->Pump();
            return false;
        }
        kit::TestDriver(*sub).Click(e);
        Settle();
        return true;
    }

    void Shoot(const std::string& file) {
        if (const char* shots = std::getenv("KORVEL_SHOTS")) {
            EXPECT_TRUE(driver->Grab().save(QString::fromStdString(std::string(shots) + "/" + file)));
        }
    }
};

TEST_F(LookJourney, EveryLanguageAtEveryDpiKeepsEveryControlInsideWithItsTextWhole) {
    const ModelCfg& model = CurModelCfg();
    std::string lastChosen;  // the language the previous run ended in
    for (const Screen& screen : kScreens) {
        tweakOptions = [&](app::StartupOptions& o) {
            o.displaySurvey = [&] { return DisplayLayout{screen.rect, {}}; };
        };
        Run([&] {
            SCOPED_TRACE("DPI " + std::to_string(screen.dpi));
            ASSERT_EQ(wnd->GetPaintManager().GetDPI(), screen.dpi);
            const kit::Size client = wnd->GetPaintManager().GetClientSize();
            EXPECT_EQ(client.cx, wnd->GetPaintManager().Scale(model.mDEFAULT_WINDOW_WIDTH));
            EXPECT_EQ(client.cy, wnd->GetPaintManager().Scale(model.mDEFAULT_WINDOW_HEIGHT));
            // The language chosen in the previous run is the one this run starts in.
            if (!lastChosen.empty()) {
                EXPECT_EQ(kit::Language::CurrentName(), lastChosen);
            }

            // The first run gets the device plugged; the later ones find it at start.
            if (sim::Simulator::Paths().empty()) sim::Simulator::Add({});
            Settle();
            ASSERT_TRUE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
            const std::size_t shownBefore = modals->shown.size();
            sim::Device& dev = *sim::Simulator::Find(sim::Simulator::Paths().at(0));

            // The widest values the controls show, set as a user sets them in the first run
            // (the band table edits the current channel, made 0 by its gain edit); the later
            // runs read them back from the device.
            if (lastChosen.empty()) {
                for (int ch = 0; ch < model.mOUT_CHANNEL_NUMBER; ++ch) driver->Click("ch_phase_" + std::to_string(ch));
                for (const auto& [edit, value] : std::vector<std::pair<const char*, const char*>>{
                         {"edit_ch_delay_1", "99"}, {"edit_ch_volume_0", "-59"}, {"eq_gain_0", "-18"},
                         {"edit_main_volume", "-60"}, {"edit_acc", "255"}}) {
                    driver->Click(edit);
                    Clear();
                    driver->Type(value);
                    driver->Key(kit::VK_RETURN);
                }
                Settle();
                driver->Advance(clock->clock, 500);
                Settle();
            }
            for (int ch = 0; ch < model.mOUT_CHANNEL_NUMBER; ++ch) {
                EXPECT_TRUE(wnd->Manager().mCurProfile.mChannels[ch].phase) << ch;
                EXPECT_NE(dev.Param(0, 0x0A, 0, ch), std::vector<std::uint8_t>{0}) << ch;
            }
            const std::pair<const char*, const char*> shown[] = {
                {"edit_ch_volume_0", "-59dB"}, {"eq_gain_0", "-18.0"}, {"edit_main_volume", "-60dB"},
                {"edit_acc", "255"}, {"ch_phase_5", "180°"}};
            for (const auto& [name, text] : shown) EXPECT_EQ(Find(name)->GetResolvedText(), text) << name;
            EXPECT_EQ(wnd->Manager().mCurProfile.mChannels[1].delay, model.mMAX_DELAY_MS);
            EXPECT_EQ(wnd->Manager().mCurProfile.mAccDelay, 255);
            EXPECT_EQ(wnd->Manager().mCurProfile.mEqBands[0][0].gain, -18.0f);

            for (const Lang& lang : kLanguages) {
                SCOPED_TRACE(lang.name);
                const bool offered = (lang.index != 2 || model.mENABLE_RUSSIA) && (lang.index != 3 || model.mENABLE_DEUTSCH);
                const bool chosen = ChooseLanguage(lang.item);
                // A language the model does not offer has no item to click.
                EXPECT_EQ(chosen, offered) << lang.item;
                if (chosen) {
                    EXPECT_EQ(kit::Language::CurrentName(), lang.name);
                    EXPECT_EQ(platform::ReadProfileInt(platform::SettingsFilePath(), "config", "lan", -1), lang.index);
                    lastChosen = lang.name;
                } else {
                    // The skin still carries the file; a model that offers it shows this layout.
                    ASSERT_TRUE(kit::Language::Load(LanguageFile(lang.suffix).string(), lang.name));
                    ASSERT_TRUE(kit::Language::Select(lang.name));
                    wnd->GetPaintManager().NeedUpdate();
                    driver->Pump();
                }
                // The window shows this language's texts (read apart from the program).
                const auto entries = LanguageEntries(lang.suffix);
                for (const char* key : {"btn_connected", "auth_not_logged"}) {
                    ASSERT_TRUE(entries.count(key)) << key;
                }
                EXPECT_EQ(Find("btnConnect")->GetResolvedText(), Unescape(entries.at("btn_connected")));
                EXPECT_EQ(Find("login_status_btn")->GetResolvedText(), Unescape(entries.at("auth_not_logged")));

                for (const std::string& f : Faults(*wnd))
                    ADD_FAILURE() << f << " (" << lang.name << ", DPI " << screen.dpi << ")";
                Shoot(std::string("look-main-") + lang.name + "-" + std::to_string(screen.dpi) + ".png");
            }
            // Nothing the user did here needed a message box.
            EXPECT_EQ(modals->shown.size(), shownBefore);
            // Back to the last language the user chose, so the next run starts in it.
            if (!lastChosen.empty()) kit::Language::Select(lastChosen);
        });
    }
}

}  // namespace
