// The data carried with the program comes out of its generators the same on every build.
#include <gtest/gtest.h>

#include "test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "charts/chart_images.h"
#include "charts/heating_tables.h"
#include "platform/resources.h"

namespace halvex {

using test::BuildRoot;
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so a missing output shows up as a mismatch
// with its resource. The extra parentheses keep the line from being parsed as a function
// declaration.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Resource(const char* type, int number) {
    auto span = FindResource(type, number);
    return std::vector<uint8_t>(span.begin(), span.end());
}

// Runs a generator tool from the build tree into a temporary folder, which TearDown removes with
// everything in it.
class Generators : public testing::Test {
protected:
    void SetUp() override {
        buildDir = BuildRoot();
        // A folder of this test's own: the tests of a run go in parallel.
        std::string pattern = (fs::temp_directory_path() / "halvex-generators-XXXXXX").string();
        // mkdtemp replaces the six X in the string's own buffer, so pattern holds the real folder
        // name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        outDir = pattern;
    }
    void TearDown() override { fs::remove_all(outDir); }

    // args is appended directly to the folder name, so it must be empty or begin with a space. The
    // result is the status from std::system, 0 when the tool succeeded.
    int Run(const fs::path& tool, const std::string& args) {
        return std::system((tool.string() + " " + outDir.string() + args).c_str());
    }

    fs::path buildDir, outDir;
};

TEST_F(Generators, HeatingTablesAreRebuiltByteForByte) {
    ASSERT_EQ(Run(buildDir / "tools/heatgen/halvex-heatgen", ""), 0);
    for (int number : kHeatingTableIds) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ReadFile(outDir / ("heat_" + std::to_string(number) + ".bin")), Resource("BIN_FILE", number));
    }
}

TEST_F(Generators, ChartArchivesAreRebuiltByteForByte) {
    fs::path previews = outDir / "previews";
    // Lies inside outDir, so TearDown removes the previews too.
    fs::create_directories(previews);
    ASSERT_EQ(Run(buildDir / "tools/chartgen/halvex-chartgen", " --preview " + previews.string()), 0);
    for (const ChartImage& image : kChartImages) {
        SCOPED_TRACE(image.entryName);
        EXPECT_EQ(ReadFile(outDir / ("chart_" + std::to_string(image.resourceId) + ".zip")),
                  Resource("ZIP_FILE", image.resourceId));
    }
    // A preview is a PNG of the panel's size.
    auto png = ReadFile(previews / "PosChart_G250_k.png");
    // The height field ends at byte 23, so more than 24 bytes cover each read below.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // PNG stores numbers with the high byte first. Width and height follow the 8-byte signature
    // and the 8 bytes of chunk length and type, at 16 and 20; the bytes 00 00 06 00 give 1536.
    auto be32 = [&](size_t at) { return uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
    EXPECT_EQ(be32(16), 1536u);
    EXPECT_EQ(be32(20), 2060u);
}

}  // namespace
}  // namespace halvex
