/*
 * Looks up two functions by name in the running process and wraps them as a hot-plug event source,
 * whose descriptor comes from the first and whose device changes come from the second.
 */
#include "app/SimHotPlug.h"

#include <dlfcn.h>

#include <vector>

namespace app {
namespace {

class ChannelSource final : public platform::HidEventSource {
public:
    ChannelSource(const SimHotPlugChannel& channel, int fd) : mChannel(channel), mFd(fd) {}
    int Fd() const override { return mFd; }
    std::vector<platform::HidDeviceChange> Receive() override {
        std::vector<platform::HidDeviceChange> out;
        int arrived = 0;
        char path[256];
        unsigned short vid = 0, pid = 0;
        // Drains the channel: one call returns as many changes as are waiting, and a result other
        // than 1 ends the batch, which may be empty.
        while (mChannel.next(&arrived, path, sizeof path, &vid, &pid) == 1)
            out.push_back(platform::HidDeviceChange{arrived != 0, path, vid, pid});
        return out;
    }

private:
    SimHotPlugChannel mChannel;
    int mFd;
};

}  // namespace

std::optional<SimHotPlugChannel> FindPreloadedSimulator() {
    void* fd = dlsym(RTLD_DEFAULT, "korvel_sim_hotplug_fd");
    void* next = dlsym(RTLD_DEFAULT, "korvel_sim_hotplug_next");
    // Half a channel counts as none.
    if (!fd || !next) return std::nullopt;
    return SimHotPlugChannel{reinterpret_cast<int (*)()>(fd),
                             reinterpret_cast<int (*)(int*, char*, unsigned long, unsigned short*, unsigned short*)>(next)};
}

std::unique_ptr<platform::HidEventSource> MakeSimHotPlugSource(const SimHotPlugChannel& channel) {
    if (!channel.fd || !channel.next) return nullptr;
    const int fd = channel.fd();
    if (fd < 0) return nullptr;
    return std::make_unique<ChannelSource>(channel, fd);
}

}  // namespace app
