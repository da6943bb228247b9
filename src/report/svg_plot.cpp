/*
 * Builds small pictures as SVG text: a strip of round marks, bars of rates and a line over time.
 * Each drawing opens the svg element at a size worked out first, appends shapes and labels to one
 * string and closes the element on return. Labels and tooltips are escaped on their way in, and
 * colours are left to the CSS classes. Nothing is kept between calls.
 */
#include "report/svg_plot.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"

namespace halvex::svg {

namespace {

std::string Num(double v) { return Format("%.1f", v); }

// y is the text's baseline, not its top. Only the text itself is escaped; anchor and cssClass go
// in as given, so pass fixed words.
std::string Text(double x, double y, const std::string& text, const char* anchor = "start",
                 const char* cssClass = "axis") {
    return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" + anchor + "\" class=\"" + cssClass +
           "\">" + Escape(text) + "</text>";
}

std::string Open(double width, double height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Num(width) + " " + Num(height) + "\" width=\"" +
           Num(width) + "\" height=\"" + Num(height) + "\" role=\"img\">";
}

}  // namespace

// One pass over the input, so the & of an entity just written is not escaped again. Going byte by
// byte leaves UTF-8 intact, as these five characters never occur inside a multi-byte sequence.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string MarkStrip(const std::vector<Mark>& marks, int perRow) {
    constexpr double kStep = 26, kRadius = 9, kRowHeight = 34, kMargin = 14;
    const int count = static_cast<int>(marks.size());
    // perRow must be at least 1, as it divides below. 30 marks at 25 per row give 25 columns and 2
    // rows, a picture of 678 by 82; no marks still give room for one.
    const int columns = std::max(1, std::min(count, perRow));
    const int rows = std::max(1, (count + perRow - 1) / perRow);
    std::string svg = Open(kMargin * 2 + columns * kStep, kMargin + rows * kRowHeight);
    for (int i = 0; i < count; ++i) {
        const double cx = kMargin + (i % perRow) * kStep + kStep / 2;
        const double cy = kMargin + (i / perRow) * kRowHeight;
        const Mark& m = marks[static_cast<size_t>(i)];
        svg += "<circle class=\"mark " + Escape(m.cssClass) + "\" cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\" r=\"" +
               Num(kRadius) + "\"><title>" + Escape(m.title) + "</title></circle>";
        svg += Text(cx, cy + kRadius + 11, m.label, "middle");
    }
    return svg + "</svg>";
}

std::string RateBars(const std::vector<Bar>& bars) {
    constexpr double kLabel = 150, kBar = 300, kHeight = 22, kGap = 12, kTop = 8;
    const double width = kLabel + kBar + 70;
    std::string svg = Open(width, kTop * 2 + bars.size() * (kHeight + kGap));
    double y = kTop;
    for (const Bar& bar : bars) {
        // Only the drawing is clamped; the verdict and the printed percentages use the values as
        // given. A value of 0.985 against 0.95 fills 295.5 of 300 and puts the threshold line at x
        // 435.
        const double value = std::clamp(bar.value, 0.0, 1.0), threshold = std::clamp(bar.threshold, 0.0, 1.0);
        const bool met = bar.value >= bar.threshold;
        svg += Text(0, y + kHeight * 0.7, bar.label);
        svg += "<rect class=\"track\" x=\"" + Num(kLabel) + "\" y=\"" + Num(y) + "\" width=\"" + Num(kBar) +
               "\" height=\"" + Num(kHeight) + "\"/>";
        svg += "<rect class=\"rate " + std::string(met ? "met" : "missed") + "\" x=\"" + Num(kLabel) + "\" y=\"" +
               Num(y) + "\" width=\"" + Num(kBar * value) + "\" height=\"" + Num(kHeight) + "\"><title>" +
               Escape(bar.label + Format(": %.1f %%", bar.value * 100.0)) + "</title></rect>";
        const double tx = kLabel + kBar * threshold;
        svg += "<line class=\"threshold\" x1=\"" + Num(tx) + "\" y1=\"" + Num(y - 3) + "\" x2=\"" + Num(tx) +
               "\" y2=\"" + Num(y + kHeight + 3) + "\"><title>" + Escape(Format("%.0f %%", bar.threshold * 100.0)) +
               "</title></line>";
        svg += Text(kLabel + kBar + 6, y + kHeight * 0.7, Format("%.1f %%", bar.value * 100.0));
        y += kHeight + kGap;
    }
    return svg + "</svg>";
}

std::string LineChart(const std::string& title, const std::vector<Point>& points, int decimals) {
    constexpr double kWidth = 520, kHeight = 190, kLeft = 70, kRight = 20, kTop = 26, kBottom = 40;
    std::string svg = Open(kWidth, kHeight);
    svg += Text(kLeft, 16, title, "start", "title");
    if (points.empty()) return svg + "</svg>";
    auto [minX, maxX] = std::minmax_element(points.begin(), points.end(), [](auto& a, auto& b) { return a.x < b.x; });
    auto [minY, maxY] = std::minmax_element(points.begin(), points.end(), [](auto& a, auto& b) { return a.y < b.y; });
    // A single reading would make the span 0 and the scaling divide by it; a span of 1 puts it at
    // the left edge.
    const double x0 = minX->x, x1 = maxX->x > x0 ? maxX->x : x0 + 1;
    // A flat series still gets a band around it, so its line sits in the middle.
    double y0 = minY->y, y1 = maxY->y;
    // Readings from 10 to 20 get a band from 9 to 21, a flat 40 one from 38 to 42. The floor of
    // 1.0 keeps the band open when every reading is 0.
    const double pad = y1 > y0 ? (y1 - y0) * 0.1 : std::max(1.0, std::fabs(y0) * 0.05);
    y0 -= pad;
    y1 += pad;
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    auto px = [&](double x) { return kLeft + (x - x0) / (x1 - x0) * plotW; };
    // SVG's y grows downwards, hence 1 minus the share: the flat 40 lands at 88, half way down the
    // frame.
    auto py = [&](double y) { return kTop + (1 - (y - y0) / (y1 - y0)) * plotH; };
    svg += "<rect class=\"frame\" x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" + Num(plotW) +
           "\" height=\"" + Num(plotH) + "\"/>";
    // Taking the pad off again labels the real lowest and highest readings, not the band's edges.
    for (double y : {y0 + pad, y1 - pad}) svg += Text(kLeft - 6, py(y) + 4, Format("%.*f", decimals, y), "end");
    std::string path;
    for (const Point& p : points) path += (path.empty() ? "M" : " L") + Num(px(p.x)) + " " + Num(py(p.y));
    svg += "<path class=\"line\" d=\"" + path + "\"/>";
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        svg += "<circle class=\"mark point\" cx=\"" + Num(px(p.x)) + "\" cy=\"" + Num(py(p.y)) + "\" r=\"4\"><title>" +
               Escape(p.title) + "</title></circle>";
        // A date once, under the last reading of its day; the ends' dates stay inside the picture.
        if (i + 1 < points.size() && points[i + 1].xLabel == p.xLabel) continue;
        const double x = px(p.x);
        const char* anchor = x < kLeft + 40 ? "start" : x > kWidth - kRight - 40 ? "end" : "middle";
        svg += Text(x, kHeight - kBottom + 16, p.xLabel, anchor);
    }
    return svg + "</svg>";
}

}  // namespace halvex::svg
