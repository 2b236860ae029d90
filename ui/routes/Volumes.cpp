// Main volume, ACC delay, the input source and routing, and the device-wide switches.
#include "controller/EqualizerManager.h"
#include "frame/ModelCfg.h"
#include "ui/routes/Routes.h"

namespace routes {

// The slider and edit handlers pass no value on, unlike the step handlers, which pass the
// direction.
void OnMainVolumeSlider(Context& c) { c.em.SetMainVolumeSlider(); }
void OnAccSlider(Context& c) { c.em.SetAccSlider(); }
void StepMainVolume(Context& c) { c.em.SetMainVolumeUp(c.up != 0); }
void StepAcc(Context& c) { c.em.SetAccUp(c.up != 0); }
void CommitMainVolume(Context& c) { c.em.SetMainVolumeEdit(); }
void CommitAcc(Context& c) { c.em.SetAccEdit(); }
void OnMainMute(Context& c) { c.em.SetMainMute(); }
void OnAutoOn(Context& c) {
    // Models without this feature ignore the event, so nothing is sent to the manager;
    // OnNoiseSwitch is guarded in the same way by its own flag.
    if (CurModelCfg().mENABLE_AUTO_ON) c.em.SetDspOnOff(false);
}
void OnNoiseSwitch(Context& c) {
    if (CurModelCfg().mENABLE_NOISE_SWITCH) c.em.ToggleNoiseThreshold();
}
// A routing cell needs two coordinates, so this handler reads c.input besides c.idx.
void OnRouting(Context& c) { c.em.SetInputIn(c.input, c.idx); }
void OnSourceCombo(Context& c) { c.em.SetInputSource(); }
// The toggles from here on carry no target state: two clicks make two calls, and the manager
// decides what each one does.
void OnAmp(Context& c) { c.em.ToggleAmp(); }
void OnRemOut1(Context& c) { c.em.ToggleRemOut1(); }
void OnRemOut2(Context& c) { c.em.ToggleRemOut2(); }
void OnSpkOhm(Context& c) { c.em.ToggleSpkOhm(); }
void OnSpkOhm13(Context& c) { c.em.ToggleSpkOhm13(); }
void OnSpkOhm21(Context& c) { c.em.ToggleSpkOhm21(); }
void OnNoiseGateSwitch(Context& c) { c.em.ToggleNoiseGate(); }

}  // namespace routes
