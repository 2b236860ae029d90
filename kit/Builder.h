#pragma once
// Building control trees from XML layouts.
//
// A layout file is <Window ...attributes...> with optional <Font>, <Default> and <Image>
// children and one root control element, or (for sub-layouts) a bare control element.
// Window attributes: size="w,h", mininfo, maxinfo, caption="l,t,r,h", sizebox,
// defaultfontcolor, disabledfontcolor. <Font id="0" name="Arial" size="12" bold="true"
// underline= italic= default="true"/>. <Default name="Button" value="attr list"/>.
//
// Tags are matched without case. Lookup order for a tag: the kit's registered kinds
// (RegisterControl), then the builder callback's CreateControl; an unknown tag is skipped
// with its subtree (said on standard error).
//
// Control kinds register a factory by tag name. The standard kinds in kit/controls/ do
// this in `void kit::RegisterStandardControls()` (kit/controls/Register.cpp), which the
// builder calls once before the first build when that file is part of the library.
#include <functional>
#include <string>
#include <string_view>

namespace kit {

class Container;
class Control;
class IBuilderCallback;
class PaintManager;

using ControlFactory = std::function<Control*()>;
// Process-wide; a later registration of the same tag replaces the earlier one.
void RegisterControl(std::string_view tag, ControlFactory factory);
// The control for a registered tag, or null.
Control* CreateRegisteredControl(std::string_view tag);

class Builder {
public:
    // Builds a layout name ("XML_MSG") or skin file ("xml/x.xml"). With `parent`, the
    // built controls are added to it (in order) and attached to `manager`, so
    // PaintManager::FindControl finds them at once; returns the first built control.
    // Without `parent`, <Window> attributes are applied to `manager` and the root control
    // is returned (not yet attached). Null when the file is missing or malformed.
    static Control* Build(std::string_view layout, IBuilderCallback* callback, PaintManager* manager,
                          Container* parent = nullptr);
    // The same from XML text.
    static Control* BuildFromText(std::string_view xml, IBuilderCallback* callback,
                                  PaintManager* manager, Container* parent = nullptr);
    // The last error text (file, line), for logs and tests.
    static std::string LastError();
};

}  // namespace kit
