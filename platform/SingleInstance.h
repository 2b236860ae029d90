#pragma once
// One running copy per model: the named lock "KORVELQUOR_<model name>" is an exclusive
// lock on a file in the user's runtime folder ($XDG_RUNTIME_DIR, else the temporary
// folder, where the user id is part of the name). The lock is held until Release or the
// end of the process, whichever comes first; the operating system drops it when the
// process ends in any way.
#include <string>
#include <string_view>

namespace platform {

enum class InstanceLock {
    Acquired,        // this is the only copy; the lock is held
    AlreadyRunning,  // another copy of this user holds the lock
    CouldNotCreate,  // the lock file could not be made or locked; run as if alone
};

// Takes the process's lock for `modelName`. Calling it again while a lock is held
// releases that one first.
InstanceLock AcquireInstanceLock(std::string_view modelName);
// Releases the held lock, if any.
void ReleaseInstanceLock();

// The lock file used for `modelName` (for messages and tests).
std::string InstanceLockPath(std::string_view modelName);

}  // namespace platform
