#pragma once
// Watching HID devices come and go. A libudev monitor on the "hidraw" subsystem is read
// on the thread that starts the monitor (the user-interface thread, through a Qt socket
// notifier), and each arrival or removal is posted to the registered window as
// WM_DEVICECHANGE with a HidDeviceChange payload (platform/HotPlug.h).
#include <memory>
#include <string>

#include "platform/HotPlug.h"
#include "platform/Post.h"

class QSocketNotifier;

namespace platform {

// The udev monitor, or nullptr with the reason in `error` when it cannot be set up.
std::unique_ptr<HidEventSource> MakeUdevHidrawSource(std::string* error = nullptr);

class HotPlugMonitor {
public:
    HotPlugMonitor();
    ~HotPlugMonitor();
    HotPlugMonitor(const HotPlugMonitor&) = delete;
    HotPlugMonitor& operator=(const HotPlugMonitor&) = delete;

    // Registers `target` for notices from udev. False when the monitor cannot be set up
    // (the reason in `error`); the program then runs without hot plugging. Call on the
    // user-interface thread, with a Qt application object in place.
    bool Start(WindowHandle target, std::string* error = nullptr);
    // The same with notices from `source`.
    bool Start(WindowHandle target, std::unique_ptr<HidEventSource> source);
    void Stop();
    bool Running() const { return mSource != nullptr; }

private:
    void OnReadable();

    WindowHandle mTarget = 0;
    std::unique_ptr<HidEventSource> mSource;
    std::unique_ptr<QSocketNotifier> mNotifier;
};

}  // namespace platform
