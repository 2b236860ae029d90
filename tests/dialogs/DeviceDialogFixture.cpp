/*
 * Puts a controller with its link open on a simulated device beside an owner window built from the
 * main layout, and gives tests helpers to fill in dialogs and read what was sent. SetUp installs a
 * one-model table, then creates the owner, the simulated device and the controller, in that order.
 * Both forms of Sent empty the same simulator trace, so a frame is returned at most once. TearDown
 * closes the link while the simulator still has its device.
 */
#include "DeviceDialogFixture.h"

#include <chrono>
#include <cstdio>
#include <span>
#include <thread>

#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Types.h"
#include "controller/WindowMessages.h"
#include "kit/controls/Slider.h"
#include "ui/controls/SButton.h"
#include "ui/controls/UIEqualizer.h"

namespace dlgtest {

namespace {
// The main layout with the program's own controls, so that the controller finds the
// connect button and the source controls it updates.
class MainLikeOwner : public OwnerWindow {
public:
    kit::Control* CreateControl(std::string_view tag) override {
        if (kit::EqualsNoCase(tag, "SButton")) return new CSButtonUI();
        if (kit::EqualsNoCase(tag, "Curve")) return new UIEqualizer();
        return nullptr;
    }
    // Device records reach the controller as they do through the main window.
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t, platform::Payload* payload,
                                      bool&) override {
        // The pointer stays null until RouteDspRecordsToController sets it, so by default these
        // messages are dropped here.
        if (records && msg == WM_READ_DSP_VALUE) records->ReadDspValueCallback(static_cast<std::uint32_t>(wParam), payload);
        return 0;
    }
    EqualizerManager* records = nullptr;
};
}  // namespace

void DeviceDialogTest::SetUp() {
    model = gModelCfg[0];
    model.mENABLE_KTV = true;
    model.mENABLE_CS_AUTO = true;
    model.mENABLE_POWEROFF_DELAY = true;
    // Runs after the three switches are set and before the table is installed, so an override can
    // turn a switch off again.
    AdjustModel(model);
    SetModelTableForTest(std::span<const ModelCfg>(&model, 1));
    DialogsTest::SetUp();
    // Replaces the plain owner that DialogsTest::SetUp has just opened; the assignment destroys
    // that one.
    owner = std::make_unique<MainLikeOwner>();
    ASSERT_NE(owner->Create(nullptr, "ownerwnd", kit::kStyleOverlapped, 0, 0, 800, 600), 0u);
    kit::TestDriver(*owner).Open();
    sim::Simulator::Reset();
    sim::Simulator::Add(sim::DeviceConfig{});
    em = std::make_unique<EqualizerManager>();
    em->InitCore(&owner->GetPaintManager(), Owner());
    em->ApplyModelConfigToLink();
    em->mDeviceLink.OpenHIDDevice("sim:0");
    ASSERT_TRUE(em->mDeviceLink.IsDeviceOpen());
    em->mDeviceLink.EnableCmdCtrl();
    // Shown as connected: the controller sends source changes only then.
    if (kit::Control* connect = owner->FindControl("btnConnect")) connect->SetStateBits(kit::kStateSelected, true);
    // Throws away the frames written while connecting, so a test's first Sent holds only its own.
    Sent();
}

void DeviceDialogTest::TearDown() {
    // The controller is null when an assertion ended SetUp early.
    if (em) em->mDeviceLink.CloseHIDDevice(false);
    em.reset();
    sim::Simulator::Reset();
    DialogsTest::TearDown();
    SetModelTableForTest({});
}

void DeviceDialogTest::RouteDspRecordsToController() {
    if (auto* o = dynamic_cast<MainLikeOwner*>(owner.get())) o->records = em.get();
}

std::vector<std::string> DeviceDialogTest::Sent() {
    // The command thread's progress, not time: a generous real-time bound turns a fault
    // into a failure instead of a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!em->mDeviceLink.mQueueIdle && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_TRUE(em->mDeviceLink.mQueueIdle.load());
    std::vector<std::string> out;
    for (const sim::TraceEntry& e : sim::Simulator::Trace()) {
        if (e.dir != sim::Direction::HostToDevice) continue;
        // Each byte adds a space and two hex digits, which with the terminator fill the four-char
        // buffer: AA 55 03 becomes "00 AA 55 03".
        std::string s = "00";
        char b[4];
        for (std::uint8_t v : e.bytes) {
            std::snprintf(b, sizeof b, " %02X", v);
            s += b;
        }
        out.push_back(s);
    }
    sim::Simulator::ClearTrace();
    return out;
}

// Takes the whole trace and drops the frames that do not match, so a second call for another
// command finds none of the earlier ones. For command 0x12 and sub-command 0x03 the key is " 12 03
// ", seven characters compared from index 11.
std::vector<std::string> DeviceDialogTest::Sent(unsigned cmd, unsigned sub) {
    char key[16];
    std::snprintf(key, sizeof key, " %02X %02X ", cmd, sub);
    std::vector<std::string> out;
    // "00 AA 55 LL CC SS ...": the command starts at the 12th character.
    for (const std::string& s : Sent())
        if (s.size() > 18 && s.compare(11, 7, key) == 0) out.push_back(s);
    return out;
}

void DeviceDialogTest::Type(kit::WindowBase& w, const char* edit, const std::string& text) {
    kit::Control* c = w.FindControl(edit);
    ASSERT_NE(c, nullptr) << edit;
    c->SetText(text);
}

std::string DeviceDialogTest::Text(kit::WindowBase& w, const char* name) {
    kit::Control* c = w.FindControl(name);
    return c ? c->GetText() : "(missing)";
}

int DeviceDialogTest::SliderValue(kit::WindowBase& w, const char* name) {
    auto* s = dynamic_cast<kit::Slider*>(w.FindControl(name));
    // The fallback covers both a missing control and one that is not a slider.
    return s ? s->GetValue() : -9999;
}

// Call this before the action that opens the box: the posted call then runs inside the box's own
// loop. The name is copied because the call outlives this function.
void DeviceDialogTest::AnswerNextBox(kit::WindowHandle over, const char* name) {
    const std::string button = name;
    kit::PostCall(over, [button] {
        kit::WindowBase* box = FindDialog("msgwnd");
        ASSERT_NE(box, nullptr);
        kit::TestDriver d(*box);
        d.Pump();
        d.Click(button);
    });
}

}  // namespace dlgtest
