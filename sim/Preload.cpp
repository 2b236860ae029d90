#include "sim/Preload.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "sim/Sim.h"
#include "sim/World.h"

namespace {

struct Notice {
    bool arrived;
    std::string path;
    std::uint16_t vid, pid;
};

struct Channel {
    std::mutex lock;
    std::deque<Notice> pending;
    int fd = -1;     // epoll over the two below: readable when either is
    int notice = -1;  // eventfd, written for each notice
    int tick = -1;    // timerfd, every 100 ms
};

Channel& TheChannel() {
    static auto* c = new Channel;  // outlives every caller, also at exit
    return *c;
}

}  // namespace

extern "C" int korvel_sim_hotplug_fd(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        sim::World::Get().EnsureConfigLoaded();
        Channel& c = TheChannel();
        // A 100 ms tick besides the notices: timed plugging is a scheduled event that only
        // runs when someone looks.
        c.notice = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        c.tick = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        const int ep = epoll_create1(EPOLL_CLOEXEC);
        const itimerspec every{{0, 100'000'000}, {0, 100'000'000}};
        bool ok = c.notice >= 0 && c.tick >= 0 && ep >= 0 && timerfd_settime(c.tick, 0, &every, nullptr) == 0;
        for (int fd : {c.notice, c.tick}) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            ok = ok && epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) == 0;
        }
        if (!ok) {
            for (int fd : {c.notice, c.tick, ep})
                if (fd >= 0) close(fd);
            c.notice = c.tick = -1;
            return;
        }
        c.fd = ep;
    });
    Channel& c = TheChannel();
    if (c.fd < 0) return -1;
    // Every opening takes the listener again (a test process runs the program more than once
    // and resets the simulator in between, which forgets the listener); notices left over
    // were meant for the previous opener.
    {
        std::lock_guard<std::mutex> g(c.lock);
        c.pending.clear();
    }
    sim::Simulator::SetPlugListener([](const std::string& path, std::uint16_t vid, std::uint16_t pid, bool arrived) {
        Channel& ch = TheChannel();
        std::lock_guard<std::mutex> g(ch.lock);
        ch.pending.push_back(Notice{arrived, path, vid, pid});
        const std::uint64_t one = 1;
        (void)!write(ch.notice, &one, sizeof one);
    });
    return c.fd;
}

extern "C" int korvel_sim_hotplug_next(int* arrived, char* path, unsigned long pathSize, unsigned short* vendorId,
                                       unsigned short* productId) {
    Channel& c = TheChannel();
    if (c.fd >= 0) {
        std::uint64_t count = 0;
        (void)!read(c.tick, &count, sizeof count);
        (void)!read(c.notice, &count, sizeof count);
    }
    sim::Simulator::Poll();
    Notice n;
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (c.pending.empty()) return 0;
        n = std::move(c.pending.front());
        c.pending.pop_front();
    }
    if (arrived) *arrived = n.arrived ? 1 : 0;
    if (path && pathSize > 0) {
        const std::size_t len = std::min<std::size_t>(n.path.size(), pathSize - 1);
        std::memcpy(path, n.path.data(), len);
        path[len] = '\0';
    }
    if (vendorId) *vendorId = n.vid;
    if (productId) *productId = n.pid;
    return 1;
}
