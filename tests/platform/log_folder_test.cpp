// The link logs of the log folder: their names, and the pruning at start to the last 30 days
// and 100 MB, oldest first, touching nothing but the tool's own link logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/log_folder.h"
#include "support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using test::TempFolder;

constexpr uintmax_t kMB = 1000 * 1000;

TEST(LinkLogNames, SuffixAndPattern) {
    tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 9;
    EXPECT_EQ(LinkLogNameSuffix(local), "_USB_20260307_09.log");
    struct Case {
        const char* name;
        bool linkLog;
    };
    const Case cases[] = {
        {"HalvexFixTool_USB_20260307_09.log", true},
        {"_USB_20260307_09.log", true},         // a page with no program stem
        {"HalvexFixTool-SIM00001.log", false},  // a service log
        {"HlxCmd.log", false},
        {"HalvexFixTool_USB_2026037_09.log", false},
        {"HalvexFixTool_USB_20260307-09.log", false},
        {"HalvexFixTool_USB_20260307_09.log.bak", false},
        {"HalvexFixTool_USB_2026030x_09.log", false},
        {"notes.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLinkLogFileName(c.name), c.linkLog) << c.name;
}

class LinkLogPruning : public ::testing::Test {
protected:
    // A file of size bytes (sparse: nothing is written) last changed age ago.
    void Make(const std::string& name, uintmax_t bytes, fs::file_time_type::duration age) {
        const fs::path path = m_dir.Path() / name;
        test::WriteFile(path.string(), "");
        fs::resize_file(path, bytes);
        fs::last_write_time(path, m_now - age);
    }
    std::vector<std::string> Left() const {
        std::vector<std::string> names = test::FilesIn(m_dir.Path());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Log(int day, int hour = 0) {
        char name[64];
        std::snprintf(name, sizeof name, "HalvexFixTool_USB_202603%02d_%02d.log", day, hour);
        return name;
    }

    TempFolder m_dir;
    const fs::file_time_type m_now = fs::file_time_type::clock::now();
};

struct PruneCase {
    const char* what;
    uintmax_t mostBytes;
    std::vector<std::pair<int, uintmax_t>> logs;  // age in hours and size of each link log
    std::vector<int> kept;                        // the ages of those left
};

// Small limits: the rule, oldest first until both hold, case by case.
TEST_F(LinkLogPruning, OldestGoFirstUntilAgeAndSizeHold) {
    const PruneCase cases[] = {
        {"all within both", 100, {{1, 10}, {24, 10}, {24 * 29, 10}}, {1, 24, 24 * 29}},
        {"older than 30 days", 100, {{1, 10}, {24 * 30 + 1, 10}, {24 * 60, 10}}, {1}},
        {"thirty days exactly stay", 100, {{24 * 30, 10}}, {24 * 30}},
        {"size: oldest removed until the rest fit", 100, {{1, 40}, {2, 40}, {3, 40}, {4, 40}}, {1, 2}},
        {"size exactly the limit stays", 100, {{1, 50}, {2, 50}}, {1, 2}},
        {"a small old one goes before a big new one", 100, {{1, 90}, {2, 5}, {3, 20}}, {1, 2}},
        {"whichever is smaller", 100, {{1, 30}, {2, 30}, {24 * 31, 1}}, {1, 2}},
        {"one log above the limit goes too", 100, {{1, 150}}, {}},
    };
    for (const PruneCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir.Path());
        fs::create_directory(m_dir.Path());
        std::vector<std::string> expected;
        for (size_t i = 0; i < c.logs.size(); ++i) {
            const auto [age, bytes] = c.logs[i];
            const std::string name = Log(static_cast<int>(i) + 1);
            Make(name, bytes, hours(age));
            if (std::find(c.kept.begin(), c.kept.end(), age) != c.kept.end()) expected.push_back(name);
        }
        const size_t removed = PruneLinkLogs(m_dir.Path().string(), m_now, {hours(24 * 30), c.mostBytes});
        EXPECT_EQ(Left(), expected);
        EXPECT_EQ(removed, c.logs.size() - expected.size());
    }
}

// The real limits, with files of tens of megabytes on record: only link logs are counted and
// removed; the service logs, other files, folders and links with a link log's name stay.
TEST_F(LinkLogPruning, OnlyTheToolsLinkLogsAreTouched) {
    Make(Log(1), 60 * kMB, hours(1));
    Make(Log(2), 30 * kMB, hours(2));
    Make(Log(3), 20 * kMB, hours(3));                               // over 100 MB with the two newer ones
    Make(Log(4), 1, hours(24 * 31));                                // too old
    Make("HalvexFixTool-SIM00001.log", 500 * kMB, hours(24 * 90));  // a service log
    Make("notes.txt", 1, hours(24 * 400));
    Make("HalvexFixTool_USB_20250101_00.log.keep", 1, hours(24 * 400));
    fs::create_directory(m_dir.Path() / Log(5));  // a folder with a link log's name
    fs::create_symlink(m_dir.Path() / "notes.txt", m_dir.Path() / Log(6));
    fs::last_write_time(m_dir.Path() / "notes.txt", m_now - hours(24 * 400));

    EXPECT_EQ(PruneLinkLogs(m_dir.Path().string(), m_now), 2u);
    std::vector<std::string> expected = {
        Log(1),     Log(2), Log(5), Log(6), "HalvexFixTool-SIM00001.log", "HalvexFixTool_USB_20250101_00.log.keep",
        "notes.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Left(), expected);
}

TEST_F(LinkLogPruning, AMissingFolderIsNoFailure) {
    EXPECT_EQ(PruneLinkLogs((m_dir.Path() / "none").string(), m_now), 0u);
}

}  // namespace
}  // namespace halvex
