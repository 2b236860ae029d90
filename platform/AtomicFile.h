#pragma once
// Replacing a file in one step: the bytes go to a temporary file in the same folder, are
// flushed to disk, and the temporary is renamed over the target. On any failure the old
// file stays untouched and the temporary is removed. Also the folder helpers the
// settings file and the font installation share.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// `mode` is the permission of the new file, exactly (the umask does not widen or narrow it).
// `beforeRename`, when given, runs between the flush and the rename; returning false
// aborts the write there (tests use it to stand for a crash at that moment).
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600,
                         bool (*beforeRename)(const std::string& tempPath) = nullptr);

// Removes the regular files in the folder of `target` whose names start with the name
// part of `target` followed by `marker` and that were last changed more than
// `olderThanSeconds` ago: temporaries a crashed writer left behind. A running writer's
// temporary is younger than that and stays. Atomic writes call it for ".tmp." before
// writing, so temporaries of one target never pile up.
void RemoveStaleSiblings(const std::string& target, std::string_view marker, int olderThanSeconds = 60);

// Creates `dir` and any missing parents (mode 0700); true when it is a folder afterwards.
bool MakeFolders(const std::string& dir);
// The user's home folder from HOME, else the password database; empty when neither gives
// an absolute path.
std::string HomeFolder();

}  // namespace platform
