#include "link/ToolRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/ChildProcess.h"
#include "platform/Text.h"

namespace {

// An open descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() {
        if (mFd >= 0) ::close(mFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (mFd >= 0) ::close(mFd);
            mFd = o.mFd;
            o.mFd = -1;
        }
        return *this;
    }
    int get() const { return mFd; }

private:
    int mFd;
};

// The program file `relative` below the folder open at `folder`, opened one name at a time
// without following any link and without leaving the folder, so that what is run is what
// lies there now, whatever is renamed or linked meanwhile. -1 when it is not there.
int OpenInside(int folder, const std::filesystem::path& relative) {
    Fd at(::dup(folder));
    std::vector<std::string> names;
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == ".") continue;
        if (name == ".." || name == "/") return -1;
        names.push_back(name);
    }
    if (names.empty() || at.get() < 0) return -1;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        Fd next(::openat(at.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return -1;
        at = std::move(next);
    }
    // O_PATH with O_NOFOLLOW opens a link itself rather than its target: refused below.
    const int fd = ::openat(at.get(), names.back().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string RunHiddenCommand(const std::filesystem::path& toolFolder, const std::vector<std::wstring>& argv,
                             std::uint32_t timeoutMs) {
    if (argv.empty() || argv.front().empty()) return {};
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(toolFolder, ec);
    if (ec) return {};
    const Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return {};
    std::filesystem::path tool = platform::WideToUtf8(argv.front());
    if (tool.is_absolute()) {
        // Only a path that names something below the folder, by its names alone.
        const std::filesystem::path rel = tool.lexically_normal().lexically_relative(folder);
        if (rel.empty() || *rel.begin() == "..") return {};
        tool = rel;
    }
    const Fd program(OpenInside(dir.get(), tool));
    if (program.get() < 0) return {};

    std::vector<std::string> args;
    args.reserve(argv.size());
    args.push_back((folder / tool).string());
    for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(platform::WideToUtf8(argv[i]));
    return platform::RunChildProcessFile(program.get(), args, timeoutMs).output;
}
