/*
 * Passes each request to open a dialog on to the function in that dialog's own header, handing
 * over only the inputs the dialog takes and leaving out the rest. Where the dialog answers a close
 * code, it comes back unchanged. InstallControllerOpeners works the other way round: it stores
 * callbacks in the controller, so that the controller can open the memory, mixer, scene and
 * firmware windows.
 */
#include "ui/Openers.h"

#include "controller/EqualizerManager.h"
#include "dialogs/AboutWnd.h"
#include "dialogs/AutoCalWnd.h"
#include "dialogs/CSAutoWnd.h"
#include "dialogs/CompressorWnd.h"
#include "dialogs/CompressorsOnWnd.h"
#include "dialogs/CustomEqWnd.h"
#include "dialogs/ForceUpdateWnd.h"
#include "dialogs/KtvWnd.h"
#include "dialogs/LoginWnd.h"
#include "dialogs/MemWrWnd.h"
#include "dialogs/MixerWnd.h"
#include "dialogs/NoiseGateWnd.h"
#include "dialogs/NoiseThresholdWnd.h"
#include "dialogs/PowerOffDelayWnd.h"
#include "dialogs/PowerOnDelayWnd.h"
#include "dialogs/PreferenceWnd.h"
#include "dialogs/SceneWnd.h"
#include "frame/DebugLog.h"

int ShowAboutWnd(kit::WindowHandle owner, const Profile& profile) { return OpenAboutWnd(owner, profile); }

// The inner call has two arguments, a window and a controller pointer, so it picks the overload of
// the dialog's header and does not call this function again.
int ShowAutoCalWnd(kit::WindowHandle owner, EqualizerManager& em, Profile&, DeviceLink*) {
    // The dialog takes the controller's live Profile and link itself.
    return ShowAutoCalWnd(kit::WindowFromHandle(owner), &em);
}

int ShowCompressorWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link) {
    return OpenCompressorWnd(owner, em, link);
}
int ShowCompressorsOnWnd(kit::WindowHandle owner, Profile& live, EqualizerManager& em, DeviceLink* link) {
    return OpenCompressorsOnWnd(owner, live, em, link);
}
int ShowCustomEqWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link) { return OpenCustomEqWnd(owner, em, link); }
int ShowKtvWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link) { return OpenKtvWnd(owner, em, link); }
int ShowNoiseGateWnd(kit::WindowHandle owner, EqualizerManager& em, const Profile& copy, DeviceLink* link) {
    return OpenNoiseGateWnd(owner, em, copy, link);
}
void ShowNoiseThresholdWnd(kit::WindowHandle owner, EqualizerManager& em) { OpenNoiseThresholdWnd(owner, em); }
int ShowPowerOffDelayWnd(kit::WindowHandle owner, EqualizerManager& em) { return OpenPowerOffDelayWnd(owner, em); }
// The dialog edits the controller's live Profile itself: a copy would not hold the
// remote-output delay, and the main window's ACC controls show the live value.
int ShowPowerOnDelayWnd(kit::WindowHandle owner, EqualizerManager& em, const Profile&, DeviceLink* link) {
    return OpenPowerOnDelayWnd(owner, em, link);
}
int ShowPreferenceWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink*) { return OpenPreferenceWnd(owner, em); }
int ShowCSAutoWnd(kit::WindowHandle owner, Profile& live, EqualizerManager& em, DeviceLink* link, CsAutoBlock& block) {
    return OpenCSAutoWnd(owner, live, em, link, block);
}

// Shared by direct callers and by the callback that InstallControllerOpeners stores, so both open
// the mixer in the same way.
int OpenMixerWindow(kit::WindowHandle owner, int source, EqualizerManager& em) { return OpenMixerWnd(owner, source, em); }

// Has to run before the controller opens one of these windows.
void InstallControllerOpeners(EqualizerManager& em) {
    InstallSceneWndOpener(em);
    em.mOpenMemWrWnd = [](kit::WindowHandle owner, DeviceLink* link) { return OpenMemWrWnd(owner, link); };
    // The callback keeps a reference to em and is stored in em itself. Copied into another
    // controller it would still open the mixer for this one.
    em.mOpenMixerWnd = [&em](kit::WindowHandle owner, int source) { return OpenMixerWindow(owner, source, em); };
    InstallFirmwareWindows(em);
}
