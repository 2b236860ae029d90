#include "controller/EqualizerManager.h"
#include "ui/MainWnd.h"
#include "dialogs/LoginWnd.h"
#include "link/DeviceLink.h"
#include "ui/Openers.h"
#include "ui/routes/Routes.h"

namespace routes {

void OnConnectButton(Context& c) { c.em.Connect(true); }

void OnLoginButton(Context& c) {
    DeviceLink& link = *c.em.GetDeviceLink();
    // A device that refused the last handshake stays open but was never read back, and
    // queueing is still off: a login it accepts now must connect it again, as the login
    // window after the refusal does, or the window would show nothing and send nothing.
    constexpr std::uint8_t kLoginRefused = 0xF2;
    if (link.IsDeviceOpen() && link.mHandshakeStatus.load() == kLoginRefused)
        ShowLoginAfterRefusal(c.wnd.GetHandle(), c.em);
    else
        ShowLoginWnd(c.wnd.GetHandle(), &link);
    UpdateLoginButton(c.wnd.GetPaintManager(), link);
}

void OnDeviceComboDoubleClick(Context& c) { c.em.EditDeviceName(); }
void OnDeviceComboSelect(Context& c) { c.em.SetDevice(); }
void OnDeviceNameCommit(Context& c) { c.em.CommitDeviceName(); }

}  // namespace routes
