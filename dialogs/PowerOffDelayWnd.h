#pragma once
// CPowerOffDelayWnd: how long the device keeps playing after the car is switched off,
// 0 to 1000 ms, in the controller's live Profile. Each change goes to the device at once
// (queued); closing undoes nothing.
#include <cstdint>
#include <string>

#include "dialogs/base/DialogFrame.h"

class EqualizerManager;
namespace kit {
class Slider;
}

class CPowerOffDelayWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "PowerOffDelayWnd";
    static constexpr const char* kWindowName = "msgwnd";
    static constexpr int kMaxDelayMs = 1000;

    CPowerOffDelayWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_POWEROFF_DELAY"; }

    void SetManager(EqualizerManager* em) { mManager = em; }  // before Create

    void Notify(kit::NotifyMsg& msg) override;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;
    void OnDelayEdit();
    void OnDelaySlider();
    void StepDelay(bool up);

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    // Shows, stores and sends v (already in range), and keeps the slider with it.
    void Commit(int v, bool focus);
    int ClampedEditValue() const;

    EqualizerManager* mManager = nullptr;
    kit::Control* mValueEdit = nullptr;
    kit::Slider* mSlider = nullptr;
};

int OpenPowerOffDelayWnd(kit::WindowHandle owner, EqualizerManager& em);
