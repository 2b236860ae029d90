/*
 * Keeps the state that the hidapi calls and the test controls both act on. A handle points to
 * shared device state and owns a queue of input reports, each with a due time, while scheduled
 * changes wait as timed events until they are processed. Methods ending in Locked expect mMutex to
 * be held already, which a Guard does from its construction on. The mutex is not recursive, so
 * code that holds a Guard must not call a method that takes another on the same thread.
 */
#pragma once
// The simulator's one shared world: devices, open handles and their input-report FIFOs,
// scheduled events and the trace, all under one lock. Internal to sim/.
#include <hidapi/hidapi.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/DeviceModel.h"
#include "sim/Sim.h"

// Shares ownership of the device state, so dev stays valid for as long as the handle exists, even
// once the world has let go of the device.
struct hid_device_ {
    std::shared_ptr<sim::DeviceState> dev;
    std::uint64_t session = 0;
    bool closing = false;
    int readers = 0;
    bool nonblocking = false;
    struct Report {
        std::uint64_t dueMs = 0;
        std::chrono::steady_clock::time_point dueTp;
        // Starts as zeros, so a payload shorter than 64 bytes leaves zeros behind it.
        std::array<std::uint8_t, 64> bytes{};
    };
    std::deque<Report> queue;
    std::wstring error;
    hid_device_info* info = nullptr;
};

namespace sim {

// Frees a list of device records as Enumerate and DeviceInfo build them.
void FreeDeviceInfo(hid_device_info* devs);

class World {
public:
    static World& Get();

    // hidapi side.
    void EnsureConfigLoaded();
    hid_device_info* Enumerate(std::uint16_t vid, std::uint16_t pid);
    hid_device* Open(std::uint16_t vid, std::uint16_t pid, const wchar_t* serial);
    hid_device* OpenPath(const char* path);
    int Write(hid_device* h, const unsigned char* data, std::size_t length);
    // timeoutMs: -1 waits without limit, 0 does not wait, kReadPerMode follows hid_set_nonblocking.
    static constexpr int kReadPerMode = std::numeric_limits<int>::min();
    int Read(hid_device* h, unsigned char* data, std::size_t length, int timeoutMs);
    int SetNonblocking(hid_device* h, int nonblock);
    void Close(hid_device* h);
    int String(hid_device* h, int which, wchar_t* out, std::size_t maxlen);  // 0 maker, 1 product, 2 serial, 3 indexed
    hid_device_info* DeviceInfo(hid_device* h);
    const wchar_t* Error(hid_device* h);
    void SetError(hid_device* h, const wchar_t* text);

    // Control side (sim/Sim.h).
    Device& Add(const DeviceConfig& cfg);
    Device* Find(const std::string& path);
    void Remove(const std::string& path);
    void Reset();
    std::vector<std::string> Paths();
    void Poll();
    void SetPlugListener(Simulator::PlugListener l);
    std::vector<TraceEntry> Trace();
    void ClearTrace();
    void SetTraceFile(const std::string& file);
    std::size_t ReadsInProgress();
    std::size_t ClosesDuringRead();

    // Used by Device's methods.
    void UnplugLocked(DeviceState& d, const char* note);
    void PlugLocked(DeviceState& d);
    void ScheduleLocked(std::uint64_t atMs, std::shared_ptr<DeviceState> d, int kind, Mode mode);
    void QueueReportLocked(DeviceState& d, const std::vector<std::uint8_t>& bytes, std::uint64_t baseMs,
                           std::uint32_t delayMs, const std::string& note, bool secret = false);

    enum EventKind { kOffBus = 0, kOnBus = 1, kUnplug = 2, kPlug = 3 };

    World() = default;
    // Holds the lock; plug notices collected meanwhile go out after it is released.
    class Guard {
    public:
        explicit Guard(World& w) : mW(w), mLock(w.mMutex) {}
        // mLock is a member and so outlives this body: notices can go out without the lock only if
        // the body unlocks before it sends them.
        ~Guard();
        // Handed out by reference for waits on mCv. A wait gives the lock up meanwhile, so
        // anything read before it must be looked at again afterwards.
        std::unique_lock<std::mutex>& Lock() { return mLock; }

    private:
        World& mW;
        std::unique_lock<std::mutex> mLock;
    };

private:
    friend class sim::Device;

    struct Event {
        std::uint64_t atMs;
        std::uint64_t order;
        std::shared_ptr<DeviceState> dev;
        int kind;
        Mode mode;
    };
    // Holds its own copies of path and ids, so it can be delivered without the lock after the
    // device has gone.
    struct Notice {
        std::string path;
        std::uint16_t vid, pid;
        bool arrived;
    };

    void ProcessEventsLocked();
    std::uint64_t NextEventLocked() const;
    DeviceState* FindLocked(const std::string& path);
    void TraceLocked(TraceEntry e);
    bool LiveLocked(hid_device* h) const;

    std::mutex mMutex;
    std::condition_variable mCv;
    // Held by pointer, so growth of the vector does not move a Device that a caller still refers
    // to.
    std::vector<std::unique_ptr<Device>> mDevices;
    std::vector<hid_device*> mHandles;
    std::vector<Event> mEvents;
    std::uint64_t mEventOrder = 0;
    std::vector<Notice> mNotices;
    std::shared_ptr<Simulator::PlugListener> mListener;
    std::vector<TraceEntry> mTrace;
    std::ofstream mTraceFile;
    std::wstring mGlobalError = L"Success";
    std::size_t mClosesDuringRead = 0;
};

}  // namespace sim
