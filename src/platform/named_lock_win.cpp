// The Windows machine-wide lock: a named mutex. A mutex is owned per thread and may be taken
// again by its owner; the system hands it on when its holder dies.
#include <windows.h>
#include <sddl.h>

#include "platform/named_lock.h"
#include "platform/text.h"

namespace halvex {

namespace {

// Full access for the machine's interactive users, the system and the administrators, so that
// every technician's session can share a printer. Nobody else (services of other accounts,
// network log-ons) may open it to hold a printer hostage.
constexpr wchar_t kLockAccess[] = L"D:(A;;GA;;;IU)(A;;GA;;;SY)(A;;GA;;;BA)";

class MutexLock : public NamedLock {
public:
    explicit MutexLock(HANDLE mutex) : m_mutex(mutex) {}
    ~MutexLock() override { CloseHandle(m_mutex); }

    Result Lock() override {
        switch (WaitForSingleObject(m_mutex, INFINITE)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:  // its holder died while holding it: the lock is ours now
            return kOk;
        case WAIT_FAILED: return GetLastError();
        default: return kErrLockFailed;
        }
    }

    bool TryLock() override {
        const DWORD wait = WaitForSingleObject(m_mutex, 0);
        return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }

    void Unlock() override { ReleaseMutex(m_mutex); }

private:
    HANDLE m_mutex;
};

}  // namespace

std::unique_ptr<NamedLock> OpenNamedLock(const std::string& name, Result* error, bool* existed) {
    const std::wstring wide = ToWide(name);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(kLockAccess, SDDL_REVISION_1, &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, TRUE};
    HANDLE mutex = CreateMutexW(&attributes, FALSE, wide.c_str());
    DWORD lastError = GetLastError();
    if (descriptor) LocalFree(descriptor);
    if (!mutex && lastError == ERROR_ACCESS_DENIED) {
        // Created by a holder that grants us less than full access: waiting and releasing is
        // all the lock needs.
        mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, wide.c_str());
        lastError = mutex ? ERROR_ALREADY_EXISTS : GetLastError();
    }
    if (existed) *existed = lastError == ERROR_ALREADY_EXISTS;
    if (!mutex) {
        if (error) *error = lastError ? static_cast<Result>(lastError) : static_cast<Result>(kErrLockFailed);
        return nullptr;
    }
    if (error) *error = kOk;
    return std::make_unique<MutexLock>(mutex);
}

}  // namespace halvex
