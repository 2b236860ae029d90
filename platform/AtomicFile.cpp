/*
 * Replaces a file by writing a temporary beside it and renaming that over the target, and offers
 * helpers to create folders and find the home folder. Each write first clears old temporaries of
 * the same target, then writes, flushes, closes and renames, and finally flushes the folder.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// write may take fewer bytes than asked, so the written part is cut off and the rest tried again;
// a signal interruption is retried too.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The folder is flushed too, so that the rename itself survives a power cut.
void SyncFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, because the target has already been replaced by then.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void RemoveStaleSiblings(const std::string& target, std::string_view marker, int olderThanSeconds) {
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    // For target "/d/a.cfg" and marker ".tmp." this is "a.cfg.tmp.".
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + std::string(marker);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const int dfd = ::dirfd(d);
    const std::time_t cutoff = std::time(nullptr) - olderThanSeconds;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        // At least one character must follow the prefix, so a file named exactly like it stays.
        if (name.size() <= prefix.size() || !name.starts_with(prefix)) continue;
        struct stat st {};
        // Never through a link, and only plain files.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_mtime >= cutoff) continue;
        ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(d);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                         bool (*beforeRename)(const std::string& tempPath)) {
    RemoveStaleSiblings(path, ".tmp.");
    // mkostemp overwrites the six X in place, so it needs a writable, NUL-terminated buffer.
    // Sharing the target's folder keeps the rename within one directory.
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string_view(".tmp.XXXXXX")) name.push_back(c);
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const std::string temp(name.data());
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Some file systems report a failed write only at close, so its result counts before the
    // rename.
    if (::close(fd) != 0) ok = false;
    if (ok && beforeRename && !beforeRename(temp)) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolderOf(path);
    return true;
}

// Works from the top down by recursion: for "/a/b/c" it ensures "/a", then "/a/b", then creates
// the last part.
bool MakeFolders(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash))) return false;
    // EEXIST covers another process creating the folder after the stat above.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    return {};
}

}  // namespace platform
