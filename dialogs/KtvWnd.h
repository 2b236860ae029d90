#pragma once
// CKtvWnd: the device's karaoke effects. The ten values live in the controller's live
// Profile (the read-back fills them); every change is stored there and sent at once as
// one command per value. Values the device reports later do not change an open dialog.
#include <cstdint>
#include <string>

#include "dialogs/base/DialogFrame.h"

class DeviceLink;
class EqualizerManager;
namespace kit {
class Slider;
}

class CKtvWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "KtvWnd";
    static constexpr const char* kWindowName = "msgwnd";
    static constexpr int kLevels = 9;

    CKtvWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_KTV"; }

    void SetManager(EqualizerManager* em, DeviceLink* link) {
        m_pEqualizerManager = em;
        m_pDeviceLink = link;
    }

    void Notify(kit::NotifyMsg& msg) override;

    // Index of a level by its edit or slider name, -1 for any other control.
    static int LevelOfEdit(const std::string& name);
    static int LevelOfSlider(const std::string& name);
    // The edit after (forward) or before level i in the keyboard cycle.
    static int NextInCycle(int i, bool forward);

    void Commit(int i);
    void ApplySlider(int i);
    void Step(int i, bool up);
    void SetHowling();

protected:
    void InitDialog() override;

private:
    // Writes, shows, stores and sends the value v of level i (already in range).
    void Take(int i, int v, bool fromSlider);
    std::int32_t* Value(int i);

    EqualizerManager* m_pEqualizerManager = nullptr;
    DeviceLink* m_pDeviceLink = nullptr;
    kit::Control* mHowling = nullptr;
    kit::Slider* mSliders[kLevels] = {};
    kit::Control* mEdits[kLevels] = {};
};

int OpenKtvWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link);
