#pragma once
// The position test chart job: which image of which archive, its size, the panels to print
// and the heating tables to print them with; and the job each printer model prints.
#include <cstddef>
#include <cstdint>

namespace halvex {

// Panels of a chart job, in the order their flags stand and their planes are sent.
inline constexpr size_t kChartPanels = 6;
inline constexpr const char* kChartPanelNames[kChartPanels] = {"y", "m", "c", "k", "o", "rw"};
inline constexpr size_t kChartImageNameChars = 256;

struct ChartJob {
    int32_t nDotsPerLine = 0;                        // bytes per image line
    int32_t nLines = 0;                              // lines per panel
    uint8_t byPanels[kChartPanels] = {};             // 1: the image holds this panel and it is printed
    wchar_t szImageName[kChartImageNameChars] = {};  // the image entry inside the zip archive
    uint8_t bFromResource = 1;                       // the image and tables come from the program's resources
    int32_t nImageResId = 0;                         // "ZIP_FILE" resource of the archive
    int32_t nTableIds[16] = {};                      // "BIN_FILE" resource per heating table slot, 0: none
    int32_t nCopies = 1;
};

// The chart job of a model: the 300-dpi retransfer chart for the G150, the 600-dpi one for
// the 600-dpi models, the rewrite chart for the rewrite-card models, the chart laid out for
// 420-line colour panels for the models that send them so, and the colour chart otherwise.
ChartJob ChartJobForModel(int model);

// Lines of panel (index into kChartPanelNames) as it is sent on model: the job's, except
// the colour panels of the models that send them as 420-line blocks.
int32_t ChartPanelLines(const ChartJob& job, size_t panel, int model);
// The bytes of the image the job needs on model: its flagged panels one after another.
// 0 when the job's sizes are not positive or a panel would not fit one upload.
size_t ChartImageBytes(const ChartJob& job, int model);

}  // namespace halvex
