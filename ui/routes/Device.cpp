#include "controller/EqualizerManager.h"
#include "ui/MainWnd.h"
#include "dialogs/LoginWnd.h"
#include "ui/Openers.h"
#include "ui/routes/Routes.h"

namespace routes {

void OnConnectButton(Context& c) { c.em.Connect(true); }

void OnLoginButton(Context& c) {
    ShowLoginWnd(c.wnd.GetHandle(), c.em.GetDeviceLink());
    UpdateLoginButton(c.wnd.GetPaintManager(), *c.em.GetDeviceLink());
}

void OnDeviceComboDoubleClick(Context& c) { c.em.EditDeviceName(); }
void OnDeviceComboSelect(Context& c) { c.em.SetDevice(); }
void OnDeviceNameCommit(Context& c) { c.em.CommitDeviceName(); }

}  // namespace routes
