/*
 * Button handlers open pop-up menus through the EqualizerManager, and menu handlers carry out the
 * choice made there. A menu opened for one channel needs two events: the button stores its channel
 * in mMenuChannel, and the later choice reads it back, because by then the context describes the
 * menu item. Other choices go straight to the manager or open a dialog owned by the main window.
 */
#include <cstdlib>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "ui/MainWnd.h"
#include "ui/Openers.h"
#include "ui/routes/Routes.h"

namespace routes {

void OnOutputTypeButton(Context& c) {
    // Stored before the menu is shown, so that OnMenuOutputType finds the right channel when an
    // item is picked.
    c.em.mMenuChannel = c.idx;
    c.em.ShowOutputMenu(c.idx);
}

void OnDelayLinkButton(Context& c) {
    if (!CurModelCfg().mHAS_LINK_SEL_CH_BUTTON) return;
    c.em.mMenuChannel = c.idx;
    c.em.ShowDelayLinkGroupMenu(c.idx);
}

void OnOptionButton(Context& c) { c.em.ShowOptionMenu(); }
void OnSceneButton(Context& c) { c.em.ShowSceneMenu(); }
void OnAdvanceButton(Context& c) { c.em.ShowAdvanceMenu(); }
void OnSourceButton(Context& c) { c.em.ShowSourceMenu(); }

// An output type for the channel the menu was opened for, and for its bridged twin.
void OnMenuOutputType(Context& c) {
    const int ch = c.em.mMenuChannel;
    c.em.SetOutputValue(ch, c.name.c_str(), false);
    const int pair = ch / 2;
    // Twins are an even channel and the odd one after it: channel 5 gives pair 2 and twin 5 ^ 1 =
    // 4, while channel 4 gives twin 5. The range test has to precede the mBridge lookup, since a
    // channel may lie beyond the last bridge pair.
    if (pair >= 0 && pair < kBridgePairs && c.em.mCurProfile.mBridge[pair]) c.em.SetOutputValue(ch ^ 1, c.name.c_str(), false);
}

void OnMenuLinkGroup(Context& c) {
    DebugLog(L"%d: %S\n", c.em.mMenuChannel, c.name);
    // Here idx is the chosen link group, not a channel; the channel is the one OnChLinkButton
    // stored.
    c.em.OnChSynchronize(c.em.mMenuChannel, c.idx);
}

void OnMenuDelayLinkGroup(Context& c) {
    DebugLog(L"%d: %S\n", c.em.mMenuChannel, c.name);
    c.em.OnChDelayLink(c.em.mMenuChannel, c.idx);
}

void OnMenuSource(Context& c) {
    DebugLog(L"source:%d\n", c.idx);
    c.em.SetInputSourceTo(c.idx);
}

void OnMenuFirmwareUpgrade(Context& c) { ShowUpdateFwWnd(c.wnd.GetHandle(), c.em); }

void OnMenuPreference(Context& c) { ShowPreferenceWnd(c.wnd.GetHandle(), c.em, c.em.GetDeviceLink()); }
void OnMenuAbout(Context& c) { ShowAboutWnd(c.wnd.GetHandle(), c.em.mCurProfile); }

void OnMenuAdvance(Context& c) {
    const ModelCfg& m = CurModelCfg();
    const kit::WindowHandle owner = c.wnd.GetHandle();
    DeviceLink* link = c.em.GetDeviceLink();
    // Autocalibration reuses the button's handler with the same context. With the flag off, the
    // name matches nothing below and the click has no effect.
    if (m.mENABLE_AUTO_CALIBRATION && c.name == "advance_item_autocal") {
        OnCalibrationButton(c);
        return;
    }
    if (c.name == "advance_item_mixer") c.em.ShowMixerWnd();
    else if (c.name == "advance_item_noise_threshold") ShowNoiseThresholdWnd(owner, c.em);
    else if (c.name == "advance_item_compressors_on") ShowCompressorsOnWnd(owner, c.em.mCurProfile, c.em, link);
    else if (c.name == "advance_item_poweron_delay") ShowPowerOnDelayWnd(owner, c.em, c.em.mCurProfile, link);
    else if (c.name == "advance_item_poweroff_delay" && m.mENABLE_POWEROFF_DELAY) ShowPowerOffDelayWnd(owner, c.em);
    else if (c.name == "advance_item_ktv" && m.mENABLE_KTV) ShowKtvWnd(owner, c.em, link);
    else if (c.name == "advance_item_cs_auto" && m.mENABLE_CS_AUTO)
        ShowCSAutoWnd(owner, c.em.mCurProfile, c.em, link, c.em.mCsAuto);
}

}  // namespace routes
