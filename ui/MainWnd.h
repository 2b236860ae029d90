#pragma once
// The program's main window. Window class "MainWnd", layout "XML_MAIN". The build loop
// creates it, runs the message loop until it is gone, and deletes it.
#include <cstdint>
#include <string>

#include "kit/Window.h"

class CMainWnd : public kit::WindowBase {
public:
    CMainWnd() = default;
    ~CMainWnd() override = default;

    std::string GetWindowClassName() const override { return "MainWnd"; }
    std::string GetSkinFile() override { return "XML_MAIN"; }
    void InitWindow() override;
    kit::Control* CreateControl(std::string_view tag) override;
    // The window is gone: whatever closed it (a model change too), the message loop ends.
    void OnFinalMessage() override;
};
