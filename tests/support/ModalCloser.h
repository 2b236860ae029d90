#pragma once
// For tests that run windows of the program: every modal window that opens (a message
// box, the login window, a busy window, ...), nested loops included, is closed with a
// chosen code as soon as it runs, and its creation name and message text are kept. A test
// thus never waits on a window nobody will click, and it can assert what was shown.
// Header-only: include it from a test that links kit.
#include <QTimer>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kit/Container.h"
#include "kit/Window.h"

namespace testsupport {

class ModalCloser {
public:
    struct Shown {
        std::string window;  // creation name ("msgwnd", "loginwnd", ...)
        std::string text;    // its "MessageText", when it has one
    };

    ModalCloser() {
        // A millisecond of real time between sweeps: a zero interval keeps the loop busy
        // and, on a machine with fewer free cores than threads, starves the program's
        // worker threads that the test waits for.
        mTimer.setInterval(1);
        QObject::connect(&mTimer, &QTimer::timeout, [this] { Sweep(); });
        mTimer.start();
    }

    // Decides the code a window is closed with; returning a negative number leaves it open.
    std::function<int(kit::WindowBase&)> code = [](kit::WindowBase&) { return 1; };
    bool enabled = true;
    std::vector<Shown> shown;

    std::vector<std::string> Texts(const std::string& window = "msgwnd") const {
        std::vector<std::string> out;
        for (const Shown& s : shown)
            if (s.window == window) out.push_back(s.text);
        return out;
    }

private:
    void Sweep() {
        if (!enabled) return;
        for (kit::WindowBase* w : kit::AllWindows()) {
            if (!w->IsWindow() || !w->IsModalRunning() || mClosing.count(w->GetHandle())) continue;
            const int c = code(*w);
            if (c < 0) continue;
            kit::Control* text = w->FindControl("MessageText");
            shown.push_back({w->GetCreationName(), text ? text->GetText() : std::string()});
            mClosing.insert(w->GetHandle());
            w->Close(static_cast<std::uintptr_t>(c));
        }
    }

    QTimer mTimer;
    std::set<kit::WindowHandle> mClosing;
};

}  // namespace testsupport
