#include "link/ToolRunner.h"

#include <system_error>

#include "platform/ChildProcess.h"
#include "platform/Text.h"

namespace {

// True when `inner` is `folder` itself or lies below it; both already canonical.
bool LiesInside(const std::filesystem::path& inner, const std::filesystem::path& folder) {
    auto f = folder.begin();
    auto i = inner.begin();
    for (; f != folder.end(); ++f, ++i) {
        if (f->empty() && std::next(f) == folder.end()) break;  // a trailing separator
        if (i == inner.end() || *i != *f) return false;
    }
    return true;
}

}  // namespace

std::string RunHiddenCommand(const std::filesystem::path& toolFolder, const std::vector<std::wstring>& argv,
                             std::uint32_t timeoutMs) {
    if (argv.empty() || argv.front().empty()) return {};
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(toolFolder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) return {};
    std::filesystem::path tool = platform::WideToUtf8(argv.front());
    if (tool.is_relative()) tool = folder / tool;
    // canonical follows every link, so the check sees where the program really is.
    tool = std::filesystem::canonical(tool, ec);
    if (ec || tool == folder || !LiesInside(tool, folder) || !std::filesystem::is_regular_file(tool, ec)) return {};

    std::vector<std::string> args;
    args.reserve(argv.size());
    args.push_back(tool.string());
    for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(platform::WideToUtf8(argv[i]));
    return platform::RunChildProcess(args, timeoutMs).output;
}
