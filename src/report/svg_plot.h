#pragma once
// Our own small plotting for the service report: inline SVG text, no script, no outside file.
// Marks carry a CSS class (their colour comes from the page's style sheet) and a title (the
// tooltip, and what a screen reader says). Every text that goes in is escaped here.
#include <string>
#include <vector>

namespace halvex::svg {

// Text made safe inside HTML or SVG: & < > " ' as entities.
std::string Escape(const std::string& text);

// One mark of a strip: its class ("w1", "pass", ...) and its title.
struct Mark {
    std::string cssClass;
    std::string title;
    std::string label;  // under the mark (the card number)
};
// One mark per item, in rows of at most perRow; class "mark <cssClass>" on each.
std::string MarkStrip(const std::vector<Mark>& marks, int perRow = 25);

// Horizontal bars of rates from 0 to 1, each with its threshold drawn across it.
struct Bar {
    std::string label;
    double value = 0;      // 0 to 1
    double threshold = 0;  // 0 to 1
};
std::string RateBars(const std::vector<Bar>& bars);

// One series over time: points in time order, x in seconds, the x labels given with them.
struct Point {
    double x = 0;
    double y = 0;
    std::string xLabel;  // a date
    std::string title;   // the tooltip
};
// A line with a mark at each point (class "mark point"), its own y scale (values with
// decimals) and the dates on the x axis.
std::string LineChart(const std::string& title, const std::vector<Point>& points, int decimals);

}  // namespace halvex::svg
