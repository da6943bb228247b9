#include "chart.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace chartgen {
namespace {

using halvex::ChartImage;

constexpr uint8_t kInk = 255;
constexpr uint8_t kOverlay = 160;

// Sizes in millimetres.
constexpr double kFrameMm = 0.25;
constexpr double kLineMm = 0.1;
constexpr double kRulerStopMm = 4.0;  // rulers end this far before the centre
constexpr double kCentreRingMm = 3.0;
constexpr double kNumberGapMm = 2.2;  // ruler spine to its numbers
constexpr double kPatchMm = 5.0;
constexpr double kPatchPitchMm = 6.5;
constexpr double kPatchRowPitchMm = 9.0;
constexpr double kPatchTopMm = 4.0;
constexpr double kRightBlockMm = 6.0;  // patches and wedge start this far right of the centre
constexpr double kMarkLeftMm = 12.0;   // registration mark centre, from the left and top edges
constexpr double kMarkTopMm = 20.0;
constexpr double kMarkArmMm = 4.0;
constexpr double kMarkRingMm = 2.5;
constexpr double kLowerBlockMm = 8.0;  // title and wedge start this far below the centre
constexpr int kWedgeSteps = 8;
constexpr double kWedgeStepMm = 2.5;
constexpr double kWedgeHeightMm = 6.0;

// Tick half-lengths: every millimetre, every 5 mm, every 10 mm.
double TickHalfMm(int mm) { return mm % 10 == 0 ? 1.8 : mm % 5 == 0 ? 1.2 : 0.6; }

// Millimetres to dots for one chart, and the places every element hangs from.
class Layout {
public:
    explicit Layout(const ChartImage& image)
        : image_(image), dotsPerMm_(image.dpi / 25.4), cx_(image.dotsPerLine / 2), cy_(image.lines / 2) {}

    int Dots(double mm) const { return int(std::lround(mm * dotsPerMm_)); }
    int Width() const { return image_.dotsPerLine; }
    int Height() const { return image_.lines; }
    int Cx() const { return cx_; }
    int Cy() const { return cy_; }
    int Line() const { return std::max(1, Dots(kLineMm)); }
    int Frame() const { return Dots(kFrameMm); }
    int Digits() const { return int(std::lround(image_.dpi / 100.0)); }  // about 1.8 mm high
    int Labels() const { return 2 * Digits(); }
    const ChartImage& Image() const { return image_; }

private:
    const ChartImage& image_;
    double dotsPerMm_;
    int cx_;
    int cy_;
};

void DrawFrame(Plane& p, const Layout& l) {
    int t = l.Frame(), w = l.Width(), h = l.Height();
    p.Fill(0, 0, w, t, kInk);
    p.Fill(0, h - t, w, h, kInk);
    p.Fill(0, 0, t, h, kInk);
    p.Fill(w - t, 0, w, h, kInk);
}

// A tick across the vertical spine at row y; numbered every 5 mm right of the spine.
void VerticalRulerTick(Plane& p, const Layout& l, int y, int mm) {
    int half = l.Dots(TickHalfMm(mm));
    p.HLine(l.Cx() - half, l.Cx() + half + 1, y, l.Line(), kInk);
    if (mm % 5 == 0)
        p.Text(l.Cx() + l.Dots(kNumberGapMm), y - TextHeight(l.Digits()) / 2, std::to_string(mm), l.Digits(), kInk);
}

// L runs down from the top edge, T up from the bottom edge, both on the vertical arm of the
// centre cross; S runs out from the centre both ways on the horizontal arm.
void DrawRulers(Plane& p, const Layout& l) {
    int cx = l.Cx(), cy = l.Cy(), line = l.Line();
    p.VLine(cx, 0, l.Height(), line, kInk);
    p.HLine(0, l.Width(), cy, line, kInk);
    p.Ring(cx, cy, l.Dots(kCentreRingMm), line, kInk);

    int stop = l.Dots(kRulerStopMm);
    for (int mm = 1; l.Dots(mm) < cy - stop; ++mm) VerticalRulerTick(p, l, l.Dots(mm), mm);
    for (int mm = 1; l.Dots(mm) < l.Height() - cy - stop; ++mm) VerticalRulerTick(p, l, l.Height() - l.Dots(mm), mm);

    int digits = l.Digits();
    for (int mm = 1; l.Dots(mm) < cx - l.Frame() - line; ++mm) {
        int half = l.Dots(TickHalfMm(mm));
        for (int x : {cx - l.Dots(mm), cx + l.Dots(mm)}) {
            p.VLine(x, cy - half, cy + half + 1, line, kInk);
            if (mm % 5 == 0) {
                std::string number = std::to_string(mm);
                p.Text(x - TextWidth(number, digits) / 2, cy - l.Dots(kNumberGapMm) - TextHeight(digits), number,
                       digits, kInk);
            }
        }
    }
}

void DrawRulerNames(Plane& p, const Layout& l) {
    int s = l.Labels();
    int x = l.Cx() - l.Dots(2.5) - TextWidth("L", s);
    p.Text(x, l.Dots(3), "L", s, kInk);
    p.Text(x, l.Height() - l.Dots(3) - TextHeight(s), "T", s, kInk);
    p.Text(l.Frame() + l.Dots(1.5), l.Cy() + l.Dots(2.5), "S", s, kInk);
}

// "POSCHART_G150" over "300 DPI YMCK": the entry's name, the resolution and the panels.
void DrawTitle(Plane& p, const Layout& l) {
    const ChartImage& image = l.Image();
    std::string name = image.entryName;
    name = name.substr(0, name.rfind('.'));
    std::string detail = std::to_string(image.dpi) + " DPI ";
    for (int i = 0; i < image.panelCount; ++i) detail += image.panels[i];
    int x = l.Frame() + l.Dots(2.5), y = l.Cy() + l.Dots(kLowerBlockMm), s = l.Digits();
    p.Text(x, y, name, s, kInk);
    p.Text(x, y + TextHeight(s) * 8 / 5, detail, s, kInk);
}

// Printed at the same place in every ink panel, so panels out of register show split lines.
void DrawRegistrationMark(Plane& p, const Layout& l) {
    int x = l.Dots(kMarkLeftMm), y = l.Dots(kMarkTopMm), arm = l.Dots(kMarkArmMm);
    p.HLine(x - arm, x + arm + 1, y, l.Line(), kInk);
    p.VLine(x, y - arm, y + arm + 1, l.Line(), kInk);
    p.Ring(x, y, l.Dots(kMarkRingMm), l.Line(), kInk);
}

struct Patch {
    const char* name;
    const char* panels;  // the colour panels that ink it
};

// Two rows of three: the primaries, then their overprints.
constexpr Patch kPatches[2][3] = {{{"Y", "y"}, {"M", "m"}, {"C", "c"}}, {{"R", "ym"}, {"G", "yc"}, {"B", "mc"}}};

template <typename Visit>
void ForEachPatch(const Layout& l, Visit visit) {
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            visit(kPatches[row][col], l.Cx() + l.Dots(kRightBlockMm + col * kPatchPitchMm),
                  l.Dots(kPatchTopMm + row * kPatchRowPitchMm));
}

void DrawPatches(Plane& p, const Layout& l, std::string_view panel) {
    int size = l.Dots(kPatchMm);
    ForEachPatch(l, [&](const Patch& patch, int x, int y) {
        if (std::string_view(patch.panels).find(panel) != std::string_view::npos)
            p.Fill(x, y, x + size, y + size, kInk);
    });
}

void DrawPatchNames(Plane& p, const Layout& l) {
    int size = l.Dots(kPatchMm), s = l.Digits();
    ForEachPatch(l, [&](const Patch& patch, int x, int y) {
        p.Text(x + (size - TextWidth(patch.name, s)) / 2, y + size + l.Dots(0.8), patch.name, s, kInk);
    });
}

void DrawWedge(Plane& p, const Layout& l) {
    int x = l.Cx() + l.Dots(kRightBlockMm), y = l.Cy() + l.Dots(kLowerBlockMm);
    int step = l.Dots(kWedgeStepMm), height = l.Dots(kWedgeHeightMm);
    for (int i = 0; i < kWedgeSteps; ++i)
        p.Fill(x + i * step, y, x + (i + 1) * step, y + height, uint8_t(256 / kWedgeSteps * (i + 1) - 1));
}

bool HasColour(const ChartImage& image) {
    for (int i = 0; i < image.panelCount; ++i)
        if (halvex::IsColourPanel(image.panels[i])) return true;
    return false;
}

}  // namespace

Plane DrawPanel(const ChartImage& image, std::string_view panel) {
    Layout l(image);
    Plane p(image.dotsPerLine, image.lines);
    if (panel == "o") {
        p.Fill(0, 0, p.Width(), p.Height(), kOverlay);
        return p;
    }
    if (halvex::IsColourPanel(panel)) {
        DrawPatches(p, l, panel);
        DrawRegistrationMark(p, l);
        return p;
    }
    // "k" and "rw": the black panel carries the measuring elements.
    DrawFrame(p, l);
    DrawRulers(p, l);
    DrawRulerNames(p, l);
    DrawTitle(p, l);
    if (HasColour(image)) {
        DrawPatchNames(p, l);
        DrawRegistrationMark(p, l);
    }
    if (panel == "k") DrawWedge(p, l);
    return p;
}

std::vector<uint8_t> DrawImage(const ChartImage& image) {
    std::vector<uint8_t> bytes;
    bytes.reserve(halvex::ImageBytes(image));
    for (int i = 0; i < image.panelCount; ++i) {
        Plane p = DrawPanel(image, image.panels[i]);
        size_t keep = halvex::PanelBytes(image, i);
        for (size_t j = keep; j < p.Dots().size(); ++j)
            if (p.Dots()[j] != 0) throw std::runtime_error("panel content beyond its line count");
        bytes.insert(bytes.end(), p.Dots().begin(), p.Dots().begin() + std::ptrdiff_t(keep));
    }
    return bytes;
}

}  // namespace chartgen
