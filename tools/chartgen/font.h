#pragma once
// A 5 x 7 dot font for the chart texts: digits, capital letters and a few marks.
#include <array>
#include <cstdint>

namespace chartgen {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = kGlyphWidth + 1;

// Seven rows, top first; bit 4 of a row is the leftmost dot. Unknown characters are blank.
const std::array<uint8_t, kGlyphHeight>& Glyph(char c);

}  // namespace chartgen
