#include "frame/Fonts.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "frame/DebugLog.h"

std::filesystem::path DefaultUserFontDir() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return std::filesystem::path(data) / "fonts";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share/fonts";
    return {};
}

bool InstallFontFile(const FontSystem& sys, std::string_view face, std::string_view fileName,
                     std::span<const std::byte> bytes) {
    const std::filesystem::path dir = sys.userFontDir ? sys.userFontDir() : DefaultUserFontDir();
    if (dir.empty() || bytes.empty()) {
        DebugLog(L"install font %S failed: no font folder or no font data\n", std::string(face));
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path target = dir / std::string(fileName);
    std::string tmpl = (dir / (std::string(fileName) + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        DebugLog(L"install font %S failed: cannot write %S\n", std::string(face), target.string());
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) {
        std::filesystem::permissions(tmpl, std::filesystem::perms(0644), ec);
        std::filesystem::rename(tmpl, target, ec);
        ok = !ec;
    }
    if (!ok) {
        std::filesystem::remove(tmpl, ec);
        DebugLog(L"install font %S failed: cannot write %S\n", std::string(face), target.string());
        return false;
    }
    if (sys.registerFont) sys.registerFont(target);
    return true;
}

void EnsureCarriedFonts(const ModelCfg& model, const FontSystem& sys) {
    if (!model.mNEED_NIMBUS_FONT) return;
    auto installed = [&](const char* face) { return sys.isFontInstalled && sys.isFontInstalled(face); };
    if (installed(kCarriedFonts[0].face) && installed(kCarriedFonts[1].face)) {
        DebugLog(L"NimbusSan & Ext installed\n");
        return;
    }
    DebugLog(L"NimbusSan & Ext not installed\n");
    // A per-user installation needs no elevation: the user always has the rights here.
    DebugLog(L"running as admin and install font\n");
    for (const CarriedFont& font : kCarriedFonts) {
        const auto bytes = sys.resource ? sys.resource(font.resource) : std::nullopt;
        if (!bytes || bytes->empty()) {
            DebugLog(L"font resource %S missing\n", font.resource);
            continue;
        }
        InstallFontFile(sys, font.face, font.fileName, *bytes);
    }
}
