/*
 * Turns udev events for hidraw devices into change notices posted to a window. Start opens an
 * event source and attaches a QSocketNotifier to its descriptor; when that becomes readable,
 * OnReadable drains the source and posts each change to the target. The udev source keeps a map
 * from device node to ids, filled on opening and updated by later events, because a removed device
 * may no longer be able to supply them. The notifier depends on a running Qt event loop in the
 * thread that called Start.
 */
#include "platform/qt/HotPlugMonitor.h"

#include <QSocketNotifier>
#include <libudev.h>
#include <map>

namespace platform {
namespace {

class UdevHidrawSource final : public HidEventSource {
public:
    ~UdevHidrawSource() override {
        // Either pointer may still be null after a failed Open, which leaves its cleanup to this
        // destructor.
        if (mMonitor) udev_monitor_unref(mMonitor);
        if (mUdev) udev_unref(mUdev);
    }

    bool Open(std::string* error) {
        auto fail = [&](const char* what) {
            if (error) *error = what;
            return false;
        };
        mUdev = udev_new();
        if (!mUdev) return fail("udev_new failed");
        // The "udev" group delivers events after the udev daemon has processed them, unlike the
        // raw "kernel" group.
        mMonitor = udev_monitor_new_from_netlink(mUdev, "udev");
        if (!mMonitor) return fail("udev monitor unavailable");
        if (udev_monitor_filter_add_match_subsystem_devtype(mMonitor, "hidraw", nullptr) < 0)
            return fail("udev monitor filter failed");
        if (udev_monitor_enable_receiving(mMonitor) < 0) return fail("udev monitor cannot receive");
        if (udev_monitor_get_fd(mMonitor) < 0) return fail("udev monitor has no socket");
        // Done after receiving is enabled: a device plugged in during the scan is then queued as
        // an event, where the other order would leave a gap.
        RememberPresent();
        return true;
    }

    int Fd() const override { return udev_monitor_get_fd(mMonitor); }

    std::vector<HidDeviceChange> Receive() override {
        std::vector<HidDeviceChange> out;
        // One wake-up may stand for several queued events, so reading goes on until null.
        while (udev_device* dev = udev_monitor_receive_device(mMonitor)) {
            // The views point into memory owned by `dev`, so they must not be used after the unref
            // below.
            auto change = HidChangeFromUdevEvent(Str(udev_device_get_action(dev)), Str(udev_device_get_devnode(dev)),
                                                 Str(udev_device_get_devpath(dev)));
            if (change) {
                Complete(*change, dev);
                out.push_back(std::move(*change));
            }
            udev_device_unref(dev);
        }
        return out;
    }

private:
    // Building a string_view from a null pointer is undefined, and libudev returns null for absent
    // values.
    static std::string_view Str(const char* s) { return s ? std::string_view(s) : std::string_view(); }

    // Ids from the parent HID device while it is there; at removal from what was seen.
    void Complete(HidDeviceChange& change, udev_device* dev) {
        // Both ids zero means the event did not yield them.
        if (change.vendorId == 0 && change.productId == 0) {
            if (auto ids = IdsFromParent(dev)) {
                change.vendorId = ids->vendorId;
                change.productId = ids->productId;
            } else if (auto it = mKnown.find(change.path); it != mKnown.end()) {
                change.vendorId = it->second.vendorId;
                change.productId = it->second.productId;
            }
        }
        // Stored after the ids are filled in, so the later removal can find them. The entry goes
        // at removal because the node name may be reused by another device.
        if (change.arrival) mKnown[change.path] = HidIds{change.vendorId, change.productId};
        else mKnown.erase(change.path);
    }

    static std::optional<HidIds> IdsFromParent(udev_device* dev) {
        // The parent is borrowed from `dev` and is not unreferenced here.
        udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
        if (!hid) return std::nullopt;
        return HidIdsFromHidId(Str(udev_device_get_property_value(hid, "HID_ID")));
    }

    void RememberPresent() {
        udev_enumerate* en = udev_enumerate_new(mUdev);
        if (!en) return;
        udev_enumerate_add_match_subsystem(en, "hidraw");
        udev_enumerate_scan_devices(en);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en)) {
            udev_device* dev = udev_device_new_from_syspath(mUdev, udev_list_entry_get_name(entry));
            // The device may have vanished since the scan.
            if (!dev) continue;
            const auto node = Str(udev_device_get_devnode(dev));
            auto ids = HidIdsFromDevpath(Str(udev_device_get_devpath(dev)));
            if (!ids) ids = IdsFromParent(dev);
            // The key is a copy, since `node` points into `dev`, which is released next.
            if (!node.empty() && ids) mKnown[std::string(node)] = *ids;
            udev_device_unref(dev);
        }
        udev_enumerate_unref(en);
    }

    udev* mUdev = nullptr;
    udev_monitor* mMonitor = nullptr;
    std::map<std::string, HidIds> mKnown;
};

}  // namespace

std::unique_ptr<HidEventSource> MakeUdevHidrawSource(std::string* error) {
    auto source = std::make_unique<UdevHidrawSource>();
    if (!source->Open(error)) return nullptr;
    return source;
}

HotPlugMonitor::HotPlugMonitor() = default;
HotPlugMonitor::~HotPlugMonitor() { Stop(); }

bool HotPlugMonitor::Start(WindowHandle target, std::string* error) {
    auto source = MakeUdevHidrawSource(error);
    if (!source) {
        // A failed start also ends earlier monitoring, as it does in the other overload.
        Stop();
        return false;
    }
    return Start(target, std::move(source));
}

bool HotPlugMonitor::Start(WindowHandle target, std::unique_ptr<HidEventSource> source) {
    Stop();
    if (!source || source->Fd() < 0) return false;
    mTarget = target;
    mSource = std::move(source);
    // The notifier belongs to the calling thread, so notices are read and posted there.
    mNotifier = std::make_unique<QSocketNotifier>(mSource->Fd(), QSocketNotifier::Read);
    // Capturing `this` relies on the notifier being owned by this object and destroyed in Stop,
    // which the destructor calls.
    QObject::connect(mNotifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    return true;
}

void HotPlugMonitor::Stop() {
    // The notifier goes first, because it watches a descriptor that belongs to the source.
    mNotifier.reset();
    mSource.reset();
    mTarget = 0;
}

void HotPlugMonitor::OnReadable() {
    if (!mSource) return;
    for (const auto& change : mSource->Receive()) PostHidDeviceChange(mTarget, change);
}

}  // namespace platform
