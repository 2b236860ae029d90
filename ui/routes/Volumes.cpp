// The main window's volume timers. The throttles that arm them and the pending values
// belong to the channel-volume and main-volume concern; until it is built a tick finds
// nothing pending.
#include "controller/EqualizerManager.h"
#include "ui/MainWnd.h"
#include "ui/routes/Routes.h"

namespace routes {

void OnChVolumeCacheTick(CMainWnd& wnd) { (void)wnd; }
void OnMainVolumeCacheTick(CMainWnd& wnd) { (void)wnd; }
// The current channel after a transfer closed the busy window.
void MakeChannelCurrent(EqualizerManager& em, int channel) { em.mCurProfile.mCurChannel = channel; }
// One auto-save of the live scene (the scene concern writes the file).
void AutoSaveNow(EqualizerManager& em) { (void)em; }

}  // namespace routes
