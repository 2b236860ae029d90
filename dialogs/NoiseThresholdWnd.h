#pragma once
// CNoiseThresholdWnd: the input noise threshold in dBu (its lowest value means off) and
// live noise meters of the current source's inputs, asked from the device every 500 ms
// while the dialog is open. The threshold goes to the live Profile and out queued at
// once. The system close closes the dialog.
#include <cstdint>
#include <string>

#include "dialogs/base/DialogFrame.h"

class DeviceLink;
class EqualizerManager;
namespace kit {
class Progress;
}

class CNoiseThresholdWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "NoiseThresholdWnd";
    static constexpr const char* kWindowName = "msgwnd";
    static constexpr std::uintptr_t kMeterTimer = 0x1010;
    static constexpr std::uint32_t kMeterMs = 500;
    static constexpr int kMeters = 12;
    static constexpr int kMaxThreshold = -40;
    static constexpr int kUnitsPerMeter = 50;  // skin units a meter group takes

    CNoiseThresholdWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_NOISE_THRESHOLD"; }

    // Before Create: the controller, whose live Profile and link the dialog uses.
    void SetManager(EqualizerManager* em) { m_pEqualizerManager = em; }

    int InputCount() const { return mInputCount; }
    void OnThresholdEdit();
    void StepThreshold(int step);
    void OnMeterTimer();

    void Notify(kit::NotifyMsg& msg) override;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;
    void OnFinalMessage() override;

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    int ReadThreshold() const;
    void TakeThreshold(int v);
    void Stop();
    DeviceLink* Link() const;

    EqualizerManager* m_pEqualizerManager = nullptr;
    kit::Control* mValueEdit = nullptr;
    kit::Progress* mMeters[kMeters] = {};
    kit::Control* mIns[kMeters] = {};
    kit::Control* mNoise[kMeters] = {};
    kit::Control* mGroups[kMeters] = {};
    kit::WindowHandle mHandle = 0;  // the native window's, kept for the close
    int mInputCount = 0;
    bool mStop = false;
};

int OpenNoiseThresholdWnd(kit::WindowHandle owner, EqualizerManager& em);
