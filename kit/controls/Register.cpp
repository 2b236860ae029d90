// The standard control kinds, by the tags the skin's layouts use.
#include "kit/Builder.h"
#include "kit/controls/Button.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Label.h"
#include "kit/controls/List.h"
#include "kit/controls/Menu.h"
#include "kit/controls/Slider.h"

namespace kit {

// Ties each layout tag to a factory that makes a fresh control on every call and keeps no
// reference to it. It has to run before a layout that uses these tags is built.
void RegisterStandardControls() {
    RegisterControl("Label", [] { return new Label; });
    // This tag has no class of its own: it yields a Label that wraps from the top left. The style
    // is set before the control is handed out, so later attributes can still change it.
    RegisterControl("Text", [] {
        auto* l = new Label;
        l->SetTextStyle(DT_LEFT | DT_TOP | DT_WORDBREAK);
        return l;
    });
    RegisterControl("Button", [] { return new Button; });
    RegisterControl("Option", [] { return new Option; });
    RegisterControl("CheckBox", [] { return new CheckBox; });
    RegisterControl("Edit", [] { return new Edit; });
    RegisterControl("Progress", [] { return new Progress; });
    RegisterControl("Slider", [] { return new Slider; });
    RegisterControl("Combo", [] { return new Combo; });
    RegisterControl("ListLabelElement", [] { return new ListLabelElement; });
    RegisterControl("List", [] { return new List; });
    RegisterControl("ScrollVerticalLayout", [] { return new ScrollVerticalLayout; });
    // The tag makes the column inside a menu; the window around it, MenuWnd, is not a control.
    RegisterControl("Menu", [] { return new MenuLayout; });
    RegisterControl("MenuElement", [] { return new MenuElement; });
}

}  // namespace kit
