/*
 * Simulates USB HID devices inside the process and serves them through calls shaped like hidapi's.
 * A single World holds the devices, open handles, timed events and trace, and its entry points
 * hold one lock through a Guard. Write decodes a frame, gets replies from Answer, alters them by
 * the matching fault rules and queues them on the device's live handles, where Read waits until
 * the front report is due. Restarts and delayed plugging are events that run when a call processes
 * them, so they take effect at the next such call after their time. Plug notices gather under the
 * lock and reach the listener when a Guard ends.
 */
#include "sim/World.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <stdexcept>

#include "platform/Clock.h"

namespace sim {
namespace {

using SteadyClock = std::chrono::steady_clock;
// Stands for "no event pending"; Read compares against it before it turns an event time into a
// wake-up time.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Under a FakeClock time moves only through SleepMs, so a wait must sleep on that clock;
// any other clock is taken to run in real time and is waited on with the condition variable.
bool FakeTime() { return dynamic_cast<platform::FakeClock*>(&platform::GetClock()) != nullptr; }

// A negative field in the rule matches anything: cmd 5 with sub and op at -1 matches all frames
// whose cmd is 5.
bool Matches(const FaultRule& r, const Frame& f) {
    return (r.cmd < 0 || r.cmd == f.cmd) && (r.sub < 0 || r.sub == f.sub) && (r.op < 0 || r.op == f.op);
}

// Uses malloc because FreeDeviceInfo releases the copy with free. The extra element carries the
// terminator, and a failed allocation gives null.
wchar_t* WideDup(const std::wstring& s) {
    auto* p = static_cast<wchar_t*>(std::malloc((s.size() + 1) * sizeof(wchar_t)));
    if (p) std::wmemcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// The node and its strings come from the C heap, so the result must be released with
// FreeDeviceInfo. Zeroed memory from calloc keeps fields not set here at zero.
hid_device_info* MakeInfo(const DeviceState& d) {
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    if (!info) return nullptr;
    info->path = strdup(d.path.c_str());
    info->vendor_id = d.cfg.vendorId;
    info->product_id = d.cfg.productId;
    info->serial_number = WideDup(d.cfg.serial);
    info->release_number = d.cfg.releaseNumber;
    info->manufacturer_string = WideDup(d.cfg.manufacturer);
    info->product_string = WideDup(d.cfg.product);
    info->usage_page = 0xFF00;
    info->usage = 0x0001;
    info->interface_number = 0;
    info->next = nullptr;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

}  // namespace

// Reads next before the node is freed, and accepts a null list, which Close relies on when
// DeviceInfo was not called for the handle.
void FreeDeviceInfo(hid_device_info* d) {
    while (d) {
        hid_device_info* next = d->next;
        std::free(d->path);
        std::free(d->serial_number);
        std::free(d->manufacturer_string);
        std::free(d->product_string);
        std::free(d);
        d = next;
    }
}

World& World::Get() {
    static World* w = new World();  // never destroyed: hidapi calls may come during exit
    return *w;
}

// Notices and listener are taken while the lock is held, then called after it is released, so a
// listener can call back into World without deadlock. The copied shared pointer keeps the function
// alive if SetPlugListener replaces it meanwhile. Notices raised by a Read that is still waiting
// are delivered by whichever Guard ends next.
World::Guard::~Guard() {
    std::vector<Notice> notices;
    notices.swap(mW.mNotices);
    auto listener = mW.mListener;
    mLock.unlock();
    if (listener && *listener)
        for (const auto& n : notices) (*listener)(n.path, n.vid, n.pid, n.arrived);
}

// ---- events, plugging, trace ----------------------------------------------------------

std::uint64_t World::NextEventLocked() const {
    // mEvents is not kept sorted, so the earliest time takes a full scan. An empty list gives
    // kNever.
    std::uint64_t next = kNever;
    for (const auto& e : mEvents) next = std::min(next, e.atMs);
    return next;
}

// Runs due events one by one, earliest first, with the schedule number breaking ties. The tie rule
// matters for a restart with restartDelayMs 0: both events share a time, and if the return ran
// first, PlugLocked would find the device still on the bus and do nothing, and the departure would
// then leave it off.
void World::ProcessEventsLocked() {
    for (;;) {
        const std::uint64_t now = platform::NowMs();
        auto it = std::min_element(mEvents.begin(), mEvents.end(), [](const Event& a, const Event& b) {
            return a.atMs != b.atMs ? a.atMs < b.atMs : a.order < b.order;
        });
        if (it == mEvents.end() || it->atMs > now) return;
        // Copied before the erase, which would invalidate the iterator; the copy's shared pointer
        // also keeps the device state alive while the event runs.
        Event e = *it;
        mEvents.erase(it);
        DeviceState& d = *e.dev;
        switch (e.kind) {
            case kOffBus:
            case kUnplug:
                UnplugLocked(d, nullptr);
                break;
            case kOnBus:
                // The new mode takes effect on return to the bus, not at departure.
                d.mode = e.mode;
                // Built from the configured path, so suffixes do not pile up: "sim0" becomes
                // "sim0-1", then "sim0-2". This has to come before PlugLocked, whose arrival
                // notice carries the path.
                if (d.cfg.newPathOnRestart) d.path = d.cfg.path + "-" + std::to_string(++d.restarts);
                PlugLocked(d);
                break;
            case kPlug:
                PlugLocked(d);
                break;
            default:
                break;
        }
    }
}

// The notify makes a waiting Read work out its wake-up time again, since the new event may come
// before the one it sleeps for.
void World::ScheduleLocked(std::uint64_t atMs, std::shared_ptr<DeviceState> d, int kind, Mode mode) {
    mEvents.push_back(Event{atMs, mEventOrder++, std::move(d), kind, mode});
    mCv.notify_all();
}

// Does nothing if the device is already off the bus, so repeated calls raise one notice. Replies
// not yet read are lost, and the notify lets waiting readers fail at once instead of sitting out
// their timeout.
void World::UnplugLocked(DeviceState& d, const char* /*note*/) {
    if (!d.onBus) return;
    d.onBus = false;
    for (hid_device* h : mHandles)
        if (h->dev.get() == &d) h->queue.clear();
    mNotices.push_back({d.path, d.cfg.vendorId, d.cfg.productId, false});
    mCv.notify_all();
}

// Does nothing if already plugged. The raised session number cuts off handles opened before this
// arrival, and a login does not survive a replug.
void World::PlugLocked(DeviceState& d) {
    if (d.onBus) return;
    d.onBus = true;
    ++d.session;
    d.loggedIn = false;
    mNotices.push_back({d.path, d.cfg.vendorId, d.cfg.productId, true});
    mCv.notify_all();
}

// The file gets the entry before the list in memory is trimmed, so it keeps what memory drops.
// Flushing after each entry keeps the file current if the process stops abruptly.
void World::TraceLocked(TraceEntry e) {
    if (mTraceFile.is_open()) {
        mTraceFile << FormatTrace({e}, true);
        mTraceFile.flush();
    }
    // A long session under the real program must not grow without bound; tests never
    // come near this (a 1 MiB firmware transfer is about 45000 entries).
    constexpr std::size_t kMaxTrace = 400000;
    // Drops the oldest 200000 entries in one go, so the cost of shifting the rest is paid once per
    // 200000 additions rather than on each one.
    if (mTrace.size() >= kMaxTrace) mTrace.erase(mTrace.begin(), mTrace.begin() + kMaxTrace / 2);
    mTrace.push_back(std::move(e));
}

// Both tests are needed. A handle opened in session 1 fails while the device is away, and still
// fails once it is back as session 2; the host has to open it again.
bool World::LiveLocked(hid_device* h) const { return h->dev->onBus && h->session == h->dev->session; }

// Stamps the report with a due time on both the platform clock and the steady clock; Read uses the
// first under a fake clock and the second otherwise. Queues keep call order and Read looks at the
// front alone, so a report with delay 5 queued after one with delay 50 waits for the first. The
// reply is counted and traced with its due time even if no handle is open.
void World::QueueReportLocked(DeviceState& d, const std::vector<std::uint8_t>& bytes, std::uint64_t baseMs,
                              std::uint32_t delayMs, const std::string& note, bool secret) {
    hid_device_::Report r;
    r.dueMs = baseMs + delayMs;
    r.dueTp = SteadyClock::now() + std::chrono::milliseconds(delayMs);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), r.bytes.size()), r.bytes.begin());
    // Every open handle of the device gets its copy, as every reader of a hidraw node does.
    for (hid_device* h : mHandles)
        if (h->dev.get() == &d && !h->closing && LiveLocked(h)) h->queue.push_back(r);
    ++d.replies;
    TraceLocked(TraceEntry{r.dueMs, d.path, Direction::DeviceToHost,
                           std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(std::min<std::size_t>(bytes.size(), 64))),
                           note, secret});
    mCv.notify_all();
}

// Accepts the current path or the one given at creation, so a device renamed by a restart is still
// found. The pointer may be used only while the lock is held.
DeviceState* World::FindLocked(const std::string& path) {
    for (auto& dev : mDevices)
        if (dev->mState->path == path || dev->mOriginalPath == path) return dev->mState.get();
    return nullptr;
}

// ---- hidapi side ----------------------------------------------------------------------

void World::EnsureConfigLoaded() {
    // The first call does the load and later ones skip it. A load that reports failure is printed
    // and not tried again; an unset or empty variable loads nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        const char* file = std::getenv(Simulator::kConfigEnv);
        if (!file || !*file) return;
        std::string error;
        if (!Simulator::LoadConfigFile(file, &error))
            std::fprintf(stderr, "device simulator: %s: %s\n", file, error.c_str());
    });
}

// A vid or pid of 0 matches any value. The list follows the order of mDevices, is null when
// nothing matches, and belongs to the caller.
hid_device_info* World::Enumerate(std::uint16_t vid, std::uint16_t pid) {
    Guard g(*this);
    ProcessEventsLocked();
    hid_device_info* head = nullptr;
    // Points at the link to fill next, which appends without a special case for the first node.
    hid_device_info** tail = &head;
    for (auto& dev : mDevices) {
        const DeviceState& d = *dev->mState;
        if (!d.onBus || (vid && vid != d.cfg.vendorId) || (pid && pid != d.cfg.productId)) continue;
        if (hid_device_info* info = MakeInfo(d)) {
            *tail = info;
            tail = &info->next;
        }
    }
    return head;
}

// Matches the current path alone, unlike Find: after a restart under a new path, the host has to
// enumerate again.
hid_device* World::OpenPath(const char* path) {
    Guard g(*this);
    ProcessEventsLocked();
    if (!path) {
        mGlobalError = L"No path given";
        return nullptr;
    }
    for (auto& dev : mDevices) {
        if (dev->mState->path != path || !dev->mState->onBus) continue;
        auto* h = new hid_device_;
        // The handle shares ownership of the state, so it stays valid after Remove or Reset until
        // Close. The session stored next ties the handle to the present plug-in.
        h->dev = dev->mState;
        h->session = dev->mState->session;
        h->error = L"Success";
        mHandles.push_back(h);
        mGlobalError = L"Success";
        return h;
    }
    mGlobalError = L"No such device";
    return nullptr;
}

// Chooses a path under the lock, then leaves the block to release it, because OpenPath takes its
// own Guard. If the device departs in between, OpenPath fails with "No such device". A null serial
// matches any device.
hid_device* World::Open(std::uint16_t vid, std::uint16_t pid, const wchar_t* serial) {
    std::string path;
    {
        Guard g(*this);
        ProcessEventsLocked();
        for (auto& dev : mDevices) {
            const DeviceState& d = *dev->mState;
            if (!d.onBus || (vid && vid != d.cfg.vendorId) || (pid && pid != d.cfg.productId)) continue;
            if (serial && d.cfg.serial != serial) continue;
            path = d.path;
            break;
        }
        if (path.empty()) {
            mGlobalError = L"No matching device";
            return nullptr;
        }
    }
    return OpenPath(path.c_str());
}

void World::SetError(hid_device* h, const wchar_t* text) {
    if (h)
        h->error = text;
    else
        mGlobalError = text;
}

// Returns length once a report is accepted, even if it holds no frame or its reply is dropped, so
// the host learns of those cases only by the missing reply. Refusals return -1 and, for a known
// handle, set its error text.
int World::Write(hid_device* h, const unsigned char* data, std::size_t length) {
    Guard g(*this);
    // The pointer is compared with the open handles before it is dereferenced, so one that is
    // unknown or already closed gives -1 without being touched.
    if (std::find(mHandles.begin(), mHandles.end(), h) == mHandles.end()) return -1;
    ProcessEventsLocked();
    if (h->closing || !LiveLocked(h)) {
        SetError(h, L"Device disconnected");
        return -1;
    }
    // The first byte is the report id, which leaves at most 64 bytes of payload in 65. A length of
    // 1 is accepted and gives a report of zeros.
    if (!data || length == 0 || length > 65) {
        SetError(h, L"Report size out of range");
        return -1;
    }
    if (data[0] != 0) {  // the device's reports are unnumbered
        SetError(h, L"Report id not supported");
        return -1;
    }
    std::array<std::uint8_t, 64> rep{};
    std::copy(data + 1, data + length, rep.begin());
    DeviceState& d = *h->dev;
    const std::uint64_t now = platform::NowMs();

    // The device's firmware looks for a frame at the start of each output report and ignores
    // a report that does not hold one.
    Frame req;
    const bool ok = DecodeFrame(rep.data(), rep.size(), &req);
    std::vector<std::uint8_t> traced;
    if (ok) {
        // Leaves the padding out of the trace: with rep[2] at 3, the first 7 bytes are kept.
        traced.assign(rep.begin(), rep.begin() + 4 + rep[2]);
    } else {
        // Without a frame there is no length to go by, so trailing zeros are cut; a report of
        // zeros is traced as empty.
        std::size_t n = rep.size();
        while (n > 0 && rep[n - 1] == 0) --n;
        traced.assign(rep.begin(), rep.begin() + static_cast<long>(n));
    }
    TraceLocked(TraceEntry{now, d.path, Direction::HostToDevice, traced, ok ? "" : "not a frame"});
    if (!ok) return static_cast<int>(length);
    ++d.requests;

    // A rule skips its first matches and then fires up to count times, or without limit if count
    // is negative. With skip 2 and count 1, the third matching request is hit and the fourth is
    // not. Rules that match together all use up a turn, even if an unplug then ends the request.
    std::vector<FaultRule> active;
    for (auto& f : d.faults) {
        if (!Matches(f.rule, req)) continue;
        ++f.seen;
        if (f.seen > f.rule.skip && (f.rule.count < 0 || f.applied < f.rule.count)) {
            ++f.applied;
            active.push_back(f.rule);
        }
    }
    // Comes before Answer, so the request has no effect on the device and gets no reply.
    for (const auto& r : active)
        if (r.kind == FaultRule::Kind::Unplug) {
            UnplugLocked(d, "fault");
            return static_cast<int>(length);
        }

    Outcome out;
    // The acknowledgement takes the place of Answer, so the device does not carry out the request.
    // Other active rules still apply to this reply.
    if (std::any_of(active.begin(), active.end(), [](const FaultRule& r) { return r.kind == FaultRule::Kind::NotReady; }))
        out.replies.push_back({Frame{req.cmd, req.sub, kOpAck, {kNotReady}}});
    else
        out = Answer(d, req);

    // One report on its way to the queue, with its delay counted from the time of the write.
    struct Piece {
        std::vector<std::uint8_t> bytes;
        std::uint32_t delay;
        // Mostly text for the trace, but the value "withheld" also steers the loop below, which
        // then does not queue the piece. The two spellings must agree.
        std::string note;
        bool secret = false;  // the tail of a password reply cut in two
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < out.replies.size(); ++i) {
        const auto& reply = out.replies[i];
        std::vector<Piece> mine{{EncodeFrame(reply.frame), d.cfg.latencyMs + reply.extraDelayMs, ""}};
        // Faults alter the first reply alone; later replies of the same request pass unchanged.
        // Rules apply in the order they are held, each to the pieces left by the ones before.
        if (i == 0) {
            for (const auto& r : active) {
                // Taken anew for each rule because inserting into mine can move its elements.
                // Within a case, p must not be used after an insert.
                Piece& p = mine.front();
                switch (r.kind) {
                    case FaultRule::Kind::Drop:
                        for (auto& m : mine) m.note = "withheld";
                        break;
                    case FaultRule::Kind::Delay:
                        for (auto& m : mine) m.delay += r.delayMs;
                        break;
                    case FaultRule::Kind::BadChecksum:
                        // Adding one is sure to change the last byte; the cast wraps 255 to 0.
                        p.bytes.back() = static_cast<std::uint8_t>(p.bytes.back() + 1);
                        p.note = "bad checksum";
                        break;
                    case FaultRule::Kind::Garbage: {
                        // With 60 bytes of garbage and a 10-byte frame, the first report ends with
                        // 4 frame bytes and the second holds the other 6.
                        std::vector<std::uint8_t> b = r.bytes;
                        b.insert(b.end(), p.bytes.begin(), p.bytes.end());
                        p.note = "garbage before the frame";
                        if (b.size() > 64) {
                            // The frame is never cut: the rest opens the next report, as a split does.
                            const std::size_t frameAt = r.bytes.size();
                            // If the garbage fills less than a report, the rest begins inside the
                            // frame and lacks its start, so the flag has to carry the fact that it
                            // is secret.
                            Piece rest{std::vector<std::uint8_t>(b.begin() + 64, b.end()), p.delay,
                                       "garbage, rest of the frame",
                                       frameAt < 64 && reply.frame.cmd == kCmdMcu && reply.frame.sub == 0x0D};
                            b.resize(64);
                            p.bytes = std::move(b);
                            mine.insert(mine.begin() + 1, rest);
                        } else {
                            p.bytes = std::move(b);
                        }
                        break;
                    }
                    case FaultRule::Kind::Split: {
                        // As a device that streams its output does: the frame's first k bytes end
                        // a full report whose earlier bytes are other data (`bytes`, repeated;
                        // zeros when none), and the rest opens the next report.
                        const std::size_t k = std::clamp<std::size_t>(r.splitAt ? r.splitAt : p.bytes.size() / 2,
                                                                      1, std::min<std::size_t>(p.bytes.size(), 64));
                        Piece second{std::vector<std::uint8_t>(p.bytes.begin() + static_cast<long>(k), p.bytes.end()), p.delay,
                                     "split, second part", reply.frame.cmd == kCmdMcu && reply.frame.sub == 0x0D};
                        std::vector<std::uint8_t> first(64 - k, 0);
                        for (std::size_t j = 0; j < first.size() && !r.bytes.empty(); ++j) first[j] = r.bytes[j % r.bytes.size()];
                        first.insert(first.end(), p.bytes.begin(), p.bytes.begin() + static_cast<long>(k));
                        p.bytes = std::move(first);
                        p.note = "split, first part";
                        // When splitAt reaches the frame's length, the frame ends the first report
                        // whole and no second one is sent.
                        if (!second.bytes.empty()) mine.insert(mine.begin() + 1, second);
                        break;
                    }
                    case FaultRule::Kind::NotReadyThenReady: {
                        // The refusal keeps the original delay and the real reply is put back:
                        // with latency 5 and delayMs 100, they fall due at 5 and 105 ms. The
                        // refusal becomes the front piece, so later rules that alter the front act
                        // on it.
                        Piece nr{EncodeFrame(Frame{req.cmd, req.sub, kOpAck, {kNotReady}}), p.delay, "not ready first"};
                        for (auto& m : mine) m.delay += r.delayMs;
                        mine.insert(mine.begin(), nr);
                        break;
                    }
                    case FaultRule::Kind::ExtraAck: {
                        // Copies the last piece, delay included, so after a split only the second
                        // part is repeated.
                        Piece copy = mine.back();
                        copy.note = "extra copy";
                        mine.push_back(copy);
                        break;
                    }
                    default:
                        break;
                }
            }
        }
        pieces.insert(pieces.end(), mine.begin(), mine.end());
    }
    for (const auto& p : pieces) {
        // A withheld reply shows in the trace but is not queued and does not add to the reply
        // count.
        if (p.note == "withheld") {
            TraceLocked(TraceEntry{now + p.delay, d.path, Direction::DeviceToHost, p.bytes, "withheld", p.secret});
            continue;
        }
        QueueReportLocked(d, p.bytes, now, p.delay, p.note, p.secret);
    }
    // The return is timed from the departure: with delays of 50 and 300, the device leaves at now
    // + 50 and comes back at now + 350. Replies still unread at departure are cleared by
    // UnplugLocked. The mode given with kOffBus is not used.
    if (out.restart) {
        const std::uint64_t off = now + d.cfg.offBusDelayMs;
        ScheduleLocked(off, h->dev, kOffBus, Mode::Application);
        ScheduleLocked(off + d.cfg.restartDelayMs, h->dev, kOnBus, out.restartMode);
    }
    return static_cast<int>(length);
}

// Returns the number of bytes copied, 0 when the time runs out, or -1 for an unknown, closing or
// disconnected handle. A negative timeout waits without limit and 0 polls once.
int World::Read(hid_device* h, unsigned char* data, std::size_t length, int timeoutMs) {
    Guard g(*this);
    auto& lk = g.Lock();
    if (std::find(mHandles.begin(), mHandles.end(), h) == mHandles.end()) return -1;
    if (timeoutMs == kReadPerMode) timeoutMs = h->nonblocking ? 0 : -1;
    const bool fake = FakeTime();
    const std::uint64_t start = platform::NowMs();
    const auto startTp = SteadyClock::now();
    // Keeps Close from freeing h while this thread waits with the lock released. Exits from the
    // loop must use break, not return, so that the count is taken back below.
    ++h->readers;
    int result = 0;
    for (;;) {
        ProcessEventsLocked();
        if (h->closing || !LiveLocked(h)) {
            SetError(h, h->closing ? L"Device closed" : L"Device disconnected");
            result = -1;
            break;
        }
        const std::uint64_t now = platform::NowMs();
        // Checked before the timeout, so a poll still takes a report that is due, and one due
        // exactly at the deadline is delivered.
        if (!h->queue.empty()) {
            const auto& r = h->queue.front();
            if (fake ? r.dueMs <= now : r.dueTp <= SteadyClock::now()) {
                // A buffer shorter than the report gets its first bytes; the remainder is
                // discarded with the report and does not appear in the next read.
                const std::size_t n = std::min(length, r.bytes.size());
                if (data) std::memcpy(data, r.bytes.data(), n);
                h->queue.pop_front();
                result = static_cast<int>(n);
                break;
            }
        }
        if (timeoutMs == 0) break;
        const bool forever = timeoutMs < 0;
        if (!forever && (fake ? now - start >= static_cast<std::uint64_t>(timeoutMs)
                              : SteadyClock::now() - startTp >= std::chrono::milliseconds(timeoutMs)))
            break;
        if (fake) {
            // One millisecond at a time, so that a write, an unplug or a close from another
            // thread is seen at the fake time it happens.
            lk.unlock();
            platform::SleepMs(1);
            lk.lock();
        } else {
            // No time_point::max() here: some library versions overflow converting it.
            bool timed = !forever;
            // With no limit, wake is just a placeholder until the first call of earlier replaces
            // it; timed tells whether it holds a real deadline. With a timeout of 100 ms, a report
            // due in 30 and an event in 50, the wait ends after 30. Waking early does no harm, as
            // the loop checks everything again.
            auto wake = forever ? SteadyClock::now() : startTp + std::chrono::milliseconds(timeoutMs);
            auto earlier = [&](SteadyClock::time_point t) {
                wake = timed ? std::min(wake, t) : t;
                timed = true;
            };
            if (!h->queue.empty()) earlier(h->queue.front().dueTp);
            const std::uint64_t next = NextEventLocked();
            // Event times are on the platform clock, so the distance from now is carried over to
            // the steady clock: an event at 1050 seen at 1000 gives 50 ms. An overdue event gives
            // 0, which avoids unsigned wraparound.
            if (next != kNever) earlier(SteadyClock::now() + std::chrono::milliseconds(next > now ? next - now : 0));
            if (timed)
                mCv.wait_until(lk, wake);
            else
                mCv.wait(lk);
        }
    }
    // Close waits for this count to reach zero. Once the lock is released h may be freed, so the
    // result is kept in a local.
    --h->readers;
    mCv.notify_all();
    return result;
}

// Affects reads that pass kReadPerMode. A Read already waiting keeps its timeout, because the mode
// is looked up on entry.
int World::SetNonblocking(hid_device* h, int nonblock) {
    Guard g(*this);
    if (std::find(mHandles.begin(), mHandles.end(), h) == mHandles.end()) return -1;
    h->nonblocking = nonblock != 0;
    return 0;
}

void World::Close(hid_device* h) {
    Guard g(*this);
    auto& lk = g.Lock();
    auto it = std::find(mHandles.begin(), mHandles.end(), h);
    if (it == mHandles.end()) return;
    // A read in progress on another thread returns -1 first; only then is the handle freed.
    // hidraw frees it at once, so a host must never get here while it still reads.
    if (h->readers > 0) ++mClosesDuringRead;
    // From here on Read fails, Write refuses and no new report is queued for this handle. The
    // notify wakes readers that would otherwise block the wait below.
    h->closing = true;
    mCv.notify_all();
    mCv.wait(lk, [h] { return h->readers == 0; });
    // Searched again because the wait releases the lock, and opens or closes on other threads may
    // have invalidated the earlier iterator.
    mHandles.erase(std::find(mHandles.begin(), mHandles.end(), h));
    FreeDeviceInfo(h->info);
    delete h;
}

// For which, 0 is the manufacturer, 1 the product and 2 the serial. Other values stand for an
// indexed string, which gives the product text or fails if the device is configured so.
int World::String(hid_device* h, int which, wchar_t* out, std::size_t maxlen) {
    Guard g(*this);
    if (std::find(mHandles.begin(), mHandles.end(), h) == mHandles.end() || !out || maxlen == 0) return -1;
    if (!LiveLocked(h)) {
        SetError(h, L"Device disconnected");
        return -1;
    }
    const DeviceConfig& c = h->dev->cfg;
    const std::wstring* s = which == 0 ? &c.manufacturer : which == 1 ? &c.product : which == 2 ? &c.serial : nullptr;
    if (!s) {
        if (c.indexedStringFails) {
            SetError(h, L"Indexed strings not supported");
            return -1;
        }
        s = &c.product;
    }
    std::wcsncpy(out, s->c_str(), maxlen);
    // wcsncpy adds no terminator when the text fills the buffer; "Product" with maxlen 5 comes out
    // as "Prod".
    out[maxlen - 1] = 0;
    return 0;
}

// Built on first use and owned by the handle, so the pointer holds until Close and the caller must
// not free it. The path in it stays as it was at that first call.
hid_device_info* World::DeviceInfo(hid_device* h) {
    Guard g(*this);
    if (std::find(mHandles.begin(), mHandles.end(), h) == mHandles.end()) return nullptr;
    if (!h->info) h->info = MakeInfo(*h->dev);
    return h->info;
}

// The text belongs to the handle or to World, and the pointer is used after the lock is gone: a
// later error on the same handle may replace it, and Close frees it. An unknown handle gets the
// global text.
const wchar_t* World::Error(hid_device* h) {
    Guard g(*this);
    if (h && std::find(mHandles.begin(), mHandles.end(), h) != mHandles.end()) return h->error.c_str();
    return mGlobalError.c_str();
}

// ---- control side ---------------------------------------------------------------------

Device& World::Add(const DeviceConfig& cfg) {
    // The path must differ from the current and original paths of all devices, or lookups would be
    // ambiguous. The device is in the list before its arrival notice goes out, so a listener can
    // find it. The reference stays valid as the list grows, until Remove or Reset.
    Guard g(*this);
    if (FindLocked(cfg.path)) throw std::invalid_argument("a simulated device already has the path " + cfg.path);
    auto state = std::make_shared<DeviceState>(cfg);
    mDevices.push_back(std::unique_ptr<Device>(new Device(this, state, cfg.path)));
    PlugLocked(*state);
    return *mDevices.back();
}

Device* World::Find(const std::string& path) {
    Guard g(*this);
    for (auto& dev : mDevices)
        if (dev->mState->path == path || dev->mOriginalPath == path) return dev.get();
    return nullptr;
}

void World::Remove(const std::string& path) {
    Guard g(*this);
    for (auto it = mDevices.begin(); it != mDevices.end(); ++it) {
        DeviceState* d = (*it)->mState.get();
        if (d->path != path && (*it)->mOriginalPath != path) continue;
        // Comes first so that waiting reads fail and the listener hears of the departure. Open
        // handles still share the state and must be closed as usual.
        UnplugLocked(*d, nullptr);
        // Pending events own the state too; one left behind could plug the removed device in later
        // and announce an arrival that Find cannot resolve.
        mEvents.erase(std::remove_if(mEvents.begin(), mEvents.end(), [d](const Event& e) { return e.dev.get() == d; }),
                      mEvents.end());
        mDevices.erase(it);
        return;
    }
}

// Unplugging makes blocked reads return -1, but open handles are not freed and still need Close.
// The notices this raises are discarded and the listener dropped, so nobody is told of these
// departures.
void World::Reset() {
    Guard g(*this);
    for (auto& dev : mDevices) UnplugLocked(*dev->mState, nullptr);
    mEvents.clear();
    mDevices.clear();
    mTrace.clear();
    mNotices.clear();
    mListener.reset();
    if (mTraceFile.is_open()) mTraceFile.close();
    mClosesDuringRead = 0;
}

// Reads that are waiting count too, since Read keeps its count while it has released the lock.
std::size_t World::ReadsInProgress() {
    Guard g(*this);
    std::size_t n = 0;
    for (const hid_device* h : mHandles) n += static_cast<std::size_t>(h->readers);
    return n;
}

std::size_t World::ClosesDuringRead() {
    Guard g(*this);
    return mClosesDuringRead;
}

std::vector<std::string> World::Paths() {
    Guard g(*this);
    ProcessEventsLocked();
    std::vector<std::string> v;
    for (auto& dev : mDevices)
        if (dev->mState->onBus) v.push_back(dev->mState->path);
    return v;
}

// Lets due events run, and their notices go out, when no other call is doing so.
void World::Poll() {
    Guard g(*this);
    ProcessEventsLocked();
}

// An empty function is stored as null, which turns notices off.
void World::SetPlugListener(Simulator::PlugListener l) {
    Guard g(*this);
    mListener = l ? std::make_shared<Simulator::PlugListener>(std::move(l)) : nullptr;
}

std::vector<TraceEntry> World::Trace() {
    Guard g(*this);
    return mTrace;
}

void World::ClearTrace() {
    Guard g(*this);
    mTrace.clear();
}

// Closes the previous file first; an empty name just stops the logging. The file is appended to
// and gets entries from now on, not those already in memory.
void World::SetTraceFile(const std::string& file) {
    Guard g(*this);
    if (mTraceFile.is_open()) mTraceFile.close();
    if (!file.empty()) mTraceFile.open(file, std::ios::app);
}

// ---- Device ---------------------------------------------------------------------------

Device::Device(World* w, std::shared_ptr<DeviceState> s, std::string path)
    : mWorld(w), mState(std::move(s)), mOriginalPath(std::move(path)) {}

// Declares a Guard that lives to the end of the method, so the return value is read under the lock
// and notices are delivered as the method returns.
#define SIM_LOCKED World::Guard g(*mWorld)

std::string Device::Path() const { SIM_LOCKED; return mState->path; }
bool Device::OnBus() const { SIM_LOCKED; mWorld->ProcessEventsLocked(); return mState->onBus; }
void Device::Unplug() { SIM_LOCKED; mWorld->UnplugLocked(*mState, nullptr); }
void Device::Plug() { SIM_LOCKED; mWorld->PlugLocked(*mState); }
// The event stands until it runs: a later Plug or Unplug does not cancel it.
void Device::UnplugAfter(std::uint32_t ms) { SIM_LOCKED; mWorld->ScheduleLocked(platform::NowMs() + ms, mState, World::kUnplug, Mode::Application); }
void Device::PlugAfter(std::uint32_t ms) { SIM_LOCKED; mWorld->ScheduleLocked(platform::NowMs() + ms, mState, World::kPlug, Mode::Application); }

// Returns the configuration as it stands now, with the current path, mode and fault rules in place
// of those first given. The rules' counters are not included.
DeviceConfig Device::Config() const {
    SIM_LOCKED;
    DeviceConfig c = mState->cfg;
    c.path = mState->path;
    c.loaderMode = mState->mode == Mode::Loader;
    c.faults.clear();
    for (const auto& f : mState->faults) c.faults.push_back(f.rule);
    return c;
}

// The base path is kept and cfg.path ignored, so passing back a result of Config after a restart
// does not make "sim0-1" the new base. Fault rules start again with fresh counters, and the device
// stays on or off the bus as it was.
void Device::SetConfig(const DeviceConfig& cfg) {
    SIM_LOCKED;
    const std::string path = mState->cfg.path;
    mState->cfg = cfg;
    mState->cfg.path = path;
    mState->mode = cfg.loaderMode ? Mode::Loader : Mode::Application;
    if (cfg.loaderMode) mState->controllerValid = false;
    mState->faults.clear();
    for (const auto& r : cfg.faults) mState->faults.push_back({r});
}

void Device::SetLatencyMs(std::uint32_t ms) { SIM_LOCKED; mState->cfg.latencyMs = ms; }
void Device::SetVersion(std::uint8_t mainVersion, std::uint8_t subVersion) {
    SIM_LOCKED;
    mState->cfg.mainVersion = mainVersion;
    mState->cfg.subVersion = subVersion;
}
void Device::SetModelId(std::uint8_t id) { SIM_LOCKED; mState->cfg.modelId = id; }
// Switches at once, without a restart on the bus. Leaving loader mode marks both controller and
// DSP valid; entering it clears the controller alone.
void Device::SetLoaderMode(bool loader) {
    SIM_LOCKED;
    mState->mode = loader ? Mode::Loader : Mode::Application;
    mState->controllerValid = !loader;
    if (!loader) mState->dspValid = true;
}
void Device::SetLoginOpen() { SIM_LOCKED; mState->cfg.loginLocked = false; }
void Device::SetLoginLocked(std::uint32_t value) {
    SIM_LOCKED;
    mState->cfg.loginLocked = true;
    mState->cfg.loginValue = value;
}

// CRC-32 of the two texts joined without a separator. It touches no device state and so takes no
// lock.
std::uint32_t Device::LoginValue(const std::string& user, const std::string& password) {
    const std::string both = user + password;
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(both.data()), static_cast<uInt>(both.size())));
}

// The rule's counters start from here, so its skip counts requests that come after this call.
void Device::AddFault(const FaultRule& rule) { SIM_LOCKED; mState->faults.push_back({rule}); }
void Device::ClearFaults() { SIM_LOCKED; mState->faults.clear(); }

// Travels the same way as a reply, so it is traced and counted among the replies. It reaches
// handles open now; one opened later does not get it.
void Device::InjectFrame(const Frame& f, std::uint32_t delayMs) {
    SIM_LOCKED;
    mWorld->QueueReportLocked(*mState, EncodeFrame(f), platform::NowMs(), delayMs, "unsolicited");
}

void Device::InjectReport(const std::vector<std::uint8_t>& bytes, std::uint32_t delayMs) {
    SIM_LOCKED;
    mWorld->QueueReportLocked(*mState, bytes, platform::NowMs(), delayMs, "injected");
}

std::vector<std::uint8_t> Device::Param(int scene, std::uint8_t sub, int a, int b, int c) const {
    SIM_LOCKED;
    return GetParam(*mState, scene, ParamKey{sub, a, b, c});
}

// Index 0 is the live set, the one SlotEqualsLive compares against. A scene outside 0 to 10 is
// ignored.
void Device::SetParam(int scene, std::uint8_t sub, int a, int b, int c, const std::vector<std::uint8_t>& bytes) {
    SIM_LOCKED;
    if (scene >= 0 && scene <= 10) mState->sets[static_cast<std::size_t>(scene)][ParamKey{sub, a, b, c}] = bytes;
}

std::vector<std::uint8_t> Device::Setting(std::uint8_t cmd, std::uint8_t sub, int index) const {
    SIM_LOCKED;
    return GetSetting(*mState, {cmd, sub, index});
}

void Device::SetSetting(std::uint8_t cmd, std::uint8_t sub, const std::vector<std::uint8_t>& bytes, int index) {
    SIM_LOCKED;
    mState->settings[{cmd, sub, index}] = bytes;
}

// An empty list switches the scripted behaviour off again.
void Device::SetCalibrationScript(const std::vector<std::vector<std::uint8_t>>& statuses) {
    SIM_LOCKED;
    mState->calibration = statuses;
    mState->irc.scripted = !statuses.empty();
}

// A word that was not set reads as 0, and looking it up does not create it.
std::uint32_t Device::MemWord(std::uint32_t addr) const {
    SIM_LOCKED;
    auto it = mState->mem.find(addr);
    return it == mState->mem.end() ? 0 : it->second;
}
void Device::SetMemWord(std::uint32_t addr, std::uint32_t word) { SIM_LOCKED; mState->mem[addr] = word; }

std::vector<std::uint8_t> Device::SceneName(int slot) const {
    SIM_LOCKED;
    if (slot < 1 || slot > 10) return {};
    const auto& n = mState->names[static_cast<std::size_t>(slot)];
    return std::vector<std::uint8_t>(n.begin(), n.end());
}
std::uint16_t Device::ValidMask() const { SIM_LOCKED; return mState->valid; }
int Device::CurrentScene() const { SIM_LOCKED; return mState->current; }
// Compares the slot's stored set with the live one; a slot outside 1 to 10 gives false.
bool Device::SlotEqualsLive(int slot) const {
    SIM_LOCKED;
    return slot >= 1 && slot <= 10 && mState->flash[static_cast<std::size_t>(slot)] == mState->sets[0];
}

// Due events run first, because a restart changes the mode only when its return event is
// processed.
Mode Device::CurrentMode() const { SIM_LOCKED; mWorld->ProcessEventsLocked(); return mState->mode; }
std::uint8_t Device::MainVersion() const { SIM_LOCKED; return mState->cfg.mainVersion; }
std::uint8_t Device::SubVersion() const { SIM_LOCKED; return mState->cfg.subVersion; }
UpgradeRecord Device::LastUpgrade() const { SIM_LOCKED; return mState->upg; }
std::size_t Device::RequestCount() const { SIM_LOCKED; return mState->requests; }
std::size_t Device::ReplyCount() const { SIM_LOCKED; return mState->replies; }
void Device::FactoryReset() { SIM_LOCKED; mState->ResetToFactory(); }

#undef SIM_LOCKED

// ---- Simulator ------------------------------------------------------------------------

Device& Simulator::Add(const DeviceConfig& cfg) { return World::Get().Add(cfg); }
Device* Simulator::Find(const std::string& path) { return World::Get().Find(path); }
void Simulator::Remove(const std::string& path) { World::Get().Remove(path); }
void Simulator::Reset() { World::Get().Reset(); }
std::vector<std::string> Simulator::Paths() { return World::Get().Paths(); }
void Simulator::Poll() { World::Get().Poll(); }
std::size_t Simulator::ReadsInProgress() { return World::Get().ReadsInProgress(); }
std::size_t Simulator::ClosesDuringRead() { return World::Get().ClosesDuringRead(); }
void Simulator::SetPlugListener(PlugListener listener) { World::Get().SetPlugListener(std::move(listener)); }
std::vector<TraceEntry> Simulator::Trace() { return World::Get().Trace(); }
void Simulator::ClearTrace() { World::Get().ClearTrace(); }
void Simulator::SetTraceFile(const std::string& file) { World::Get().SetTraceFile(file); }

// Writes the entries still in memory over any existing file, unlike SetTraceFile, which appends as
// they occur. Trace returns a copy, so the lock is not held during the writing.
bool Simulator::WriteTrace(const std::string& file) {
    std::ofstream out(file, std::ios::trunc);
    if (!out) return false;
    out << FormatTrace(Trace(), true);
    return static_cast<bool>(out);
}

}  // namespace sim
