/*
 * Asks the FontSystem callbacks whether both carried faces are present and, if not, hands each
 * font's resource bytes to the installer; failures only reach the log.
 */
#include "frame/Fonts.h"

#include <string>

#include "frame/DebugLog.h"

void EnsureCarriedFonts(const ModelCfg& model, const FontSystem& sys) {
    if (!model.mNEED_NIMBUS_FONT) return;
    // An unset callback counts as not installed.
    auto installed = [&](const char* face) { return sys.isFontInstalled && sys.isFontInstalled(face); };
    // With just one face present this fails, and the loop below installs both without rechecking
    // either.
    if (installed(kCarriedFonts[0].face) && installed(kCarriedFonts[1].face)) {
        DebugLog(L"NimbusSan & Ext installed\n");
        return;
    }
    DebugLog(L"NimbusSan & Ext not installed\n");
    // A per-user installation needs no elevation: the user always has the rights here.
    DebugLog(L"running as admin and install font\n");
    for (const CarriedFont& font : kCarriedFonts) {
        const auto bytes = sys.resource ? sys.resource(font.resource) : std::nullopt;
        // A missing or empty resource skips this font alone.
        if (!bytes || bytes->empty()) {
            DebugLog(L"font resource %S missing\n", font.resource);
            continue;
        }
        if (!sys.install || !sys.install(font.fileName, *bytes))
            DebugLog(L"install font %S failed: cannot write %S\n", font.face, font.fileName);
    }
}
