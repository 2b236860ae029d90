#pragma once
// CPowerOnDelayWnd: the ACC delay (how long the device waits after the car's ACC line)
// and the remote-output delay. Both are values of the controller's live Profile, so the
// main window's ACC controls and this dialog show one value; each change goes to the
// device at once (queued) and stays when the dialog closes.
#include <string>
#include <string_view>

#include "dialogs/base/DialogFrame.h"

class DeviceLink;
class EqualizerManager;
namespace kit {
class Slider;
}

class CPowerOnDelayWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "PowerOnDelayWnd";
    static constexpr const char* kWindowName = "poweron_delay_wnd";

    CPowerOnDelayWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_POWERON_DELAY"; }
    kit::Control* CreateControl(std::string_view tag) override;  // "Curve", "SButton"

    // Before Create.
    void SetManager(EqualizerManager* em, DeviceLink* link) {
        mManager = em;
        mLink = link;
    }

    void Notify(kit::NotifyMsg& msg) override;
    void OnAccEdit();
    void OnAccSlider();
    void SetAccUp(bool up);
    void OnRemOutDelayEdit();
    void OnRemOutDelaySlider();
    void SetRemOutDelayUp(bool up);

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    void CommitRemOutDelay(bool focus);

    EqualizerManager* mManager = nullptr;
    DeviceLink* mLink = nullptr;
    kit::Slider* mAccSlider = nullptr;
    kit::Slider* mRemOutSlider = nullptr;
    kit::Control* mAccEdit = nullptr;
    kit::Control* mRemOutEdit = nullptr;
};

// Runs the dialog over `owner` on the controller's live Profile; returns its close code.
int OpenPowerOnDelayWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link);
