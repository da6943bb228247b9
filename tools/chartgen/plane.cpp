/*
 * Draws rectangles, lines, rings and text into the dot grid. Every shape ends in Fill, which alone
 * sets dots and clips, so the other methods can pass coordinates outside the panel. A later shape
 * replaces the dots under it instead of blending with them.
 */
#include "plane.h"

#include <algorithm>

#include "font.h"

namespace chartgen {

void Plane::Fill(int x0, int y0, int x1, int y1, uint8_t value) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) dots_[size_t(y) * size_t(width_) + size_t(x)] = value;
}

void Plane::HLine(int x0, int x1, int y, int thickness, uint8_t value) {
    // With y 10, thickness 3 covers rows 9 to 11 and thickness 4 covers rows 8 to 11, one more
    // above than below.
    int top = y - thickness / 2;
    Fill(x0, top, x1, top + thickness, value);
}

void Plane::VLine(int x, int y0, int y1, int thickness, uint8_t value) {
    int left = x - thickness / 2;
    Fill(left, y0, left + thickness, y1, value);
}

void Plane::Ring(int cx, int cy, int r, int thickness, uint8_t value) {
    // Dots whose centre lies within half the thickness of the circle.
    double inner = r - thickness / 2.0, outer = r + thickness / 2.0;
    for (int y = cy - r - thickness; y <= cy + r + thickness; ++y) {
        for (int x = cx - r - thickness; x <= cx + r + thickness; ++x) {
            double dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
            if (d2 >= inner * inner && d2 <= outer * outer) Fill(x, y, x + 1, y + 1, value);
        }
    }
}

void Plane::Text(int x, int y, std::string_view text, int scale, uint8_t value) {
    for (char c : text) {
        const auto& rows = Glyph(c);
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (rows[row] & (0x10 >> col))
                    Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, value);
        x += kGlyphAdvance * scale;
    }
}

// The last glyph has no gap after it: two characters at scale 3 take (2 * 6 - 1) * 3 = 33 dots.
int TextWidth(std::string_view text, int scale) {
    return text.empty() ? 0 : (int(text.size()) * kGlyphAdvance - 1) * scale;
}

int TextHeight(int scale) { return kGlyphHeight * scale; }

}  // namespace chartgen
