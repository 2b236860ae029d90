#pragma once
// The transport lock of DeviceLink: one command and its answer at a time. Recursive (a
// read inside a command takes it again) and timed on the clock in force, so that a
// user-interface request gives up after its own time-out instead of sitting behind the
// command thread's ten-second reads, also under a FakeClock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

class TransportLock {
public:
    static constexpr std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();

    // Takes the lock unless `deadlineMs` (platform::NowMs) passes first. A lock that comes
    // free only after the deadline is not taken either: the caller has waited its time.
    bool TryLockUntil(std::uint64_t deadlineMs) {
        const std::thread::id me = std::this_thread::get_id();
        std::unique_lock<std::mutex> g(mLock);
        if (mDepth > 0 && mOwner == me) {
            ++mDepth;
            return true;
        }
        bool waited = false;
        for (;;) {
            if (mDepth == 0 && (!waited || deadlineMs == kForever || platform::NowMs() < deadlineMs)) {
                mOwner = me;
                mDepth = 1;
                return true;
            }
            if (deadlineMs != kForever && platform::NowMs() >= deadlineMs) return false;
            waited = true;
            // The deadline is on the injectable clock, which no notification reports: look
            // again every few real milliseconds.
            mFree.wait_for(g, std::chrono::milliseconds(2));
        }
    }
    bool TryLockFor(std::uint32_t timeoutMs) { return TryLockUntil(platform::NowMs() + timeoutMs); }

    void lock() { TryLockUntil(kForever); }
    void unlock() {
        std::lock_guard<std::mutex> g(mLock);
        if (--mDepth == 0) {
            mOwner = {};
            mFree.notify_all();
        }
    }

private:
    std::mutex mLock;
    std::condition_variable mFree;
    std::thread::id mOwner;
    int mDepth = 0;
};
