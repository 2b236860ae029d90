#pragma once
// Handlers of the main window's routing table (ui/MainWndRoutes.cpp), by concern:
//   Device.cpp     connection, device list and nickname, login
//   Strips.cpp     channel pages, channel buttons, link buttons
//   Eq.cpp         the EQ table's edits and the graph
//   Menus.cpp      the buttons that open pop-up menus, and the menus' choices
//   Dialogs.cpp    buttons and menu items that open dialogs
//   Scenes.cpp     auto-save
//   Rings.cpp      Left and Right between the edit boxes
//   Language.cpp   the language switch
//   Volumes.cpp    the main window's volume timers
#include <string>
#include <string_view>
#include <functional>

#include "ui/MainWndRoutes.h"

namespace routes {

// Device.cpp
void OnConnectButton(Context& c);
void OnLoginButton(Context& c);
void OnDeviceComboDoubleClick(Context& c);
void OnDeviceComboSelect(Context& c);
void OnDeviceNameCommit(Context& c);
// Strips.cpp
void OnChannelPage0(Context& c);
void OnChannelPage1(Context& c);
void OnPhaseCurveSwitch(Context& c);
// Eq.cpp
void MoveEqFocusOnReturn(Context& c);
void OnWindowSize(Context& c);
// Menus.cpp
void OnOutputTypeButton(Context& c);
void OnDelayLinkButton(Context& c);
void OnOptionButton(Context& c);
void OnSceneButton(Context& c);
void OnAdvanceButton(Context& c);
void OnSourceButton(Context& c);
void OnMenuSource(Context& c);
void OnMenuFirmwareUpgrade(Context& c);
void OnMenuPreference(Context& c);
void OnMenuAbout(Context& c);
void OnMenuAdvance(Context& c);
// Dialogs.cpp
void OnCustomEqButton(Context& c);
void OnCompressorButton(Context& c);
void OnMixerButton(Context& c);
void OnNoiseGateButton(Context& c);
void OnNoiseThresholdButton(Context& c);
void OnDebugButton(Context& c);
void OnCalibrationButton(Context& c);
// Scenes.cpp
void OnAutoSaveSwitch(Context& c);
// Language.cpp
void OnMenuLanguageToggle(Context& c);
void OnMenuLanguage(Context& c);
// Rings.cpp
void MoveFocusAlongRing(Context& c);

// The rings themselves, for the handler and its tests: the edit box that Left (right
// false) or Right leads to from `from`, or "" when `from` is in no ring.
enum class Ring { Standard, Models13To15, Sibling };
struct RingView {
    std::function<bool(const std::string&)> exists, enabled, visible;
};
std::string NextInRing(Ring ring, const std::string& from, bool right, int bands, int channels, const RingView& view);
Ring RingOfModel();

}  // namespace routes

namespace routes {
// Volumes.cpp (timer ticks) and the hand-overs of later concerns.
void OnChVolumeCacheTick(CMainWnd& wnd);
void OnMainVolumeCacheTick(CMainWnd& wnd);
void MakeChannelCurrent(EqualizerManager& em, int channel);
void AutoSaveNow(EqualizerManager& em);
}  // namespace routes
