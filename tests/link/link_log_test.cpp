/*
 * Checks the text a link writes to its log, where that log goes, and what happens when it cannot
 * be written. Tests open the log with SetLogEnable, write through LogPrint and LogData, then
 * compare the whole file after MaskTimes has replaced the changing dates and times. Each test has
 * its own temporary folder, and the environment variables for the default and the fallback folder
 * point into it. Files are opened for appending, so a test that reuses a name removes the file
 * first.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "link/usb_link.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::MaskTimes;
using test::ReadFile;
using test::ScopedEnv;
using test::TempFolder;

// The expected banners in masked form. The small [t] in the last one stands for a time without
// milliseconds, which is how the destructor writes its closing time.
const char kStart[] = "[T] ========================== Start  [D], [T] ========================\n\n";
const char kEnd[] = "[T] ========================== End  [D], [T] ========================\n\n";
const char kEndAtDestruction[] = "[T] ========================== End  [D], [t] ========================\n\n";

class LinkLogTest : public ::testing::Test {
protected:
    std::string LogFile() const { return m_dir / "link.log"; }
    std::wstring LogName() const { return ToWide(LogFile()); }
    std::string Logged() const { return MaskTimes(ReadFile(LogFile())); }
    // Opens the log without a banner, so a test sees only its own lines.
    void Open(CUsbLink& link, uint32_t level) { link.SetLogEnable(level, LogName().c_str(), 0); }

    // Must be declared before the two variables below, since their initializers build paths from
    // it.
    TempFolder m_dir;
    ScopedEnv m_logDir{"HALVEX_LOG_DIR", m_dir / "default"};
    ScopedEnv m_state{"XDG_STATE_HOME", m_dir / "state"};
};

struct DumpCase {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t kind;
    const char* expected;
};

// Byte i holds i modulo 256, so a dumped value shows its own offset: byte 1024 prints as 00 again.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
    return v;
}

// A received block whose first byte is 01 gets a second line with its text, up to a NUL or the end
// of the data. The same bytes sent get only the dump. A sent block starting with ESC is written as
// text with its control bytes in angle brackets, but a received one is dumped in hex.
TEST_F(LinkLogTest, DumpsByteForByte) {
    const std::string indent(18, ' ');
    const DumpCase cases[] = {
        {"nothing sent", {}, kDataSent, "[T] >> \n"},
        {"nothing received", {}, kDataReceived, "[T] << \n"},
        {"text reply", {0x01, 0x4F, 0x4B}, kDataReceived, "[T] << 01 4F 4B \n               == OK\n"},
        {"text reply with its NUL",
         {0x01, 'O', 'K', 0, 'x'},
         kDataReceived,
         "[T] << 01 4F 4B 00 78 \n               == OK\n"},
        {"class byte 1 sent is no text reply", {0x01, 0x4F, 0x4B}, kDataSent, "[T] >> 01 4F 4B \n"},
        {"framed command", {0x1B, 'D', 'd', 'm', ';', 'c', 'c', 0x0D}, kDataSent, "[T] >> <1B>Ddm;cc<0D>\n"},
        {"ESC received is dumped", {0x1B, 'D', 0x0D}, kDataReceived, "[T] << 1B 44 0D \n"},
        {"data reply", {0x02, 0x01, 0x00, 0x00, 0x00, 0xFE}, kDataReceived, "[T] << 02 01 00 00 00 FE \n"},
    };
    for (const DumpCase& c : cases) {
        CUsbLink link;
        Open(link, 1);
        // An empty vector may return a null data pointer, and LogData writes nothing for null. The
        // empty literal gives a valid pointer with length 0, so the mark line still appears.
        link.LogData(1, c.bytes.empty() ? reinterpret_cast<const uint8_t*>("") : c.bytes.data(),
                     static_cast<uint32_t>(c.bytes.size()), c.kind);
        link.SetLogEnable(0, nullptr, 0);
        std::string logged = Logged();
        // Switching off adds the End banner even with the banner flag at 0, so it is cut from the
        // end before comparing. The minus 1 leaves out the literal's NUL.
        ASSERT_GE(logged.size(), sizeof kEnd - 1) << c.what;
        EXPECT_EQ(logged.substr(0, logged.size() - (sizeof kEnd - 1)), c.expected) << c.what;
        // The next case appends to the same name and would otherwise find this case's lines in
        // front of its own.
        std::filesystem::remove(LogFile());
    }
}

// Sixteen bytes go on a line, so 40 bytes make lines of 16, 16 and 8. The later lines are indented
// by 18 spaces.
TEST_F(LinkLogTest, FortyBytesTakeThreeLines) {
    CUsbLink link;
    Open(link, 1);
    auto bytes = Counting(40);
    link.LogData(1, bytes.data(), 40, kDataReceived);
    const std::string indent(18, ' ');
    EXPECT_EQ(Logged(), "[T] << 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n" + indent +
                            "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \n" + indent +
                            "20 21 22 23 24 25 26 27 \n");
}

TEST_F(LinkLogTest, DumpOverOneBlockStartsOnItsOwnLine) {
    CUsbLink link;
    Open(link, 5);
    auto bytes = Counting(1025);
    link.LogData(5, bytes.data(), 1025, kDataSent);
    std::string logged = Logged();
    std::vector<std::string> lines;
    for (size_t pos = 0, nl; (nl = logged.find('\n', pos)) != std::string::npos; pos = nl + 1)
        lines.push_back(logged.substr(pos, nl - pos));
    // The mark line, 64 lines of the first 1024-byte block, one line of the second block.
    ASSERT_EQ(lines.size(), 66u);
    // Past 1024 bytes the mark stands alone, and the first line of each block starts without the
    // indent. A dump that fits one block continues on the mark line instead.
    EXPECT_EQ(lines[0], "[T] >> ");
    EXPECT_EQ(lines[1], "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
    EXPECT_EQ(lines[2], std::string(18, ' ') + "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F ");
    EXPECT_EQ(lines[64], std::string(18, ' ') + "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ");
    EXPECT_EQ(lines[65], "00 ");
}

TEST_F(LinkLogTest, TextReplyLineStopsAtTheDumpedLength) {
    // A reply without a NUL: the "==" line takes only the bytes given, never more.
    std::vector<uint8_t> bytes{0x01, 'A', 'B', 'C'};
    CUsbLink link;
    Open(link, 1);
    // The buffer has four bytes but the length given is 3, so the C must show up in neither line.
    link.LogData(1, bytes.data(), 3, kDataReceived);
    EXPECT_EQ(Logged(), "[T] << 01 41 42 \n               == AB\n");
}

TEST_F(LinkLogTest, NullDataWritesNothing) {
    CUsbLink link;
    Open(link, 5);
    link.LogData(1, nullptr, 10, kDataSent);
    EXPECT_EQ(ReadFile(LogFile()), "");
}

TEST_F(LinkLogTest, SessionWithBannersAndLevels) {
    {
        CUsbLink link;
        link.SetLogEnable(1, LogName().c_str(), 1);
        link.SetLogEnable(1, LogName().c_str(), 1);  // already open: no second Start banner
        link.LogPrint(2, "step line %d,\n", 2);      // above the level
        link.LogPrint(0, "level zero,\n");           // below every level
        link.LogData(2, reinterpret_cast<const uint8_t*>("\x02"), 1, kDataSent);
        link.LogPrint(1, "==>Result(%s):: return = %d,\n\n", "x", 0);
        // The file is already open, so this changes the level without a second Start banner, even
        // though the banner flag is set.
        link.SetLogEnable(2, LogName().c_str(), 1);  // raises the level, same file
        link.LogPrint(2, "step line %d,\n", 3);
        link.SetLogEnable(0, nullptr, 1);
        EXPECT_EQ(link.m_dwLogLevel, 0u);
        EXPECT_EQ(link.m_szLogPath, "");
        link.LogPrint(1, "after closing,\n");
    }
    EXPECT_EQ(Logged(), std::string(kStart) + "[T] ==>Result(x):: return = 0,\n\n" + "[T] step line 3,\n" + kEnd);
}

// The banner flag governs the Start banner and the destructor's End banner, but not the one
// written by an explicit switch-off.
TEST_F(LinkLogTest, EndBannerWrittenWhenSwitchingOffWithoutBannerFlag) {
    CUsbLink link;
    link.SetLogEnable(1, LogName().c_str(), 0);
    link.SetLogEnable(0, nullptr, 0);
    EXPECT_EQ(Logged(), kEnd);
}

TEST_F(LinkLogTest, DestructionWritesEndBannerWithoutMilliseconds) {
    {
        CUsbLink link;
        link.SetLogEnable(1, LogName().c_str(), 1);
    }
    EXPECT_EQ(Logged(), std::string(kStart) + kEndAtDestruction);
    std::filesystem::remove(LogFile());
    {
        CUsbLink link;
        link.SetLogEnable(1, LogName().c_str(), 0);  // banners off: none at the start or the end
    }
    EXPECT_EQ(Logged(), "");
}

TEST_F(LinkLogTest, SwitchingOffWithoutAFileWritesNothing) {
    CUsbLink link;
    // Sets the level without opening a file, so the switch-off below has a level to clear but
    // nothing to close.
    link.m_dwLogLevel = 3;
    link.SetLogEnable(0, LogName().c_str(), 1);
    EXPECT_EQ(link.m_dwLogLevel, 0u);
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    EXPECT_TRUE(test::FilesIn(m_dir.Path()).size() <= 1);  // at most the state folder, no log
    // Switching off must not create the default log folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "default"));
}

TEST_F(LinkLogTest, AppendsToAnExistingFile) {
    test::WriteFile(LogFile(), "earlier session\n");
    CUsbLink link;
    Open(link, 1);
    link.LogPrint(1, "next,\n");
    EXPECT_EQ(Logged(), "earlier session\n[T] next,\n");
}

// A name containing ".log" is used as the path unchanged. Any other name gets ".log" added and
// goes into the default folder, so "G250-1234" becomes "G250-1234.log" there and an empty name
// becomes just ".log". A null name has a fixed file name of its own.
TEST_F(LinkLogTest, NameRules) {
    struct Case {
        const char* what;
        std::wstring name;
        bool null;
        std::string path;
    };
    const std::string def = m_dir / "default";
    const Case cases[] = {
        {"a name with .log is the whole path", ToWide(m_dir / "p1.log"), false, m_dir / "p1.log"},
        {".log anywhere in the name", ToWide(m_dir / "p2.log.txt"), false, m_dir / "p2.log.txt"},
        {"a plain name goes to the default folder", L"G250-1234", false, def + "/G250-1234.log"},
        {"an empty name", L"", false, def + "/.log"},
        {"no name", L"", true, def + "/HlxCmd.log"},
    };
    for (const Case& c : cases) {
        CUsbLink link;
        link.SetLogEnable(1, c.null ? nullptr : c.name.c_str(), 1);
        EXPECT_EQ(link.m_szLogPath, c.path) << c.what;
        link.SetLogEnable(0, nullptr, 1);
        EXPECT_EQ(MaskTimes(ReadFile(c.path)), std::string(kStart) + kEnd) << c.what;
    }
}

TEST_F(LinkLogTest, FallsBackToTheStateFolder) {
    // A regular file where a folder is needed makes the open fail, even for root, whom permission
    // bits would not stop.
    test::WriteFile(m_dir / "blocker", "a file, not a folder");
    CUsbLink link;
    link.SetLogEnable(1, ToWide(m_dir / "blocker/p.log").c_str(), 1);
    // Only the file name survives the fallback: p.log moves to the Halvex folder under the state
    // folder, and the link reports the path really in use.
    EXPECT_EQ(link.m_szLogPath, m_dir / "state/Halvex/p.log");
    link.LogPrint(1, "here,\n");
    link.SetLogEnable(0, nullptr, 1);
    EXPECT_EQ(MaskTimes(ReadFile(m_dir / "state/Halvex/p.log")), std::string(kStart) + "[T] here,\n" + kEnd);
}

TEST_F(LinkLogTest, FailedOpenKeepsTheLevelAndTriesAgainLater) {
    test::WriteFile(m_dir / "blocker", "a file, not a folder");
    // Replaces the fixture's state folder for this test, so the fallback fails along with the
    // first choice.
    ScopedEnv state("XDG_STATE_HOME", m_dir / "blocker/state");
    CUsbLink link;
    link.SetLogEnable(1, ToWide(m_dir / "blocker/p.log").c_str(), 1);
    EXPECT_EQ(link.m_dwLogLevel, 1u);
    EXPECT_EQ(link.m_fpLog, nullptr);
    link.LogPrint(1, "lost,\n");  // no file: silently dropped
    link.SetLogEnable(1, LogName().c_str(), 1);
    link.LogPrint(1, "kept,\n");
    // The Start banner comes from the second call, the first one that got a file open. The lost
    // line is not kept for later.
    EXPECT_EQ(Logged(), std::string(kStart) + "[T] kept,\n");
}

// A link log that cannot be written never stops the link, and says why: the first failure is
// kept for the front end. A full file system is /dev/full behind the log's name (every write
// fails with ENOSPC); a folder that cannot be made is one under a regular file (root or not).
TEST_F(LinkLogTest, AWrittenLogHasNoFailure) {
    CUsbLink link;
    Open(link, 1);
    link.LogPrint(1, "fine,\n");
    link.SetLogEnable(0, nullptr, 0);
    EXPECT_FALSE(link.LinkLogFailure());
}

TEST_F(LinkLogTest, AFullFileSystemIsKeptAsTheFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The link follows the symbolic link and opens the device without trouble, so the failure
    // comes from writing and not from opening.
    std::filesystem::create_symlink("/dev/full", LogFile());
    CUsbLink link;
    link.SetLogEnable(1, LogName().c_str(), 1);
    link.LogPrint(1, "lost,\n");
    link.LogPrint(1, "lost too,\n");
    link.SetLogEnable(0, nullptr, 1);
    ASSERT_TRUE(link.LinkLogFailure());
    EXPECT_EQ(link.LinkLogFailure()->log, "link log");
    EXPECT_EQ(link.LinkLogFailure()->path, LogFile());
    // The reason is compared with the system's own message for the error number, so the test does
    // not depend on its wording.
    EXPECT_EQ(link.LinkLogFailure()->reason, std::generic_category().message(ENOSPC));
}

TEST_F(LinkLogTest, AFolderThatCannotBeMadeIsKeptAsTheFailure) {
    test::WriteFile(m_dir / "blocker", "a file, not a folder");
    ScopedEnv state("XDG_STATE_HOME", m_dir / "blocker/state");  // the fallback fails as well
    const std::string path = m_dir / "blocker/logs/p.log";
    CUsbLink link;
    link.SetLogEnable(1, ToWide(path).c_str(), 1);
    link.LogPrint(1, "lost,\n");
    ASSERT_TRUE(link.LinkLogFailure());
    // The path reported is the one that was asked for, not the fallback that failed after it.
    EXPECT_EQ(link.LinkLogFailure()->path, path);
    EXPECT_EQ(link.LinkLogFailure()->reason, std::generic_category().message(ENOTDIR));
    // The first failure stays, also once a later log is written.
    link.SetLogEnable(0, nullptr, 1);
    Open(link, 1);
    link.LogPrint(1, "kept,\n");
    EXPECT_EQ(Logged(), "[T] kept,\n");
    ASSERT_TRUE(link.LinkLogFailure());
    EXPECT_EQ(link.LinkLogFailure()->path, path);
}

// A line is cut at 4095 characters, time prefix included. The unmasked prefix takes 15 of them,
// which leaves 4080 of the 5000 letters. The newline is cut off as well, so the next entry starts
// right behind the last letter, at offset 4095.
TEST_F(LinkLogTest, OverlongLineIsCutToTheScratchLine) {
    CUsbLink link;
    Open(link, 1);
    std::string big(5000, 'z');
    link.LogPrint(1, "%s\n", big.c_str());
    link.LogPrint(1, "next,\n");
    std::string raw = ReadFile(LogFile());
    ASSERT_GE(raw.size(), 4095u);
    std::string first = raw.substr(0, 4095);
    EXPECT_EQ(MaskTimes(first), "[T] " + std::string(4095 - 15, 'z'));
    EXPECT_EQ(MaskTimes(raw.substr(4095)), "[T] next,\n");
}

}  // namespace
}  // namespace halvex
