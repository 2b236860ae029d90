#pragma once
// CCompressorWnd: the compressor of the current output: bypass, threshold, ratio,
// attack, release and soft knee. Every change goes to the live Profile and out queued as
// one compressor block at once. The system close closes the dialog.
#include <cstdint>
#include <string>

#include "dialogs/base/DialogFrame.h"

class DeviceLink;
class EqualizerManager;
namespace kit {
class Slider;
}

class CCompressorWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "CustomEqWnd";
    static constexpr const char* kWindowName = "msgwnd";
    static constexpr int kParams = 5;  // threshold, ratio, attack, release, knee

    CCompressorWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_COMPRESSOR"; }
    kit::Control* CreateControl(std::string_view tag) override;

    void SetManager(EqualizerManager* em, DeviceLink* link) {
        m_pEqualizerManager = em;
        m_pDeviceLink = link;
    }

    // The parameter of an edit or slider name, -1 for any other control.
    static int ParamOfEdit(const std::string& name);
    static int ParamOfSlider(const std::string& name);
    void Commit(int i);
    void ApplySlider(int i);
    void Step(int i, bool up);
    void SetBypass();

    void Notify(kit::NotifyMsg& msg) override;

protected:
    void InitDialog() override;

private:
    double Value(int i) const;
    void Store(int i, double v);
    void Send();
    int Channel() const;

    EqualizerManager* m_pEqualizerManager = nullptr;
    DeviceLink* m_pDeviceLink = nullptr;
    kit::Control* mBypass = nullptr;
    kit::Slider* mSliders[kParams] = {};
    kit::Control* mEdits[kParams] = {};
};

int OpenCompressorWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link);
