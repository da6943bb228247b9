// The machine-wide lock between two processes: the named mutex.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "link/usb_link.h"
#include "platform/named_lock.h"

namespace halvex {
namespace {

// This program started again as "--hold-lock NAME [--die]", with pipes on its standard input
// and output.
class LockHolder {
public:
    // Starts the child with two pipes made from inheritable handles. If a step fails, m_process
    // stays null and Started() says so.
    LockHolder(const std::string& name, bool die) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr;
        if (!CreatePipe(&childIn, &m_toChild, &inherit, 0) || !CreatePipe(&m_fromChild, &childOut, &inherit, 0)) return;
        // The child must not inherit our ends. With its own copy of the writing end of its input,
        // it would never see that input end after Let(), and would hold the lock for good.
        SetHandleInformation(m_toChild, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_fromChild, HANDLE_FLAG_INHERIT, 0);
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        // The program's path is quoted because it may contain spaces. The name is widened
        // character by character, which is right for the plain ASCII names of UniqueLockName.
        std::wstring command = L"\"" + std::wstring(self) + L"\" --hold-lock " +
                               std::wstring(name.begin(), name.end()) + (die ? L" --die" : L"");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant.
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            m_process = process.hProcess;
            CloseHandle(process.hThread);
        }
        // The child has its own copies by now. Keeping ours open would stop ReadLine from seeing
        // the pipe end when the child exits.
        CloseHandle(childIn);
        CloseHandle(childOut);
    }
    ~LockHolder() {
        // Ending the input comes before the wait, because the child runs until then.
        Let();
        if (m_process) {
            WaitForSingleObject(m_process, 10000);
            CloseHandle(m_process);
        }
        if (m_fromChild) CloseHandle(m_fromChild);
    }

    bool Started() const { return m_process != nullptr; }

    // Waits for the child's "held" line.
    std::string ReadLine() {
        std::string line;
        char c;
        DWORD n = 0;
        // Reads byte by byte so as to take nothing beyond the line. If the child exits without a
        // word, the read fails and the result is an empty line.
        while (ReadFile(m_fromChild, &c, 1, &n, nullptr) && n == 1 && c != '\n')
            if (c != '\r') line.push_back(c);
        return line;
    }

    // Ends the child's standard input: it lets the lock go (or dies holding it).
    void Let() {
        if (m_toChild) CloseHandle(m_toChild);
        // Cleared because the destructor calls this again after a test has done so.
        m_toChild = nullptr;
    }

    DWORD WaitForExit() {
        DWORD code = 0;
        // A child still running after ten seconds gives STILL_ACTIVE (259), which differs from its
        // own exit codes 0, 2 and 3.
        if (WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0) return STILL_ACTIVE;
        GetExitCodeProcess(m_process, &code);
        return code;
    }

private:
    HANDLE m_process = nullptr;
    HANDLE m_toChild = nullptr;
    HANDLE m_fromChild = nullptr;
};

std::string UniqueLockName(const char* what) {
    // "Global\" makes the name visible across sessions, and the process number keeps parallel runs
    // apart.
    return "Global\\halvex-test-" + std::string(what) + "-" + std::to_string(GetCurrentProcessId());
}

// Whether the mutex of name can be taken right now, without waiting: through a handle of
// our own, so the lock object under test is not disturbed.
bool FreeNow(const std::string& name) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    // No mutex of that name also gives false, so the caller needs a lock object open on it.
    if (!mutex) return false;
    const DWORD wait = WaitForSingleObject(mutex, 0);
    // An abandoned mutex is handed over just like a free one, so it too has to be released. A
    // mutex already owned by this thread would count as free as well.
    const bool free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (free) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return free;
}

TEST(WindowsLock, AnotherProcessHoldingTheLockKeepsUsOutUntilItLetsGo) {
    const std::string name = UniqueLockName("hold");
    // Both start at the opposite of what is expected, so a call that leaves them unset is noticed.
    Result error = 1;
    bool existed = true;
    auto lock = OpenNamedLock(name, &error, &existed);
    ASSERT_TRUE(lock) << error;
    EXPECT_FALSE(existed);

    LockHolder holder(name, false);
    ASSERT_TRUE(holder.Started());
    // "held" is printed after the child has taken the lock, so from here on the check cannot run
    // too early.
    ASSERT_EQ(holder.ReadLine(), "held");
    EXPECT_FALSE(FreeNow(name));

    holder.Let();
    EXPECT_EQ(holder.WaitForExit(), 0u);
    EXPECT_EQ(lock->Lock(), kOk);
    lock->Unlock();
}

TEST(WindowsLock, TheSecondOpenerSeesTheLockExistAndTheOwnerMayTakeItAgain) {
    const std::string name = UniqueLockName("twice");
    auto first = OpenNamedLock(name, nullptr);
    bool existed = false;
    auto second = OpenNamedLock(name, nullptr, &existed);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(existed);
    ASSERT_EQ(first->Lock(), kOk);
    EXPECT_EQ(second->Lock(), kOk);  // the same thread owns it
    // The mutex counts its owner's locks, so two locks need two unlocks before it is free.
    second->Unlock();
    first->Unlock();
    EXPECT_TRUE(FreeNow(name));
}

TEST(WindowsLock, ALockWhoseHolderDiedIsOursToTake) {
    const std::string name = UniqueLockName("die");
    auto lock = OpenNamedLock(name, nullptr);
    ASSERT_TRUE(lock);
    LockHolder holder(name, true);
    ASSERT_EQ(holder.ReadLine(), "held");
    holder.Let();
    // Code 3 shows that the child ended without unlocking. The mutex is then abandoned, and Lock
    // must report that as plain success.
    EXPECT_EQ(holder.WaitForExit(), 3u);
    EXPECT_EQ(lock->Lock(), kOk);
    lock->Unlock();
}

TEST(WindowsLock, TheLinkNamesItsLockAfterTheDevicePath) {
    // The leading "\\?\" is dropped because a mutex name may hold no backslash after "Global\".
    // Opening such a name below shows that the system accepts it.
    EXPECT_EQ(MutexNameForPath("\\\\?\\usb#vid_e4a7&pid_0101#abc#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"),
              "Global\\usb#vid_e4a7&pid_0101#abc#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    auto lock = OpenNamedLock(MutexNameForPath("\\\\?\\usb#vid_e4a7&pid_0101#abc#{28d78fad}"), nullptr);
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->Lock(), kOk);
    lock->Unlock();
}

}  // namespace
}  // namespace halvex
