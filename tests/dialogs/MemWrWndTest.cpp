// The DSP memory window: C-number parsing, reads and writes against the simulated device,
// the remembered address and word, late replies, and the program-ending system close.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DialogsTestUtil.h"
#include "dialogs/MemWrWnd.h"
#include "frame/DebugLog.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Messages.h"
#include "link/DeviceLink.h"
#include "link/Messages.h"
#include "link/ReplyRecords.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "sim/Sim.h"

namespace dlgtest {
namespace {

// The first characters pick the radix: 0x or 0X means hex, another leading 0 means octal, anything
// else decimal. Parsing stops at the first character that is no digit in that radix, so "12ab"
// gives 12, while "09" gives 0 because 9 is not octal. Signs and leading spaces are not skipped,
// hence 0 for "-5" and "  5". Values wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1.
TEST(ParseCNumber, CStyleTexts) {
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"010", 8},           {"0x10", 16},  {"10", 10},        {"09", 0},          {"12ab", 12},
        {"", 0},              {"0X1f", 31},  {"0xFFFFFFFF", 0xFFFFFFFFu},          {"-5", 0},
        {"0x", 0},            {"0", 0},      {"0x100000001", 1}, {"4294967297", 1}, {"0xg1", 0},
        {"0777", 511},        {"  5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseCNumber(c.text), c.value) << '"' << c.text << '"';
}

// A character outside the radix gives 0, the same result as the digit '0', so a caller cannot
// detect the end of a number from this value alone.
TEST(ParseCNumber, DigitValueByRadix) {
    const struct {
        char c;
        int radix, value;
    } cases[] = {{'7', 8, 7}, {'8', 8, 0}, {'9', 10, 9}, {'a', 10, 0}, {'f', 16, 15}, {'F', 16, 15}, {'g', 16, 0}};
    for (const auto& c : cases) EXPECT_EQ(DigitValue(c.c, c.radix), c.value) << c.c << " radix " << c.radix;
}

// Gives each test a private settings directory, one simulated device and an open link to it. The
// window call blocks until the dialog closes, so a test first hands DriveNext a script, then opens
// the window, and checks the link, the device and the stored settings afterwards.
class MemWrWndTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        // mkdtemp writes the generated name into this buffer, so it must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/korvel-memwr-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // The text is copied because the setenv below may invalidate the pointer from getenv. The
        // flag keeps "was not set" apart from "was set to an empty string".
        if (old) oldConfig = old, hadConfig = true;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        sim::Simulator::Reset();
        // The device has to exist before OpenHIDDevice looks for it.
        device = &sim::Simulator::Add(sim::DeviceConfig{});
        link = std::make_unique<DeviceLink>();
        link->SetModelConfig(95, 16, 14, 0, false);
        link->OpenHIDDevice("sim:0");
        ASSERT_TRUE(link->IsDeviceOpen());
    }
    void TearDown() override {
        // The link goes before the simulator is reset, so it never outlives the device it talks
        // to.
        link->CloseHIDDevice(false);
        link.reset();
        sim::Simulator::Reset();
        // Puts the environment back as it was found, which means removing the variable if there
        // was none.
        if (hadConfig) setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(dir);
        DialogsTest::TearDown();
    }
    std::string Stored(const char* key) {
        // The "(none)" default makes a key that was never written differ from one written as empty
        // or zero.
        return platform::ReadProfileString(platform::SettingsFilePath(), "config", key, "(none)");
    }
    static void Type(kit::WindowBase& w, const char* edit, const char* text) {
        kit::Control* c = w.FindControl(edit);
        // A fatal assertion leaves only this helper. The calling script goes on, but the test is
        // marked as failed.
        ASSERT_NE(c, nullptr) << edit;
        c->SetText(text);
    }
    static std::string Shown(kit::WindowBase& w, const char* edit) {
        kit::Control* c = w.FindControl(edit);
        // ASSERT macros need a void function, so a missing control is reported through a text that
        // no expectation matches.
        return c ? c->GetText() : "(missing)";
    }
    // The command thread's progress, not time: a generous real-time bound turns a fault
    // into a failure instead of a hang.
    bool WaitQueueIdle() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!link->mQueueIdle && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        // Reads the flag again instead of returning true, so running into the time limit gives
        // false.
        return link->mQueueIdle;
    }

    platform::ScopedFakeClock clock;
    std::filesystem::path dir;
    std::string oldConfig;
    bool hadConfig = false;
    sim::Device* device = nullptr;
    std::unique_ptr<DeviceLink> link;
};

TEST_F(MemWrWndTest, AReadShowsTheDevicesWordAndLogsEachStep) {
    device->SetMemWord(0x1234, 0xCAFEBABE);
    std::vector<std::string> log;
    InitConsoleWindow(dir / "save.log");
    // The sink holds a reference to the local vector, so it has to be removed again before this
    // test returns.
    SetConsoleSinkForTest([&](std::u16string_view line) { log.push_back(platform::Utf16ToUtf8(line)); });
    std::string addr, data;
    kit::WindowHandle registered = 0;
    DriveNext("memwrwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        // Taken while the dialog is open, because closing it clears the registration.
        registered = link->mMemWnd;
        Type(w, "addr_edit", "0x1234");
        d.Click("read_btn");
        // The answer reaches the window as a message, so the data edit shows it only after pending
        // messages are handled.
        d.Pump();
        addr = Shown(w, "addr_edit");
        data = Shown(w, "data_edit");
        d.Click("closebtn");
    });
    EXPECT_EQ(OpenMemWrWnd(Owner(), link.get()), 0);
    SetConsoleSinkForTest({});
    CloseDebugLogForTest();
    EXPECT_NE(registered, 0u);
    EXPECT_EQ(addr, "0x00001234");
    EXPECT_EQ(data, "0xcafebabe");
    // Settings hold the numbers in decimal: 0x1234 is 4096 + 512 + 48 + 4 = 4660.
    EXPECT_EQ(Stored("mem_addr"), "4660");
    // The word is stored as a signed 32-bit number, so 0xCAFEBABE becomes 3405691582 - 4294967296
    // = -889275714.
    EXPECT_EQ(Stored("mem_data"), std::to_string(static_cast<std::int32_t>(0xCAFEBABE)));
    auto logged = [&](const std::string& text) {
        for (const std::string& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("read_btn read dsp mem, addr(0x00001234)"));
    EXPECT_TRUE(logged("mem data = addr(0x00001234), data(0xcafebabe)"));
    EXPECT_TRUE(logged("Notify click"));
    EXPECT_TRUE(logged("on read_btn DUI_MSGTYPE_SETFOCUS"));
}

TEST_F(MemWrWndTest, AWriteReachesTheDeviceOnlyWhileQueueingIsOn) {
    // Starts at 1 so that the later check for 0 fails if the script never ran.
    std::uint32_t whileOff = 1;
    DriveNext("memwrwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        Type(w, "addr_edit", "0x20");
        Type(w, "data_edit", "0x55");
        d.Click("write_btn");
        whileOff = device->MemWord(0x20);
        link->EnableCmdCtrl();
        d.Click("write_btn");
        // The queued write is carried out on the command thread, so the device word may be checked
        // only once the queue is idle.
        EXPECT_TRUE(WaitQueueIdle());
        d.Click("closebtn");
    });
    EXPECT_EQ(OpenMemWrWnd(Owner(), link.get()), 0);
    EXPECT_EQ(whileOff, 0u);
    EXPECT_EQ(device->MemWord(0x20), 0x55u);
}

TEST_F(MemWrWndTest, ATopBitWordIsStoredNegativeAndShownAgainAtTheNextOpening) {
    DriveNext("memwrwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        Type(w, "addr_edit", "0x80000000");
        Type(w, "data_edit", "0xFFFFFFFF");
        // Queueing stays off in this test, so the stored values do not depend on the write
        // reaching the device.
        d.Click("write_btn");
        d.Click("closebtn");
    });
    EXPECT_EQ(OpenMemWrWnd(Owner(), link.get()), 0);
    EXPECT_EQ(Stored("mem_addr"), "-2147483648");
    EXPECT_EQ(Stored("mem_data"), "-1");
    std::string addr, data;
    // The second opening proves the round trip: the negative decimals in the settings must come
    // back as the same unsigned hex words.
    DriveNext("memwrwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        addr = Shown(w, "addr_edit");
        data = Shown(w, "data_edit");
        d.Click("closebtn");
    });
    EXPECT_EQ(OpenMemWrWnd(Owner(), link.get()), 0);
    EXPECT_EQ(addr, "0x80000000");
    EXPECT_EQ(data, "0xffffffff");
}

TEST_F(MemWrWndTest, RepliesAfterClosingAreDropped) {
    kit::WindowHandle closed = 0;
    DriveNext("memwrwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        closed = w.GetHandle();
        d.Click("closebtn");
    });
    EXPECT_EQ(OpenMemWrWnd(Owner(), link.get()), 0);
    EXPECT_EQ(link->mMemWnd, 0u);
    // Taken after the close, so anything the window saved while closing is already part of the
    // comparison.
    const std::string before = Stored("mem_data");
    device->SetMemWord(0x40, 0x77);
    EXPECT_TRUE(link->Get_MemData(0x40));  // answered, but no window takes it
    EXPECT_FALSE(kit::PostMessage(closed, WM_READ_DSP_MEMORY, 0, platform::MakePayload(DspMemDataRecord{0x40, 0x77})));
    kit::TestDriver::PumpAll();
    EXPECT_EQ(Stored("mem_data"), before);

    // A newer registration is not taken away by an older window's close.
    DriveNext("memwrwnd", [&](kit::WindowBase&, kit::TestDriver& d) {
        // Stands for a second window that registered in the meantime. Closing may clear the slot
        // only while it still holds the closing window's own handle.
        link->mMemWnd = 4242;
        d.Click("closebtn");
    });
    EXPECT_EQ(OpenMemWrWnd(Owner(), link.get()), 0);
    EXPECT_EQ(link->mMemWnd, 4242u);
}

TEST_F(MemWrWndTest, SystemCloseAnswersZeroAndEndsTheProgram) {
    bool keptAfterClose = false;
    DriveNext("memwrwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        d.Key(kit::VK_F4, kit::kModAlt);
        // Alt+F4 does not destroy the window within the key call itself, so the script can still
        // use it here.
        keptAfterClose = w.IsWindow();
    });
    EXPECT_EQ(OpenMemWrWnd(Owner(), link.get()), 0);
    EXPECT_TRUE(keptAfterClose);
    EXPECT_TRUE(kit::IsQuitRequested());
    EXPECT_EQ(kit::QuitCode(), 0);
    EXPECT_TRUE(kit::FindWindowsByName("memwrwnd").empty());
    EXPECT_EQ(link->mMemWnd, 0u);
    // The quit request is global to the process and would otherwise carry over into later tests.
    kit::ResetQuit();
}

}  // namespace
}  // namespace dlgtest
