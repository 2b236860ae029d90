/*
 * Installs itself as the process-wide poster for its lifetime and copies accepted posts into a
 * locked list, so a test can read them while other threads post.
 */
#pragma once
// A poster that keeps what was posted (hot-plug notices unpacked), with the posting thread.
#include <mutex>
#include <thread>
#include <vector>

#include "platform/HotPlug.h"
#include "platform/Post.h"

namespace platform_test {

class RecordingPoster final : public platform::MessagePoster {
public:
    struct Record {
        platform::WindowHandle target;
        std::uint32_t message;
        std::uintptr_t wParam;
        platform::HidDeviceChange change;  // empty unless the payload held one
        std::thread::id thread;
    };

    RecordingPoster() { platform::SetPoster(this); }
    // Resets the poster to null rather than to an earlier one, so instances must not overlap.
    ~RecordingPoster() override { platform::SetPoster(nullptr); }
    RecordingPoster(const RecordingPoster&) = delete;
    RecordingPoster& operator=(const RecordingPoster&) = delete;

    bool Post(platform::WindowHandle target, std::uint32_t message, std::uintptr_t wParam,
              std::unique_ptr<platform::Payload> payload) override {
        // A zero target is refused and leaves no record.
        if (target == 0) return false;
        Record r{target, message, wParam, {}, std::this_thread::get_id()};
        // Copied because the payload is destroyed when this call returns.
        if (auto* c = platform::PayloadAs<platform::HidDeviceChange>(payload.get())) r.change = *c;
        std::lock_guard<std::mutex> g(mLock);
        mPosts.push_back(std::move(r));
        return true;
    }

    // Returns a copy, so callers can walk it without the lock.
    std::vector<Record> Posts() {
        std::lock_guard<std::mutex> g(mLock);
        return mPosts;
    }

private:
    std::mutex mLock;
    std::vector<Record> mPosts;
};

}  // namespace platform_test
