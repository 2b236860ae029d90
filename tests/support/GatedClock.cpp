/*
 * Re-checks the gate on each sleep while shut, and the sleep that opens it already counts. After
 * the 20 s, Shut() holds only until the next sleep.
 */
#include "tests/support/GatedClock.h"

#include <thread>

namespace testsupport {

GatedClock::GatedClock(std::function<bool()> opens, std::uint64_t startMs)
    : platform::FakeClock(startMs),
      mOpens(std::move(opens)),
      mGiveUp(std::chrono::steady_clock::now() + std::chrono::seconds(20)) {}

void GatedClock::SleepMs(std::uint32_t ms) {
    if (!mOpen && ((mOpens && mOpens()) || std::chrono::steady_clock::now() > mGiveUp)) mOpen = true;
    if (mOpen) platform::FakeClock::SleepMs(ms);
    else std::this_thread::yield();
}

}  // namespace testsupport
