#pragma once
// Small, null-safe control operations of the controller: every one skips a control the
// skin lacks and never notifies (programmatic changes are silent).
#include <cmath>
#include <string>
#include <string_view>

#include "kit/Control.h"
#include "kit/controls/Button.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Slider.h"

namespace look {

inline void SetText(kit::Control* c, std::string_view text) {
    if (c) c->SetText(text);
}
inline void SetVisible(kit::Control* c, bool on) {
    if (c) c->SetVisible(on);
}
inline void SetEnabled(kit::Control* c, bool on) {
    if (c) c->SetEnabled(on);
}
inline void SetTextColor(kit::Control* c, kit::Color color) {
    if (c) c->SetTextColor(color);
}
inline void SetBkColor(kit::Control* c, kit::Color color) {
    if (c) c->SetBkColor(color);
}
// Options take the selection without "selectchanged"; other buttons keep it as a state bit
// (the selected-state button paints from it).
inline void SetSelectedState(kit::Control* c, bool on) {
    if (!c) return;
    if (auto* o = dynamic_cast<kit::Option*>(c)) {
        o->Selected(on, false);
    } else {
        c->SetStateBits(kit::kStateSelected, on);
        c->Invalidate();
    }
}
inline bool IsSelected(kit::Control* c) {
    if (!c) return false;
    if (auto* o = dynamic_cast<kit::Option*>(c)) return o->IsSelected();
    return (c->GetState() & kit::kStateSelected) != 0;
}
inline kit::Slider* AsSlider(kit::Control* c) { return dynamic_cast<kit::Slider*>(c); }
inline void SetSliderValue(kit::Control* c, int v) {
    if (auto* s = AsSlider(c)) s->SetValue(v);
}
inline void ComboSelect(kit::Control* c, int index) {
    if (auto* combo = dynamic_cast<kit::Combo*>(c)) combo->SelectItem(index, false, false);
}
inline bool Activate(kit::Control* c) { return c && c->Activate(); }

}  // namespace look
