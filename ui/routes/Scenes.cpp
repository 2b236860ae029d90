/*
 * Scene handling for the main window: the auto-save switch, loading an auto-saved slot, and the
 * scene and factory-default menu items. The switch flips a flag kept in the EqualizerManager and
 * starts or stops a window timer to match it. The remaining handlers pass the request to the
 * manager, picking the operation by slot label or item name.
 */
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
    // The flag is the source of truth and the button only mirrors it; a sender of another type, or
    // none, leaves just the look unchanged.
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

void OnAutoSaveSlot(Context& c) {
    if (!c.sender) return;
    const std::string label = c.sender->GetText();
    // The slot's label doubles as the key for loading, so the "--:--" label is not passed on.
    if (label != "--:--") c.em.LoadAutoSaveScene(label);
}

void OnMenuScene(Context& c) {
    EqualizerManager& em = c.em;
    if (c.name == "scene_item_load_scene") em.LoadSenceConfigFromDSP();
    else if (c.name == "scene_item_saveas_scene") em.SaveSenceConfigToDSP();
    else if (c.name == "scene_item_delete_scene") em.DeleteDSPSenceConfig();
    else if (c.name == "scene_item_load_file") em.LoadSenceConfigFromFile();
    else if (c.name == "scene_item_save_file") em.SaveSenceConfigToFile();
    else if (c.name == "scene_item_load_whole") em.LoadWholeConfigFromFile();
    else if (c.name == "scene_item_save_whole") em.SaveWholeConfigToFile();
}

void OnMenuFactoryDefault(Context& c) { c.em.ResetMcuFactoryDefault(); }

}  // namespace routes
