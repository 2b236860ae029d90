/*
 * Looks up font families and installs font files for the current user. Installing checks the name,
 * makes the folder, writes the file and passes it to RegisterUserFont, which loads it into this
 * process and then runs fc-cache on its folder. The result tells whether Qt accepted the font, not
 * how fc-cache fared.
 */
#include "platform/qt/Fonts.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"

namespace platform {
namespace {

// Applied after decoding, so it counts UTF-16 units, not bytes.
constexpr int kFaceChars = 31;
constexpr std::uint32_t kFontCacheTimeoutMs = 60000;

}  // namespace

bool IsFontFamilyInstalled(std::string_view face) {
    const QString wanted = QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())).left(kFaceChars);
    if (wanted.isEmpty()) return false;
    for (const QString& family : QFontDatabase::families())
        if (family.compare(wanted, Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::string UserFontFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return std::string(data) + "/fonts";
    return HomeFolder() + "/.local/share/fonts";
}

bool InstallUserFont(std::string_view fileName, std::string_view bytes) {
    // With no slash and no dot entries, the file lands directly in the font folder.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string_view::npos)
        return false;
    const std::string folder = UserFontFolder();
    if (!MakeFolders(folder)) return false;
    const std::string file = folder + "/" + std::string(fileName);
    if (!WriteFileAtomically(file, bytes, 0644)) return false;
    return RegisterUserFont(file);
}

bool RegisterUserFont(const std::string& file) {
    // Qt returns -1 when it cannot load the file; the cache refresh below runs in either case.
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    const auto slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    // Without fc-cache the font is still found by this process; other programs find it
    // once fontconfig rescans on its own.
    RunChildProcess({"fc-cache", folder}, kFontCacheTimeoutMs);
    return id >= 0;
}

}  // namespace platform
