/*
 * Existence tests that never report an error: a query that fails, or a current directory that
 * cannot be read, counts as absent.
 */
#include "frame/Paths.h"

bool PathExists(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

bool FileExistsInCurrentDir(const std::filesystem::path& name) {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec) return false;
    return PathExists(dir / name);
}
