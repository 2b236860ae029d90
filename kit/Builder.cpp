/*
 * Turns layout XML into a tree of controls. Build reads the XML through Skin and BuildFromText
 * takes it directly; both clear the shared error text, parse, and hand the document to BuildDoc.
 * That passes the window's settings to the paint manager and lets BuildNode create elements
 * recursively from a table of factories, with the caller's callback as fallback. With a parent,
 * the top-level controls are added to it; without one, the caller receives a single root control.
 */
#include "kit/Builder.h"

#include <tinyxml2.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

#include "kit/Container.h"
#include "kit/PaintManager.h"
#include "kit/Resources.h"
#include "kit/Types.h"
#include "kit/Window.h"

namespace kit {

void RegisterStandardControls();

namespace {

// The map is never destroyed, so it stays usable while other static objects are being torn down at
// exit.
std::map<std::string, ControlFactory>& Factories() {
    static auto* f = new std::map<std::string, ControlFactory>;
    return *f;
}

// True while the kinds are being registered: RegisterControl calls from
// RegisterStandardControls must not wait on the registration they are part of.
bool gRegisteringKinds = false;

void EnsureKinds() {
    static std::once_flag once;
    std::call_once(once, [] {
        // These keys must be written in lower case: emplace bypasses the Lower call in
        // RegisterControl, and lookups search for the lowered tag.
        auto& f = Factories();
        f.emplace("control", [] { return new Control; });
        f.emplace("container", [] { return new Container; });
        f.emplace("verticallayout", [] { return new VerticalLayout; });
        f.emplace("horizontallayout", [] { return new HorizontalLayout; });
        f.emplace("tablayout", [] { return new TabLayout; });
        // The flag covers RegisterControl alone; CreateRegisteredControl must not be called from
        // RegisterStandardControls, as it would wait on the registration in progress.
        gRegisteringKinds = true;
        RegisterStandardControls();
        gRegisteringKinds = false;
    });
}

// Empty after a successful build, since both entry points clear it and only failure paths fill it.
// No lock guards it, so builds must not run on several threads at once.
std::string gLastError;

// Tags that BuildDoc must not take for controls. ApplyWindow reads the Font and Default ones and
// passes over Image.
bool IsWindowSetting(const char* tag) {
    return EqualsNoCase(tag, "Font") || EqualsNoCase(tag, "Default") || EqualsNoCase(tag, "Image");
}

void ApplyWindow(const tinyxml2::XMLElement* win, PaintManager* m) {
    if (!m) return;
    // The skin's shared declarations first; the layout's own ones replace them.
    for (const SharedFont& f : Skin::SharedFonts()) m->AddFont(f.id, f.face, f.size, f.bold, f.underline, f.italic, f.isDefault);
    for (const auto& [cls, list] : Skin::SharedDefaults()) m->AddDefaultAttributeList(cls, list);
    for (const tinyxml2::XMLAttribute* a = win->FirstAttribute(); a; a = a->Next()) {
        const std::string_view n = a->Name(), v = a->Value();
        // A value that does not parse is ignored and leaves the manager's setting as it was.
        Size s;
        Rect r;
        Color c;
        if (EqualsNoCase(n, "size")) { if (ParseSize(v, s)) m->SetInitSize(s); }
        else if (EqualsNoCase(n, "mininfo")) { if (ParseSize(v, s)) m->SetSkinMinInfo(s); }
        else if (EqualsNoCase(n, "maxinfo")) { if (ParseSize(v, s)) m->SetSkinMaxInfo(s); }
        else if (EqualsNoCase(n, "caption")) { if (ParseRect(v, r)) m->SetCaptionRect(r); }
        else if (EqualsNoCase(n, "sizebox")) { if (ParseRect(v, r)) m->SetSizeBox(r); }
        else if (EqualsNoCase(n, "defaultfontcolor")) { if (ParseColor(v, c)) m->SetDefaultTextColor(c); }
        else if (EqualsNoCase(n, "disabledfontcolor")) { if (ParseColor(v, c)) m->SetDefaultDisabledColor(c); }
    }
    for (const tinyxml2::XMLElement* e = win->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (EqualsNoCase(e->Name(), "Font")) {
            // A missing attribute comes back as null, so the text ones are replaced by "" before
            // use; a missing id counts as 0 and a missing size as 12.
            m->AddFont(e->IntAttribute("id", 0), e->Attribute("name") ? e->Attribute("name") : "",
                       e->IntAttribute("size", 12), ParseBool(e->Attribute("bold") ? e->Attribute("bold") : ""),
                       ParseBool(e->Attribute("underline") ? e->Attribute("underline") : ""),
                       ParseBool(e->Attribute("italic") ? e->Attribute("italic") : ""),
                       ParseBool(e->Attribute("default") ? e->Attribute("default") : ""));
        } else if (EqualsNoCase(e->Name(), "Default")) {
            if (e->Attribute("name") && e->Attribute("value"))
                m->AddDefaultAttributeList(e->Attribute("name"), e->Attribute("value"));
        }
    }
}

Control* CreateFor(const char* tag, IBuilderCallback* cb) {
    // The table is asked first, so a callback sees only tags that have no working factory and
    // cannot override a registered one.
    if (Control* c = CreateRegisteredControl(tag)) return c;
    if (cb) return cb->CreateControl(tag);
    return nullptr;
}

// Builds one element and its subtree; null when its tag is unknown.
Control* BuildNode(const tinyxml2::XMLElement* e, IBuilderCallback* cb, PaintManager* m) {
    Control* c = CreateFor(e->Name(), cb);
    if (!c) {
        std::fprintf(stderr, "kit: unknown control <%s> at line %d skipped\n", e->Name(), e->GetLineNum());
        return nullptr;
    }
    if (m) {
        // Defaults go in before the element's own attributes, so that a value written in the
        // layout is applied last.
        const std::string defaults = m->GetDefaultAttributeList(e->Name());
        if (!defaults.empty()) c->ApplyAttributeList(defaults);
    }
    // The strings belong to the XML document, which is gone once the build returns; a control has
    // to copy whatever it keeps.
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) c->SetAttribute(a->Name(), a->Value());
    auto* box = static_cast<Container*>(c->GetInterface("Container"));
    // Each child is complete with its own subtree before it is added. An unknown child is dropped
    // with everything below it, and its siblings are still built.
    for (const tinyxml2::XMLElement* ch = e->FirstChildElement(); ch; ch = ch->NextSiblingElement()) {
        if (!box) break;  // children of a plain control are ignored
        if (Control* child = BuildNode(ch, cb, m)) box->Add(child);
    }
    return c;
}

Control* BuildDoc(tinyxml2::XMLDocument& doc, IBuilderCallback* cb, PaintManager* m, Container* parent) {
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) {
        gLastError = "no root element";
        return nullptr;
    }
    EnsureKinds();
    if (EqualsNoCase(root->Name(), "Window")) {
        // A layout built into a parent leaves the window's size, fonts and defaults alone.
        if (!parent) ApplyWindow(root, m);
        Control* first = nullptr;
        for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (IsWindowSetting(e->Name())) continue;
            Control* c = BuildNode(e, cb, m);
            if (!c) continue;
            // The first element that can be built ends the search: in a Window holding a Font, an
            // unknown tag and two layouts, the first layout is returned and the second is never
            // created.
            if (!parent) return c;  // one root control
            // A parent that refuses the control has not taken ownership, so it is freed here and
            // the next element gets its turn.
            if (!parent->Add(c)) {
                delete c;
                continue;
            }
            if (!first) first = c;
        }
        if (!first) gLastError = "no control in the layout";
        // With a parent, this is just the first of the controls added; the parent holds the others
        // too.
        return first;
    }
    // A root other than Window is itself the control, and no window settings are applied.
    Control* c = BuildNode(root, cb, m);
    if (c && parent && !parent->Add(c)) {
        delete c;
        c = nullptr;
    }
    if (!c) gLastError = "the root control could not be built";
    return c;
}

}  // namespace

void RegisterControl(std::string_view tag, ControlFactory factory) {
    // The standard kinds must be in place first, so that a program's own factory for the same tag
    // replaces the standard one instead of being overwritten by it later.
    if (!gRegisteringKinds) EnsureKinds();
    Factories()[Lower(tag)] = std::move(factory);
}

Control* CreateRegisteredControl(std::string_view tag) {
    EnsureKinds();
    auto it = Factories().find(Lower(tag));
    // An empty factory counts as none, so registering one for a standard tag hands that tag over
    // to the callback.
    return it == Factories().end() || !it->second ? nullptr : it->second();
}

Control* Builder::Build(std::string_view layout, IBuilderCallback* callback, PaintManager* manager, Container* parent) {
    gLastError.clear();
    const std::string file = Skin::ResolveLayout(layout);
    auto bytes = Skin::ReadFile(file);
    if (!bytes) {
        gLastError = Skin::LastError();
        return nullptr;
    }
    tinyxml2::XMLDocument doc;
    // The size is passed explicitly, so the bytes need no terminating NUL.
    if (doc.Parse(reinterpret_cast<const char*>(bytes->data()), bytes->size()) != tinyxml2::XML_SUCCESS) {
        gLastError = Skin::XmlError(file, doc);
        return nullptr;
    }
    return BuildDoc(doc, callback, manager, parent);
}

Control* Builder::BuildFromText(std::string_view xml, IBuilderCallback* callback, PaintManager* manager,
                                Container* parent) {
    gLastError.clear();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        gLastError = Skin::XmlError("(text)", doc);
        return nullptr;
    }
    return BuildDoc(doc, callback, manager, parent);
}

std::string Builder::LastError() { return gLastError; }

}  // namespace kit
