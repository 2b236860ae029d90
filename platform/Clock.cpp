/*
 * Supplies monotonic time, sleeping, local time and Unix time through one process-wide Clock that
 * can be swapped. The system clock is in place until SetClock installs another. FakeClock keeps a
 * millisecond counter that moves just through Advance and SleepMs, and derives its local and Unix
 * time from that counter; its mutex lets several threads share it.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    std::uint64_t NowMs() override {
        using namespace std::chrono;
        // The steady clock does not jump when the system time is set, so differences between two
        // readings are usable as durations.
        return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    LocalTime Local() override {
        using namespace std::chrono;
        // Read once, so that the seconds and the milliseconds below belong to the same instant.
        const auto now = system_clock::now();
        const std::time_t secs = system_clock::to_time_t(now);
        std::tm tm{};
        localtime_r(&secs, &tm);
        LocalTime t;
        t.hour = tm.tm_hour;
        t.minute = tm.tm_min;
        t.second = tm.tm_sec;
        t.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
        t.year = tm.tm_year + 1900;
        t.month = tm.tm_mon + 1;
        t.day = tm.tm_mday;
        return t;
    }
    std::int64_t UnixSeconds() override {
        using namespace std::chrono;
        const auto s = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
        return s > 0 ? static_cast<std::int64_t>(s) : 0;
    }
};

SystemClock gSystemClock;
std::atomic<Clock*> gClock{&gSystemClock};

}  // namespace

Clock& GetClock() { return *gClock.load(std::memory_order_acquire); }
// Null brings the system clock back. The pointer is not owned, so the clock must outlive its use
// by all threads.
void SetClock(Clock* clock) { gClock.store(clock ? clock : &gSystemClock, std::memory_order_release); }

std::uint64_t FakeClock::NowMs() {
    std::lock_guard<std::mutex> g(mLock);
    return mNow;
}

void FakeClock::SleepMs(std::uint32_t ms) {
    // Advance takes mLock itself, so the lock must not be held here.
    Advance(ms == 0 ? 0 : ms);
    // Let other threads run, as a real sleep would, without letting real time matter.
    std::this_thread::yield();
}

void FakeClock::Advance(std::uint64_t ms) {
    std::lock_guard<std::mutex> g(mLock);
    mNow += ms;
}

void FakeClock::SetLocal(const LocalTime& t) {
    std::lock_guard<std::mutex> g(mLock);
    mLocal = t;
    // Local() adds the time passed since this counter reading.
    mLocalBase = mNow;
    mHasLocal = true;
}

LocalTime FakeClock::Local() {
    std::lock_guard<std::mutex> g(mLock);
    LocalTime t = mLocal;
    if (!mHasLocal) return t;
    // Set to 23:59:59.500 and advanced by 1000 ms, the total is 86400500, which wraps to 500 and
    // gives 00:00:00.500. The date fields stay as set.
    std::uint64_t total = static_cast<std::uint64_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond) +
                          (mNow - mLocalBase);
    total %= 24ull * 3600 * 1000;
    t.millisecond = static_cast<int>(total % 1000);
    t.second = static_cast<int>(total / 1000 % 60);
    t.minute = static_cast<int>(total / 60000 % 60);
    t.hour = static_cast<int>(total / 3600000);
    return t;
}

void FakeClock::SetUnixSeconds(std::int64_t seconds) {
    std::lock_guard<std::mutex> g(mLock);
    mUnix = seconds;
    mUnixBase = mNow;
    mUnixBaseSet = true;
}

std::int64_t FakeClock::UnixSeconds() {
    std::lock_guard<std::mutex> g(mLock);
    // Without SetUnixSeconds, counting starts at the first call, which therefore returns the
    // initial mUnix.
    if (!mUnixBaseSet) {
        mUnixBase = mNow;
        mUnixBaseSet = true;
    }
    // Whole seconds only: 2500 ms after the base adds 2.
    const std::int64_t s = mUnix + static_cast<std::int64_t>((mNow - mUnixBase) / 1000);
    return s > 0 ? s : 0;
}

}  // namespace platform
