/*
 * Queues the simulator's plug notices and signals them through an eventfd. The listener appends
 * under the lock and then writes the eventfd; Receive empties both. The listener co-owns the
 * shared block, so the descriptor stays open until source and listener have both let go.
 */
#include "sim/HotPlugSource.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "sim/Sim.h"

namespace sim {

struct HotPlugSource::Shared {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::mutex lock;
    std::vector<platform::HidDeviceChange> pending;
    ~Shared() {
        if (fd >= 0) close(fd);
    }
};

HotPlugSource::HotPlugSource() : mShared(std::make_shared<Shared>()) {
    std::shared_ptr<Shared> s = mShared;
    Simulator::SetPlugListener([s](const std::string& path, std::uint16_t vid, std::uint16_t pid, bool arrived) {
        {
            std::lock_guard<std::mutex> g(s->lock);
            s->pending.push_back(platform::HidDeviceChange{arrived, path, vid, pid});
        }
        const std::uint64_t one = 1;
        if (s->fd >= 0) (void)!write(s->fd, &one, sizeof one);
    });
}

HotPlugSource::~HotPlugSource() { Simulator::SetPlugListener(nullptr); }

int HotPlugSource::Fd() const { return mShared->fd; }

std::vector<platform::HidDeviceChange> HotPlugSource::Receive() {
    std::uint64_t count = 0;
    // The counter is reset before the list is taken: a notice arriving in between leaves the
    // descriptor readable, at worst causing one empty Receive.
    if (mShared->fd >= 0) (void)!read(mShared->fd, &count, sizeof count);
    std::lock_guard<std::mutex> g(mShared->lock);
    std::vector<platform::HidDeviceChange> out;
    out.swap(mShared->pending);
    return out;
}

}  // namespace sim
