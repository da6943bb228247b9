// Draws the position test charts carried with the program and writes each as a zip archive
// with one deflate entry: OUTDIR/chart_<resource>.zip.
// usage: halvex-chartgen OUTDIR [--preview DIR]
//   --preview DIR  also writes DIR/<chart>_<panel>.png for every panel (ink dark on white)
//                  and DIR/<chart>_colour.png, the colour panels printed over each other.
#include <cstdio>
#include <exception>
#include <string>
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

// The panel's byte for dot (x, y), 0 past its last line or when the image has no such panel.
uint8_t PanelDot(const ChartImage& image, const std::vector<uint8_t>& bytes, std::string_view panel, int x, int y) {
    for (int i = 0; i < image.panelCount; ++i) {
        if (image.panels[i] != panel) continue;
        if (y >= halvex::PanelLines(image, i)) return 0;
        return bytes[halvex::PanelOffset(image, i) + size_t(y) * size_t(image.dotsPerLine) + size_t(x)];
    }
    return 0;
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
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(image.dotsPerLine) * size_t(image.lines) * 3);
    for (int y = 0; y < image.lines; ++y) {
        for (int x = 0; x < image.dotsPerLine; ++x) {
            int white = 255 - PanelDot(image, bytes, "k", x, y);
            for (std::string_view absorbs : {"c", "m", "y"})  // red, green, blue
                rgb.push_back(uint8_t(white * (255 - PanelDot(image, bytes, absorbs, x, y)) / 255));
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
