// The output strips: channel buttons and pages, bridge, show, mute, phase, solo, links,
// volume and delay.
#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "ui/routes/Routes.h"

namespace routes {

namespace {
// Read afresh for each event, so the handlers for the current channel follow the selection, while
// the others take their channel from c.idx.
int Cur(Context& c) { return c.em.mCurProfile.mCurChannel; }
}  // namespace

void OnChannelPage0(Context& c) { c.em.SelectChannelPage(0); }
void OnChannelPage1(Context& c) { c.em.SelectChannelPage(1); }
void OnChannelButton(Context& c) { c.em.SetCurChannelChange(c.idx); }
void OnBridgeButton(Context& c) { c.em.ToggleChBridge(c.idx); }
void OnBridgeBox(Context& c) { c.em.OnChBridgeClick(c.idx); }
void OnChShow(Context& c) { c.em.SetChShow(c.idx); }

void OnCurrentChMute(Context& c) {
    // The button's selected state goes into the profile first, because SetChMuteOption is given
    // only the channel number.
    c.em.mCurProfile.mChannels[Cur(c)].mute = look::IsSelected(c.sender);
    c.em.SetChMuteOption(Cur(c));
}
void OnChMute(Context& c) {
    c.em.mCurProfile.mChannels[c.idx].mute = look::IsSelected(c.sender);
    c.em.SetChMuteOption(c.idx);
}
void OnCurrentChPhase(Context& c) { c.em.OnChPhaseClick(Cur(c)); }
void OnChPhase(Context& c) { c.em.OnChPhaseClick(c.idx); }
void OnChSolo(Context& c) { c.em.OnChSoloClick(c.idx); }

void OnChLinkButton(Context& c) {
    const ModelCfg& m = CurModelCfg();
    // Models without link buttons ignore the event, whatever their group setting.
    if (!m.mHAS_LINK_SEL_CH_BUTTON) return;
    if (m.mHAS_LINK_GROUP) {
        // Remembered for OnMenuLinkGroup, which receives the chosen group in idx and needs the
        // channel from here.
        c.em.mMenuChannel = c.idx;
        c.em.ShowLinkGroupMenu(c.idx);
    } else {
        // Without a group menu the button is a toggle between group 0 and group 1: a channel in
        // group 0 moves to 1, and one in any other group returns to 0.
        c.em.OnChSynchronize(c.idx, c.em.mCurProfile.mLinkGroup[c.idx] == 0 ? 1 : 0);
    }
}

void OnCurrentChVolumeSlider(Context& c) {
    DebugLog(L"on volume silder %S valuechanged index %d\n", c.name, Cur(c));
    c.em.SetChVolumeSlider(Cur(c), true, false, false);
}
void OnChVolumeSlider(Context& c) { c.em.SetChVolumeSlider(c.idx, true, false, false); }
void OnChDelaySlider(Context& c) {
    DebugLog(L"on delay silder %S valuechanged index %d\n", c.name, c.idx);
    c.em.SetChDelaySlider(c.idx);
}
// Any nonzero c.up steps upward and zero steps downward; the volume and delay steps below read it
// the same way.
void StepCurrentChVolume(Context& c) { c.em.SetChVolumeUp(Cur(c), c.up != 0); }
void StepChVolume(Context& c) { c.em.SetChVolumeUp(c.idx, c.up != 0); }
void StepChDelay(Context& c) { c.em.SetChDelayUp(c.idx, c.up != 0); }
void CommitCurrentChVolume(Context& c) { c.em.SetChVolumeFromEdit(Cur(c), false); }
void CommitChVolume(Context& c) { c.em.SetChVolumeFromEdit(c.idx, false); }
void CommitChDelay(Context& c) { c.em.SetChDelayEdit(c.idx); }

// Focus on a delay box brings up that channel's slider; OnOtherFocus is the counterpart that hides
// them all.
void OnDelayEditFocus(Context& c) { c.em.ShowChDelaySlider(c.idx); }
void OnOtherFocus(Context& c) {
    (void)c;
    // Nothing from the context is needed, since the sliders of all channels are hidden together.
    DebugLog(L"on mSliderChDelay SetVisible false\n");
    c.em.HideAllChDelaySliders();
}
void OnStripFocus(Context& c) { c.em.ActivateChEnable(c.idx); }
void OnDelayUnit(Context& c) { c.em.OnChDelayUnitChanged(); }

}  // namespace routes
