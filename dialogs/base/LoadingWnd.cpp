#include "dialogs/base/LoadingWnd.h"

CLoadingWnd::CLoadingWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

int ShowLoadingWnd(kit::WindowHandle owner, CLoadingWnd& window) {
    return RunModal(window, owner, CLoadingWnd::kWindowName, [&] { window.FitText(); });
}

BusyWindowHolder::BusyWindowHolder() = default;

BusyWindowHolder::~BusyWindowHolder() = default;

void BusyWindowHolder::Show(kit::WindowHandle owner) {
    Close();
    CLoadingWnd window;
    RunModal(window, owner, CLoadingWnd::kWindowName, [&] {
        window.FitText();
        mCurrent = window.GetHandle();
    });
    // A newer one shown from inside this one's loop stays the current one.
    if (mCurrent == window.GetLastHandle()) mCurrent = 0;
}

void BusyWindowHolder::Close() {
    if (kit::WindowBase* w = kit::WindowFromHandle(Current())) w->Close(1);
    mCurrent = 0;
}

kit::WindowHandle BusyWindowHolder::Current() const {
    // Handles are never reused: a gone window's handle resolves to nothing.
    return mCurrent && kit::WindowFromHandle(mCurrent) ? mCurrent : 0;
}
