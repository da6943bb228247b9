#pragma once
// One panel of a chart being drawn: a grid of dots, one byte each. Every drawing call clips to
// the panel, so shapes may run over its edges.
#include <cstdint>
#include <string_view>
#include <vector>

namespace chartgen {

class Plane {
public:
    Plane(int width, int height) : width_(width), height_(height), dots_(size_t(width) * size_t(height), 0) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<uint8_t>& Dots() const { return dots_; }
    uint8_t At(int x, int y) const { return dots_[size_t(y) * size_t(width_) + size_t(x)]; }

    // Fills the rectangle [x0, x1) x [y0, y1).
    void Fill(int x0, int y0, int x1, int y1, uint8_t value);
    // A line of the given thickness centred on the row y (or the column x).
    void HLine(int x0, int x1, int y, int thickness, uint8_t value);
    void VLine(int x, int y0, int y1, int thickness, uint8_t value);
    // A circle line of radius r around (cx, cy).
    void Ring(int cx, int cy, int r, int thickness, uint8_t value);
    // Text with its top left corner at (x, y), each font dot drawn as scale x scale dots.
    void Text(int x, int y, std::string_view text, int scale, uint8_t value);

private:
    int width_;
    int height_;
    std::vector<uint8_t> dots_;
};

int TextWidth(std::string_view text, int scale);
int TextHeight(int scale);

}  // namespace chartgen
