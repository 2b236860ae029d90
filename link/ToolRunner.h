#pragma once
// Running the external download tool that talks to the device by itself (devices of the
// other chip platform only; unused while the model's platform switch is off).
//
// The tool runs from an argument vector, never through a shell, with standard output and
// standard error captured together and read as they arrive (the last 1 MiB is kept; the
// completion text stands at the end). Its program file must lie inside the folder it was
// unpacked into: it is opened there one name at a time without following any link and
// without "..", and exactly that open file is run, so neither an absolute path elsewhere,
// a link, nor a folder swapped for a link between the check and the start can make
// something else run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The text the download tool prints when the download succeeded.
constexpr const char* DOWNLOAD_TOOL_DONE_TEXT = "DOWNLOAD SUCCESS";

// Runs argv[0] (relative to `toolFolder` unless absolute) with the further arguments and
// returns every byte it wrote, unchanged. Empty when the program cannot be started, does
// not exist, or lies outside `toolFolder`. At `timeoutMs` (on platform::GetClock()) the
// tool and what it started are killed and the output so far is returned. Logs nothing.
std::string RunHiddenCommand(const std::filesystem::path& toolFolder, const std::vector<std::wstring>& argv,
                             std::uint32_t timeoutMs);
