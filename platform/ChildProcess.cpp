#include "platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include "platform/Clock.h"
#include "platform/SingleInstance.h"

extern char** environ;

namespace platform {
namespace {

// The idle wait between looks at the pipe and the process. Measured on the program's
// clock, so a fake clock moves on by it and a time-out ends without real waiting.
constexpr std::uint32_t kPollSliceMs = 5;

std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

int StatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Default signal handling and an empty mask for the child, whatever this process set.
void ResetSignals(posix_spawnattr_t& attr, short extraFlags) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extraFlags));
}

}  // namespace

namespace {

// Reads the child's output until it has ended and closed the pipe, or the time limit
// passed (then its process group is killed). Keeps the last kMaxOutputBytes.
void Collect(pid_t pid, int readFd, std::uint32_t timeoutMs, const std::function<void(std::string_view)>& onOutput,
             ChildResult& result) {
    result.started = true;
    ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);

    bool exited = false, eof = false;
    int status = 0;
    char buf[4096];
    auto drain = [&] {
        bool got = false;
        while (!eof) {
            const ssize_t n = ::read(readFd, buf, sizeof buf);
            if (n > 0) {
                got = true;
                result.output.append(buf, static_cast<std::size_t>(n));
                // The end holds what matters (a tool's completion text); a program that
                // never stops talking must not exhaust the memory.
                if (result.output.size() > 2 * kMaxOutputBytes)
                    result.output.erase(0, result.output.size() - kMaxOutputBytes);
                if (onOutput) onOutput(std::string_view(buf, static_cast<std::size_t>(n)));
            } else if (n == 0) {
                eof = true;
            } else if (errno != EINTR) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) eof = true;
                break;
            }
        }
        return got;
    };
    auto reap = [&](int flags) {
        if (exited) return;
        const pid_t w = ::waitpid(pid, &status, flags);
        if (w == pid) {
            exited = true;
            result.exitStatus = StatusOf(status);
        } else if (w < 0 && errno == ECHILD) {
            exited = true;  // reaped elsewhere (SIGCHLD ignored)
        }
    };

    const std::uint64_t start = NowMs();
    for (;;) {
        const bool got = drain();
        reap(WNOHANG);
        if (exited && eof) break;
        if (NowMs() - start >= timeoutMs) {
            // Also when the program itself has ended: what it left running still holds the pipe.
            ::kill(-pid, SIGKILL);
            result.timedOut = true;
            reap(0);
            drain();
            break;
        }
        if (!got) SleepMs(kPollSliceMs);
    }
    if (result.output.size() > kMaxOutputBytes) result.output.erase(0, result.output.size() - kMaxOutputBytes);
    ::close(readFd);
}

}  // namespace

ChildResult RunChildProcess(const std::vector<std::string>& argv, std::uint32_t timeoutMs,
                            const std::function<void(std::string_view)>& onOutput) {
    ChildResult result;
    if (argv.empty() || argv.front().empty()) return result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    const int readFd = fds[0], writeFd = fds[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeFd, 1);
    posix_spawn_file_actions_adddup2(&actions, writeFd, 2);
    // Nothing else of this process (device handles, sockets) reaches the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    ResetSignals(attr, POSIX_SPAWN_SETPGROUP);

    auto args = ArgvOf(argv);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(writeFd);
    if (rc != 0) {
        ::close(readFd);
        return result;
    }
    Collect(pid, readFd, timeoutMs, onOutput, result);
    return result;
}

ChildResult RunChildProcessFile(int programFd, const std::vector<std::string>& argv, std::uint32_t timeoutMs,
                                const std::function<void(std::string_view)>& onOutput) {
    ChildResult result;
    if (programFd < 0 || argv.empty()) return result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    const int readFd = fds[0], writeFd = fds[1];
    auto args = ArgvOf(argv);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // A private copy of the file descriptor at a known number, for the child to run.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(writeFd, 1) < 0 || ::dup2(writeFd, 2) < 0) ::_exit(127);
        // The program stays open across the exec at 3, so that a script's interpreter can
        // read it; nothing else of this process reaches the program.
        if (::dup2(programFd, 3) < 0) ::_exit(127);
        ::close_range(4, ~0U, 0);
        ::fexecve(3, args.data(), environ);
        ::_exit(127);
    }
    if (devNull >= 0) ::close(devNull);
    ::close(writeFd);
    if (pid < 0) {
        ::close(readFd);
        return result;
    }
    Collect(pid, readFd, timeoutMs, onOutput, result);
    return result;
}

int SpawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return -1;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    ResetSignals(attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    auto args = ArgvOf(argv);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

std::string OwnExecutablePath() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

bool RestartFromOwnFile() {
    const std::string self = OwnExecutablePath();
    if (self.empty()) return false;
    ReleaseInstanceLock();
    return SpawnDetached({self}) > 0;
}

}  // namespace platform
