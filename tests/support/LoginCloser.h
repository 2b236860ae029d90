#pragma once
// Cancels every login window as soon as it is open: the main window asks for a login at
// start-up when none is remembered, and tests that are not about the login answer "no".
#include <QTimer>

#include "kit/Window.h"

namespace testsupport {

class LoginCloser {
public:
    LoginCloser() {
        mTimer.setInterval(0);
        QObject::connect(&mTimer, &QTimer::timeout, [] {
            for (kit::WindowBase* w : kit::FindWindowsByName("loginwnd"))
                if (w->IsWindow() && w->IsModalRunning()) w->Close(0);
        });
        mTimer.start();
    }
    // Once per process, after the application object exists.
    static void Install() { static LoginCloser* closer = new LoginCloser; (void)closer; }

private:
    QTimer mTimer;
};

}  // namespace testsupport
