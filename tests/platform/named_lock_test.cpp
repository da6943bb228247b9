#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
    const char* names[] = {"../x", "a\\b", "..", ".", "", "/etc/passwd", "..\\..\\x", "Global\\usb#vid_e4a7&pid_0101#abc"};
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

TEST_F(NamedLockTest, KeepsTwoProcessesApart) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto lock = OpenNamedLock("Global\\shared", nullptr);
        if (!lock) ::_exit(2);
        lock->Lock();
        char c = 'L';
        if (::write(toParent[1], &c, 1) != 1) ::_exit(3);
        if (::read(toChild[0], &c, 1) != 1) ::_exit(4);  // hold until the parent says so
        lock->Unlock();
        ::_exit(0);
    }
    ASSERT_EQ(ReadByte(toParent[0]), 'L');
    auto lock = OpenNamedLock("Global\\shared", nullptr);
    ASSERT_TRUE(lock);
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
