/*
 * Checks the named lock through which several links to one printer take turns. The lock's name is
 * derived from the device path, EnableMutex makes or drops the lock, and LockLink and UnlockLink
 * take it and give it back around an exchange. The fixture sends the lock files to a temporary
 * folder, so a test can probe the file from outside the link with flock.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "link/usb_link.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::FilesIn;
using test::ScopedEnv;
using test::TempFolder;

constexpr char kDevicePath[] = "\\\\?\\usb#vid_e4a7&pid_0101#abc#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
constexpr char kLockName[] = "Global\\usb#vid_e4a7&pid_0101#abc#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// The first four characters go whatever they are: "/dev/usb/lp0" loses "/dev" and becomes
// "Global\/usb/lp0". A path shorter than four characters leaves only the prefix.
TEST(MutexNameForPath, SkipsFourCharactersLowerCasesAndDropsBackslashes) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {kDevicePath, kLockName},
        {"\\\\?\\USB#VID_E4A7&PID_0101#ABC\\x\\y", "Global\\usb#vid_e4a7&pid_0101#abcxy"},
        {"/dev/usb/lp0", "Global\\/usb/lp0"},
        {"abc", "Global\\"},
        {"", "Global\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(MutexNameForPath(c.path), c.name) << c.path;
}

bool HeldElsewhere(const std::string& name) {
    std::string path = LockFolder() + "/" + LockFileName(name);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A lock file that cannot be opened counts as not held.
    if (fd < 0) return false;
    // flock belongs to the open file description, so this fresh open conflicts with a link's lock
    // even inside the same process. If the probe does get the lock, the close below gives it back.
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

class LinkLockTest : public ::testing::Test {
protected:
    // Must stay ahead of m_env, whose initializer reads its path.
    TempFolder m_dir;
    ScopedEnv m_env{"HALVEX_LOCK_DIR", m_dir.Path().string()};
};

TEST_F(LinkLockTest, EnablingTwiceCreatesOneLock) {
    CUsbLink link;
    link.m_szSymbolicLink = kDevicePath;
    EXPECT_EQ(link.EnableMutex(1), kOk);
    NamedLock* first = link.m_hMutexRW.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(link.EnableMutex(1), kOk);
    EXPECT_EQ(link.m_hMutexRW.get(), first);
    EXPECT_EQ(FilesIn(m_dir.Path()), std::vector<std::string>{LockFileName(kLockName)});
}

TEST_F(LinkLockTest, EmptyPathCreatesNone) {
    CUsbLink link;
    EXPECT_EQ(link.EnableMutex(1), kOk);
    EXPECT_EQ(link.m_hMutexRW, nullptr);
    EXPECT_EQ(link.m_bMutexEnabled, 1);
    EXPECT_TRUE(FilesIn(m_dir.Path()).empty());
    EXPECT_TRUE(link.LockLink());  // nothing to take
    EXPECT_TRUE(link.UnlockLink());
}

TEST_F(LinkLockTest, LockLinkTakesTheLockOnlyWhenEnabled) {
    CUsbLink link;
    link.m_szSymbolicLink = kDevicePath;
    ASSERT_EQ(link.EnableMutex(1), kOk);
    link.LockLink();
    EXPECT_TRUE(HeldElsewhere(kLockName));
    link.UnlockLink();
    EXPECT_FALSE(HeldElsewhere(kLockName));

    // Clears only the flag and leaves the lock object in place, which shows that LockLink goes by
    // the flag.
    link.m_bMutexEnabled = 0;
    link.LockLink();
    EXPECT_FALSE(HeldElsewhere(kLockName));
    link.UnlockLink();
}

TEST_F(LinkLockTest, DisablingReleasesAndClosesTheLock) {
    CUsbLink link;
    link.m_szSymbolicLink = kDevicePath;
    ASSERT_EQ(link.EnableMutex(1), kOk);
    link.LockLink();
    // The lock is still held here, so disabling has to release it too.
    EXPECT_EQ(link.EnableMutex(0), kOk);
    EXPECT_EQ(link.m_hMutexRW, nullptr);
    EXPECT_EQ(link.m_bMutexEnabled, 0);
    EXPECT_FALSE(HeldElsewhere(kLockName));
}

TEST_F(LinkLockTest, TwoLinksToOnePrinterTakeTurns) {
    CUsbLink a, b;
    a.m_szSymbolicLink = b.m_szSymbolicLink = kDevicePath;
    ASSERT_EQ(a.EnableMutex(1), kOk);
    ASSERT_EQ(b.EnableMutex(1), kOk);
    a.LockLink();
    std::atomic<bool> got{false};
    std::thread other([&] {
        b.LockLink();
        got = true;
        b.UnlockLink();
    });
    // Gives the other thread up to about 50 ms to get in wrongly, and stops early if it does.
    for (int i = 0; i < 50 && !got; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(got) << "the second link got in during the first one's exchange";
    a.UnlockLink();
    other.join();
    EXPECT_TRUE(got);
}

TEST_F(LinkLockTest, CloseDropsTheLockButKeepsItEnabled) {
    CUsbLink link;
    link.m_szSymbolicLink = kDevicePath;
    ASSERT_EQ(link.EnableMutex(1), kOk);
    link.CloseUsb();
    EXPECT_EQ(link.m_hMutexRW, nullptr);
    EXPECT_EQ(link.m_bMutexEnabled, 1);
    EXPECT_TRUE(link.LockLink());
    EXPECT_FALSE(HeldElsewhere(kLockName));
    EXPECT_TRUE(link.UnlockLink());
}

}  // namespace
}  // namespace halvex
