#pragma once
// CNoiseGateWnd: the output noise gate: on/off, threshold and the gain of its dynamic
// range stage, each with a slider (the index the device takes) and an edit in dB. Every
// change goes to the live Profile and out queued at once. The system close closes it.
#include <cstdint>
#include <string>

#include "dialogs/base/DialogFrame.h"
#include "model/Profile.h"

class DeviceLink;
class EqualizerManager;
namespace kit {
class Slider;
}

// The gate's scales: threshold index 0..31 is -76.5..-30 dB in 1.5 dB steps (the device
// takes 31 - index); DRC gain index 0..48 is -32..+16 dB.
namespace noisegate {
constexpr int kThresholdMax = 31;
constexpr int kDrcMax = 48;
inline float ThresholdDb(int index) { return static_cast<float>(index) * 1.5f - 76.5f; }
int ThresholdIndex(double db);  // rounded, limited to 0..31
inline float DrcDb(int index) { return static_cast<float>(index - 32); }
int DrcIndex(double db);  // truncated, limited to 0..48
}  // namespace noisegate

class CNoiseGateWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "NoiseGateWnd";
    static constexpr const char* kWindowName = "noise_gate_wnd";

    CNoiseGateWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_NOISE_GATE"; }
    kit::Control* CreateControl(std::string_view tag) override;

    // Before Create: the controller (its live Profile takes the values), its link, and a
    // copy of the Profile whose switch the button shows first.
    void SetInputs(EqualizerManager* em, DeviceLink* link, const Profile& copy);

    void ShowNoiseGateState(bool on);
    void ToggleGate();
    void OnThresholdSlider();
    void OnDrcSlider();
    void CommitThreshold();
    void CommitDrc();
    void StepThreshold(bool up);
    void StepDrc(bool up);

    void Notify(kit::NotifyMsg& msg) override;

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    void EnableControls(bool on);
    void TakeThreshold(int index, bool focusEdit);
    void TakeDrc(int index, bool focusEdit);

    EqualizerManager* m_pEqualizerManager = nullptr;
    DeviceLink* m_pDeviceLink = nullptr;
    Profile mProfile;
    kit::Control* mGateBtn = nullptr;
    kit::Slider* mThresholdSlider = nullptr;
    kit::Slider* mDrcSlider = nullptr;
    kit::Control* mThresholdEdit = nullptr;
    kit::Control* mDrcEdit = nullptr;
};

int OpenNoiseGateWnd(kit::WindowHandle owner, EqualizerManager& em, const Profile& copy, DeviceLink* link);
