// Journey: the dialogs, each opened from its place in the main window (a button or a menu
// item), one real change made where the dialog has one and checked on the device, in the
// live profile and in the main window, closed by its own button; then the room calibration
// from its start to the applied result on the device, in the live profile and on the graph.
// The model record switches on every optional dialog, so each one has its place.
#include "tests/journeys/Journey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <set>

#include "dialogs/AutoCalWnd.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "kit/controls/Menu.h"
#include "sim/Calibration.h"
#include "ui/controls/UIEqualizer.h"

namespace {

using journeys::Journey;

class DialogsJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        model = gModelCfg[0];
        model.mENABLE_AUTO_CALIBRATION = true;
        model.mENABLE_KTV = true;
        model.mENABLE_CS_AUTO = true;
        model.mENABLE_POWEROFF_DELAY = true;
        model.mENABLE_COMPRESSOR = true;
        model.mENABLE_CUSTOM_EQ = true;
        SetModelTableForTest({&model, 1});
        std::ofstream(tmp.Path() / "debug.ini") << "";  // the memory window's button
        modals->code = [this](kit::WindowBase& w) { return OnModal(w); };
    }
    void TearDown() override {
        Journey::TearDown();
        SetModelTableForTest({});
    }

    // A modal window the journey expects next, and what it does in it.
    struct Expected {
        std::string what;
        std::string windowClass;
        std::function<void(kit::WindowBase&, kit::TestDriver&)> drive;
    };
    // Runs from the modal closer's sweep inside every modal loop: the expected window is
    // driven from a call posted to it (so further windows it opens are swept too); any
    // other window is noted and closed with 1.
    int OnModal(kit::WindowBase& w) {
        if (driven.count(w.GetHandle())) return -1;
        const std::string windowClass = w.GetWindowClassName();
        if (expected.empty() || expected.front().windowClass != windowClass) {
            // The login window (its own journey) is answered as the fixture does; a busy
            // window is left to the program, which must close it itself.
            if (windowClass == "LoginWnd") return 1;
            if (windowClass == "LoadingWnd") {
                driven.insert(w.GetHandle());
                return -1;
            }
            kit::Control* text = w.FindControl("MessageText");
            unexpected.push_back(w.GetCreationName() + " / " + windowClass + (text ? " " + text->GetText() : "") +
                                 (seen.empty() ? "" : " after " + seen.back()));
            return 1;
        }
        auto drive = expected.front().drive;
        seen.push_back(expected.front().what);
        expected.pop_front();
        const kit::WindowHandle h = w.GetHandle();
        driven.insert(h);
        kit::PostCall(h, [h, drive] {
            kit::WindowBase* dlg = kit::WindowFromHandle(h);
            if (!dlg) return;
            kit::TestDriver d(*dlg);
            d.Pump();
            drive(*dlg, d);
        });
        return -1;
    }
    void Expect(std::string what, std::string windowClass, std::function<void(kit::WindowBase&, kit::TestDriver&)> drive) {
        expected.push_back({std::move(what), std::move(windowClass), std::move(drive)});
    }

    // Opens the menu of `button` and chooses `item` in it, as a user does.
    void ChooseMenu(const char* button, const char* item) {
        driver->Click(button);
        kit::TestDriver::PumpAll();
        kit::MenuWnd* menu = wnd->Manager().m_pMenuWnd.get();
        ASSERT_TRUE(menu && menu->IsOpen()) << button << " opened no menu";
        kit::MenuElement* e = menu->FindItem(item);
        ASSERT_TRUE(e && e->IsVisible() && e->IsEnabled()) << item << " is not offered";
        kit::TestDriver(*menu).Click(e);
    }
    // The main window still reacts: a click opens the option menu.
    void ExpectMainWindowReacts(const std::string& after) {
        EqualizerManager& em = wnd->Manager();
        em.CloseMenu();
        driver->Click("btn_option");
        kit::TestDriver::PumpAll();
        EXPECT_TRUE(em.m_pMenuWnd && em.m_pMenuWnd->IsOpen()) << "no reaction after " << after;
        em.CloseMenu();
    }
    // Empties the focused edit of a dialog and types `text`, then Return.
    static void TypeInto(kit::TestDriver& d, const char* edit, const std::string& text) {
        d.Click(edit);
        d.Key(kit::VK_END);
        for (int i = 0; i < 16; ++i) d.Key(kit::VK_BACK);
        d.Type(text);
        d.Key(kit::VK_RETURN);
    }
    static std::string Text(kit::WindowBase& w, const char* name) {
        kit::Control* c = w.FindControl(name);
        return c ? c->GetText() : "(missing)";
    }
    static bool OpenWindowOfClass(const std::string& windowClass) {
        for (kit::WindowBase* w : kit::AllWindows())
            if (w->IsWindow() && w->GetWindowClassName() == windowClass) return true;
        return false;
    }
    static bool IsSelected(kit::Control* c) { return c && (c->GetState() & kit::kStateSelected) != 0; }
    static std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
        std::vector<std::uint8_t> out;
        for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
        return out;
    }

    ModelCfg model{};
    std::deque<Expected> expected;
    std::set<kit::WindowHandle> driven;
    std::vector<std::string> seen, unexpected;
};

TEST_F(DialogsJourney, EveryDialogFromItsPlaceAndACalibrationApplied) {
    Run([&] {
        // Connecting: the busy window the read-back runs is gone once it is done. (Whether
        // it is seen at all races with the read-back, which the fake clock makes instant.)
        sim::Device& dev = sim::Simulator::Add({});
        Settle();
        ASSERT_TRUE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
        EXPECT_FALSE(OpenWindowOfClass("LoadingWnd"));
        EqualizerManager& em = wnd->Manager();
        Profile& live = em.mCurProfile;

        // Each dialog: how it is opened, what is done in it, what must hold afterwards.
        struct Dialog {
            const char* what;
            const char* windowClass;
            std::function<void()> open;
            std::function<void(kit::WindowBase&, kit::TestDriver&)> drive;
            std::function<void()> check;  // the device, the live profile and the main window
        };
        auto advance = [&](const char* item) { return [this, item] { ChooseMenu("btn_advance", item); }; };
        auto option = [&](const char* item) { return [this, item] { ChooseMenu("btn_option", item); }; };
        auto click = [&](const char* button) { return [this, button] { driver->Click(button); }; };
        std::string aboutVersion, memShown;
        dev.SetMemWord(0x1234, 0xCAFEBABE);
        const int ch = live.mCurChannel;
        const int src = live.mInputSource;
        const std::int32_t routeBefore = live.mInputs[src][5];
        const std::vector<Dialog> dialogs = {
            {"power-on delay", "PowerOnDelayWnd", advance("advance_item_poweron_delay"),
             [&](kit::WindowBase&, kit::TestDriver& d) {
                 TypeInto(d, "edit_acc", "5");
                 d.Click("confirm_btn");
             },
             [&] {
                 EXPECT_EQ(dev.Setting(sim::kCmdMcu, 0x92), Bytes({5}));
                 EXPECT_EQ(live.mAccDelay, 5);
                 EXPECT_EQ(Find("edit_acc")->GetText(), "5");
             }},
            {"power-off delay", "PowerOffDelayWnd", advance("advance_item_poweroff_delay"),
             [&](kit::WindowBase&, kit::TestDriver& d) {
                 TypeInto(d, "value_edt", "640");
                 d.Click("confirm_btn");
             },
             [&] {
                 EXPECT_EQ(dev.Setting(sim::kCmdMcu, 0x91), Bytes({0x02, 0x80}));
                 EXPECT_EQ(live.mPowerOffDelay, 640);
             }},
            {"preferences", "PreferenceWnd", option("option_item_preference"),
             // The other USB audio mode than the device's, and the mute link.
             [&, scp = em.mUsbUdpOrScp](kit::WindowBase&, kit::TestDriver& d) {
                 d.Click(scp ? "ch_usb_udp" : "ch_usb_scp");
                 d.Click("ch_link_mute");
                 d.Click("confirm_btn");
             },
             [&, mute = em.mLinkMute, scp = em.mUsbUdpOrScp] {
                 EXPECT_NE(em.mLinkMute, mute);
                 EXPECT_NE(em.mUsbUdpOrScp, scp);
                 EXPECT_EQ(Count(HostFrames(), sim::kOpSet, sim::kCmdMcu, 0x95), 1u);  // once per choice
                 EXPECT_EQ(dev.Setting(sim::kCmdMcu, 0x95), Bytes({em.mUsbUdpOrScp ? 0 : 1}));
             }},
            {"about", "AboutWnd", option("option_item_about"),
             [&](kit::WindowBase& w, kit::TestDriver& d) {
                 aboutVersion = Text(w, "fw_version");
                 d.Click("confirm_btn");
             },
             [&] {
                 char v[32];
                 std::snprintf(v, sizeof v, " v%d.%d", dev.MainVersion(), dev.SubVersion());
                 EXPECT_NE(aboutVersion.find(v), std::string::npos) << aboutVersion;
             }},
            {"karaoke", "KtvWnd", advance("advance_item_ktv"),
             [&](kit::WindowBase& w, kit::TestDriver& d) {
                 TypeInto(d, "edit_echo_delay", "300");
                 EXPECT_EQ(Text(w, "edit_echo_delay"), "300ms");
                 d.Click("confirm_btn");
             },
             [&] {
                 EXPECT_EQ(dev.Setting(sim::kCmdKtv, 0x05), Bytes({0x01, 0x2C}));
                 EXPECT_EQ(live.mKtvEchoDelay, 300);
             }},
            {"source auto-switching", "CSAutoWnd", advance("advance_item_cs_auto"),
             [&](kit::WindowBase&, kit::TestDriver& d) {
                 d.Click("btn_auto_0");
                 d.Click("confirm_btn");
             },
             [&, before = em.mCsAuto.switches[0]] {
                 EXPECT_NE(em.mCsAuto.switches[0], before);
                 const auto block = dev.Setting(sim::kCmdDsp, 0x3D);
                 ASSERT_GE(block.size(), 2u);
                 EXPECT_EQ(block[1], em.mCsAuto.switches[0]);
             }},
            {"compressor overview", "CompressorsOnWnd", advance("advance_item_compressors_on"),
             [&](kit::WindowBase&, kit::TestDriver& d) {
                 d.Click("box_enable_5");
                 d.Click("confirm_btn");
             },
             [&, before = live.mChannels[5].compressorOn] {
                 EXPECT_NE(live.mChannels[5].compressorOn, before);
                 EXPECT_EQ(dev.Param(0, 0x49, 0, 5), Bytes({live.mChannels[5].compressorOn ? 1 : 0}));
             }},
            {"compressor", "CustomEqWnd", click("btn_compressor"),
             [&](kit::WindowBase& w, kit::TestDriver& d) {
                 EXPECT_NE(w.FindControl("edit_noise"), nullptr);
                 d.Click("btn_bp");
                 d.Click("confirm_btn");
             },
             [&, before = live.mCompBypass[ch]] {
                 EXPECT_NE(live.mCompBypass[ch], before);
                 const auto block = dev.Param(0, 0x3E, 0, ch);
                 ASSERT_FALSE(block.empty());
                 EXPECT_EQ(block[0], live.mCompBypass[ch]);
             }},
            {"custom EQ", "CustomEqWnd", click("btn_costom_eq"),
             [&](kit::WindowBase& w, kit::TestDriver& d) {
                 EXPECT_NE(w.FindControl("eq_gain_3"), nullptr);
                 TypeInto(d, "eq_gain_3", "6");
                 d.Click("confirm_btn");
             },
             [&, before = dev.Param(0, 0x06, 0, ch, 14)] {
                 EXPECT_FLOAT_EQ(live.mEqBands[ch][14].gain, 6.0f);
                 EXPECT_NE(dev.Param(0, 0x06, 0, ch, 14), before);
             }},
            // The product skin keeps the noise-gate dialog's button hidden (no model switch
            // shows it); it is shown here as a skin that offers the dialog has it.
            {"noise gate", "NoiseGateWnd",
             [this] {
                 Find("win_btn_noise_gate")->SetVisible(true);
                 kit::TestDriver::PumpAll();
                 driver->Click("win_btn_noise_gate");
             },
             [&](kit::WindowBase&, kit::TestDriver& d) {
                 d.Click("btn_noise_gate");
                 d.Click("confirm_btn");
             },
             [&, before = live.mNoiseGateOn] {
                 EXPECT_NE(live.mNoiseGateOn, before);
                 EXPECT_EQ(dev.Setting(sim::kCmdDsp, 0x4E), Bytes({live.mNoiseGateOn}));
                 EXPECT_EQ(Selected("btn_noise_gate"), live.mNoiseGateOn != 0);
             }},
            {"noise thresholds", "NoiseThresholdWnd", advance("advance_item_noise_threshold"),
             [&](kit::WindowBase&, kit::TestDriver& d) {
                 TypeInto(d, "value_edt", "-55");
                 d.Click("confirm_btn");
             },
             [&] {
                 EXPECT_EQ(dev.Setting(sim::kCmdDsp, 0x26), Bytes({0xC9}));
                 EXPECT_EQ(live.mInputThreshold, -55);
             }},
            {"mixer", "MixerWnd", advance("advance_item_mixer"),
             [&](kit::WindowBase& w, kit::TestDriver& d) {
                 EXPECT_NE(w.FindControl("box_enable_5_2"), nullptr);
                 d.Click("box_enable_5_2");
                 d.Click("confirm_btn");
             },
             [&] {
                 EXPECT_EQ((live.mInputs[src][5] ^ routeBefore) & 0x4, 0x4);
                 const auto mask = dev.Param(0, 0x0B, src, 5);
                 ASSERT_EQ(mask.size(), 2u);
                 EXPECT_EQ(mask[0] << 8 | mask[1], live.mInputs[src][5]);
             }},
            {"DSP memory", "MemWrWnd", click("btn_debug"),
             [&](kit::WindowBase& w, kit::TestDriver& d) {
                 d.Click("addr_edit");
                 d.Key(kit::VK_END);
                 for (int i = 0; i < 16; ++i) d.Key(kit::VK_BACK);
                 d.Type("0x1234");
                 d.Click("read_btn");
                 Settle();
                 memShown = Text(w, "data_edit");
                 d.Click("closebtn");
             },
             [&] { EXPECT_EQ(memShown, "0xcafebabe"); }},
            // The choice dialogs: linking the outputs asks which way to copy.
            {"link outputs", "MsgCheckBoxWnd", click("btn_link_output"),
             [&](kit::WindowBase& w, kit::TestDriver& d) {
                 EXPECT_EQ(Text(w, "MessageText"), "${link_tips}");
                 d.Click("check_box_0");
                 d.Click("confirm_btn");
             },
             [&] {
                 EXPECT_TRUE(live.mLinkMode);
                 EXPECT_TRUE(Selected("btn_link_output"));
                 EXPECT_EQ(dev.Param(0, 0x0F, 0), Bytes({1}));
                 const auto link = dev.Param(0, 0x0E, 0);
                 ASSERT_FALSE(link.empty());
                 EXPECT_EQ(link[0], 1);
                 // A second click unlinks without a question.
                 driver->Click("btn_link_output");
                 Settle();
                 EXPECT_FALSE(live.mLinkMode);
                 EXPECT_EQ(dev.Param(0, 0x0F, 0), Bytes({0}));
             }},
            {"link by selection, cancelled", "CMsgLinkSelWnd", click("btn_link_select"),
             [&](kit::WindowBase& w, kit::TestDriver& d) {
                 EXPECT_NE(w.FindControl("check_box_0"), nullptr);
                 d.Click("check_box_0");
                 d.Click("cancel_btn");
             },
             [&] {
                 EXPECT_FALSE(live.mLinkMode);
                 EXPECT_EQ(Count(HostFrames(), sim::kOpSet), 0u);
             }},
            {"device scene slots", "MsgWnd", [this] { ChooseMenu("btn_scene", "scene_item_load_scene"); },
             [&](kit::WindowBase& w, kit::TestDriver& d) {
                 EXPECT_EQ(w.GetCreationName(), "scenewnd");
                 d.Click("closebtn");
             },
             [&] { EXPECT_EQ(Count(HostFrames(), sim::kOpSet), 0u); }},
            // Saving into a slot asks for the name; a cancel there saves nothing.
            {"scene name, cancelled", "MsgWnd", [this] { ChooseMenu("btn_scene", "scene_item_saveas_scene"); },
             [&](kit::WindowBase&, kit::TestDriver& d) {
                 bool named = false;
                 Expect("name entry", "NameMsgWnd", [&named](kit::WindowBase& w, kit::TestDriver& nd) {
                     named = w.FindControl("name_edt") != nullptr;
                     nd.Click("name_edt");
                     nd.Type("Road");
                     nd.Click("cancel_btn");
                 });
                 d.Click("listitem2");
                 d.Click("confirm_btn");
                 Settle();
                 EXPECT_TRUE(named) << "no name entry";
                 d.Click("closebtn");
             },
             [&, validBefore = dev.ValidMask()] {
                 EXPECT_EQ(dev.ValidMask(), validBefore);
                 EXPECT_EQ(Count(HostFrames(), sim::kOpSet), 0u);
             }},
        };
        for (const Dialog& dlg : dialogs) {
            SCOPED_TRACE(dlg.what);
            Expect(dlg.what, dlg.windowClass, [&](kit::WindowBase& w, kit::TestDriver& d) {
                dlg.drive(w, d);
                Settle();
            });
            sim::Simulator::ClearTrace();
            dlg.open();
            Settle();
            EXPECT_TRUE(expected.empty()) << dlg.what << " did not open";
            expected.clear();
            EXPECT_FALSE(OpenWindowOfClass(dlg.windowClass)) << dlg.what << " is still open";
            dlg.check();
            ExpectMainWindowReacts(dlg.what);
        }

        // Room calibration from the advance menu: one output measured on the device's own
        // run, the result applied, the dialog closed; the program reads the device again
        // and the new bands are on the device, in the live profile and on the graph.
        int measured = -1;
        std::string tips;
        bool ownerMinimised = false;
        Expect("calibration", "AutoCalWnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
            auto& cal = dynamic_cast<CAutoCalWnd&>(w);
            ownerMinimised = wnd->IsMinimized();
            for (int n = 0; n < 16; ++n) {
                kit::Control* box = w.FindControl("ch_checkbox_" + std::to_string(n));
                if (!box || !box->IsVisible() || !box->IsEnabled()) continue;
                const bool want = measured < 0;
                if (want) measured = n;
                if (IsSelected(box) != want) d.Click(box);
                EXPECT_EQ(IsSelected(box), want) << n;
            }
            ASSERT_GE(measured, 0) << "no output can be measured";
            d.Click("start_auto_cal");
            for (int i = 0; i < 200000 && cal.IsRunning(); ++i) {
                kit::TestDriver::PumpAll();
                std::this_thread::yield();
            }
            ASSERT_FALSE(cal.IsRunning());
            cal.JoinWorker();
            kit::TestDriver::PumpAll();
            tips = Text(w, "tips");
            d.Click("irc_save_data");
            Settle();
            d.Click("closebtn");
        });
        std::vector<std::vector<std::uint8_t>> bandsBefore[16];
        for (int n = 0; n < 16; ++n)
            for (int b = 0; b < 11; ++b) bandsBefore[n].push_back(dev.Param(0, 0x06, 0, n, b));
        sim::Simulator::ClearTrace();
        ChooseMenu("btn_advance", "advance_item_autocal");
        Settle();
        EXPECT_TRUE(expected.empty()) << expected.front().what << " did not open";
        expected.clear();
        EXPECT_TRUE(ownerMinimised);
        EXPECT_FALSE(wnd->IsMinimized());
        EXPECT_EQ(tips, "${irc_completed}");
        ASSERT_GE(measured, 0);
        ASSERT_TRUE(em.GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
        EXPECT_GT(Count(HostFrames(), sim::kOpGet, sim::kCmdDsp, 0x13), 0u);  // the run was polled
        EXPECT_GE(Count(HostFrames(), sim::kOpGet), 186u);                    // and the device read again
        // The read-back after it: select the measured output, its bands on the graph.
        driver->Click("ch_enable_" + std::to_string(measured));
        Settle();
        ASSERT_EQ(live.mCurChannel, measured);
        // The device keeps its EQs bypassed from the factory: the user switches the bypass
        // off to hear (and see) the result. The program asks first; a cancel changes nothing.
        ASSERT_TRUE(live.mChannels[measured].bypass);
        for (const char* answer : {"cancel_btn", "confirm_btn"}) {
            SCOPED_TRACE(answer);
            std::string asked;
            Expect("bypass question", "MsgWnd", [&asked, answer](kit::WindowBase& w, kit::TestDriver& d) {
                asked = Text(w, "MessageText");
                d.Click(answer);
            });
            sim::Simulator::ClearTrace();
            driver->Click("btn_bypass");
            Settle();
            EXPECT_TRUE(expected.empty()) << "no question";
            expected.clear();
            EXPECT_EQ(asked, "${restore_all_eq_tips}");
            const bool confirmed = std::string_view(answer) == "confirm_btn";
            EXPECT_EQ(live.mChannels[measured].bypass, !confirmed);
            EXPECT_EQ(dev.Param(0, 0x12, 0, measured), Bytes({confirmed ? 0 : 1}));
            EXPECT_EQ(Count(HostFrames(), sim::kOpSet, sim::kCmdDsp, 0x12) > 0, confirmed);
        }
        auto* graph = dynamic_cast<UIEqualizer*>(Find("equalizer"));
        ASSERT_NE(graph, nullptr);
        static constexpr int kHz[] = {20, 40, 80, 160, 315, 630, 1250, 2500, 5000, 10000, 20000};
        for (int b = 0; b < 11; ++b) {
            SCOPED_TRACE(b);
            const double want = std::clamp(-sim::RoomLevel(measured, kHz[b]), -12.0, 12.0);
            const EqBand& band = live.mEqBands[measured][b];
            EXPECT_EQ(band.freq, kHz[b]);
            EXPECT_NEAR(band.gain, want, 0.051);
            if (std::fabs(want) > 0.05) {
                EXPECT_NE(dev.Param(0, 0x06, 0, measured, b), bandsBefore[measured][b]);
            }
            EXPECT_EQ(graph->GetEqPoint(b).freq, band.freq);
            EXPECT_FLOAT_EQ(graph->GetEqPoint(b).gain, band.gain);
            char shown[16];
            std::snprintf(shown, sizeof shown, "%.1f", band.gain);
            EXPECT_EQ(Find("eq_gain_" + std::to_string(b))->GetText(), shown);
        }
        ExpectMainWindowReacts("the calibration");

        std::string others;
        for (const std::string& u : unexpected) others += u + "; ";
        EXPECT_TRUE(unexpected.empty()) << others;
    });
}

}  // namespace
