#pragma once
// CCustomEqWnd: the twenty extra EQ bands of the current output (its bands 11..30), as
// points on a curve with their summed response and as a row of frequency, Q, gain,
// slider and on/off per band. Every change goes to the live Profile and out queued at
// once. The system close closes the dialog.
#include <cstdint>
#include <string>

#include "dialogs/base/DialogFrame.h"

class DeviceLink;
class EqualizerManager;
struct EqBand;
class UIEqualizer;
namespace kit {
class Slider;
}

// The next frequency up or down on the 201-point logarithmic grid from the model's
// lowest EQ frequency to 20 kHz (or +-1 Hz on models that adjust in small steps).
int StepLogFrequency(int f, bool up);
// "1k2" 1200, "10K" 10000, "2K5" 2500, else the leading integer.
int ParseFrequency(const std::string& text);

class CCustomEqWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "CustomEqWnd";
    static constexpr const char* kWindowName = "msgwnd";
    static constexpr int kBands = 20;
    static constexpr int kFirst = 11;

    CCustomEqWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_CUSTOM_EQ"; }
    kit::Control* CreateControl(std::string_view tag) override;

    void SetManager(EqualizerManager* em, DeviceLink* link) {
        m_pEqualizerManager = em;
        m_pDeviceLink = link;
    }

    void SetChEqEdit(int i);
    void OnSlider(int i);
    void StepFreq(int i, bool up);
    void StepGain(int i, bool up);
    void StepQ(int i, bool up);
    void OnPointDragged(int i);
    void OnEqEnable(int i);
    void Reset(bool factory);
    void RefreshBands();
    void UpdateEqualizer(int sel);

    void Notify(kit::NotifyMsg& msg) override;

protected:
    void InitDialog() override;

private:
    EqBand* Band(int i);
    void SendBand(int i);
    void Focus(const char* format, int i);

    EqualizerManager* m_pEqualizerManager = nullptr;
    DeviceLink* m_pDeviceLink = nullptr;
    int mChannel = -1;
    UIEqualizer* mCurve = nullptr;
    kit::Control* mFreq[kBands] = {};
    kit::Control* mQ[kBands] = {};
    kit::Control* mGain[kBands] = {};
    kit::Slider* mSlider[kBands] = {};
    kit::Control* mEnable[kBands] = {};
};

int OpenCustomEqWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link);
