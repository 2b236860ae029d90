#pragma once
// Program resources and the skin.
//
// Program resources are files embedded in the executable at build time (CMake:
// korvel_embed_resources / korvel_embed_file) and found by type and name ("ZIPRES",
// "IDR_Vantrel"). Registration happens in static initialisers of the generated sources.
//
// The skin is a password-protected zip held in memory (the kit keeps its own copy of the
// bytes), or, without an archive, a folder on disk. Names inside it use '/' or '\'
// (normalised) and are matched without regard to case. The resource list
// ("xml\res.xml") maps layout names to files, and may declare fonts and default
// attribute lists shared by every window (a layout's own declarations win):
//     <Resources>
//       <Layout name="XML_MAIN" file="xml/main.xml"/>
//       <Font id="0" name="Arial" size="12" bold="false" default="true"/>
//       <Default name="Button" value="textcolor=&quot;#FF000000&quot;"/>
//     </Resources>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

namespace kit {

// ---- embedded program resources ----
void RegisterResource(std::string_view type, std::string_view name, const std::uint8_t* data,
                      std::size_t size);
// Empty span when there is no such resource (or it is empty).
std::span<const std::uint8_t> FindResource(std::string_view type, std::string_view name);
// The password an archive resource was packed with at build time ("" when none).
std::string EmbeddedPassword(std::string_view name);

// The program's own folder, ending in '/'.
std::string GetInstancePath();

// ---- the skin ----
struct SharedFont {
    int id = 0;
    std::string face;
    int size = 12;
    bool bold = false, underline = false, italic = false, isDefault = false;
};

class Skin {
public:
    static std::vector<SharedFont> SharedFonts();
    static std::vector<std::pair<std::string, std::string>> SharedDefaults();  // class, list
    // Takes a copy of `bytes`. False when the bytes are not a zip archive.
    static bool SetZip(std::span<const std::uint8_t> bytes, std::string_view password);
    // A folder used when no archive is set (also the base of relative names).
    static void SetResourcePath(std::string_view folder);
    static bool HasZip();
    // Loads the resource list from the skin. False when missing or malformed.
    static bool LoadResourceList(std::string_view file = "xml\\res.xml");
    // The file of a layout name ("XML_MAIN"), or the name itself when the list has none.
    static std::string ResolveLayout(std::string_view name);
    // The bytes of a skin file; nullopt when missing, unreadable or the password is wrong.
    static std::optional<std::vector<std::uint8_t>> ReadFile(std::string_view name);
    // Why this thread's last ReadFile or LoadResourceList failed: the entry missing from
    // the archive, the archive password wrong, the file unreadable, an XML error and its
    // line.
    static std::string LastError();
    // "file, line N: XML_ERROR_..." for a document that did not parse.
    static std::string XmlError(std::string_view file, const tinyxml2::XMLDocument& doc);
    // Releases the shared images and fonts (end of a build pass).
    static void Term();
    // Forgets archive, folder and resource list too.
    static void Reset();
    static std::string Normalise(std::string_view name);  // '\' -> '/', no leading "./"
};

}  // namespace kit
