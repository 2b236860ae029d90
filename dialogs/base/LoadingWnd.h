#pragma once
// CLoadingWnd: the busy window shown while a worker thread talks to the device, so that
// nothing is edited meanwhile. No buttons; the system close still closes it (with 0).
// BusyWindowHolder: what its owners keep (the main window, the scene dialog).
#include <memory>
#include <string>

#include "dialogs/base/DialogFrame.h"

class CLoadingWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "LoadingWnd";
    static constexpr const char* kWindowName = "loadingwnd";

    CLoadingWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_LOADING"; }
    // Grows the window to its text (a longer language, another DPI).
    void FitText() { GrowToFitText("MessageText"); }
};

// Creates `window` as "loadingwnd" over `owner`, centres it and runs it modally.
int ShowLoadingWnd(kit::WindowHandle owner, CLoadingWnd& window);

class BusyWindowHolder {
public:
    BusyWindowHolder();
    ~BusyWindowHolder();
    BusyWindowHolder(const BusyWindowHolder&) = delete;
    BusyWindowHolder& operator=(const BusyWindowHolder&) = delete;

    // Closes a shown busy window with 1, then runs a new one modally inside the caller:
    // returns when that one has gone (closed, replaced, or a quit).
    void Show(kit::WindowHandle owner);
    // Closes the shown one with 1; nothing when none is shown.
    void Close();
    // The shown busy window, 0 when none (also once it went by itself).
    kit::WindowHandle Current() const;

private:
    kit::WindowHandle mCurrent = 0;
};
