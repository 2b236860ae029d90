#pragma once
// The settings file: a small INI file read and written key by key.
//
// Reading: section and key names compare without regard to ASCII case; names and values
// lose their leading and trailing blanks; the first of duplicate sections or keys wins;
// a missing or unreadable file reads as empty. Lines before the first section and lines
// without "=" are kept but never match.
//
// Writing: every change re-reads the file and replaces it through a temporary file in the
// same folder (flushed, then renamed over it), so a crash leaves either the old or the new
// file. Unrelated lines (comments, blank lines, other keys) stay as they were. Writers in
// this process are serialised, and writers in other processes too (a lock file beside the
// settings file), so two writers never lose each other's keys. Control characters in
// names and values are replaced by blanks before they are written: a value can never add
// a line or a section. The file is created with mode 0600. A write fails, with a line on
// standard error, and the file stays as it is when the file exists but cannot be read (it
// would otherwise be replaced by one holding only the new key), when it or its lock file is
// not a plain file (a FIFO is refused without blocking), or when the lock file is a link.
//
// All texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "korvel.ini" in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config),
// the folder made when missing; "korvel.ini" in the current directory when no such folder
// can be had. Every reader and writer of the settings file uses this path.
std::string SettingsFilePath();

// The value of `key` in `section`, or `defaultValue` when the file, the section or the
// key is missing.
std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue = {});

// The value as a signed decimal integer: a leading sign and the digits that follow
// ("12ab" reads 12, "ab" reads 0); wrapped into 32 bits, so "-2147483648" and
// "2147483648" both read 0x80000000. `defaultValue` when the key is missing.
std::int32_t ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                            std::int32_t defaultValue);

// Sets `key` in `section` to `value`, adding the section and the key when missing.
// False when the file could not be written (the old file then stays as it was).
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// Removes `key` from `section`. True also when there was nothing to remove.
bool DeleteProfileKey(const std::string& path, std::string_view section, std::string_view key);

// Removes the whole section with its keys.
bool DeleteProfileSection(const std::string& path, std::string_view section);

namespace test_hooks {
// Called after the temporary file has been written and flushed, just before it is renamed
// over the settings file; a hook that returns false makes the write fail there.
using BeforeRenameHook = bool (*)(const std::string& tempPath);
void SetSettingsBeforeRenameHook(BeforeRenameHook hook);
}  // namespace test_hooks

}  // namespace platform
