/*
 * Runs an EqualizerManager inside a real kit window, so that tests drive it through controls and
 * messages. SetUp starts a fake clock, resets the simulator and writes a temporary skin whose host
 * layout is generated from the current ModelCfg; OpenHost then creates the window and the driver
 * that operates it. What the worker posts reaches the manager through HandleCustomMessage, which
 * also logs events for the tests, while BoxWatcher answers message boxes. Settle waits until the
 * worker and the queue are quiet. TearDown joins the worker before the window goes and then resets
 * the shared state.
 */
#include "HostWindow.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "link/ReplyRecords.h"
#include "sim/Sim.h"
#include "ui/controls/UIEqualizer.h"

namespace ctltest {

namespace {

// One control per cell of a grid, so that each has its own place on screen.
class LayoutWriter {
public:
    // Cells fill rows of 40, each 38 by 22 pixels with a control of 36 by 20, so neighbours never
    // overlap and a click hits one control. Cell 41 lies at x = 4 + 38 = 42 and y = 4 + 22 = 26. A
    // Combo element is left open for its items, so EndCombo() must follow before the next Add().
    // The extra text goes into the tag as it is and must be valid attributes.
    void Add(const std::string& tag, const std::string& name, const std::string& extra = {}) {
        const int x = 4 + (mCell % 40) * 38, y = 4 + (mCell / 40) * 22;
        ++mCell;
        mXml << "    <" << tag << " name=\"" << name << "\" float=\"true\" pos=\"" << x << "," << y << "," << x + 36
             << "," << y + 20 << "\" " << extra << (tag == "Combo" ? ">" : "/>") << "\n";
        if (tag == "Combo") mOpenCombo = true;
    }
    // Takes no grid cell, so the caller has to choose a free place; pos is left, top, right,
    // bottom.
    void AddAt(const std::string& tag, const std::string& name, const std::string& pos) {
        mXml << "    <" << tag << " name=\"" << name << "\" float=\"true\" pos=\"" << pos << "\"/>\n";
    }
    // Valid only between Add("Combo", ...) and EndCombo(), since the item is written into the
    // element that is still open.
    void Item(const std::string& text) {
        mXml << "      <ListLabelElement name=\"" << text << "\" text=\"" << text << "\"/>\n";
    }
    void EndCombo() {
        mXml << "    </Combo>\n";
        mOpenCombo = false;
    }
    std::string Text() const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Window size=\"1560,900\">\n"
               "  <Font id=\"0\" name=\"DejaVu Sans\" size=\"10\" default=\"true\"/>\n  <Container>\n" +
               mXml.str() + "  </Container>\n</Window>\n";
    }

private:
    std::ostringstream mXml;
    int mCell = 0;
    bool mOpenCombo = false;
};

// Names longer than 63 characters would be cut off by the buffer.
std::string N(const char* format, int a) {
    char b[64];
    std::snprintf(b, sizeof b, format, a);
    return b;
}
// The numbers fill the format from left to right, so "option_ch_in%d_%d" takes the input first and
// the channel second.
std::string N(const char* format, int a, int c) {
    char b[64];
    std::snprintf(b, sizeof b, format, a, c);
    return b;
}

// Channel and input counts come from the current model, so a test that needs another model must
// install it before ControllerTest::SetUp runs.
std::string HostLayout() {
    const ModelCfg& cfg = CurModelCfg();
    LayoutWriter w;
    w.Add("Button", "btnConnect", "text=\"${btn_disconnected}\"");
    w.Add("Combo", "btn_devices");
    w.EndCombo();
    w.Add("Edit", "edit_device_name", "visible=\"false\"");
    for (int i = 0; i < 2; ++i) {
        w.Add("Option", N("ch_select_%d", i));
        w.Add("Control", N("ch_setting_hl_%d", i));
        w.Add("Control", N("ch_show_hl_%d", i));
    }
    w.Add("Option", "main_mute");
    w.Add("Slider", "slider_main_volume",
          "min=\"" + std::to_string(cfg.mMAIN_VOLUME_SLIDER_MIN) + "\" max=\"" + std::to_string(cfg.mMAIN_VOLUME_SLIDER_MAX) + "\"");
    w.Add("Edit", "edit_main_volume");
    w.Add("Slider", "slider_acc", "min=\"0\" max=\"255\"");
    w.Add("Edit", "edit_acc");
    for (const char* combo : {"hp_slop", "lp_slop", "hp_type", "lp_type"}) {
        w.Add("Combo", combo);
        // Items 0 to 8 make the item's index equal to the slope it stands for, so selecting item 4
        // means slope 4.
        for (int i = 0; i <= 8; ++i) w.Item(std::to_string(i));
        w.EndCombo();
    }
    w.Add("Edit", "hp_freq");
    w.Add("Edit", "lp_freq");
    for (int b = 0; b < kEqBandsPerOutput; ++b) {
        // The range is in tenths of a decibel, -18.0 to +12.0. A typed gain is limited by it as
        // well.
        w.Add("Slider", N("eq_slider_%d", b), "min=\"-180\" max=\"120\"");
        w.Add("Edit", N("eq_freq_%d", b));
        w.Add("Edit", N("eq_gain_%d", b));
        w.Add("Edit", N("eq_q_%d", b));
        w.Add("Option", N("pt_enable_%d", b));
        w.Add("Container", N("eq_container_%d", b));
    }
    for (int c = 0; c < cfg.mOUT_CHANNEL_NUMBER; ++c) {
        // The user data carries the channel number; HostWindow::Notify reads it back to set the
        // current channel.
        w.Add("Option", N("ch_enable_%d", c), "group=\"ch\" userdata=\"" + std::to_string(c) + "\"");
        w.Add("Option", N("ch_mute_%d", c));
        w.Add("Option", N("ch_phase_%d", c));
        w.Add("Option", N("ch_solo_%d", c));
        w.Add("Slider", N("slider_ch_volume_%d", c), "min=\"-600\" max=\"0\"");
        w.Add("Edit", N("edit_ch_volume_%d", c));
        w.Add("Slider", N("slider_ch_delay_%d", c), "min=\"0\" max=\"15000\"");
        w.Add("Edit", N("edit_ch_delay_%d", c));
        w.Add("Button", N("ch_output_btn_%d", c));
        // Inputs are numbered from 1 in the control names, channels from 0.
        for (int i = 1; i <= cfg.mMAX_INPUT_CHANNEL_NUMBER; ++i) w.Add("Option", N("option_ch_in%d_%d", i, c));
    }
    for (int p = 0; p < cfg.mOUT_CHANNEL_NUMBER / 2; ++p) {
        w.Add("Option", N("ch_bridge_%d", p));
        w.Add("Option", N("bridge_checkbox_%d", p));
    }
    // The edits of the channel strip, the device-wide and the output-wide controls.
    for (int c = 0; c < cfg.mOUT_CHANNEL_NUMBER; ++c) {
        w.Add("Button", N("ch_synchronize_%d", c));
        w.Add("Button", N("delay_link_%d", c));
    }
    for (int p = 1; p <= 28; ++p) {
        w.Add("Option", N("speaker_%d", p), "visible=\"false\"");
        w.Add("Edit", N("spk_delay_%d", p), "visible=\"false\"");
        w.Add("Control", N("spk_con_%d", p), "visible=\"false\"");
    }
    w.Add("Combo", "comb_ch_unit");
    for (const char* unit : {"ms", "cm", "in"}) w.Item(unit);
    w.EndCombo();
    w.Add("Combo", "btn_input_source");
    for (const char* source : {"source_opt", "source_coax", "source_bt", "source_aux", "source_low", "source_hi",
                               "source_dmp", "source_udp", "source_scp", "source_a2b"})
        w.Item(source);
    w.EndCombo();
    w.Add("Label", "btn_source");
    w.Add("Label", "label_channel_name");
    w.Add("Button", "btn_reset_output");
    for (const char* name : {"btn_link_output", "btn_lock_output", "btn_bypass", "btn_amp_onoff", "btn_rem_out1_onoff",
                             "btn_rem_out2_onoff", "btn_2ohm_spk", "btn_2ohm_spk_13", "btn_2ohm_spk_21",
                             "btn_noise_gate", "btn_auto_on", "option_noise", "phaseCurveBtn"})
        w.Add("Option", name);
    // The auto-save switch and its ten slot labels.
    w.Add("Option", "enableAutoSave");
    for (int i = 0; i < 10; ++i) w.Add("Button", N("autoSave%d", i), "text=\"--:--\"");
    w.Add("Label", "soft_version");
    w.Add("Label", "inner_fw_version", "visible=\"false\"");
    // The EQ graph and its neighbours.
    w.Add("Combo", "comb_eq_type");
    // Eight items match the three type bits of an EQ frame, and an item's index is the band type.
    for (int i = 0; i < 8; ++i) w.Item("type " + std::to_string(i));
    w.EndCombo();
    w.Add("Option", "btn_arg_eq");
    w.Add("Button", "btn_reset_eq");
    // The options start selected, in line with channels whose curves are shown.
    for (int c = 0; c < cfg.mOUT_CHANNEL_NUMBER; ++c) w.Add("Option", N("ch_show_%d", c), "selected=\"true\"");
    w.AddAt("Curve", "equalizer", "20,560,620,860");
    return w.Text();
}

// The message box's controls, as the program's box layout names them.
constexpr const char* kMsgLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="300,160">
  <Font id="0" name="DejaVu Sans" size="10" default="true"/>
  <Container>
    <Label name="MessageTitle" float="true" pos="4,4,296,24" text="${tips}"/>
    <Label name="MessageText" float="true" pos="4,30,296,100"/>
    <Button name="confirm_btn" float="true" pos="20,120,90,144" text="${confirm}"/>
    <Button name="cancel_btn" float="true" pos="110,120,180,144" text="${cancel}"/>
    <Button name="third_btn" float="true" pos="200,120,270,144" visible="false"/>
    <Button name="closebtn" float="true" pos="276,4,296,24"/>
  </Container>
</Window>
)";

std::string MakeTempDir() {
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ctltestXXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

// Picks the messages that go into the event list. Others give null and are left out, so timers and
// read replies do not clutter what a test compares.
const char* Name(std::uint32_t msg) {
    switch (msg) {
    case WM_SHOW_LOADING: return "SHOW_LOADING";
    case WM_CLOSE_LOADING: return "CLOSE_LOADING";
    case WM_SHOW_CONNECT_FAIL: return "CONNECT_FAIL";
    case WM_DSP_CONNECTED: return "CONNECTED";
    case WM_DSP_DISCONNECTED: return "DISCONNECTED";
    case WM_NEED_FORCE_UPDATE: return "NEED_FORCE_UPDATE";
    case WM_DSP_FW_NEW: return "FW_NEW";
    case WM_READ_MCU_UNNORMAL: return "MCU_UNNORMAL";
    case WM_CONNECT_AUTH_FAIL: return "AUTH_FAIL";
    case WM_HIDE_DEVICE_NAME_EDIT: return "HIDE_DEVICE_NAME_EDIT";
    default: return nullptr;
    }
}

}  // namespace

BoxWatcher::BoxWatcher() {
    // An interval of 0 fires whenever the event loop has nothing else to do, including the nested
    // loop of a modal box. That is what lets a box be closed while the code that opened it is
    // still waiting.
    mTimer.setInterval(0);
    QObject::connect(&mTimer, &QTimer::timeout, [this] {
        for (kit::WindowBase* w : kit::FindWindowsByName("msgwnd")) {
            // A closed box can still be found for a few more ticks. Remembering its handle keeps
            // its text from being recorded twice and the box from being closed twice.
            if (!w->IsWindow() || mClosing.count(w->GetHandle())) continue;
            kit::Control* text = w->FindControl("MessageText");
            texts.push_back(text ? text->GetText() : std::string());
            mClosing.insert(w->GetHandle());
            // The code 1 is the box's result and stands for the confirm answer.
            w->Close(1);
        }
    });
    mTimer.start();
}

// These globals outlive the window and the manager, so without the reset a device selected in one
// test would still be selected in the next.
void ClearDeviceState() {
    gDevicePaths.clear();
    gDeviceNames.clear();
    gDeviceNickNames.clear();
    gSelectedDevicePath.clear();
    gSelectedDeviceName.clear();
    gSelectedDeviceNickName.clear();
    gEditDeviceName.clear();
    gUnpluggedDeviceName.clear();
    DeviceProfileMap.clear();
}

HostWindow::HostWindow() : mgr(std::make_unique<EqualizerManager>()) {}

// The manager works with this window's paint manager and handle, so it goes while the window still
// exists. reset() clears the pointer before it deletes, so a message that arrives during the
// destruction finds no manager and is dropped.
HostWindow::~HostWindow() { mgr.reset(); }

// Runs from the window's own initialisation because InitCore needs a valid handle.
void HostWindow::InitWindow() { mgr->InitCore(&GetPaintManager(), GetHandle()); }

// Only the EQ graph is a control of the program's own; for other tags null leaves the creation to
// the kit.
kit::Control* HostWindow::CreateControl(std::string_view tag) {
    return kit::EqualsNoCase(tag, "Curve") ? new UIEqualizer : nullptr;
}

void HostWindow::Notify(kit::NotifyMsg& msg) {
    // The test's hook comes first and can take over a message completely. When it returns true,
    // neither the channel change below nor the base class sees the message.
    if (onNotify && onNotify(msg)) return;
    // The current channel follows its "ch_enable_%d" button, as in the main window.
    if (msg.type == "click" && msg.sender && msg.sender->GetName().rfind("ch_enable_", 0) == 0 && mgr)
        mgr->mCurProfile.mCurChannel = std::atoi(msg.sender->GetUserData().c_str());
    kit::WindowBase::Notify(msg);
}

std::intptr_t HostWindow::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                              platform::Payload* payload, bool& handled) {
    (void)lParam;
    // Messages may still arrive before the manager exists or after it is gone.
    if (!mgr) return 0;
    // Logging happens before the dispatch, so a message that is later dropped as stale still
    // appears in the list.
    if (const char* name = Name(msg)) events.push_back(name);
    switch (msg) {
    case kit::WM_CLOSE:
        // The code is kept both as text, such as "close:1", and as a number. Disconnecting here
        // ends the link before the window is torn down.
        events.push_back("close:" + std::to_string(wParam));
        closeCode = static_cast<int>(wParam);
        mgr->Disconnect();
        return 0;
    case kit::WM_DEVICECHANGE: {
        const auto* change = platform::PayloadAs<platform::HidDeviceChange>(payload);
        // The payload is null when it is of another type. Changes of devices with other ids are
        // left unhandled.
        if (!change || change->vendorId != DEVICE_VENDOR_ID || change->productId != DEVICE_PRODUCT_ID) return 0;
        handled = true;
        if (wParam == kit::DBT_DEVICEARRIVAL) mgr->DevicePlugin(*change);
        if (wParam == kit::DBT_DEVICEREMOVECOMPLETE) mgr->DevicePlugOut(*change);
        return 0;
    }
    case WM_CLOSE_LOADING:
        handled = true;
        return 0;
    case kit::WM_TIMER:
        // The volume flush ticks, as the main window handles them.
        if (wParam == CACHE_CH_VOLUME_TIMER) {
            // Killing the timer first makes this a single flush, and a timer that is started again
            // during the flush is not killed with it.
            KillTimer(CACHE_CH_VOLUME_TIMER);
            mgr->FlushChVolumes();
        } else if (wParam == CACHE_MAIN_VOLUME_TIMER) {
            KillTimer(CACHE_MAIN_VOLUME_TIMER);
            mgr->FlushMainVolume();
        }
        return 0;
    case WM_HIDE_DEVICE_NAME_EDIT:
        if (kit::Control* e = FindControl("edit_device_name")) e->SetVisible(false);
        return 0;
    // As the main window routes them: a connection thread's late message is dropped.
    case WM_SHOW_CONNECT_FAIL:
        if (!mgr->IsStaleConnectionMessage(wParam)) mgr->OnConnectFail(wParam);
        return 0;
    case WM_DSP_DISCONNECTED:
        if (!mgr->IsStaleConnectionMessage(wParam)) mgr->Disconnect();
        return 0;
    case WM_DSP_CONNECTED:
        if (!mgr->IsStaleConnectionMessage(wParam)) mgr->RefreshConnectState();
        return 0;
    case WM_READ_DSP_VALUE:
        mgr->ReadDspValueCallback(static_cast<std::uint32_t>(wParam), payload);
        return 0;
    case WM_READ_MCU_VALUE:
        mgr->ReadMcuValueCallback(static_cast<std::uint32_t>(wParam), payload);
        return 0;
    case WM_SAVE_SENCE:
        mgr->ReadSenceValueCallback(static_cast<std::uint32_t>(wParam), payload);
        return 0;
    case WM_READ_KTV_VALUE:
        mgr->ReadKtvValueCallback(static_cast<std::uint32_t>(wParam), payload);
        return 0;
    default:
        return 0;
    }
}

// The order matters: the fake clock runs before anything reads the time, and the simulator and
// device globals are emptied before a window can look for devices. The skin files must exist
// before the resource list is loaded.
void ControllerTest::SetUp() {
    kit::TestDriver::EnsureApplication();
    kit::ResetQuit();
    clock = std::make_unique<platform::ScopedFakeClock>();
    sim::Simulator::Reset();
    ClearDeviceState();
    dir = MakeTempDir();
    // Settings are looked up under this variable, so a test neither reads nor changes those of the
    // user who runs it.
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    std::filesystem::create_directories(dir + "/skin/xml");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete when LoadResourceList opens them.
    std::ofstream(dir + "/skin/xml/res.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Resources>\n"
                                                "  <Layout name=\"XML_HOST\" file=\"xml/host.xml\"/>\n"
                                                "  <Layout name=\"XML_MSG\" file=\"xml/msg.xml\"/>\n</Resources>\n";
    std::ofstream(dir + "/skin/xml/msg.xml") << kMsgLayout;
    std::ofstream(dir + "/skin/xml/host.xml") << HostLayout();
    kit::Skin::Reset();
    kit::Skin::SetResourcePath(dir + "/skin");
    ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
    // Without a language, texts such as "${tips}" stay as keys, which tests can compare directly.
    kit::Language::Clear();
    boxes = std::make_unique<BoxWatcher>();
    char cwd[4096];
    // Remembered for TearDown. From here on relative paths end up in the test's own directory.
    oldCwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

// Separate from SetUp so that a test can prepare the surroundings first: EditTest::Connect adds
// its simulated device before the window opens.
void ControllerTest::OpenHost() {
    host = std::make_unique<HostWindow>();
    ASSERT_NE(host->Create(nullptr, "controllerhost", kit::kStyleOverlapped), 0u);
    driver = std::make_unique<kit::TestDriver>(*host);
    driver->Open();
}

void ControllerTest::Settle() {
    // The worker's reads pass time on the fake clock; this only waits for it to get there.
    for (;;) {
        kit::TestDriver::PumpAll();
        // A worker clears its flag after its last post, so a clear flag with an empty
        // queue means everything it posted has been handled.
        const bool busy = host && host->mgr && host->mgr->IsWorkerRunning();
        // The flag has to be read before the queue. If the queue were counted first, the worker
        // could post a last message and finish in between, and the loop would end with that
        // message unhandled.
        if (!busy && kit::PendingMessageCount() == 0) break;
        std::this_thread::yield();
    }
}

// Null when no host is open or no control has this name, so a caller that dereferences the result
// needs both.
kit::Control* ControllerTest::Find(const char* name) const { return host ? host->FindControl(name) : nullptr; }

// Keeps the order in which the events arrived, so a test can check a sequence while ignoring the
// names it did not list.
std::vector<std::string> ControllerTest::Events(std::initializer_list<const char*> only) const {
    std::vector<std::string> out;
    for (const std::string& e : host->events)
        for (const char* o : only)
            if (e == o) out.push_back(e);
    return out;
}

void ControllerTest::TearDown() {
    // The worker uses the manager, so it must have ended before the host and the manager inside it
    // are destroyed.
    if (host && host->mgr) host->mgr->JoinWorker();
    // The driver was built on a reference to the host and therefore goes before it.
    driver.reset();
    host.reset();
    // Works off what is still queued, so that it does not reach the next test's window. BoxWatcher
    // and the clock are still alive for this.
    kit::TestDriver::PumpAll();
    sim::Simulator::Reset();
    ClearDeviceState();
    kit::ResetQuit();
    kit::Language::Clear();
    kit::Skin::Reset();
    boxes.reset();
    clock.reset();
    // The process has to leave the directory before it is removed. A failure is reported, because
    // later tests would start from the wrong place.
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldCwd;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace ctltest
