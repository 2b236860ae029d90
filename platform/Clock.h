#pragma once
// The one clock of the program: a monotonic millisecond count (the tick count every
// throttle, time-out and poll is measured with), a sleep, and the local wall time of
// day for log time stamps. Tests install a FakeClock so that no test waits for real time.
#include <cstdint>
#include <mutex>
#include <condition_variable>

namespace platform {

struct LocalTime {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int year = 1970, month = 1, day = 1;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowMs() = 0;       // monotonic, arbitrary origin
    virtual void SleepMs(std::uint32_t ms) = 0;
    virtual LocalTime Local() = 0;
    // Wall time as seconds since 1970-01-01 00:00 UTC (0 for a time before that); the
    // save time of remembered credentials.
    virtual std::int64_t UnixSeconds() = 0;
};

// The clock in force; the system clock unless a test installed another.
Clock& GetClock();
// Installs `clock` (not owned) for the whole process; nullptr restores the system clock.
void SetClock(Clock* clock);

inline std::uint64_t NowMs() { return GetClock().NowMs(); }
inline void SleepMs(std::uint32_t ms) { GetClock().SleepMs(ms); }
inline std::int64_t UnixTimeNow() { return GetClock().UnixSeconds(); }

// A clock that only moves when told to. SleepMs advances the time by the amount slept,
// so code that sleeps in a loop until a time-out passes finishes at once.
class FakeClock : public Clock {
public:
    explicit FakeClock(std::uint64_t startMs = 1'000'000) : mNow(startMs) {}
    std::uint64_t NowMs() override;
    void SleepMs(std::uint32_t ms) override;
    LocalTime Local() override;
    // Starts at 1700000000 and moves with the monotonic time until set.
    std::int64_t UnixSeconds() override;
    void Advance(std::uint64_t ms);
    void SetLocal(const LocalTime& t);
    void SetUnixSeconds(std::int64_t seconds);

private:
    std::mutex mLock;
    std::uint64_t mNow;
    LocalTime mLocal{};
    std::uint64_t mLocalBase = 0;  // mNow when mLocal was set
    bool mHasLocal = false;
    std::int64_t mUnix = 1'700'000'000;
    std::uint64_t mUnixBase = 0;  // mNow when mUnix was set
    bool mUnixBaseSet = false;
};

// Installs a FakeClock for the lifetime of the guard.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(std::uint64_t startMs = 1'000'000) : clock(startMs) { SetClock(&clock); }
    ~ScopedFakeClock() { SetClock(nullptr); }
    ScopedFakeClock(const ScopedFakeClock&) = delete;
    ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;
    FakeClock clock;
};

}  // namespace platform
