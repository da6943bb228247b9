// halvex-fix chart and mag against the simulated printer, on a virtual clock so the
// printer's task and busy pauses cost no real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/cli_fixture.h"

namespace halvex {
namespace {

using json = nlohmann::json;
using test::ProcessResult;

// Runs chart, mag encode and mag read and checks each from two sides: the exit code and JSON the
// command gives back, and the frames the printer was sent. Across these tests exit code 0 is
// success, 1 an operation that failed and 2 arguments that were refused. Frames are matched by how
// they begin, so a payload may follow the part that is checked.
class CliJobsTest : public test::CliFixture {
protected:
    size_t CountStartingWith(const std::string& prefix) {
        auto frames = box.FramesSent();
        // Searching backwards from position 0 can match only at the very start, so a prefix found
        // later inside a frame does not count. An empty prefix would count every frame.
        return std::count_if(frames.begin(), frames.end(),
                             [&](const std::string& f) { return f.rfind(prefix, 0) == 0; });
    }
};

TEST_F(CliJobsTest, ChartPrintsTheModelsChartWithItsTablesAndPanels) {
    ProcessResult r = Run("G250", {"chart"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Parse(r).at("result"), 0);
    EXPECT_EQ(CountStartingWith("Rk"), 1u);
    EXPECT_EQ(CountStartingWith("Xcb;3654;"), 4u);  // y, m, c, k tables of the 600-dpi chart
    // 1536 * 2060 is 3164160, so the prefix is "Xzl;3164160;". The closing semicolon keeps a
    // longer number with the same first digits from matching.
    EXPECT_EQ(CountStartingWith("Xzl;" + std::to_string(1536 * 2060) + ";"), 4u);
    EXPECT_EQ(CountStartingWith("Rj;"), 1u);
}

TEST_F(CliJobsTest, ChartOnAPrinterWithItsCoverOpenReportsTheStatus) {
    std::string file = box.File("cover.json");
    test::WriteFile(file, R"({"model": 4, "status": {"coverOpen": true}})");
    ProcessResult r = Run({"--simulate", "--scenario", file, "--log-dir", box.Logs(), "--json", "chart"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 0x10021);
    EXPECT_EQ(j.at("result_text"), "Cover open");
    // No size follows the prefix here, so a panel of whatever length would fail the check.
    EXPECT_EQ(CountStartingWith("Xzl"), 0u);
}

TEST_F(CliJobsTest, MagEncodeAtTheCardsCoercivityPasses) {
    ProcessResult r = Run("Q56M", {"mag", "encode", "--t1", "HALVEX1", "--t2", "12345"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    json j = Parse(r);
    // The whole object is compared, so a track 3 that was not asked for would fail too.
    EXPECT_EQ(j.at("tracks"), json({{"1", "HALVEX1"}, {"2", "12345"}}));
    EXPECT_EQ(j.at("messages").at(0).at("text"), "Encode tracks successfully.");
    EXPECT_EQ(CountStartingWith("Scc;g"), 1u);
    EXPECT_EQ(CountStartingWith("Xci;7;1"), 1u);
    EXPECT_EQ(CountStartingWith("Xci;5;2"), 1u);
}

// Differs from the passing test by --lo, which selects "Scc;d" in place of "Scc;g". Track 1 must
// still be reported after the failure, since at() throws on a missing key.
TEST_F(CliJobsTest, MagEncodeAtTheWrongCoercivityFails) {
    ProcessResult r = Run("Q56M", {"mag", "encode", "--lo", "--t1", "ABC", "--t3", "999"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    json j = Parse(r);
    EXPECT_NE(j.at("result"), 0);
    EXPECT_NE(j.at("tracks").at("1"), "ABC");  // the weak field left the stripe unreadable
    EXPECT_FALSE(j.at("tracks").contains("2"));
    EXPECT_EQ(CountStartingWith("Scc;d"), 1u);
}

TEST_F(CliJobsTest, MagReadOfABlankCardSaysSo) {
    ProcessResult r = Run("Q56M", {"mag", "read", "--tracks", "1,3"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 0x11020);
    EXPECT_EQ(j.at("result_text"), "Magstripe is blank.");
    // A requested track keeps its key even when blank; track 2 was not requested and has none.
    EXPECT_TRUE(j.at("tracks").contains("1"));
    EXPECT_FALSE(j.at("tracks").contains("2"));
}

TEST_F(CliJobsTest, MagBadInputIsAUsageError) {
    // The first element spells out its type because the compiler cannot deduce one from nested
    // braces alone; the other elements follow it.
    for (std::vector<std::string> args : {std::vector<std::string>{"mag", "encode"},
                                          {"mag", "read", "--tracks", "4"},
                                          {"mag", "read", "--tracks", "1,,2"},
                                          {"mag", "encode", "--t1", std::string(256, 'A')}}) {
        ProcessResult r = Run("Q56M", args);
        EXPECT_EQ(r.exitCode, 2) << args.back() << r.out << r.err;
    }
}

}  // namespace
}  // namespace halvex
