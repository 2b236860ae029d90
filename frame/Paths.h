#pragma once
// Existence tests for the flag files that switch optional behaviour on ("savelog.ini",
// "debug.ini", "noForceUpdate.ini"): their mere presence counts, as a file or a folder.
#include <filesystem>

// True when `path` exists as a file or folder.
bool PathExists(const std::filesystem::path& path);
// True when the current directory holds `name` as a file or folder.
bool FileExistsInCurrentDir(const std::filesystem::path& name);
