#pragma once
// A fake clock whose time stands still until its gate opens: before that SleepMs only
// yields, so a time limit cannot pass before the child process under test has shown that
// it runs (its first output, a file it made). Once open it is a plain FakeClock. A gate
// that stays shut for 20 s of real time opens by itself, so a broken test fails on its
// time limit instead of hanging.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/Clock.h"

namespace testsupport {

class GatedClock final : public platform::FakeClock {
public:
    // `opens`, asked on each sleep while shut, may open the gate (any thread).
    explicit GatedClock(std::function<bool()> opens = {}, std::uint64_t startMs = 1'000'000);
    void Open() { mOpen = true; }
    void Shut() { mOpen = false; }
    void SleepMs(std::uint32_t ms) override;

private:
    std::function<bool()> mOpens;
    std::atomic<bool> mOpen{false};
    const std::chrono::steady_clock::time_point mGiveUp;
};

}  // namespace testsupport
