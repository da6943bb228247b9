// The chart job each model prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/chart_images.h"
#include "models/models.h"
#include "platform/text.h"
#include "service/chart_print.h"

namespace halvex {
namespace {

// Lists the flagged panels in the order of kChartPanelNames, whatever order the job's flags were
// set in.
std::vector<std::string> FlaggedPanels(const ChartJob& job) {
    std::vector<std::string> panels;
    for (size_t i = 0; i < kChartPanels; ++i)
        if (job.byPanels[i]) panels.push_back(kChartPanelNames[i]);
    return panels;
}

// Every model's job names a carried image whose entry is exactly as large as the job needs
// on that model, with its panels in the image's order.
TEST(ChartJobForModel, EveryModelsJobFitsItsImage) {
    // Starts at -1, so a model number below the table rows must get a usable job too.
    for (int model = -1; model < kModelRows; ++model) {
        SCOPED_TRACE(model);
        ChartJob job = ChartJobForModel(model);
        const ChartImage* image = FindChartImage(job.nImageResId);
        // Stops here on an unknown image, because the checks below dereference the pointer.
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(ToNarrow(job.szImageName), image->entryName);
        EXPECT_EQ(job.nDotsPerLine, image->dotsPerLine);
        // The size depends on the model as well as the job, since some models take colour panels
        // of 420 lines and others of 1012.
        EXPECT_EQ(ChartImageBytes(job, model), ImageBytes(*image));
        // Only the first panelCount entries of the image's panel list are in use.
        std::vector<std::string> panels(image->panels.begin(), image->panels.begin() + image->panelCount);
        EXPECT_EQ(FlaggedPanels(job), panels);
        EXPECT_EQ(job.bFromResource, 1);
        EXPECT_EQ(job.nCopies, 1);
    }
}

// Spells out the expected charts and tables as literal values, so a change in the model data
// cannot slip through by changing both sides of a comparison.
TEST(ChartJobForModel, ModelsGetTheirFamilysChartAndTables) {
    using Ids = std::vector<int32_t>;
    const Ids colour = {400, 401, 402, 403, 404, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Position matters as well as the ids: the rewrite tables sit in slots 5 and 6, with 407
    // before 406.
    const Ids rewrite = {0, 0, 0, 0, 0, 407, 406, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Ids g150 = {410, 411, 412, 413, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Ids g250 = {420, 421, 422, 423, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        int model;
        int archive;
        const wchar_t* name;
        int lines;
        Ids tables;
    } cases[] = {
        {model::kG150, 503, L"PosChart_G150.raw", 1030, g150},
        {model::kG250, 504, L"PosChart_G250.raw", 2060, g250},
        {model::kG250M, 504, L"PosChart_G250.raw", 2060, g250},
        {model::kBrimvalePVM73, 504, L"PosChart_G250.raw", 2060, g250},
        {model::kQ51R, 502, L"PosChartRW.raw", 1012, rewrite},
        {model::kQ56R, 502, L"PosChartRW.raw", 1012, rewrite},
        {model::kQ53J, 505, L"PosChart_420.raw", 1012, colour},
        {model::kQ56J, 505, L"PosChart_420.raw", 1012, colour},
        {model::kV17, 501, L"PosChart.raw", 1012, colour},
        {model::kGeneric, 501, L"PosChart.raw", 1012, colour},
        {model::kUnlisted, 501, L"PosChart.raw", 1012, colour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ChartJob job = ChartJobForModel(c.model);
        EXPECT_EQ(job.nImageResId, c.archive);
        EXPECT_EQ(std::wstring(job.szImageName), c.name);
        EXPECT_EQ(job.nLines, c.lines);
        // Compares the whole array, so a leftover id in a slot expected to be 0 fails as well.
        EXPECT_EQ(Ids(std::begin(job.nTableIds), std::end(job.nTableIds)), c.tables);
    }
}

// Uses one job with two models. For kQ53J the first three panels have 420 lines and the others
// 1012, while the same job on kQ56 gives 1012 throughout, so the height follows the model passed
// in and not the one the job was made for.
TEST(ChartPanelLines, ColourPanelsAreShortOnlyOnTheModelsThatSendThemSo) {
    ChartJob job = ChartJobForModel(model::kQ53J);
    const int32_t onQ53J[] = {420, 420, 420, 1012, 1012, 1012};
    for (size_t p = 0; p < kChartPanels; ++p) {
        EXPECT_EQ(ChartPanelLines(job, p, model::kQ53J), onQ53J[p]) << kChartPanelNames[p];
        EXPECT_EQ(ChartPanelLines(job, p, model::kQ56), 1012) << kChartPanelNames[p];
    }
}

}  // namespace
}  // namespace halvex
