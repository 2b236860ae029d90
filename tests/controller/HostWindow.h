#pragma once
// A small host window for the controller: a generated layout holding the controls the
// device list, the connection and the read-back touch, and the routing of the device
// messages the main window does (device changes, busy window, connection results and the
// four read-back callbacks). Messages are recorded by name for the tests.
#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controller/EqualizerManager.h"
#include "kit/TestDriver.h"
#include "kit/Window.h"
#include "platform/Clock.h"

namespace ctltest {

class HostWindow : public kit::WindowBase {
public:
    HostWindow();
    ~HostWindow() override;
    std::string GetWindowClassName() const override { return "ControllerHostWnd"; }
    std::string GetSkinFile() override { return "XML_HOST"; }
    void InitWindow() override;
    void Notify(kit::NotifyMsg& msg) override;
    kit::Control* CreateControl(std::string_view tag) override;  // "Curve": the EQ graph
    // Routes a notification before the host's own handling; true when it took it.
    std::function<bool(kit::NotifyMsg&)> onNotify;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;

    std::unique_ptr<EqualizerManager> mgr;
    std::vector<std::string> events;  // "SHOW_LOADING", "CONNECTED", "close:1", ...
    int closeCode = -1;
};

// Closes every message box with 1 as soon as one is open (also inside nested loops),
// keeping its text.
class BoxWatcher {
public:
    BoxWatcher();
    std::vector<std::string> texts;

private:
    QTimer mTimer;
    std::set<kit::WindowHandle> mClosing;
};

// Writes the host skin into a fresh folder and points the kit at it; sets the settings
// folder to a fresh one and makes it the current directory (flag files). Installs a
// fake clock, resets the simulator, watches for message boxes.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the host window (and its controller) and opens it offscreen.
    void OpenHost();
    // Pumps until the connection thread has ended and nothing is queued.
    void Settle();
    kit::Control* Find(const char* name) const;
    std::vector<std::string> Events(std::initializer_list<const char*> only) const;

    std::unique_ptr<platform::ScopedFakeClock> clock;
    std::unique_ptr<BoxWatcher> boxes;
    std::string oldCwd;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<kit::TestDriver> driver;
    std::string dir;
};

// The controller's program-wide device state back to empty.
void ClearDeviceState();

}  // namespace ctltest
