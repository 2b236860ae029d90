#pragma once
// CPreferenceWnd: whether phase and mute changes spread over a link group, and which
// input the device's USB port serves (UDP or SCP). Each choice takes effect when it is
// made; both buttons close with 1. The system close ends the program.
#include <string>

#include "dialogs/base/DialogFrame.h"

class EqualizerManager;

class CPreferenceWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "PreferenceWnd";
    static constexpr const char* kWindowName = "prefwnd";

    CPreferenceWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_PREFERENCE"; }

    // Before Create. The USB choice goes out through the controller's own link.
    void SetManager(EqualizerManager* em) { m_pEqualizerManager = em; }

    void Notify(kit::NotifyMsg& msg) override;

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    EqualizerManager* m_pEqualizerManager = nullptr;
};

// The open preferences dialog, null when none is open (program-wide, for the main window).
CPreferenceWnd* CurrentPreferenceWnd();
int OpenPreferenceWnd(kit::WindowHandle owner, EqualizerManager& em);
