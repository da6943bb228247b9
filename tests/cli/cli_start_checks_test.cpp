// What halvex-fix checks when it starts, before a printer is opened: a hostile or mistaken
// scenario file is refused at once with the reader's message and exit status 2; old link
// logs are pruned from the log folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_process.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::CliSandbox;
using test::kExitOk;
using test::kExitUsage;
using test::ProcessResult;

struct ScenarioCase {
    const char* what;
    std::string file;  // a path, or the name of a file the sandbox makes
    std::string message;
};

TEST(CliStartChecks, ScenarioRefusalsReachTheUserAtOnce) {
    CliSandbox box;
    test::WriteFile(box.File("wrong-type.json"), R"({"ribbon": {"remaining": "lots"}})");
    test::WriteFile(box.File("misspelled.json"), R"({"ribbon": {"remainig": 5}})");
    test::WriteFile(box.File("array.json"), R"([{"model": 4}])");
    test::WriteFile(box.File("ten-megabytes.json"), "{}");
    fs::resize_file(box.File("ten-megabytes.json"), 10 * 1000 * 1000);
    ASSERT_EQ(::mkfifo(box.File("fifo.json").c_str(), 0600), 0);
    const ScenarioCase cases[] = {
        {"endless device", "/dev/zero", "scenario file /dev/zero: is a character device, not a regular file"},
        {"FIFO", box.File("fifo.json"), "is a FIFO (named pipe), not a regular file"},
        {"ten megabytes", box.File("ten-megabytes.json"), "is larger than 1048576 bytes"},
        {"wrong type", box.File("wrong-type.json"), R"(ribbon.remaining must be a whole number, not "lots")"},
        {"misspelled key", box.File("misspelled.json"),
         R"(unknown key "ribbon.remainig" (did you mean "ribbon.remaining"?))"},
        {"JSON array", box.File("array.json"), "a scenario is a JSON object"},
    };
    for (const ScenarioCase& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        ProcessResult r =
            box.Run({"--simulate", "--scenario", c.file, "--lang", "en", "--log-dir", box.Logs(), "info"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
        EXPECT_EQ(r.exitCode, kExitUsage) << c.what << "\n" << Describe(r);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << Describe(r);
        EXPECT_EQ(r.err.find("stoll"), std::string::npos) << c.what;
    }
}

// At start the log folder keeps the link logs of the last 30 days (and 100 MB); other files
// stay whatever their age.
TEST(CliStartChecks, OldLinkLogsArePrunedAtStart) {
    CliSandbox box;
    const fs::path logs = box.Logs();
    const auto now = fs::file_time_type::clock::now();
    const std::string old = "HalvexFixTool_USB_20250101_08.log", recent = "HalvexFixTool_USB_20250301_08.log";
    const std::string service = "HalvexFixTool-SIM00001.log", other = "notes.txt";
    for (const std::string& name : {old, recent, service, other}) test::WriteFile((logs / name).string(), "x\n");
    fs::last_write_time(logs / old, now - std::chrono::hours(24 * 31));
    fs::last_write_time(logs / recent, now - std::chrono::hours(24 * 29));
    fs::last_write_time(logs / service, now - std::chrono::hours(24 * 400));
    fs::last_write_time(logs / other, now - std::chrono::hours(24 * 400));

    ProcessResult r =
        box.Run({"--simulate", "--lang", "en", "--log-dir", box.Logs(), "info"}, {{"HALVEX_SIM_VIRTUAL_CLOCK", "1"}});
    EXPECT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_FALSE(fs::exists(logs / old));
    EXPECT_TRUE(fs::exists(logs / recent));
    EXPECT_TRUE(fs::exists(logs / service));
    EXPECT_TRUE(fs::exists(logs / other));
}

}  // namespace
}  // namespace halvex
