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
void OnChannelButton(Context& c);
void OnBridgeButton(Context& c);
void OnBridgeBox(Context& c);
void OnChShow(Context& c);
void OnCurrentChMute(Context& c);
void OnChMute(Context& c);
void OnCurrentChPhase(Context& c);
void OnChPhase(Context& c);
void OnChSolo(Context& c);
void OnChLinkButton(Context& c);
void OnCurrentChVolumeSlider(Context& c);
void OnChVolumeSlider(Context& c);
void OnChDelaySlider(Context& c);
void StepCurrentChVolume(Context& c);
void StepChVolume(Context& c);
void StepChDelay(Context& c);
void CommitCurrentChVolume(Context& c);
void CommitChVolume(Context& c);
void CommitChDelay(Context& c);
void OnDelayEditFocus(Context& c);
void OnOtherFocus(Context& c);
void OnStripFocus(Context& c);
void OnDelayUnit(Context& c);
// Eq.cpp
void MoveEqFocusOnReturn(Context& c);
void CommitEqEdit(Context& c);
void OnEqEditFocus(Context& c);
void OnEqSlider(Context& c);
void StepEqFreq(Context& c);
void StepEqQ(Context& c);
void StepEqGain(Context& c);
void StepHpFreq(Context& c);
void StepLpFreq(Context& c);
void CommitHpFreq(Context& c);
void CommitLpFreq(Context& c);
void OnEqType(Context& c);
void OnHpType(Context& c);
void OnLpType(Context& c);
void OnHpSlope(Context& c);
void OnLpSlope(Context& c);
void OnBandEnable(Context& c);
void OnResetEq(Context& c);
void OnBypass(Context& c);
void OnEqMode(Context& c);
void OnPhaseCurveSwitch(Context& c);
void OnGraphPoint(Context& c);
void OnGraphHighPass(Context& c);
void OnGraphLowPass(Context& c);
void OnWindowSize(Context& c);
// Volumes.cpp: main volume, ACC, sources, switches
void OnMainVolumeSlider(Context& c);
void OnAccSlider(Context& c);
void StepMainVolume(Context& c);
void StepAcc(Context& c);
void CommitMainVolume(Context& c);
void CommitAcc(Context& c);
void OnMainMute(Context& c);
void OnAutoOn(Context& c);
void OnNoiseSwitch(Context& c);
void OnRouting(Context& c);
void OnSourceCombo(Context& c);
void OnAmp(Context& c);
void OnRemOut1(Context& c);
void OnRemOut2(Context& c);
void OnSpkOhm(Context& c);
void OnSpkOhm13(Context& c);
void OnSpkOhm21(Context& c);
void OnNoiseGateSwitch(Context& c);
// OutputWide.cpp
void OnResetOutput(Context& c);
void OnLockOutput(Context& c);
void OnLinkOutput(Context& c);
void OnLinkSelect(Context& c);
void OnResetLink(Context& c);
void OnDelayDown(Context& c);
void OnDelayUp(Context& c);
void OnSpeaker(Context& c);
void StepSpeakerDelay(Context& c);
void CommitSpeakerDelay(Context& c);
void CommitSpeakerDelayOnFocusLoss(Context& c);
void OnSpeakerDelayFocus(Context& c);
// Menus.cpp
void OnOutputTypeButton(Context& c);
void OnDelayLinkButton(Context& c);
void OnOptionButton(Context& c);
void OnSceneButton(Context& c);
void OnAdvanceButton(Context& c);
void OnSourceButton(Context& c);
void OnMenuOutputType(Context& c);
void OnMenuLinkGroup(Context& c);
void OnMenuDelayLinkGroup(Context& c);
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
void AutoSaveNow(EqualizerManager& em);
void OnAutoSaveSlot(Context& c);     // click of "autoSave%d": loads the slot's file
void OnMenuScene(Context& c);        // "scene_item_*"
void OnMenuFactoryDefault(Context& c);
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
