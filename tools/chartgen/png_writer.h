#pragma once
// A small PNG encoder for chart previews: 8-bit grey or RGB, no interlace, filter none.
#include <cstdint>
#include <string>
#include <vector>

namespace chartgen {

// channels: 1 (grey) or 3 (RGB); pixels holds height rows of width * channels bytes.
bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels);

}  // namespace chartgen
