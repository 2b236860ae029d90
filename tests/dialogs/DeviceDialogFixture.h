#pragma once
// The dialogs that edit device values, opened over an owner holding the product's main
// layout, with a controller whose link talks to a simulated device. A test model has
// the karaoke, source auto-switching and power-off switches on. Frames the link writes
// are read back from the simulator's trace as "00 AA 55 LEN ... CHK".
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestUtil.h"
#include "controller/EqualizerManager.h"
#include "frame/ModelCfg.h"
#include "platform/Clock.h"
#include "sim/Sim.h"

namespace dlgtest {

class DeviceDialogTest : public DialogsTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Override before SetUp to change the test model.
    virtual void AdjustModel(ModelCfg&) {}

    EqualizerManager& M() { return *em; }
    // Hands the device's DSP records to the controller, as the main window does.
    void RouteDspRecordsToController();
    // Every frame written since the last call (or the set-up), in order; waits until the
    // link has written all it queued.
    std::vector<std::string> Sent();
    // Only the frames of one command and sub-command.
    std::vector<std::string> Sent(unsigned cmd, unsigned sub);

    static void Type(kit::WindowBase& w, const char* edit, const std::string& text);
    static std::string Text(kit::WindowBase& w, const char* name);
    static int SliderValue(kit::WindowBase& w, const char* name);
    // Answers the next message box with the button `name` once it is open.
    static void AnswerNextBox(kit::WindowHandle over, const char* name);

    platform::ScopedFakeClock clock;
    ModelCfg model{};
    std::unique_ptr<EqualizerManager> em;
};

}  // namespace dlgtest
