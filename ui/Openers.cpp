#include "ui/Openers.h"

#include "controller/EqualizerManager.h"
#include "dialogs/MemWrWnd.h"
#include "frame/DebugLog.h"

namespace {

// Dialogs of later parts of the build: the menu entry stays, nothing opens yet.
int NotBuiltYet(const wchar_t* opener) {
    DebugLog(L"%s: not built yet\n", opener);
    return 0;
}

}  // namespace

int ShowAboutWnd(kit::WindowHandle, const Profile&) { return NotBuiltYet(L"ShowAboutWnd"); }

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
int ShowKtvWnd(kit::WindowHandle, EqualizerManager&, DeviceLink*) { return NotBuiltYet(L"ShowKtvWnd"); }
int ShowLoginWnd(kit::WindowHandle, DeviceLink*) { return NotBuiltYet(L"ShowLoginWnd"); }
int ShowNoiseGateWnd(kit::WindowHandle, EqualizerManager&, const Profile&, DeviceLink*) {
    return NotBuiltYet(L"ShowNoiseGateWnd");
}
void ShowNoiseThresholdWnd(kit::WindowHandle, EqualizerManager&) { NotBuiltYet(L"ShowNoiseThresholdWnd"); }
int ShowPowerOffDelayWnd(kit::WindowHandle, EqualizerManager&) { return NotBuiltYet(L"ShowPowerOffDelayWnd"); }
int ShowPowerOnDelayWnd(kit::WindowHandle, EqualizerManager&, const Profile&, DeviceLink*) {
    return NotBuiltYet(L"ShowPowerOnDelayWnd");
}
int ShowPreferenceWnd(kit::WindowHandle, EqualizerManager&, DeviceLink*) { return NotBuiltYet(L"ShowPreferenceWnd"); }
int ShowCSAutoWnd(kit::WindowHandle, Profile&, EqualizerManager&, DeviceLink*, CsAutoBlock&) {
    return NotBuiltYet(L"ShowCSAutoWnd");
}

int ShowUpdateFwWnd(kit::WindowHandle, DeviceLink*, const std::u16string&) {
    // While it runs the window is published in g_UpdateFwWnd (the connection closes it).
    return NotBuiltYet(L"ShowUpdateFwWnd");
}

int OpenMixerWindow(kit::WindowHandle, int, EqualizerManager&) { return NotBuiltYet(L"OpenMixerWnd"); }

void InstallControllerOpeners(EqualizerManager& em) {
    em.mOpenMemWrWnd = [](kit::WindowHandle owner, DeviceLink* link) { return OpenMemWrWnd(owner, link); };
    em.mOpenMixerWnd = [&em](kit::WindowHandle owner, int source) { return OpenMixerWindow(owner, source, em); };
}
