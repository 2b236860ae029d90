// Journey: faults met while the program runs -- the device unplugged in the middle of a scene
// save, unplugged or gone silent in the middle of a scene load, a read-back with a corrupted
// reply or falling silent, a corrupted acknowledgement of an edit, and a device that stops
// answering while the user edits. After each the window is usable,
// the user was told what happened, no setting is lost (the live profile against a fresh
// read-back of the device), and the program connects again when the device is back.
#include "tests/journeys/Journey.h"

#include <QTimer>

#include <algorithm>
#include <map>
#include <sstream>

#include "frame/ModelCfg.h"
#include "kit/controls/Menu.h"

namespace {

constexpr std::uint8_t kSubMute = 0x09, kSubPhase = 0x0A, kSubSolo = 0x34;
constexpr std::uint8_t kFlashSaveScene = 0x08;
constexpr std::uint8_t kMcuHandshake = 0x08;

// The outputs' settings that differ between `a` and `b`, one line per output ("" when none).
std::string Differences(const Profile& a, const Profile& b) {
    std::ostringstream out;
    for (int c = 0; c < CurModelCfg().mOUT_CHANNEL_NUMBER; ++c) {
        const OutputChannel& x = a.mChannels[c];
        const OutputChannel& y = b.mChannels[c];
        const bool bandsEqual = std::equal(std::begin(a.mEqBands[c]), std::begin(a.mEqBands[c]) + a.BandCount(c),
                                           std::begin(b.mEqBands[c]));
        if (x == y && bandsEqual && a.mOutputs[c] == b.mOutputs[c]) continue;
        out << "output " << c << ": gain " << x.gain << "/" << y.gain << " mute " << x.mute << "/" << y.mute
            << " phase " << x.phase << "/" << y.phase << " solo " << x.solo << "/" << y.solo << " delay " << x.delay
            << "/" << y.delay << (bandsEqual ? "" : " EQ bands differ") << "\n";
    }
    return out.str();
}

class Faults : public journeys::Journey {
protected:
    // What the user does in a modal window of `window` (creation name) when it comes up;
    // runs from that window's own loop, so the windows it opens in turn meet their own steps.
    // Windows without a step are closed with 1 as they come (recorded by the closer); a busy
    // window is left to the program, which must close it itself.
    void When(const std::string& window, std::function<void(kit::WindowBase&)> step) {
        steps.push_back({window, std::move(step)});
    }
    void InstallUser() {
        modals->code = [this](kit::WindowBase& w) { return Decide(w); };
    }
    int Decide(kit::WindowBase& w) {
        const std::string name = w.GetCreationName();
        if (name == "loadingwnd") {
            // The program closes its busy window once its transfer has ended; one that
            // stays with nothing left running would keep the user out for good.
            const bool idle = !wnd->Manager().IsWorkerRunning() && kit::PendingMessageCount() == 0;
            if (!idle) {
                idleSweeps.erase(w.GetHandle());
                return -1;
            }
            if (++idleSweeps[w.GetHandle()] < 2000) return -1;
            ADD_FAILURE() << "a busy window stayed open after its transfer had ended";
            busyLeftOpen = true;
            return 0;
        }
        if (const auto a = acted.find(w.GetHandle()); a != acted.end()) {
            // A window the user acted in stays until the program is done with what it started.
            if (!a->second) return -1;
            const auto all = kit::AllWindows();
            const bool nested = std::any_of(all.begin(), all.end(), [&](kit::WindowBase* o) {
                return o != &w && o != wnd && o->IsWindow() && o->IsModalRunning();
            });
            if (nested || wnd->Manager().IsWorkerRunning() || kit::PendingMessageCount() != 0) return -1;
            return 0;
        }
        for (auto it = steps.begin(); it != steps.end(); ++it) {
            if (it->window != name) continue;
            auto step = std::move(it->act);
            steps.erase(it);
            const kit::WindowHandle h = w.GetHandle();
            acted[h] = false;
            QTimer::singleShot(0, [this, step, h] {
                if (kit::WindowBase* target = kit::WindowFromHandle(h)) step(*target);
                acted[h] = true;
            });
            return -1;
        }
        return 1;
    }
    // Opens `button`'s pop-up menu and clicks its `item`, as a user does.
    void Choose(const std::string& button, const std::string& item) {
        driver->Click(button);
        kit::TestDriver::PumpAll();
        kit::MenuWnd* menu = nullptr;
        for (kit::WindowBase* w : kit::AllWindows())
            if (auto* m = dynamic_cast<kit::MenuWnd*>(w); m && m->IsOpen() && m->FindItem(item)) menu = m;
        ASSERT_NE(menu, nullptr) << item;
        kit::TestDriver(*menu).Click(menu->FindItem(item));
        Settle();
    }
    // In the scene dialog: slot `slot` (1..10), then the dialog's confirm button.
    static std::function<void(kit::WindowBase&)> PickSlot(int slot) {
        return [slot](kit::WindowBase& w) {
            kit::TestDriver d(w);
            d.Click("listitem" + std::to_string(slot - 1));
            d.Click("confirm_btn");
        };
    }
    static std::function<void(kit::WindowBase&)> TypeName(const std::string& name) {
        return [name](kit::WindowBase& w) {
            kit::TestDriver d(w);
            d.Click("name_edt");
            d.Key(kit::VK_END);
            for (int i = 0; i < 8; ++i) d.Key(kit::VK_BACK);
            d.Type(name);
            d.Key(kit::VK_RETURN);
        };
    }
    void TypeInto(const std::string& edit, const std::string& text) {
        driver->Click(edit);
        Clear();
        driver->Type(text);
        driver->Key(kit::VK_RETURN);
        Settle();
    }
    // The boxes shown since the last call.
    std::vector<std::string> Told() {
        std::vector<std::string> out = modals->Texts();
        out.erase(out.begin(), out.begin() + static_cast<long>(std::min(toldSeen, out.size())));
        toldSeen += out.size();
        return out;
    }
    // A box said `key` (boxes hold their text key; the kit resolves it when it paints).
    static bool Has(const std::vector<std::string>& told, const std::string& key) {
        const bool said = std::find(told.begin(), told.end(), key) != told.end();
        if (!said) ADD_FAILURE() << key << " not said; told " << ::testing::PrintToString(told);
        return said;
    }
    // "<device name> was unplugged", in the window's language (no key left unresolved).
    static bool PlugOutSaid(const std::vector<std::string>& told) {
        const bool said = std::any_of(told.begin(), told.end(), [](const std::string& t) {
            return t.find("DSP Simulator") != std::string::npos && t.find("${") == std::string::npos;
        });
        if (!said) ADD_FAILURE() << "told " << ::testing::PrintToString(told);
        return said;
    }
    bool Connected() {
        return wnd->Manager().GetDeviceLink()->IsDeviceOpen() && Find("btnConnect")->GetText() == "${btn_connected}";
    }
    // Unplugged and plugged again: the program reconnects and reads the device back whole.
    void Replug(sim::Device& dev) {
        if (dev.OnBus()) dev.Unplug();
        Settle();
        EXPECT_FALSE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
        sim::Simulator::ClearTrace();
        dev.Plug();
        Settle();
        EXPECT_TRUE(Connected());
        EXPECT_EQ(Count(HostFrames(), sim::kOpGet), 186u);
    }
    // A click still reacts: mute output `c` on and off again, shown and stored each time.
    void StillReacts(int c) {
        Profile& live = wnd->Manager().mCurProfile;
        const bool before = live.mChannels[c].mute;
        driver->Click("ch_mute_" + std::to_string(c));
        Settle();
        EXPECT_NE(live.mChannels[c].mute, before);
        EXPECT_EQ(Selected("ch_mute_" + std::to_string(c)), !before);
        driver->Click("ch_mute_" + std::to_string(c));
        Settle();
        EXPECT_EQ(live.mChannels[c].mute, before);
    }

    struct Step {
        std::string window;
        std::function<void(kit::WindowBase&)> act;
    };
    std::vector<Step> steps;
    std::map<kit::WindowHandle, bool> acted;  // the step has run
    std::map<kit::WindowHandle, int> idleSweeps;
    bool busyLeftOpen = false;
    std::size_t toldSeen = 0;
};

TEST_F(Faults, UnplugDuringScenesBadChecksumsAndASilentDevice) {
    Run([&] {
        InstallUser();
        EqualizerManager& em = wnd->Manager();
        Profile& live = em.mCurProfile;
        sim::Device& dev = sim::Simulator::Add({});
        Settle();
        ASSERT_TRUE(Connected());
        EXPECT_TRUE(Told().empty());

        // Settings of the user's own that the device must keep.
        TypeInto("edit_ch_volume_0", "-6");
        driver->Click("ch_mute_1");
        driver->Click("ch_phase_2");
        Settle();
        ASSERT_EQ(live.mChannels[0].gain, -6.0f);
        ASSERT_TRUE(live.mChannels[1].mute);
        const auto saved = std::make_unique<Profile>(live);

        // ---- unplugged while the live scene is being saved into slot 3 -----------------
        dev.AddFault({.kind = sim::FaultRule::Kind::Unplug, .cmd = sim::kCmdFlash, .sub = kFlashSaveScene,
                      .op = sim::kOpSet});
        When("scenewnd", PickSlot(3));
        When("namemsgwnd", TypeName("Road"));
        Choose("btn_scene", "scene_item_saveas_scene");
        EXPECT_FALSE(busyLeftOpen);
        EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
        // The unplug is said (with the device's name); it closes any box open at that moment,
        // the save's own failure box among them.
        EXPECT_TRUE(PlugOutSaid(Told()));
        // Nothing claims a scene the device does not hold.
        EXPECT_EQ(dev.ValidMask() & (1u << 2), 0u);
        EXPECT_EQ(em.mSceneNames[2][0], u'\0');
        EXPECT_FALSE(em.GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(Differences(live, *saved), "");
        StillReacts(5);
        dev.ClearFaults();
        Replug(dev);
        EXPECT_EQ(Differences(live, *saved), "") << "after the read-back";
        Told();

        // The same save with the device staying: stored under its name.
        When("scenewnd", PickSlot(3));
        When("namemsgwnd", TypeName("Road"));
        Choose("btn_scene", "scene_item_saveas_scene");
        EXPECT_TRUE(Has(Told(), "${save_scene_ok}"));
        EXPECT_NE(dev.ValidMask() & (1u << 2), 0u);
        EXPECT_TRUE(dev.SlotEqualsLive(3));
        EXPECT_EQ(dev.SceneName(3)[0], 'R');

        // ---- unplugged, or gone silent, while slot 3 is being loaded back ----------------
        // Either way 40 requests into the load's read-back: the live profile holds half of
        // each scene, which the user must be told; once the device is back, it plays slot 3
        // and the window shows it.
        struct LoadFault {
            const char* what;
            sim::FaultRule::Kind kind;
        } loadFaults[] = {{"unplugged", sim::FaultRule::Kind::Unplug}, {"silent", sim::FaultRule::Kind::Drop}};
        for (const LoadFault& f : loadFaults) {
            SCOPED_TRACE(f.what);
            TypeInto("edit_ch_volume_0", "-12");
            if (live.mChannels[3].phase == saved->mChannels[3].phase) driver->Click("ch_phase_3");
            Settle();
            ASSERT_EQ(live.mChannels[0].gain, -12.0f);
            ASSERT_FALSE(dev.SlotEqualsLive(3));
            dev.AddFault({.kind = f.kind, .cmd = sim::kCmdDsp, .op = sim::kOpGet, .skip = 40, .count = -1});
            When("scenewnd", PickSlot(3));
            Choose("btn_scene", "scene_item_load_scene");
            EXPECT_FALSE(busyLeftOpen);
            EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
            if (f.kind == sim::FaultRule::Kind::Unplug) EXPECT_TRUE(PlugOutSaid(Told()));
            else EXPECT_TRUE(Has(Told(), "${device_connect_fail}"));
            EXPECT_FALSE(em.GetDeviceLink()->IsDeviceOpen());
            EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
            StillReacts(5);
            dev.ClearFaults();
            if (f.kind == sim::FaultRule::Kind::Unplug) {
                Replug(dev);
            } else {
                driver->Click("btnConnect");
                Settle();
                EXPECT_TRUE(Connected());
            }
            EXPECT_TRUE(dev.SlotEqualsLive(3));
            EXPECT_EQ(Differences(live, *saved), "");
            EXPECT_EQ(Find("edit_ch_volume_0")->GetText().rfind("-6", 0), 0u) << Find("edit_ch_volume_0")->GetText();
            Told();
        }

        // ---- faults while the device is read back ----------------------------------------
        // Offline the user flips output 6's phase; the device keeps its own. Whatever goes
        // wrong on the way, the window must end showing the device's value, never the old one.
        struct ReadBackFault {
            const char* what;
            sim::FaultRule rule;
            bool connects;  // on its own, at the arrival; otherwise the user is told and reconnects
        };
        const ReadBackFault readBackFaults[] = {
            {"a corrupted phase reply",
             {.kind = sim::FaultRule::Kind::BadChecksum, .cmd = sim::kCmdDsp, .sub = kSubPhase, .op = sim::kOpGet},
             true},
            {"a phase reply split over two reports",
             {.kind = sim::FaultRule::Kind::Split, .cmd = sim::kCmdDsp, .sub = kSubPhase, .op = sim::kOpGet,
              .splitAt = 5, .bytes = {0xAA, 0x55}},
             true},
            {"a false frame start before the phase reply",
             {.kind = sim::FaultRule::Kind::Garbage, .cmd = sim::kCmdDsp, .sub = kSubPhase, .op = sim::kOpGet,
              .bytes = {0xAA, 0x55, 0x3D, 0x01}},
             true},
            {"a phase reply later than its time-out",
             {.kind = sim::FaultRule::Kind::Delay, .cmd = sim::kCmdDsp, .sub = kSubPhase, .op = sim::kOpGet,
              .delayMs = 15000},
             true},
            {"a phase reply sent twice",
             {.kind = sim::FaultRule::Kind::ExtraAck, .cmd = sim::kCmdDsp, .sub = kSubPhase, .op = sim::kOpGet},
             true},
            {"a corrupted handshake reply",
             {.kind = sim::FaultRule::Kind::BadChecksum, .cmd = sim::kCmdMcu, .sub = kMcuHandshake, .op = sim::kOpSet},
             true},
            {"silent from the 30th request on",
             {.kind = sim::FaultRule::Kind::Drop, .cmd = sim::kCmdDsp, .op = sim::kOpGet, .skip = 30, .count = -1},
             false},
        };
        // An unplug during the read-back with the device back within milliseconds (before the
        // cut-short read's last messages are handled) is a race of the connection's own,
        // driven in the controller's hot-plug tests rather than here.
        const bool devicePhase6 = saved->mChannels[6].phase;
        for (const ReadBackFault& f : readBackFaults) {
            SCOPED_TRACE(f.what);
            dev.Unplug();
            Settle();
            Told();
            if (live.mChannels[6].phase == devicePhase6) driver->Click("ch_phase_6");
            Settle();
            ASSERT_NE(live.mChannels[6].phase, devicePhase6);
            dev.AddFault(f.rule);
            dev.Plug();
            Settle();
            EXPECT_FALSE(busyLeftOpen);
            EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
            if (f.connects) {
                EXPECT_TRUE(Connected());
                EXPECT_TRUE(Told().empty());
            } else {
                EXPECT_TRUE(Has(Told(), "${device_connect_fail}"));
                EXPECT_FALSE(em.GetDeviceLink()->IsDeviceOpen());
                EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
                StillReacts(7);
                dev.ClearFaults();
                driver->Click("btnConnect");
                Settle();
                EXPECT_TRUE(Connected());
            }
            dev.ClearFaults();
            EXPECT_EQ(live.mChannels[6].phase, devicePhase6) << "a value the device does not hold is shown";
            EXPECT_EQ(Selected("ch_phase_6"), devicePhase6);
            EXPECT_EQ(Differences(live, *saved), "");
        }

        // ---- a damaged acknowledgement of an edit -----------------------------------------
        // One damaged or late acknowledgement is no silence: the edit stays, nothing is said,
        // the device has it, and the next edit goes out as usual.
        struct EditFault {
            const char* what;
            sim::FaultRule::Kind kind;
            std::uint32_t delayMs = 0;
            std::vector<std::uint8_t> bytes = {};
        } editFaults[] = {
            {"corrupted", sim::FaultRule::Kind::BadChecksum},
            {"later than its time-out", sim::FaultRule::Kind::Delay, 15000},
            {"after a false frame start", sim::FaultRule::Kind::Garbage, 0, {0xAA, 0x55, 0x3D}},
            {"sent twice", sim::FaultRule::Kind::ExtraAck},
        };
        for (const EditFault& f : editFaults) {
            SCOPED_TRACE(f.what);
            dev.AddFault({.kind = f.kind, .cmd = sim::kCmdDsp, .sub = kSubSolo, .op = sim::kOpSet,
                          .delayMs = f.delayMs, .bytes = f.bytes});
            const bool solo = live.mChannels[7].solo != 0, mute = live.mChannels[4].mute;
            const auto soloBefore = dev.Param(0, kSubSolo, 0, 7);
            const auto muteBefore = dev.Param(0, kSubMute, 0, 4);
            driver->Click("ch_solo_7");
            Settle();
            driver->Click("ch_mute_4");
            Settle();
            EXPECT_TRUE(Told().empty());
            EXPECT_TRUE(Connected());
            EXPECT_EQ(live.mChannels[7].solo != 0, !solo);
            EXPECT_EQ(Selected("ch_solo_7"), !solo);
            EXPECT_NE(dev.Param(0, kSubSolo, 0, 7), soloBefore);
            EXPECT_EQ(live.mChannels[4].mute, !mute);
            EXPECT_NE(dev.Param(0, kSubMute, 0, 4), muteBefore);
            dev.ClearFaults();
        }
        const auto beforeSilence = std::make_unique<Profile>(live);

        // ---- the device stops answering while the user edits ----------------------------
        dev.AddFault({.kind = sim::FaultRule::Kind::Drop, .count = -1});
        sim::Simulator::ClearTrace();
        TypeInto("edit_ch_volume_5", "-3");
        driver->Click("ch_mute_6");
        Settle();
        // Two commands unanswered: the queue is given up and the user told.
        EXPECT_EQ(Count(HostFrames(), sim::kOpSet, sim::kCmdDsp), 2u);
        EXPECT_TRUE(Has(Told(), "${device_connect_fail}"));
        EXPECT_FALSE(em.GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
        // The edits are still in the window and the live profile.
        EXPECT_EQ(live.mChannels[5].gain, -3.0f);
        EXPECT_TRUE(live.mChannels[6].mute);
        EXPECT_TRUE(Selected("ch_mute_6"));
        EXPECT_EQ(Find("edit_ch_volume_5")->GetText().rfind("-3", 0), 0u) << Find("edit_ch_volume_5")->GetText();
        StillReacts(7);
        // It talks again; the user connects: the edits are on the device and shown.
        dev.ClearFaults();
        sim::Simulator::ClearTrace();
        driver->Click("btnConnect");
        Settle();
        EXPECT_TRUE(Connected());
        EXPECT_TRUE(Told().empty());
        EXPECT_EQ(live.mChannels[5].gain, -3.0f);
        EXPECT_TRUE(live.mChannels[6].mute);
        EXPECT_TRUE(Selected("ch_mute_6"));
        auto expected = std::make_unique<Profile>(*beforeSilence);
        expected->mChannels[5].gain = -3.0f;
        expected->mChannels[6].mute = true;
        EXPECT_EQ(Differences(live, *expected), "");
        EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
    });
}

}  // namespace
