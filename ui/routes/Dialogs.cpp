#include "controller/EqualizerManager.h"
#include "dialogs/AutoCalWnd.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "ui/MainWnd.h"
#include "ui/Openers.h"
#include "ui/routes/Routes.h"

namespace routes {

void OnCustomEqButton(Context& c) {
    if (CurModelCfg().mENABLE_CUSTOM_EQ) ShowCustomEqWnd(c.wnd.GetHandle(), c.em, c.em.GetDeviceLink());
}

void OnCompressorButton(Context& c) {
    const ModelCfg& m = CurModelCfg();
    if (m.mENABLE_COMPRESSOR || m.mENABLE_COMPRESSOR2) ShowCompressorWnd(c.wnd.GetHandle(), c.em, c.em.GetDeviceLink());
}

void OnMixerButton(Context& c) {
    if (CurModelCfg().mENABLE_MIXER_BUTTON) c.em.ShowMixerWnd();
}

void OnNoiseGateButton(Context& c) {
    ShowNoiseGateWnd(c.wnd.GetHandle(), c.em, c.em.mCurProfile, c.em.GetDeviceLink());
}

void OnNoiseThresholdButton(Context& c) { ShowNoiseThresholdWnd(c.wnd.GetHandle(), c.em); }
void OnDebugButton(Context& c) { c.em.ShowMemWrWnd(); }

void OnCalibrationButton(Context& c) {
    // The dialog; on code 1 the device is read again ("Auto cal finished, need to sync
    // data from dsp again!"): Disconnect, Connect.
    if (CurModelCfg().mENABLE_AUTO_CALIBRATION) RunAutoCalibration(&c.wnd, &c.em);
}

}  // namespace routes
