// A log that cannot be written (a full disk) leaves the operation working: the command says so
// once on standard error and in JSON, and names no log file that was not written.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/cli_fixture.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::ArgList;
using test::Describe;
using test::ProcessResult;


class CliLogFailureTest : public test::CliFixture {
protected:
    CliLogFailureTest() { std::filesystem::create_directories(box.Logs()); }
    // The log file name points at a device that is always full.
    void MakeFull(const std::string& name) const {
        std::filesystem::create_symlink("/dev/full", std::filesystem::path(box.Logs()) / name);
    }
    // The link log's name for the hour of t.
    static std::string LinkLogName(std::time_t t) {
        char name[64];
        std::strftime(name, sizeof name, "HalvexFixTool_USB_%Y%m%d_%H.log", std::localtime(&t));
        return name;
    }
};

TEST_F(CliLogFailureTest, AFullServiceLogIsSaidOnceAndTheBatchNamesNoLogButItsSeed) {
    MakeFull("HalvexFixTool-SIM00001.log");
    ProcessResult text = RunWithAnswers(Args("Q56", {"mag", "batch", "--count", "2", "--seed", "7"}, false), "o\n");
    ASSERT_EQ(text.exitCode, 0) << Describe(text);
    EXPECT_EQ(test::CountOf(text.err, "halvex-fix: warning: The service log is not being written"), 1u) << text.err;
    EXPECT_NE(text.err.find("No space left on device"), std::string::npos) << text.err;
    EXPECT_EQ(text.out.find("Service log:"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Seed: 7\n"), std::string::npos) << text.out;

    ProcessResult json = RunWithAnswers(Args("Q56", {"mag", "batch", "--count", "2", "--seed", "7"}), "o\n");
    ASSERT_EQ(json.exitCode, 0) << Describe(json);
    const nlohmann::json j = Parse(json);
    EXPECT_EQ(j.at("service_log"), "");
    EXPECT_EQ(j.at("seed"), 7);
    ASSERT_EQ(j.at("warnings").size(), 1u) << json.out;
    EXPECT_NE(j.at("warnings")[0].get<std::string>().find("service log"), std::string::npos);
}

TEST_F(CliLogFailureTest, AFullLinkLogLeavesInfoWorkingWithOneWarning) {
    const std::time_t now = std::time(nullptr);
    MakeFull(LinkLogName(now));
    if (LinkLogName(now + 3600) != LinkLogName(now)) MakeFull(LinkLogName(now + 3600));  // the hour may turn
    ProcessResult r = Run(Args("Q56", {"info"}, false));
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.out.find("Printer serial number: SIM00001"), std::string::npos) << r.out;
    EXPECT_EQ(test::CountOf(r.err, "halvex-fix: warning: The link log is not being written"), 1u) << r.err;
}

TEST_F(CliLogFailureTest, LogsThatWorkBringNoWarning) {
    ProcessResult r = Run(Args("Q56", {"info"}));
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_FALSE(Parse(r).contains("warnings"));
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace halvex
