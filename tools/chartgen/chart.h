#pragma once
// Draws the position test charts: a frame at the printable edges, a centre cross whose arms
// carry the L, T and S rulers, the chart's name, colour patches, a registration mark in every
// ink panel and a grey wedge.
#include <cstdint>
#include <string_view>
#include <vector>

#include "charts/chart_images.h"
#include "plane.h"

namespace chartgen {

// One panel of the chart at full size.
Plane DrawPanel(const halvex::ChartImage& image, std::string_view panel);

// The whole image: its panels one after another, each cut to its line count. Fails (throws)
// when a cut would lose drawn content.
std::vector<uint8_t> DrawImage(const halvex::ChartImage& image);

}  // namespace chartgen
