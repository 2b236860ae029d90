#include "kit/Application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kit/Control.h"
#include "kit/LoopInternal.h"
#include "kit/Messages.h"
#include "kit/Window.h"
#include "platform/Clock.h"

// Qt hands a posted event to the receiving thread under its own futex-based lock, which
// ThreadSanitizer cannot see in an uninstrumented Qt; the wake event says so itself.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIT_TSAN 1
#endif
#endif
#if !defined(KIT_TSAN) && defined(__SANITIZE_THREAD__)
#define KIT_TSAN 1
#endif
#ifdef KIT_TSAN
#include <sanitizer/tsan_interface.h>
#define KIT_HAND_OVER(p) __tsan_release(p)
#define KIT_TAKE_OVER(p) __tsan_acquire(p)
#else
#define KIT_HAND_OVER(p) static_cast<void>(p)
#define KIT_TAKE_OVER(p) static_cast<void>(p)
#endif

namespace kit {

namespace {

struct Queued {
    platform::WindowHandle target;
    std::uint32_t msg;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::unique_ptr<platform::Payload> payload;
};

struct Timer {
    platform::WindowHandle handle;
    std::uintptr_t id;
    std::uint32_t interval;
    std::uint64_t due;
};

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x4B1);

// Lives on the user-interface thread; a posted wake event makes any running Qt loop
// (ours, or a Qt dialog's) dispatch the kit's queue.
class Waker : public QObject {
public:
    bool event(QEvent* e) override;
};

struct LoopState {
    std::mutex lock;  // guards queue and windows
    std::deque<Queued> queue;
    std::unordered_map<platform::WindowHandle, WindowBase*> windows;
    std::vector<platform::WindowHandle> order;  // creation order of live windows
    std::atomic<bool> wakePending{false};
    std::atomic<platform::WindowHandle> nextHandle{0};

    // User-interface thread only.
    std::vector<Timer> timers;
    Waker* waker = nullptr;
    QTimer* wakeTimer = nullptr;
    bool quit = false;
    int quitCode = 0;
    int depth = 0;
    unsigned loopsStarted = 0;
};

LoopState& State() {
    static LoopState* s = new LoopState;  // outlives every static window object
    return *s;
}

bool DispatchOnePosted();
bool DispatchDueTimers();

bool Waker::event(QEvent* e) {
    KIT_TAKE_OVER(e);
    if (e->type() != kWakeEvent) return QObject::event(e);
    State().wakePending = false;
    while (DispatchOnePosted()) {
    }
    return true;
}

void EnsureWaker() {
    LoopState& s = State();
    if (s.waker || !QCoreApplication::instance()) return;
    s.waker = new Waker;
    s.wakeTimer = new QTimer;
    s.wakeTimer->setSingleShot(true);
    s.wakeTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(s.wakeTimer, &QTimer::timeout, [] { DispatchDueTimers(); });
    // A QApplication made later (or again, in tests) takes the helpers with it.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] {
        State().waker = nullptr;
        State().wakeTimer = nullptr;
    });
    s.waker->moveToThread(QCoreApplication::instance()->thread());
    s.wakeTimer->moveToThread(QCoreApplication::instance()->thread());
    s.waker->setParent(QCoreApplication::instance());
    s.wakeTimer->setParent(QCoreApplication::instance());
}

void Wake() {
    LoopState& s = State();
    if (s.wakePending.exchange(true)) return;
    if (s.waker) {
        auto* e = new QEvent(kWakeEvent);
        KIT_HAND_OVER(e);
        QCoreApplication::postEvent(s.waker, e);
    }
    else s.wakePending = false;
}

void ScheduleTimerWake() {
    LoopState& s = State();
    if (!s.wakeTimer) return;
    const std::int64_t in = NextTimerDueInMs();
    if (in < 0) {
        s.wakeTimer->stop();
        return;
    }
    s.wakeTimer->start(static_cast<int>(std::min<std::int64_t>(in, 24 * 3600 * 1000)));
}

WindowBase* Resolve(platform::WindowHandle h) {
    LoopState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.windows.find(h);
    return it == s.windows.end() ? nullptr : it->second;
}

bool DispatchOnePosted() {
    LoopState& s = State();
    Queued m;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.queue.empty()) return false;
        m = std::move(s.queue.front());
        s.queue.pop_front();
    }
    WindowBase* w = Resolve(m.target);
    if (!w) return true;  // gone: the payload is freed with `m`
    w->DeliverPosted(m.msg, m.wParam, m.lParam, m.payload.get());
    return true;
}

bool DispatchDueTimers() {
    LoopState& s = State();
    bool any = false;
    const std::uint64_t now = platform::NowMs();
    // Snapshot the keys: a handler may set or kill timers.
    std::vector<std::pair<platform::WindowHandle, std::uintptr_t>> due;
    for (const Timer& t : s.timers)
        if (t.due <= now) due.emplace_back(t.handle, t.id);
    for (auto [h, id] : due) {
        auto it = std::find_if(s.timers.begin(), s.timers.end(),
                               [&, h = h, id = id](const Timer& t) { return t.handle == h && t.id == id; });
        if (it == s.timers.end() || it->due > now) continue;
        // The next tick counts from now: ticks never pile up behind a slow handler.
        it->due = now + it->interval;
        if (WindowBase* w = Resolve(h)) {
            any = true;
            w->SendMessage(WM_TIMER, id, 0);
        }
    }
    ScheduleTimerWake();
    return any;
}

class KitPoster final : public platform::MessagePoster {
public:
    bool Post(platform::WindowHandle target, std::uint32_t message, std::uintptr_t wParam,
              std::unique_ptr<platform::Payload> payload) override {
        return PostMessage(target, message, wParam, std::move(payload), 0);
    }
};

KitPoster gPoster;

}  // namespace

// ---- internal ----

namespace detail {

platform::WindowHandle NewHandle() { return ++State().nextHandle; }

void RegisterWindow(WindowBase* window, platform::WindowHandle handle) {
    EnsureWaker();
    LoopState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.windows[handle] = window;
    s.order.push_back(handle);
}

void UnregisterWindow(platform::WindowHandle handle) {
    LoopState& s = State();
    std::vector<Queued> dropped;  // payloads are freed outside the lock
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.windows.erase(handle);
        s.order.erase(std::remove(s.order.begin(), s.order.end(), handle), s.order.end());
        for (auto it = s.queue.begin(); it != s.queue.end();) {
            if (it->target == handle) {
                dropped.push_back(std::move(*it));
                it = s.queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    KillAllTimers(handle);
}

bool SetTimer(platform::WindowHandle handle, std::uintptr_t id, std::uint32_t elapseMs) {
    if (!Resolve(handle)) return false;
    // Shorter periods (0 included) run at the minimum, never as a busy loop.
    elapseMs = std::max(elapseMs, kMinTimerMs);
    LoopState& s = State();
    const std::uint64_t due = platform::NowMs() + elapseMs;
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.handle == handle && t.id == id; });
    if (it != s.timers.end()) {
        it->interval = elapseMs;
        it->due = due;
    } else {
        s.timers.push_back({handle, id, elapseMs, due});
    }
    ScheduleTimerWake();
    return true;
}

bool KillTimer(platform::WindowHandle handle, std::uintptr_t id) {
    LoopState& s = State();
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.handle == handle && t.id == id; });
    if (it == s.timers.end()) return false;
    s.timers.erase(it);
    return true;
}

void KillAllTimers(platform::WindowHandle handle) {
    LoopState& s = State();
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [&](const Timer& t) { return t.handle == handle; }),
                   s.timers.end());
}

int LoopDepth() { return State().depth; }
unsigned LoopsStarted() { return State().loopsStarted; }

int& WidgetEventDepth() {
    static int depth = 0;
    return depth;
}

int& DispatchDepth() {
    static int depth = 0;
    return depth;
}

void DeleteDeadWidgets() {
    if (WidgetEventDepth() == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace detail

// ---- public ----

void PrepareEnvironment() {
    // The kit scales by the window's DPI and nothing else: a desktop's own factor on top
    // (QT_SCALE_FACTOR=2) would double every window and push its buttons off the screen.
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    ::unsetenv("QT_SCALE_FACTOR");
    ::unsetenv("QT_SCREEN_SCALE_FACTORS");
    ::unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
}

std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv) {
    PrepareEnvironment();
    auto app = std::make_unique<QApplication>(argc, argv);
    // The program ends through its own quit request only: a rebuild closes every window
    // on the way to the next one.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallPoster();
    QObject::connect(app.get(), &QObject::destroyed, [] { UninstallPoster(); });
    EnsureWaker();
    return app;
}

void InstallPoster() {
    EnsureWaker();
    platform::SetPoster(&gPoster);
}

void UninstallPoster() {
    if (&platform::GetPoster() == &gPoster) platform::SetPoster(nullptr);
}

platform::MessagePoster& GetKitPoster() { return gPoster; }

bool PostMessage(platform::WindowHandle target, std::uint32_t msg, std::uintptr_t wParam,
                 std::unique_ptr<platform::Payload> payload, std::intptr_t lParam) {
    if (target == 0) return false;
    LoopState& s = State();
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.windows.find(target) == s.windows.end()) return false;  // payload freed on return
        s.queue.push_back({target, msg, wParam, lParam, std::move(payload)});
    }
    Wake();
    return true;
}

bool PostCall(platform::WindowHandle target, std::function<void()> work) {
    return PostMessage(target, WM_KIT_CALL, 0, platform::MakePayload(std::move(work)));
}

void PostQuitMessage(int exitCode) {
    LoopState& s = State();
    if (!s.quit) {
        s.quit = true;
        s.quitCode = exitCode;
    }
    Wake();
}

bool IsQuitRequested() { return State().quit; }
int QuitCode() { return State().quitCode; }
void ResetQuit() {
    State().quit = false;
    State().quitCode = 0;
}

namespace {
struct Grave {
    Control* control;
    int depth;  // dispatch depth when it was removed
};
std::vector<Grave>& Graveyard() {
    static auto* g = new std::vector<Grave>;
    return *g;
}
// A loop nested in a handler (a message box opened by the handler of a control it just
// removed) must not free that control: the dispatch that delivered the notification is
// still on the stack and returns through the control. Only what was removed deeper than
// the running loop, or outside any dispatch, is freed here.
bool DrainGraveyard() {
    auto& g = Graveyard();
    const int depth = detail::DispatchDepth();
    std::vector<Control*> dead;
    for (auto it = g.begin(); it != g.end();) {
        if (it->depth == 0 || depth < it->depth) {
            dead.push_back(it->control);
            it = g.erase(it);
        } else {
            ++it;
        }
    }
    // Deleting a control may remove (and so defer) more: they wait for the next pass.
    for (Control* c : dead) delete c;
    return !dead.empty();
}
}  // namespace

void DeferDelete(Control* control) {
    if (control) Graveyard().push_back({control, detail::DispatchDepth()});
}

std::size_t PendingDeleteCount() { return Graveyard().size(); }

bool PumpOnce() {
    bool any = DrainGraveyard();
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QThread::currentThread()))
        any = d->processEvents(QEventLoop::AllEvents) || any;
    while (DispatchOnePosted()) any = true;
    any = DispatchDueTimers() || any;
    return any;
}

void RunLoopUntil(const std::function<bool()>& done) {
    LoopState& s = State();
    ++s.depth;
    ++s.loopsStarted;
    // This loop takes the input: a press held anywhere now ends without its release.
    for (WindowBase* w : AllWindows()) w->CancelInput();
    while (!s.quit && !done()) {
        const bool any = PumpOnce();
        detail::DeleteDeadWidgets();
        if (any) continue;
        if (s.quit || done()) break;
        ScheduleTimerWake();
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QThread::currentThread()))
            d->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        else
            break;
    }
    --s.depth;
}

int RunMessageLoop() {
    RunLoopUntil([] { return false; });
    const int code = State().quitCode;
    ResetQuit();
    return code;
}

std::int64_t NextTimerDueInMs() {
    LoopState& s = State();
    if (s.timers.empty()) return -1;
    std::uint64_t next = UINT64_MAX;
    for (const Timer& t : s.timers) next = std::min(next, t.due);
    const std::uint64_t now = platform::NowMs();
    return next <= now ? 0 : static_cast<std::int64_t>(next - now);
}

std::size_t PendingMessageCount() {
    LoopState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.queue.size();
}

WindowBase* WindowFromHandle(WindowHandle handle) { return handle ? Resolve(handle) : nullptr; }

std::vector<WindowBase*> AllWindows() {
    LoopState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    std::vector<WindowBase*> out;
    for (auto it = s.order.rbegin(); it != s.order.rend(); ++it) {
        auto w = s.windows.find(*it);
        if (w != s.windows.end()) out.push_back(w->second);
    }
    return out;
}

std::vector<WindowBase*> FindWindowsByName(std::string_view name) {
    std::vector<WindowBase*> out;
    for (WindowBase* w : AllWindows())
        if (EqualsNoCase(w->GetCreationName(), name)) out.push_back(w);
    return out;
}

}  // namespace kit
