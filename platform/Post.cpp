#include "platform/Post.h"

#include <atomic>

namespace platform {
namespace {

class NullPoster final : public MessagePoster {
public:
    bool Post(WindowHandle, std::uint32_t, std::uintptr_t, std::unique_ptr<Payload>) override { return false; }
};

NullPoster gNullPoster;
std::atomic<MessagePoster*> gPoster{&gNullPoster};

}  // namespace

MessagePoster& GetPoster() { return *gPoster.load(std::memory_order_acquire); }
void SetPoster(MessagePoster* poster) { gPoster.store(poster ? poster : &gNullPoster, std::memory_order_release); }

}  // namespace platform
