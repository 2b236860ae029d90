#pragma once
// DialogFrame: the frame every dialog of the program is built on.
//
//  - InitWindow hands the paint manager the interface DPI first, then looks up
//    "closebtn", then calls InitDialog for the dialog's own controls. Every control may be
//    missing from a layout; uses of a missing one are skipped.
//  - Clicks: "closebtn" and "cancel_btn" close with 0, "confirm_btn" with 1, "third_btn"
//    with 2 (names without regard to case); other clicks are left to the dialog.
//  - The system close (Alt+F4) either closes the dialog with 0 or ends the program (a
//    quit request; the window stays until its owner goes). Chosen per dialog class.
//  - Enter and Escape keep the kit's default: neither closes a dialog.
//  - Timers set with SetTimer stop when the native window goes (the kit drops every
//    timer of a handle before OnFinalMessage), so a dialog's timer never ticks on a
//    closed dialog.
//
// Opening one (the opener owns the object and releases it after RunModal returns):
//     CMyWnd dlg;                   // or a std::unique_ptr
//     dlg.SetInputs(...);           // before Create: InitWindow runs inside it
//     return RunModal(dlg, owner, "mywnd", [&] { dlg.SetSomeText(...); });
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit/Window.h"

namespace kit {
class Control;
}

// Close codes the openers return.
constexpr int kDlgCancel = 0;   // cancel, close button, system close
constexpr int kDlgConfirm = 1;  // confirm
constexpr int kDlgThird = 2;    // third button or second choice

enum class SysClosePolicy {
    CloseDialog,  // the system close closes the dialog with 0
    EndProgram,   // the system close asks the program to end; the window is kept
};

class DialogFrame : public kit::WindowBase {
public:
    explicit DialogFrame(SysClosePolicy policy = SysClosePolicy::CloseDialog);
    ~DialogFrame() override;

    SysClosePolicy GetSysClosePolicy() const { return mSysClosePolicy; }

    // The frame's code for a click on `name`: 0, 1, 2, or -1 when the frame ignores it.
    static int ClickCode(std::string_view name);

    void InitWindow() final;
    std::intptr_t OnSysCommand(std::uintptr_t command, bool& handled) override;

protected:
    // The dialog's own lookups, after the DPI and "closebtn".
    virtual void InitDialog() {}
    // The standard table; a dialog with its own table overrides it and may call this for
    // the rest.
    void OnClick(kit::NotifyMsg& msg) override;

    // Sets the text of the control `name` when the layout has it; empty text keeps the
    // layout's. True when the text was set.
    bool SetControlText(std::string_view name, std::string_view text);

    // Grows the window (never shrinks it) so that the wrapping label `name` shows its
    // whole text at its laid-out width. Nothing when the layout has no such control.
    void GrowToFitText(std::string_view name);

    kit::Control* mCloseBtn = nullptr;

private:
    SysClosePolicy mSysClosePolicy;
};

// The opener's steps after the inputs are handed over: Create (owner, `name`, popup tool
// window, size from the layout), CenterWindow, `prepare` (texts, captions, focus),
// ShowModal. An owner of 0 or one already gone means no owner. Returns the close code, 0
// when the window could not be created. A window still alive afterwards (a system close
// that ends the program) is destroyed before this returns, so the caller may release it.
int RunModal(DialogFrame& dialog, kit::WindowHandle owner, std::string_view name,
             const std::function<void()>& prepare = {});
