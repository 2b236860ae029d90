// The seven pop-up menus of the main window. Each opens under (or above) its button,
// built from its menu file; items are adjusted by the model and the live scene.
#include <cstdio>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "kit/PaintManager.h"
#include "kit/controls/Menu.h"
#include "model/SpeakerType.h"

namespace {

// One row of the advance menu: the item's name in the menu file and the test that decides whether
// the current model offers it. The lambdas capture nothing, so they convert to plain function
// pointers.
struct AdvanceItem {
    const char* name;
    bool (*visible)(const ModelCfg&);
};

// Every item the main window routes, with the switch that offers it.
const AdvanceItem kAdvanceItems[] = {
    {"advance_item_autocal", [](const ModelCfg& m) { return m.mENABLE_AUTO_CALIBRATION; }},
    {"advance_item_mixer", [](const ModelCfg& m) { return m.mENABLE_INPUT_MIXER || m.mENABLE_MIXER_BUTTON; }},
    {"advance_item_noise_threshold", [](const ModelCfg& m) { return m.mENABLE_NOISE_THRESHOLD; }},
    {"advance_item_compressors_on",
     [](const ModelCfg& m) { return m.mENABLE_COMPRESSOR || m.mENABLE_COMPRESSOR2 || m.mENABLE_COMPRESSOR_ON; }},
    {"advance_item_poweron_delay", [](const ModelCfg&) { return true; }},
    {"advance_item_poweroff_delay", [](const ModelCfg& m) { return m.mENABLE_POWEROFF_DELAY; }},
    {"advance_item_ktv", [](const ModelCfg& m) { return m.mENABLE_KTV; }},
    {"advance_item_cs_auto", [](const ModelCfg& m) { return m.mENABLE_CS_AUTO; }},
};

// The index is the input source number that mInputSource and SourceInputCount use, so the order
// must not change. ShowSourceMenu also relies on 7 being the UDP item and 8 the SCP item.
const char* const kSourceItems[kInputSources] = {"source_item_opt", "source_item_coax", "source_item_bt",
                                                 "source_item_aux", "source_item_low",  "source_item_hi",
                                                 "source_item_dmp", "source_item_udp", "source_item_scp",
                                                 "source_item_a2b"};

// Headings that open sub-menus. They need their opening side set separately, because the loop over
// speaker types reaches only items that have a type key.
const char* const kOutputGroups[] = {"output_menu_front", "output_menu_front_left", "output_menu_front_right",
                                     "output_menu_rear",  "output_menu_rear_left",  "output_menu_rear_right",
                                     "output_menu_center", "output_menu_subwoof"};

// Types of the brand output-type set, handled only by models that use it.
bool IsBrandKey(const char* key) {
    // The view makes == compare characters, not pointers. `key` must not be null, so callers test
    // that first.
    const std::string_view k(key);
    return k == "output_menu_front_center_all_freq" || k == "output_menu_rear_left_mid_freq" ||
           k == "output_menu_rear_right_mid_freq" || k == "output_menu_rear_center_all_freq" ||
           k == "output_menu_center_all_freq";
}

}  // namespace

// Uses the same tests as ShowAdvanceMenu, so the answer matches what the menu would show. The
// power-on delay row accepts any model, so this is true while that row is in the table.
bool EqualizerManager::AdvanceMenuHasItems() {
    const ModelCfg& m = CurModelCfg();
    for (const AdvanceItem& item : kAdvanceItems)
        if (item.visible(m)) return true;
    return false;
}

// m_pMenuWnd owns the menu, so a pointer returned by OpenMenu is good only until this runs, which
// includes the next OpenMenu.
void EqualizerManager::CloseMenu() {
    if (m_pMenuWnd && m_pMenuWnd->IsOpen()) m_pMenuWnd->CloseMenu();
    m_pMenuWnd.reset();
}

namespace {

// Where the menu sits relative to its button. The "above" places leave a small gap; the "below"
// places touch the button's lower edge.
enum class Place { BelowLeft, BelowRight, AboveLeft, AboveLeftOrRight };

// Opens `file` for `button` of the main window; null when the button or the window is
// missing or the file holds no menu.
kit::MenuWnd* OpenMenu(EqualizerManager& em, const char* button, const char* file, Place place) {
    // The old menu goes before any check, so a failed open leaves no menu at all instead of the
    // previous one.
    em.CloseMenu();
    kit::Control* b = em.Ctl(button);
    kit::WindowBase* owner = kit::WindowFromHandle(em.GetMainWnd());
    if (!b || !owner) return nullptr;
    const kit::Rect r = b->GetPos();
    kit::Point pt;
    kit::MenuAnchor anchor = kit::MenuAnchor::TopLeft;
    const int gap = em.GetPaintManager() ? em.GetPaintManager()->Scale(4) : 4;
    switch (place) {
    case Place::BelowLeft:
        pt = {r.left, r.bottom};
        break;
    case Place::BelowRight:
        pt = {r.right, r.bottom};
        anchor = kit::MenuAnchor::TopRight;
        break;
    case Place::AboveLeft:
        pt = {r.left, r.top - gap};
        anchor = kit::MenuAnchor::BottomLeft;
        break;
    case Place::AboveLeftOrRight: {
        // Buttons in the right half align the menu to their right edge so that it extends towards
        // the middle. With a client width of 1000, a button starting at 500 is right-aligned and
        // one at 499 left-aligned.
        const int half = em.GetPaintManager() ? em.GetPaintManager()->GetClientSize().cx / 2 : 0;
        if (r.left >= half) {
            pt = {r.right, r.top - gap};
            anchor = kit::MenuAnchor::BottomRight;
        } else {
            pt = {r.left, r.top - gap};
            anchor = kit::MenuAnchor::BottomLeft;
        }
        break;
    }
    }
    auto menu = std::make_unique<kit::MenuWnd>();
    // The point is in client coordinates and must be converted to screen coordinates. The menu is
    // stored in the manager only after Init succeeds; on failure the local pointer destroys it and
    // m_pMenuWnd stays null.
    if (!menu->Init(owner, file, owner->ClientToScreen(pt), anchor, em.mMenuCheckMap)) return nullptr;
    em.m_pMenuWnd = std::move(menu);
    return em.m_pMenuWnd.get();
}

// Accepts null so that the result of OpenMenu can be passed straight in.
void Show(kit::MenuWnd* menu) {
    if (menu) menu->Show();
}

}  // namespace

void EqualizerManager::ShowAdvanceMenu() {
    kit::MenuWnd* menu = OpenMenu(*this, "btn_advance", "xml/advance_menu.xml", Place::BelowLeft);
    if (!menu) return;
    const ModelCfg& m = CurModelCfg();
    // Items missing from the menu file are skipped. Hidden items are disabled as well.
    for (const AdvanceItem& item : kAdvanceItems)
        if (kit::MenuElement* e = menu->FindItem(item.name)) {
            e->SetVisible(item.visible(m));
            e->SetEnabled(item.visible(m));
        }
    Show(menu);
}

// Icon and enabled state are independent: the icon follows IsSpeakerTypeUsed for the type, while
// enabling depends on whether this particular output may take it.
void EqualizerManager::SetOutputMenuItem(kit::MenuElement* item, const char* key, int channel) {
    if (!item) return;
    const std::int32_t t = SpeakerTypeFromMenuKey(key);
    item->SetIcon(mCurProfile.IsSpeakerTypeUsed(t) ? "right.png" : "");
    item->SetEnabled(mCurProfile.CanAssignSpeakerType(t, channel));
    item->SetIconSize({18, 18});
    // Outputs of the right half open their sub-menus towards the window's middle.
    if (channel >= CurModelCfg().mOUT_CHANNEL_NUMBER / 2) item->SetSubMenuToLeft(true);
}

void EqualizerManager::ShowOutputMenu(int channel) {
    if (channel < 0 || channel >= CurModelCfg().mOUT_CHANNEL_NUMBER) return;
    // Remembers which output the menu was opened for, as the item names themselves carry no output
    // number.
    mMenuChannel = channel;
    char button[40];
    std::snprintf(button, sizeof button, "ch_output_btn_%d", channel);
    kit::MenuWnd* menu = OpenMenu(*this, button, "xml/output_menu.xml", Place::BelowLeft);
    if (!menu) return;
    // Integer division puts the middle output of an odd count in the right half: with 5 outputs,
    // channels 2 to 4 open inward.
    const bool inward = channel >= CurModelCfg().mOUT_CHANNEL_NUMBER / 2;
    for (const char* group : kOutputGroups)
        if (kit::MenuElement* e = menu->FindItem(group)) e->SetSubMenuToLeft(inward);
    for (std::int32_t t = 1; t <= 28; ++t) {
        const char* key = SpeakerTypeMenuKey(t);
        // The null test must come first, because IsBrandKey reads the text. Brand items skipped
        // here keep the state the menu file gives them.
        if (!key || (IsBrandKey(key) && !CurModelCfg().mUSE_BREVIK_OUTPUT_TYPE)) continue;
        SetOutputMenuItem(menu->FindItem(key), key, channel);
    }
    Show(menu);
}

void EqualizerManager::ShowLinkGroupMenu(int channel) {
    mMenuChannel = channel;
    char button[40];
    std::snprintf(button, sizeof button, "ch_synchronize_%d", channel);
    // An output without such a button makes OpenMenu return null, and nothing is shown.
    Show(OpenMenu(*this, button, "xml/link_group_menu.xml", Place::AboveLeftOrRight));
}

void EqualizerManager::ShowDelayLinkGroupMenu(int channel) {
    mMenuChannel = channel;
    char button[40];
    std::snprintf(button, sizeof button, "delay_link_%d", channel);
    Show(OpenMenu(*this, button, "xml/delay_link_group_menu.xml", Place::AboveLeft));
}

void EqualizerManager::ShowOptionMenu() {
    kit::MenuWnd* menu = OpenMenu(*this, "btn_option", "xml/option_menu.xml", Place::BelowRight);
    if (!menu) return;
    // Resetting needs a connected device, so the item stays visible but greyed without one.
    if (kit::MenuElement* e = menu->FindItem("option_item_reset_default")) e->SetEnabled(mDeviceLink.IsDeviceOpen());
    // Russian and German are loaded only for the models that offer them; an item for a
    // language that is not loaded would do nothing.
    const ModelCfg& m = CurModelCfg();
    if (kit::MenuElement* e = menu->FindItem("option_item_language_ru")) e->SetVisible(m.mENABLE_RUSSIA);
    if (kit::MenuElement* e = menu->FindItem("option_item_language_de")) e->SetVisible(m.mENABLE_DEUTSCH);
    Show(menu);
}

void EqualizerManager::ShowSceneMenu() {
    kit::MenuWnd* menu = OpenMenu(*this, "btn_scene", "xml/scene_menu.xml", Place::BelowRight);
    if (!menu) return;
    // These three scene items follow the device connection; other items keep the state from the
    // menu file.
    for (const char* name : {"scene_item_load_scene", "scene_item_saveas_scene", "scene_item_delete_scene"})
        if (kit::MenuElement* e = menu->FindItem(name)) e->SetEnabled(mDeviceLink.IsDeviceOpen());
    Show(menu);
}

void EqualizerManager::ShowSourceMenu() {
    kit::MenuWnd* menu = OpenMenu(*this, "btn_source", "xml/source_menu.xml", Place::BelowLeft);
    if (!menu) return;
    const ModelCfg& m = CurModelCfg();
    for (int k = 0; k < kInputSources; ++k) {
        kit::MenuElement* e = menu->FindItem(kSourceItems[k]);
        if (!e) continue;
        const int count = mCurProfile.SourceInputCount(k);
        bool visible = count > 0;
        // With the USB option, UDP and SCP exclude each other: mUsbUdpOrScp true shows SCP, false
        // shows UDP. A source with no inputs stays hidden whatever the flag says.
        if (visible && m.mSUPPORT_USB_DEVICE_OPTION) {
            if (k == 7) visible = !mUsbUdpOrScp;
            if (k == 8) visible = mUsbUdpOrScp;
        }
        e->SetVisible(visible);
        // Set for each item found, so exactly the source in use carries the check and the icon.
        const bool current = k == mCurProfile.mInputSource;
        e->SetChecked(current);
        e->SetIcon(current ? "right.png" : "");
    }
    Show(menu);
}
