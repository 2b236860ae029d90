#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "ui/MainWnd.h"
#include "ui/controls/SButton.h"
#include "ui/routes/Routes.h"

namespace routes {

// Auto-save on: the scene is saved at once and then every minute.
void OnAutoSaveSwitch(Context& c) {
    c.em.mAutoSaveEnabled = !c.em.mAutoSaveEnabled;
    if (auto* b = dynamic_cast<CSButtonUI*>(c.sender)) b->SetSelected(c.em.mAutoSaveEnabled);
    DebugLog(L"enableAutoSave %d\n", c.em.mAutoSaveEnabled ? 1 : 0);
    if (c.em.mAutoSaveEnabled) {
        c.wnd.OnAutoSaveTick();
        c.wnd.SetTimer(STATUS_ATUO_SAVE_TIMER, 60000);
    } else {
        c.wnd.KillTimer(STATUS_ATUO_SAVE_TIMER);
    }
}

}  // namespace routes

namespace routes {

// One auto-save of the live scene.
void AutoSaveNow(EqualizerManager& em) { em.AutoSaveScene(); }

}  // namespace routes
