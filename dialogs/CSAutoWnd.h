#pragma once
// CSAutoWnd: the device's cross-source automatic switching: eleven on/off options, nine
// levels and four choices, all in the controller's one 52-byte block, which the dialog
// edits in place and sends whole after every change. The block is never read back from
// the device, so the controller's copy is what the dialog shows.
#include <string>

#include "dialogs/base/DialogFrame.h"
#include "model/Profile.h"

class DeviceLink;
class EqualizerManager;
namespace kit {
class Combo;
class Slider;
}

class CSAutoWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "CSAutoWnd";
    static constexpr const char* kWindowName = "CSAutoWnd";
    // Growth of the layout per output above 8 and per input row above 6, skin units.
    static constexpr int kWidthPerOutput = 115;
    static constexpr int kHeightPerRow = 83;

    CSAutoWnd(CsAutoBlock& block, Profile& liveProfile);
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_CS_AUTO"; }

    void SetManager(EqualizerManager* em, DeviceLink* link) {
        m_pEqualizerManager = em;
        m_pDeviceLink = link;
    }

    void Notify(kit::NotifyMsg& msg) override;
    void ApplySlider(int k);
    void StepLevel(int k, bool up);
    void CommitEdit(int k);
    void RestoreCSAuto();

    // Rows the window is sized for: the current source's inputs, never fewer than the
    // layout's six.
    static int Rows(const Profile& profile);

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    void Send();
    void ShowLevel(int k, double level);

    kit::Control* mOptions[CsAutoBlock::kSwitches] = {};
    kit::Slider* mSliders[CsAutoBlock::kLevels] = {};
    kit::Control* mEdits[CsAutoBlock::kLevels] = {};
    kit::Combo* mCombos[4] = {};
    CsAutoBlock& mBlock;
    Profile& m_pLiveProfile;
    EqualizerManager* m_pEqualizerManager = nullptr;
    DeviceLink* m_pDeviceLink = nullptr;
    std::uint8_t mBound = 0;
};

// Runs the dialog on `block` (the controller's) with the scene of `live` (its live Profile).
int OpenCSAutoWnd(kit::WindowHandle owner, Profile& live, EqualizerManager& em, DeviceLink* link, CsAutoBlock& block);
int OpenCSAutoWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link);
