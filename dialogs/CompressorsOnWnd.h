#pragma once
// CCompressorsOnWnd: the compressors of every output side by side: an on/off box and
// threshold, attack and release (slider and edit each) per column. Every change goes to
// the live Profile and out queued at once. The system close closes the dialog.
#include <cstdint>
#include <string>

#include "dialogs/base/DialogFrame.h"

class DeviceLink;
class EqualizerManager;
class Profile;
namespace kit {
class Slider;
}

class CCompressorsOnWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "CompressorsOnWnd";
    static constexpr const char* kWindowName = "CompressorsOnWnd";
    static constexpr int kRows = 3;  // threshold, attack, release
    static constexpr int kColumns = 32;

    CCompressorsOnWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_COMPRESSORS_ON"; }

    void SetInputs(EqualizerManager* em, Profile* live, DeviceLink* link);

    // 0, 1, 2 for a name holding "threshold", "attack_time", "release_time"; else -1.
    static int RowOf(const std::string& name);
    void Commit(int row, int ch);
    void ApplySlider(int row, int ch);
    void Step(int row, int ch, bool up);
    void MoveFocus(int row, int ch, bool right);

    void Notify(kit::NotifyMsg& msg) override;

protected:
    void InitDialog() override;

private:
    void Show(int row, int ch, double value);
    void Store(int row, int ch, double value);
    void Send(int ch);
    bool Valid(int row, int ch) const;

    std::uint8_t mBound = 0;
    Profile* m_pLiveProfile = nullptr;
    EqualizerManager* m_pEqualizerManager = nullptr;
    DeviceLink* m_pDeviceLink = nullptr;
    kit::Control* mBoxes[kColumns] = {};
    kit::Slider* mSliders[kRows][kColumns] = {};
    kit::Control* mEdits[kRows][kColumns] = {};
};

int OpenCompressorsOnWnd(kit::WindowHandle owner, Profile& live, EqualizerManager& em, DeviceLink* link);
