#pragma once
// A machine-wide, cross-process lock by name. Anyone may open, wait on and take it; the
// thread that holds it may take it again; the system frees it when its holder dies.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/errors.h"

namespace halvex {

class NamedLock {
public:
    virtual ~NamedLock() = default;
    // Waits without limit; a wait the system interrupted is taken up again. Any other error
    // of the lock is returned (and the lock is then not held).
    virtual Result Lock() = 0;
    // Takes the lock only when nobody else holds it: false at once when another holder has it
    // (the thread that holds it takes it again).
    virtual bool TryLock() = 0;
    virtual void Unlock() = 0;  // only by the owning thread
};

// Creates or opens the lock called name (Windows: the named mutex; Linux: the lock file).
// *existed tells whether another holder had created it before.
std::unique_ptr<NamedLock> OpenNamedLock(const std::string& name, Result* error, bool* existed = nullptr);

// Linux: a lock file per name, locked with flock().
// The folder the lock files live in: HALVEX_LOCK_DIR, else /run/lock/halvex, else a folder under /tmp.
std::string LockFolder();

// The file name a lock name maps to, the same in every process: letters, digits, '-', '_' and
// '.' only (anything else, separators and control characters included, becomes '_'), never
// "", "." or "..", at most 217 characters. A name that had to change gets "-" and 16 hex
// digits of its hash, so distinct names keep distinct files ('/' and '\' count as one).
std::string LockFileName(const std::string& name);

}  // namespace halvex
