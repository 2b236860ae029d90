// DeviceLink over a scripted hidapi of this file (in place of the simulator), for what
// the simulator cannot stage: a report write that hangs, identification strings that
// fail to read.
#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "link/DeviceLink.h"
#include "platform/Clock.h"

namespace {

// State the hid functions below share with both tests. It lives for the whole process, so the
// counters carry over from one test to the next: a test compares differences or resets what it
// counts. The one condition variable serves both directions, a write reporting its start and the
// test releasing it.
struct Script {
    std::mutex lock;
    std::condition_variable cv;
    bool holdWrites = false;  // hid_write blocks until released
    int writesStarted = 0;
    int writesDone = 0;
    int failingStrings = 0;   // the first n of the four identification strings fail
    int opened = 0, closed = 0;
} gScript;

}  // namespace

struct hid_device_ {
    int unused = 0;
};

extern "C" {
int hid_init(void) { return 0; }
int hid_exit(void) { return 0; }
hid_device_info* hid_enumerate(unsigned short, unsigned short) { return nullptr; }
void hid_free_enumeration(hid_device_info*) {}
hid_device* hid_open(unsigned short, unsigned short, const wchar_t*) { return nullptr; }
hid_device* hid_open_path(const char*) {
    std::lock_guard<std::mutex> g(gScript.lock);
    ++gScript.opened;
    return new hid_device_;
}
void hid_close(hid_device* dev) {
    std::lock_guard<std::mutex> g(gScript.lock);
    ++gScript.closed;
    delete dev;
}
// The index follows the order of the four getters below, so a count of 3 fails indexes 0, 1 and 2
// and leaves only the indexed string readable. The text is 8 characters, so maxlen has to be at
// least 9 for wcsncpy to terminate it.
static int String(int index, wchar_t* s, size_t maxlen) {
    if (index < gScript.failingStrings) return -1;
    std::wcsncpy(s, L"scripted", maxlen);
    return 0;
}
int hid_get_manufacturer_string(hid_device*, wchar_t* s, size_t n) { return String(0, s, n); }
int hid_get_product_string(hid_device*, wchar_t* s, size_t n) { return String(1, s, n); }
int hid_get_serial_number_string(hid_device*, wchar_t* s, size_t n) { return String(2, s, n); }
int hid_get_indexed_string(hid_device*, int, wchar_t* s, size_t n) { return String(3, s, n); }
int hid_set_nonblocking(hid_device*, int) { return 0; }
int hid_write(hid_device*, const unsigned char*, size_t length) {
    std::unique_lock<std::mutex> g(gScript.lock);
    ++gScript.writesStarted;
    gScript.cv.notify_all();
    // Waiting gives up the lock, so the test can look at the counters and clear holdWrites while
    // the write hangs. With holdWrites false the wait returns at once.
    gScript.cv.wait(g, [] { return !gScript.holdWrites; });
    ++gScript.writesDone;
    return static_cast<int>(length);
}
int hid_read_timeout(hid_device*, unsigned char*, size_t, int ms) {
    platform::SleepMs(static_cast<std::uint32_t>(ms));
    return 0;
}
const wchar_t* hid_error(hid_device*) { return L"scripted"; }
}

TEST(ScriptedHid, IdentificationStringsDecideWhetherTheDeviceStaysOpen) {
    struct Case {
        int failing;
        // Two readable strings are enough, one is not: 2 failing keeps the device open, 3 failing
        // refuses it.
        bool open;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}};
    for (const Case& c : cases) {
        gScript.failingStrings = c.failing;
        // Taken before the open and compared before CloseHIDDevice, so the difference counts only
        // a close made by OpenHIDDevice itself.
        const int closedBefore = gScript.closed;
        DeviceLink link;
        link.OpenHIDDevice("scripted:0");
        EXPECT_EQ(link.IsDeviceOpen(), c.open) << c.failing << " strings failing";
        EXPECT_EQ(gScript.closed - closedBefore, c.open ? 0 : 1) << "a refused device is closed again";
        link.CloseHIDDevice(false);
    }
    // The other test needs its device to open, and it reads the same gScript.
    gScript.failingStrings = 0;
}

TEST(ScriptedHid, AWriteStuckBeyond2000MsTurnsTheNextWriterAway) {
    platform::ScopedFakeClock clock;
    DeviceLink link;
    link.OpenHIDDevice("scripted:0");
    ASSERT_TRUE(link.IsDeviceOpen());
    {
        std::lock_guard<std::mutex> g(gScript.lock);
        gScript.holdWrites = true;
        gScript.writesStarted = gScript.writesDone = 0;
    }
    const std::uint8_t one = 1;
    std::thread stuck([&] { link.SendCtrlCommand(CMD_MCU, 0x1F, OP_SET, &one, 1); });
    {
        std::unique_lock<std::mutex> g(gScript.lock);
        // The second writer must not start until the first is inside hid_write, or either could be
        // the stuck one. A start before this wait is not missed, as the predicate is checked
        // first.
        gScript.cv.wait(g, [] { return gScript.writesStarted == 1; });
    }
    EXPECT_EQ(link.WRITE_ROPRT.load(), 1);

    std::atomic<bool> done{false};
    // Starts as true, so the false expected below can only come from the call. It is read after
    // the join, which makes the plain bool sound.
    bool second = true;
    std::thread waiter([&] {
        second = link.SendCtrlCommand(CMD_MCU, 0x1F, OP_SET, &one, 1);
        done = true;
    });
    // Time passes only on the fake clock; the waiter notices within its wait step.
    while (!done) {
        clock.clock.Advance(100);
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_FALSE(second);
    // The stuck writer keeps its in-progress flag: nobody else writes beside it.
    EXPECT_EQ(link.WRITE_ROPRT.load(), 1);
    // Still 1: the second call gave up before it reached hid_write.
    EXPECT_EQ(gScript.writesStarted, 1);

    {
        std::lock_guard<std::mutex> g(gScript.lock);
        gScript.holdWrites = false;
    }
    gScript.cv.notify_all();
    stuck.join();
    EXPECT_EQ(link.WRITE_ROPRT.load(), 0);
    // The refusal does not outlast the hang: with the flag back at 0, the same command goes
    // through.
    EXPECT_TRUE(link.SendCtrlCommand(CMD_MCU, 0x1F, OP_SET, &one, 1));
    link.CloseHIDDevice(false);
}
