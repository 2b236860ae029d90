// Output-wide buttons and the speaker map.
#include "controller/EqualizerManager.h"
#include "frame/ModelCfg.h"
#include "ui/routes/Routes.h"

namespace routes {

void OnResetOutput(Context& c) { c.em.SetOutputReset(); }
void OnLockOutput(Context& c) { c.em.SetOutpuLock(); }
void OnLinkOutput(Context& c) { c.em.SetOutputLink(); }
void OnLinkSelect(Context& c) { c.em.SetOutputLinkBySelection(); }
void OnResetLink(Context& c) { c.em.ClearAllSynchronize(); }

namespace {
// The speaker position of the current channel steps its delay.
void StepCurrentSpeaker(Context& c, bool up) {
    const int t = c.em.mCurProfile.mOutputs[c.em.mCurProfile.mCurChannel];
    if (t > 0) c.em.SetSpeakerDelayUp(t, up);
}
}  // namespace

void OnDelayDown(Context& c) { StepCurrentSpeaker(c, false); }
void OnDelayUp(Context& c) { StepCurrentSpeaker(c, true); }
void OnSpeaker(Context& c) { c.em.SetSpeakerFocus(c.idx); }
void StepSpeakerDelay(Context& c) { c.em.SetSpeakerDelayUp(c.idx, c.up != 0); }
void CommitSpeakerDelay(Context& c) { c.em.SetSpeakerDelayEdit(c.idx); }
// A typed speaker delay is taken on every model, on Return and on leaving the box; a box
// left with the text the program wrote changes nothing.
void CommitSpeakerDelayOnFocusLoss(Context& c) { c.em.SetSpeakerDelayEdit(c.idx); }
void OnSpeakerDelayFocus(Context& c) { c.em.SelectSpeakerChannel(c.idx); }

}  // namespace routes
