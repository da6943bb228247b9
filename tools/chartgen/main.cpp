// Draws the position test charts carried with the program and writes each as a zip archive
// with one deflate entry: OUTDIR/chart_<resource>.zip.
// usage: halvex-chartgen OUTDIR [--preview DIR]
//   --preview DIR  also writes DIR/<chart>_<panel>.png for every panel (ink dark on white)
//                  and DIR/<chart>_colour.png, the colour panels printed over each other.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "chart.h"
#include "charts/chart_images.h"
#include "png_writer.h"
#include "zip_writer.h"

namespace {

using halvex::ChartImage;

std::string Stem(const ChartImage& image) {
    std::string name = image.entryName;
    return name.substr(0, name.rfind('.'));
}

// A panel's dots line by line, found once rather than per dot; no data when the image has no
// such panel, and lines past the panel's last read as 0 (no ink).
struct PanelView {
    const uint8_t* dots = nullptr;
    int lines = 0;
    int width = 0;
    uint8_t At(int x, int y) const { return y < lines ? dots[size_t(y) * size_t(width) + size_t(x)] : 0; }
};

PanelView FindPanel(const ChartImage& image, const std::vector<uint8_t>& bytes, std::string_view panel) {
    for (int i = 0; i < image.panelCount; ++i)
        if (image.panels[i] == panel)
            return {bytes.data() + halvex::PanelOffset(image, i), halvex::PanelLines(image, i), image.dotsPerLine};
    return {};
}

bool WritePreviews(const std::string& dir, const ChartImage& image, const std::vector<uint8_t>& bytes) {
    bool ok = true;
    for (int i = 0; i < image.panelCount; ++i) {
        std::vector<uint8_t> grey(bytes.begin() + std::ptrdiff_t(halvex::PanelOffset(image, i)),
                                  bytes.begin() + std::ptrdiff_t(halvex::PanelOffset(image, i + 1)));
        for (uint8_t& v : grey) v = uint8_t(255 - v);
        std::string path = dir + "/" + Stem(image) + "_" + std::string(image.panels[i]) + ".png";
        ok = chartgen::WritePng(path, image.dotsPerLine, halvex::PanelLines(image, i), 1, grey) && ok;
    }
    if (image.panels[0] != "y") return ok;
    const PanelView black = FindPanel(image, bytes, "k");
    const PanelView absorbers[] = {FindPanel(image, bytes, "c"), FindPanel(image, bytes, "m"),
                                   FindPanel(image, bytes, "y")};  // red, green, blue
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(image.dotsPerLine) * size_t(image.lines) * 3);
    for (int y = 0; y < image.lines; ++y) {
        for (int x = 0; x < image.dotsPerLine; ++x) {
            int white = 255 - black.At(x, y);
            for (const PanelView& absorbs : absorbers) rgb.push_back(uint8_t(white * (255 - absorbs.At(x, y)) / 255));
        }
    }
    return chartgen::WritePng(dir + "/" + Stem(image) + "_colour.png", image.dotsPerLine, image.lines, 3, rgb) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir, previewDir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--preview" && i + 1 < argc) previewDir = argv[++i];
        else if (outDir.empty() && arg.rfind("--", 0) != 0) outDir = arg;
        else outDir.clear(), i = argc;
    }
    if (outDir.empty()) {
        std::fprintf(stderr, "usage: halvex-chartgen OUTDIR [--preview DIR]\n");
        return 2;
    }
    try {
        for (const ChartImage& image : halvex::kChartImages) {
            std::vector<uint8_t> bytes = chartgen::DrawImage(image);
            std::string path = outDir + "/chart_" + std::to_string(image.resourceId) + ".zip";
            if (!chartgen::WriteZip(path, image.entryName, bytes)) {
                std::fprintf(stderr, "chartgen: cannot write %s\n", path.c_str());
                return 1;
            }
            if (!previewDir.empty() && !WritePreviews(previewDir, image, bytes)) {
                std::fprintf(stderr, "chartgen: cannot write the previews of %s\n", image.entryName);
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chartgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
