#pragma once
// The position test chart images carried with the program: one zip archive per printer family,
// each holding one image entry. An image is its panels one after another, one byte per dot
// (0 no ink, more ink for larger values; the overlay panel uses 0 and 160).
#include <array>
#include <cstddef>
#include <string_view>

namespace halvex {

struct ChartImage {
    int resourceId;                          // "ZIP_FILE" resource holding the archive
    const char* entryName;                   // the archive's one entry
    int dpi;                                 // 300 or 600
    int dotsPerLine;                         // bytes per image line
    int lines;                               // lines of a full-size panel
    std::array<std::string_view, 5> panels;  // panel names in image order
    int panelCount;
    int colourLines;  // lines of the "y", "m" and "c" panels (shorter on the 420-line chart)
};

// Models 7 and 8 take their colour panels as 420-line blocks, so their chart has its own layout.
inline constexpr int kColourBlockLines = 420;

inline constexpr std::array<ChartImage, 5> kChartImages = {{
    {501, "PosChart.raw", 300, 672, 1012, {"y", "m", "c", "k", "o"}, 5, 1012},
    {502, "PosChartRW.raw", 300, 672, 1012, {"rw"}, 1, 1012},
    {503, "PosChart_G150.raw", 300, 768, 1030, {"y", "m", "c", "k"}, 4, 1030},
    {504, "PosChart_G250.raw", 600, 1536, 2060, {"y", "m", "c", "k"}, 4, 2060},
    {505, "PosChart_420.raw", 300, 672, 1012, {"y", "m", "c", "k", "o"}, 5, kColourBlockLines},
}};

constexpr bool IsColourPanel(std::string_view panel) { return panel == "y" || panel == "m" || panel == "c"; }

constexpr int PanelLines(const ChartImage& image, int panel) {
    return IsColourPanel(image.panels[panel]) ? image.colourLines : image.lines;
}

constexpr size_t PanelBytes(const ChartImage& image, int panel) {
    return size_t(image.dotsPerLine) * size_t(PanelLines(image, panel));
}

// Byte offset of a panel inside the image.
constexpr size_t PanelOffset(const ChartImage& image, int panel) {
    size_t offset = 0;
    for (int i = 0; i < panel; ++i) offset += PanelBytes(image, i);
    return offset;
}

constexpr size_t ImageBytes(const ChartImage& image) { return PanelOffset(image, image.panelCount); }

// The chart image of an archive resource, or null.
constexpr const ChartImage* FindChartImage(int resourceId) {
    for (const ChartImage& image : kChartImages)
        if (image.resourceId == resourceId) return &image;
    return nullptr;
}

}  // namespace halvex
