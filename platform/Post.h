#pragma once
// Posting messages to windows without knowing the window kit.
//
// Worker threads and the device link hand results to the user-interface thread by
// posting a message to a window handle. The kit implements MessagePoster; code below
// the kit (link/, model/) only sees this header. Contract:
//  - Post may be called from any thread; messages to the user-interface thread are
//    delivered in posting order, in one FIFO, also inside nested modal loops.
//  - A handle is resolved when the message is delivered. Handles are never reused, so a
//    message for a window that has gone is dropped and its payload freed.
//  - The payload belongs to the message: the receiver borrows it while handling and the
//    kit frees it afterwards (or when the message is dropped).
#include <cstdint>
#include <memory>
#include <utility>

namespace platform {

using WindowHandle = std::uint64_t;  // 0 is no window
constexpr std::uint32_t WM_USER = 0x0400;

class Payload {
public:
    virtual ~Payload() = default;
};

template <class T>
class PayloadOf final : public Payload {
public:
    explicit PayloadOf(T v) : value(std::move(v)) {}
    T value;
};

template <class T>
std::unique_ptr<Payload> MakePayload(T value) {
    return std::make_unique<PayloadOf<T>>(std::move(value));
}

// The record inside a payload, or nullptr when the payload holds another type.
template <class T>
T* PayloadAs(Payload* p) {
    auto* box = dynamic_cast<PayloadOf<T>*>(p);
    return box ? &box->value : nullptr;
}

class MessagePoster {
public:
    virtual ~MessagePoster() = default;
    // Queues `message` for `target`. Returns false when the target is 0 or already gone;
    // the payload is freed in that case too.
    virtual bool Post(WindowHandle target, std::uint32_t message, std::uintptr_t wParam,
                      std::unique_ptr<Payload> payload) = 0;
};

// The poster in force (the kit installs itself at start). Without one, posts are dropped.
MessagePoster& GetPoster();
void SetPoster(MessagePoster* poster);

inline bool PostMessageTo(WindowHandle target, std::uint32_t message, std::uintptr_t wParam = 0,
                          std::unique_ptr<Payload> payload = nullptr) {
    return GetPoster().Post(target, message, wParam, std::move(payload));
}

}  // namespace platform
