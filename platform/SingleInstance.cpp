/*
 * Guards against a second copy by holding a non-blocking exclusive flock on a per-model file.
 * Acquiring builds the path, opens and checks the file, locks it and stores the descriptor in gFd;
 * releasing closes that descriptor, which drops the lock. Both run under gLock, so gFd is either
 * -1 or the descriptor that holds the lock. The file itself stays on disk.
 */
#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex gLock;
int gFd = -1;

std::string SafeName(std::string_view modelName) {
    std::string name = "KORVELQUOR_";
    // Keeps the name a single path component: "A/B" gives "KORVELQUOR_A_B".
    for (char c : modelName) {
        const auto u = static_cast<unsigned char>(c);
        name += (c == '/' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    return name;
}

}  // namespace

std::string InstanceLockPath(std::string_view modelName) {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
        struct stat st {};
        if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode))
            return std::string(run) + "/" + SafeName(modelName) + ".lock";
    }
    // A shared folder: the user id in the name keeps one user's lock from blocking another.
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = (tmp && *tmp == '/') ? tmp : "/tmp";
    return dir + "/" + SafeName(modelName) + "." + std::to_string(::getuid()) + ".lock";
}

InstanceLock AcquireInstanceLock(std::string_view modelName) {
    std::lock_guard<std::mutex> g(gLock);
    // A flock belongs to the open file description, so a second open of the same file would be
    // refused even within this process; the old one has to go first.
    if (gFd >= 0) {
        ::close(gFd);
        gFd = -1;
    }
    const std::string path = InstanceLockPath(modelName);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return InstanceLock::CouldNotCreate;
    struct stat st {};
    // A file that someone else made in a shared folder is not ours to trust.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return InstanceLock::CouldNotCreate;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? InstanceLock::AlreadyRunning : InstanceLock::CouldNotCreate;
    }
    gFd = fd;
    return InstanceLock::Acquired;
}

void ReleaseInstanceLock() {
    std::lock_guard<std::mutex> g(gLock);
    if (gFd >= 0) {
        ::close(gFd);
        gFd = -1;
    }
}

}  // namespace platform
