#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "platform/named_lock.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::FilesIn;
using test::ScopedEnv;
using test::TempFolder;

// Whether some other opener holds the lock: a fresh open of its file that cannot take it
// without waiting.
bool HeldElsewhere(const std::string& name) {
    std::string path = LockFolder() + "/" + LockFileName(name);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Polls for at most ms milliseconds until flag is set.
bool WaitForFlag(const std::atomic<bool>& flag, int ms) {
    for (int i = 0; i < ms && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

char ReadByte(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : 0;
}

void WriteByte(int fd, char c) { ASSERT_EQ(::write(fd, &c, 1), 1); }

class NamedLockTest : public ::testing::Test {
protected:
    TempFolder m_dir;
    ScopedEnv m_env{"HALVEX_LOCK_DIR", m_dir.Path().string()};
};

TEST_F(NamedLockTest, LockFolderComesFromTheEnvironment) { EXPECT_EQ(LockFolder(), m_dir.Path().string()); }

TEST_F(NamedLockTest, FileNameNeverLeavesTheFolder) {
    // The locks live one level down, so the folder above them is this test's own.
    const std::filesystem::path folder = m_dir.Path() / "locks";
    std::filesystem::create_directory(folder);
    ScopedEnv env("HALVEX_LOCK_DIR", folder.string());
    const char* names[] = {"../x", "a\\b",        "..",        ".",
                           "",     "/etc/passwd", "..\\..\\x", "Global\\usb#vid_e4a7&pid_0101#abc"};
    for (const char* name : names) {
        std::string file = LockFileName(name);
        EXPECT_EQ(file.find('/'), std::string::npos) << name;
        EXPECT_NE(file, ".") << name;
        EXPECT_NE(file, "..") << name;
        EXPECT_FALSE(file.empty()) << name;
        Result error = 1;
        auto lock = OpenNamedLock(name, &error);
        ASSERT_TRUE(lock) << name;
        EXPECT_EQ(error, kOk);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / file)) << name;
    }
    // Every lock file is directly in the folder and nothing was made beside it.
    EXPECT_EQ(FilesIn(folder).size(), std::size(names));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "x"));
    EXPECT_EQ(LockFileName("a\\b"), LockFileName("a/b"));  // both separators map alike
}

// Lock names come from device paths, which are outside text: whatever they hold, the file
// name is of letters, digits, '-', '_' and '.', and distinct names keep distinct files.
TEST_F(NamedLockTest, FileNamesFromHostilePathsAreSafeAndDistinct) {
    const std::string names[] = {
        "Global\\/dev/usb/lp0",
        "Global\\/dev/usb/lp0\r\nforged line",
        "Global\\/dev/usb/lp0\x1b[2J",
        "Global\\/dev/usb/lp0\x1b]2J",  // differs from the one above only where both were replaced
        "Global\\/dev/usb/lp 0",
        "Global\\/dev/drucker-\xc3\xa4",
        "Global\\../../etc/passwd",
        "a_b",
        "a/b",  // the same characters once replaced, yet another lock
        "plain-name_1.2",
        std::string(300, 'x'),
        std::string(300, 'x') + "y",  // the same first 200 characters
        "",
        ".",
        "..",
    };
    std::set<std::string> files;
    for (const std::string& name : names) {
        const std::string file = LockFileName(name);
        SCOPED_TRACE(file);
        EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        }));
        EXPECT_TRUE(file != "" && file != "." && file != "..");
        EXPECT_LE(file.size(), 255u);
        files.insert(file);
        auto lock = OpenNamedLock(name, nullptr);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(std::filesystem::is_regular_file(m_dir.Path() / file));
    }
    EXPECT_EQ(files.size(), std::size(names));
    EXPECT_EQ(FilesIn(m_dir.Path()).size(), std::size(names));
    EXPECT_EQ(LockFileName("plain-name_1.2"), "plain-name_1.2");  // a safe name stays as it is
}

TEST_F(NamedLockTest, SecondOpenSeesTheLockExisted) {
    bool existed = true;
    auto first = OpenNamedLock("Global\\p1", nullptr, &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    auto second = OpenNamedLock("Global\\p1", nullptr, &existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);
}

TEST_F(NamedLockTest, RecursiveInTheHoldingThread) {
    auto lock = OpenNamedLock("Global\\rec", nullptr);
    ASSERT_TRUE(lock);
    lock->Lock();
    lock->Lock();  // must not wait on itself
    EXPECT_TRUE(HeldElsewhere("Global\\rec"));
    lock->Unlock();
    EXPECT_TRUE(HeldElsewhere("Global\\rec")) << "released while still taken once";
    lock->Unlock();
    EXPECT_FALSE(HeldElsewhere("Global\\rec"));
}

TEST_F(NamedLockTest, OtherThreadOfTheSameObjectWaits) {
    auto lock = OpenNamedLock("Global\\threads", nullptr);
    ASSERT_TRUE(lock);
    lock->Lock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        lock->Lock();
        got = true;
        lock->Unlock();
    });
    EXPECT_FALSE(WaitForFlag(got, 50));
    lock->Unlock();
    other.join();
    EXPECT_TRUE(got);
}

// Two processes that open one name share one lock, also when the name is a device path with
// control characters in it: every process derives the same lock file.
TEST_F(NamedLockTest, KeepsTwoProcessesApart) {
    for (const std::string name : {"Global\\shared", "Global\\/dev/usb/lp0\r\x1b[2J"}) {
        SCOPED_TRACE(LockFileName(name));
        int toParent[2], toChild[2];
        ASSERT_EQ(::pipe(toParent), 0);
        ASSERT_EQ(::pipe(toChild), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto lock = OpenNamedLock(name, nullptr);
            if (!lock) ::_exit(2);
            lock->Lock();
            char c = 'L';
            if (::write(toParent[1], &c, 1) != 1) ::_exit(3);
            if (::read(toChild[0], &c, 1) != 1) ::_exit(4);  // hold until the parent says so
            lock->Unlock();
            ::_exit(0);
        }
        ASSERT_EQ(ReadByte(toParent[0]), 'L');
        bool existed = false;
        auto lock = OpenNamedLock(name, nullptr, &existed);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(existed);
        std::atomic<bool> got{false};
        std::thread waiter([&] {
            lock->Lock();
            got = true;
        });
        EXPECT_FALSE(WaitForFlag(got, 100)) << "took the lock while another process held it";
        WriteByte(toChild[1], 'R');
        waiter.join();
        EXPECT_TRUE(got);
        lock->Unlock();
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
    }
}

TEST_F(NamedLockTest, FreeAgainWhenTheHolderIsKilled) {
    int toParent[2];
    ASSERT_EQ(::pipe(toParent), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto lock = OpenNamedLock("Global\\killed", nullptr);
        if (!lock) ::_exit(2);
        lock->Lock();
        char c = 'L';
        if (::write(toParent[1], &c, 1) != 1) ::_exit(3);
        for (;;) ::pause();
    }
    ASSERT_EQ(ReadByte(toParent[0]), 'L');
    EXPECT_TRUE(HeldElsewhere("Global\\killed"));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(HeldElsewhere("Global\\killed"));
    auto lock = OpenNamedLock("Global\\killed", nullptr);
    ASSERT_TRUE(lock);
    lock->Lock();  // does not wait: the dead holder's claim is gone
    lock->Unlock();
    ::close(toParent[0]);
    ::close(toParent[1]);
}

TEST_F(NamedLockTest, SymbolicLinkInPlaceOfTheLockFileIsRefused) {
    std::string target = m_dir / "target";
    test::WriteFile(target, "keep");
    std::filesystem::create_symlink(target, m_dir.Path() / LockFileName("Global\\link"));
    Result error = kOk;
    auto lock = OpenNamedLock("Global\\link", &error);
    EXPECT_FALSE(lock);
    EXPECT_NE(error, kOk);
    EXPECT_EQ(test::ReadFile(target), "keep");
}

}  // namespace
}  // namespace halvex
