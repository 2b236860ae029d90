#include "ui/Openers.h"

#include "controller/EqualizerManager.h"
#include "dialogs/AboutWnd.h"
#include "dialogs/CSAutoWnd.h"
#include "dialogs/KtvWnd.h"
#include "dialogs/LoginWnd.h"
#include "dialogs/MemWrWnd.h"
#include "dialogs/SceneWnd.h"
#include "dialogs/PowerOffDelayWnd.h"
#include "dialogs/PowerOnDelayWnd.h"
#include "dialogs/PreferenceWnd.h"
#include "frame/DebugLog.h"

namespace {

// Dialogs of later parts of the build: the menu entry stays, nothing opens yet.
int NotBuiltYet(const wchar_t* opener) {
    DebugLog(L"%s: not built yet\n", opener);
    return 0;
}

}  // namespace

int ShowAboutWnd(kit::WindowHandle owner, const Profile& profile) { return OpenAboutWnd(owner, profile); }

int ShowAutoCalWnd(kit::WindowHandle owner, EqualizerManager&, Profile&, DeviceLink*) {
    kit::WindowBase* w = kit::WindowFromHandle(owner);
    if (w) w->Minimize();
    const int code = NotBuiltYet(L"ShowAutoCalWnd");
    if (w) w->Restore();
    return code;
}

int ShowCompressorWnd(kit::WindowHandle, EqualizerManager&, DeviceLink*) { return NotBuiltYet(L"ShowCompressorWnd"); }
int ShowCompressorsOnWnd(kit::WindowHandle, Profile&, EqualizerManager&, DeviceLink*) {
    return NotBuiltYet(L"ShowCompressorsOnWnd");
}
int ShowCustomEqWnd(kit::WindowHandle, EqualizerManager&, DeviceLink*) { return NotBuiltYet(L"ShowCustomEqWnd"); }
int ShowKtvWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link) { return OpenKtvWnd(owner, em, link); }
int ShowNoiseGateWnd(kit::WindowHandle, EqualizerManager&, const Profile&, DeviceLink*) {
    return NotBuiltYet(L"ShowNoiseGateWnd");
}
void ShowNoiseThresholdWnd(kit::WindowHandle, EqualizerManager&) { NotBuiltYet(L"ShowNoiseThresholdWnd"); }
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

int ShowUpdateFwWnd(kit::WindowHandle, DeviceLink*, const std::u16string&) {
    // While it runs the window is published in g_UpdateFwWnd (the connection closes it).
    return NotBuiltYet(L"ShowUpdateFwWnd");
}

int OpenMixerWindow(kit::WindowHandle, int, EqualizerManager&) { return NotBuiltYet(L"OpenMixerWnd"); }

void InstallControllerOpeners(EqualizerManager& em) {
    InstallSceneWndOpener(em);
    em.mOpenMemWrWnd = [](kit::WindowHandle owner, DeviceLink* link) { return OpenMemWrWnd(owner, link); };
    em.mOpenMixerWnd = [&em](kit::WindowHandle owner, int source) { return OpenMixerWindow(owner, source, em); };
}
