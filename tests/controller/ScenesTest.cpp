// Device scenes, scene files and the auto-save against the simulator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "HostWindow.h"
#include "frame/ModelCfg.h"
#include "link/DspEncode.h"
#include "model/ProfileFile.h"
#include "sim/Sim.h"

namespace ctltest {
namespace {

// Runs scene saves, loads and deletes, scene and whole-configuration files and the auto-save
// through the EqualizerManager, and compares the frames it sent, the simulated device's state and
// the message texts. The simulator's trace is decoded into hex strings of command, sub-command,
// operation and data, which the tests match exactly or by prefix. A test usually plugs in a
// device, connects, and then starts a worker thread and waits for it to settle. The trace keeps
// growing, so it is cleared before each step whose frames matter.
std::string Hex(const sim::Frame& f) {
    std::string s;
    char b[4];
    for (std::uint8_t v : {f.cmd, f.sub, f.op}) {
        std::snprintf(b, sizeof b, "%02x ", v);
        s += b;
    }
    for (std::uint8_t v : f.data) {
        std::snprintf(b, sizeof b, "%02x ", v);
        s += b;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

std::vector<std::string> HostFrames() {
    std::vector<std::string> out;
    for (const sim::TraceEntry& e : sim::Simulator::Trace()) {
        // Replies are skipped, and so are bytes that do not decode as a frame; positions in the
        // result therefore count decoded host frames only.
        if (e.dir != sim::Direction::HostToDevice) continue;
        sim::Frame f;
        if (sim::DecodeFrame(e.bytes.data(), e.bytes.size(), &f)) out.push_back(Hex(f));
    }
    return out;
}

bool HasFrame(const std::string& hex) {
    // Looks for the whole frame anywhere in the trace, so a match says nothing about order and a
    // mere prefix is not enough.
    for (const std::string& f : HostFrames())
        if (f == hex) return true;
    return false;
}

class ScenesTest : public ControllerTest {
protected:
    EqualizerManager& M() { return *host->mgr; }
    sim::Device& Plug(const sim::DeviceConfig& cfg = {}) { return sim::Simulator::Add(cfg); }
    // The device list has to be filled before the first entry can be selected, and the connection
    // is complete only once the worker has settled. A failed ASSERT leaves this helper only; the
    // calling test goes on.
    void Connect() {
        OpenHost();
        M().UpdateDeviceList();
        M().SelectFirstDevice();
        M().Connect(false);
        Settle();
        ASSERT_TRUE(M().mDeviceLink.IsDeviceOpen());
        M().mDeviceLink.mSceneWnd = host->GetHandle();
        // Drops the frames of the connection and its read-back, so that tests see only what they
        // cause themselves.
        sim::Simulator::ClearTrace();
    }
    // Writes through a link of its own, before the program connects.
    static void WithLink(const std::function<void(DeviceLink&)>& work) {
        DeviceLink link;
        const ModelCfg& cfg = CurModelCfg();
        // The link gets the current model's sizes before it opens; the input count includes the
        // split cross-source channels, as the records for them do.
        link.SetModelConfig(95, cfg.mOUT_CHANNEL_NUMBER, cfg.mMAX_INPUT_CHANNEL_NUMBER + cfg.mSPLIT_CROSS_SOURCE_MIX_CH,
                            cfg.mSUPPORT_FLOAT_TRIM, false);
        link.OpenHIDDevice("");
        ASSERT_TRUE(link.IsDeviceOpen());
        ASSERT_TRUE(link.Hand_Connect(0));
        work(link);
        // Gives the device back so that the program can open it afterwards. A failed ASSERT inside
        // work only ends that callback, so the close is still reached.
        link.CloseHIDDevice(false);
    }
    void RunScene(void (*thread)(void*), int scene, const char* name = "") {
        // The thread takes no scene argument: it finds the number and the name in these members,
        // so both must be in place before it starts.
        M().mSceneId = scene;
        std::memset(M().mSceneNameToSave, 0, 16);
        // At most 15 characters are copied into the 16 cleared bytes, so the name always ends in a
        // zero and nothing of an earlier, longer name remains.
        std::strncpy(M().mSceneNameToSave, name, 15);
        ASSERT_TRUE(M().StartSceneThread(thread, host->GetHandle()));
        Settle();
    }
    std::string Dir() const { return dir; }
};

TEST_F(ScenesTest, SaveLoadAndDeleteTalkAsTheDeviceExpects) {
    sim::Device& dev = Plug();
    const float trim = 7.0f;
    WithLink([&](DeviceLink& l) {
        ASSERT_TRUE(l.Trim_Ctrl(0, 0, 2, 2, std::span(&trim, 1), true));  // channel 2 at -7 dB
        ASSERT_TRUE(l.SaveScene(3, 0));
        // Sets the live channel back to 0 after scene 3 was stored with -7 dB. Scene and live
        // state now differ, so the later load has something to prove.
        const float zero = 0.0f;
        ASSERT_TRUE(l.Trim_Ctrl(0, 0, 2, 2, std::span(&zero, 1), true));
    });
    Connect();
    ASSERT_FLOAT_EQ(M().mCurProfile.mChannels[2].gain, 0.0f);

    RunScene(&EqualizerManager::SaveSenceThread, 4, "Road");
    // Scene 4, a length of 0x10 = 16, then the name padded with zeros to that length. The save
    // command itself follows as a separate frame.
    EXPECT_TRUE(HasFrame("02 0b bb 04 10 52 6f 61 64 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_TRUE(HasFrame("02 08 bb 04 00"));
    const std::vector<std::uint8_t> road = {'R', 'o', 'a', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dev.SceneName(4), road);
    // Scene n has bit n - 1 in the mask: scene 4 is bit 3, and scene 3, deleted below, is bit 2.
    EXPECT_TRUE(dev.ValidMask() & (1u << 3));

    sim::Simulator::ClearTrace();
    RunScene(&EqualizerManager::LoadSceneThread, 3);
    // Only the first frame is fixed; the reads that bring the loaded scene back into the profile
    // come after it.
    EXPECT_EQ(HostFrames().front(), "02 09 bb 03 00");
    EXPECT_TRUE(dev.SlotEqualsLive(3));
    EXPECT_FLOAT_EQ(M().mCurProfile.mChannels[2].gain, -7.0f);
    EXPECT_TRUE(M().mDeviceLink.mCmdCtrlEnabled.load());
    EXPECT_EQ(Events({"CLOSE_LOADING"}).size(), 3u);  // connection, save, load

    sim::Simulator::ClearTrace();
    RunScene(&EqualizerManager::DeleteSenceThread, 3);
    // Compares the whole list: a delete sends one frame and reads nothing back.
    EXPECT_EQ(HostFrames(), std::vector<std::string>{"02 0a bb 03"});
    EXPECT_FALSE(dev.ValidMask() & (1u << 2));
    EXPECT_TRUE(boxes->texts.empty());
}

TEST_F(ScenesTest, LoadThatTheDeviceRefusesStillMirrorsTheDeviceAndSaysSo) {
    struct Case {
        const char* what;
        sim::FaultRule rule;
        const char* said;
        bool open;
    } cases[] = {
        {"no reply", {sim::FaultRule::Kind::Drop, 2, 0x09}, "${load_scene_fail}", true},
        {"refused", {sim::FaultRule::Kind::NotReady, 2, 0x09}, "${load_scene_fail}", true},
        {"unplugged", {sim::FaultRule::Kind::Unplug, 2, 0x09}, "${device_connect_fail}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Device& dev = Plug();
        Connect();
        dev.AddFault(c.rule);
        boxes->texts.clear();
        RunScene(&EqualizerManager::LoadSceneThread, 5);
        EXPECT_EQ(boxes->texts, std::vector<std::string>{c.said});
        EXPECT_EQ(M().mDeviceLink.IsDeviceOpen(), c.open);
        // One event from the connection and at least one from the failed load: the loading display
        // has to go away on failure too.
        EXPECT_GE(Events({"CLOSE_LOADING"}).size(), 2u);
        // The worker is joined before its host goes, and the driver is dropped before the window
        // it drives. Simulator and device state are then reset, because the next case plugs in a
        // new device and opens a new host.
        host->mgr->JoinWorker();
        driver.reset();
        host.reset();
        sim::Simulator::Reset();
        ClearDeviceState();
    }
}

TEST_F(ScenesTest, SceneFileRoundTripsThroughTheDevice) {
    sim::Device& dev = Plug();
    Connect();
    const std::string path = Dir() + "/road.spf";
    // The one stub answers both the save and the load dialog, so both are checked for the same
    // filter and use the same path.
    M().mFileDialog = [&](const EqualizerManager::FileDialogRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(r.filters.at(0).second, "*.spf");
        return path;
    };
    M().mCurProfile.mChannels[1].gain = -12.5f;
    M().mCurProfile.mChannels[1].delay = 1.25f;
    M().SaveSenceConfigToFile();
    Settle();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(boxes->texts, std::vector<std::string>{"${profile_save_ok}"});
    // Wiped in the profile after the save, so that -12.5 can only come back out of the file.
    M().mCurProfile.mChannels[1].gain = 0.0f;
    sim::Simulator::ClearTrace();
    M().LoadSenceConfigFromFile();
    Settle();
    EXPECT_FLOAT_EQ(M().mCurProfile.mChannels[1].gain, -12.5f);
    const std::vector<std::uint8_t> trim = dev.Param(0, 0x08, 0, 1);
    ASSERT_FALSE(trim.empty());
    // Loading a scene file sends the full set of parameters to the device, not just the values
    // that differ.
    EXPECT_GT(HostFrames().size(), 400u);
    EXPECT_EQ(boxes->texts.size(), 1u);  // nothing failed
    EXPECT_EQ(Events({"SHOW_LOADING"}).size(), 2u);
}

TEST_F(ScenesTest, SendToASilentDeviceStopsAfterTwoAndSaysSo) {
    sim::Device& dev = Plug();
    Connect();
    const std::string path = Dir() + "/a.spf";
    M().mFileDialog = [&](const EqualizerManager::FileDialogRequest&) -> std::optional<std::string> { return path; };
    {
        // Writes the file directly, without the program's save path, so no frame or message of a
        // save gets into the results.
        ProfileFile f;
        ASSERT_TRUE(f.SaveSceneFile(M().mCurProfile, path, false).ok);
    }
    // The three -1s stand where other rules name command, sub-command and operation, so every
    // request goes unanswered. The rule is added after connecting, which needs replies.
    dev.AddFault({sim::FaultRule::Kind::Drop, -1, -1, -1, 0, -1});
    sim::Simulator::ClearTrace();
    M().LoadSenceConfigFromFile();
    Settle();
    // Main volume and mute went unanswered; no filter or band followed them.
    const std::vector<std::string> frames = HostFrames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].substr(0, 5), "01 02");
    EXPECT_EQ(frames[1].substr(0, 5), "01 04");
    // Filters come after volume and mute; their absence shows that the send was given up and did
    // not work through the remaining parameters, waiting for each.
    for (const std::string& f : frames) EXPECT_NE(f.substr(0, 5), "01 05") << f;
    EXPECT_EQ(boxes->texts, std::vector<std::string>{"${device_connect_fail}"});
}

TEST_F(ScenesTest, WholeSaveWithoutADeviceStartsNothing) {
    OpenHost();
    bool asked = false;
    M().mFileDialog = [&](const EqualizerManager::FileDialogRequest& r) -> std::optional<std::string> {
        // Records that the file dialog did appear: the missing device is noticed only after a path
        // has been chosen.
        asked = true;
        EXPECT_EQ(r.defaultExtension, "wpf");
        return Dir() + "/w.wpf";
    };
    M().SaveWholeConfigToFile();
    Settle();
    EXPECT_TRUE(asked);
    EXPECT_EQ(boxes->texts, std::vector<std::string>{"${device_connect_fail}"});
    EXPECT_FALSE(std::filesystem::exists(Dir() + "/w.wpf"));
    EXPECT_TRUE(Events({"SHOW_LOADING"}).empty());
}

TEST_F(ScenesTest, WholeConfigurationRoundTrips) {
    sim::Device& dev = Plug();
    Connect();
    const std::string path = Dir() + "/all.wpf";
    M().mFileDialog = [&](const EqualizerManager::FileDialogRequest&) -> std::optional<std::string> { return path; };
    M().SaveWholeConfigToFile();
    Settle();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(boxes->texts, std::vector<std::string>{"${profile_save_ok}"});
    // The file, changed: scene 2 named "Club" with channel 0 at -3 dB.
    Profile live;
    std::array<Profile, 10> scenes;
    std::array<SceneNameSlot, 10> names{};
    {
        ProfileFile f;
        // Loading takes names before scenes, while saving below takes scenes before names and the
        // path last.
        ASSERT_TRUE(f.LoadWholeFile(path, live, names, scenes).ok);
        scenes[1].mChannels[0].gain = -3.0f;
        // A name in the file has two bytes per character, low byte first; the zeros left in the
        // slot end it. The device is expected to get the same name with one byte per character.
        names[1] = {'C', 0, 'l', 0, 'u', 0, 'b', 0};
        ASSERT_TRUE(f.SaveWholeFile(live, scenes, names, path).ok);
    }
    // Removes the message of the save, so that an empty list afterwards means the load reported
    // nothing.
    boxes->texts.clear();
    M().LoadWholeConfigFromFile();
    Settle();
    EXPECT_TRUE(boxes->texts.empty());
    const std::vector<std::uint8_t> club = {'C', 'l', 'u', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dev.SceneName(2), club);
    // Scene 2 is stored on the device with 01 as the last byte, where the save of a single scene
    // sends 00.
    EXPECT_TRUE(HasFrame("02 08 bb 02 01"));
    EXPECT_EQ(std::u16string(M().mSceneNames[1]), u"Club");
}

TEST_F(ScenesTest, AutoSaveNamesFileAndLabelFromOneReading) {
    OpenHost();
    M().mAutoSaveEnabled = true;
    platform::LocalTime t;
    // One millisecond before 09:30. If label and file name each read the time, they could end up
    // in different minutes.
    t.hour = 9;
    t.minute = 29;
    t.second = 59;
    t.millisecond = 999;
    clock->clock.SetLocal(t);
    M().AutoSaveScene();
    EXPECT_EQ(Find("autoSave0")->GetText(), "09:29");
    EXPECT_TRUE(std::filesystem::exists(Dir() + "/autoSave/0929.spf"));
    EXPECT_EQ(std::filesystem::status(Dir() + "/autoSave").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    for (int i = 1; i < 10; ++i) M().AutoSaveScene();
    // Ten saves have filled slots 0 to 9. The counter rests at 10 and wraps only with the next
    // save, which writes slot 0 and leaves it at 1.
    EXPECT_EQ(M().mAutoSaveSlot, 10);
    clock->clock.Advance(60000);
    M().AutoSaveScene();  // the eleventh: slot 0 again, now 09:30
    EXPECT_EQ(Find("autoSave0")->GetText(), "09:30");
    EXPECT_EQ(M().mAutoSaveSlot, 1);

    // Loading by label: a label of this program's form, nothing else.
    M().mCurProfile.mChannels[0].gain = -20.0f;
    // A label is turned into a file name, 09:30 into 0930.spf, so only the exact form of two
    // digits, a colon and two digits may pass. Path parts, the placeholder, the bare file name and
    // an empty text must leave the -20 in place.
    for (const char* bad : {"../x", "--:--", "0930", "09:30/../../x", ""}) {
        M().LoadAutoSaveScene(bad);
        EXPECT_FLOAT_EQ(M().mCurProfile.mChannels[0].gain, -20.0f) << bad;
    }
    M().LoadAutoSaveScene("09:30");
    // The auto-save was made before the gain was set to -20, so its file still holds 0.
    EXPECT_FLOAT_EQ(M().mCurProfile.mChannels[0].gain, 0.0f);
    EXPECT_TRUE(Events({"SHOW_LOADING"}).empty());  // no device, no thread
}

}  // namespace
}  // namespace ctltest
