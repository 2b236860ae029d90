#pragma once
// Every dialog the main window opens: each creates its window object, hands it its
// inputs, runs it modally over `owner`, releases it once its native window is gone and
// answers the close code (1 confirm, 0 cancel or close, 2 the third button).
// An opener whose dialog is not part of this build yet says so in the log and answers 0.
#include <string>

#include "kit/Window.h"

class DeviceLink;
class EqualizerManager;
class Profile;
struct CsAutoBlock;

int ShowAboutWnd(kit::WindowHandle owner, const Profile& profile);
// The owner is minimised while the calibration runs and restored afterwards.
int ShowAutoCalWnd(kit::WindowHandle owner, EqualizerManager& em, Profile& profile, DeviceLink* link);
int ShowCompressorWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link);
int ShowCompressorsOnWnd(kit::WindowHandle owner, Profile& profile, EqualizerManager& em, DeviceLink* link);
int ShowCustomEqWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link);
int ShowKtvWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link);
// ShowLoginWnd: dialogs/LoginWnd.h
int ShowNoiseGateWnd(kit::WindowHandle owner, EqualizerManager& em, const Profile& profile, DeviceLink* link);
void ShowNoiseThresholdWnd(kit::WindowHandle owner, EqualizerManager& em);
int ShowPowerOffDelayWnd(kit::WindowHandle owner, EqualizerManager& em);
int ShowPowerOnDelayWnd(kit::WindowHandle owner, EqualizerManager& em, const Profile& profile, DeviceLink* link);
int ShowPreferenceWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link);
int ShowCSAutoWnd(kit::WindowHandle owner, Profile& profile, EqualizerManager& em, DeviceLink* link,
                  CsAutoBlock& block);
// The manual firmware window (dialogs/UpdateFwWnd.h); it sets the controller's
// upgrade-window flag while it runs.
int ShowUpdateFwWnd(kit::WindowHandle owner, EqualizerManager& em);
// The mixer (opened through the controller).
int OpenMixerWindow(kit::WindowHandle owner, int source, EqualizerManager& em);

// Gives the controller the openers of the dialogs it opens itself.
void InstallControllerOpeners(EqualizerManager& em);
