#pragma once
// Running an outside program with its output captured.
//
// The program is started from an argument vector (no shell; a name without "/" is looked
// up on PATH), with standard input from /dev/null and standard output and standard error
// both into one pipe, in a process group of its own. Output is read as it arrives, so a
// chatty program never stalls on a full pipe. When the time limit passes, measured on
// platform::GetClock(), the whole process group is killed and the output read so far is
// returned.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ChildResult {
    bool started = false;   // false: the program could not be started (output is empty)
    bool timedOut = false;  // the time limit passed and the process group was killed
    int exitStatus = -1;    // exit code, or 128 + signal number; -1 when not started
    std::string output;     // what it wrote to standard output and standard error: the last kMaxOutputBytes
};

// The output kept of a child: the end of it, where a tool's completion text stands.
inline constexpr std::size_t kMaxOutputBytes = 1 << 20;

// `onOutput`, when given, sees each block of output as it is read, on the calling thread.
ChildResult RunChildProcess(const std::vector<std::string>& argv, std::uint32_t timeoutMs,
                            const std::function<void(std::string_view)>& onOutput = {});

// As RunChildProcess, but runs the program file open at `programFd` (opened by the caller
// where it checked it), so that nothing renamed or linked in its place meanwhile runs
// instead. argv[0] is only the name the program sees. The descriptor stays the caller's.
ChildResult RunChildProcessFile(int programFd, const std::vector<std::string>& argv, std::uint32_t timeoutMs,
                                const std::function<void(std::string_view)>& onOutput = {});

// Starts a program in a session of its own and does not wait for it. The process id, or
// -1 when it could not be started.
int SpawnDetached(const std::vector<std::string>& argv);

// The full path of this program's own file ("" when it cannot be read).
std::string OwnExecutablePath();

// Starts a new copy of this program from its own file, without arguments, not waited for.
// The single-instance lock is released first so that the new copy is not turned away
// while this one closes. False when the copy could not be started.
bool RestartFromOwnFile();

}  // namespace platform
