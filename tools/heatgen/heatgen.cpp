// Writes the heating tables carried with the program, one file per resource number:
// OUTDIR/heat_<number>.bin, each 1827 little-endian 16-bit words.
// usage: halvex-heatgen OUTDIR
//
// Every curve group holds one energy curve over the 256 ink levels (level 0 gets no energy),
// for one head temperature band: the coolest band first, each warmer band with less energy.
// A panel of a printer family has one curve shape; the value groups carry the band limits and
// the drive parameters of that family.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "charts/heating_tables.h"

namespace {

using halvex::kHeatingGroups;
using halvex::kHeatingLevels;
using halvex::kHeatingTableWords;
using Table = std::vector<uint16_t>;

struct Family {
    uint16_t code;
    uint16_t dpi;
    uint16_t dotsPerLine;
    uint16_t lineTimeUs;  // time for one print line
    uint16_t strobes;     // strobe pulses per line
};

constexpr Family kDirect300{1, 300, 672, 1800, 4};
constexpr Family kRetransfer300{2, 300, 768, 2400, 4};
constexpr Family kRetransfer600{3, 600, 1536, 1500, 8};

struct TableRecipe {
    int number;
    const char* panel;
    const Family* family;
    uint16_t word0, word1;  // head drive values the firmware takes first
    double minEnergy;       // energy of level 1
    double maxEnergy;       // energy of level 255
    double gamma;           // shape of the rise
};

constexpr TableRecipe kTables[] = {
    {400, "y", &kDirect300, 14000, 14000, 170, 1650, 0.85},
    {401, "m", &kDirect300, 14000, 14000, 180, 1720, 0.85},
    {402, "c", &kDirect300, 14000, 14000, 175, 1690, 0.85},
    {403, "k", &kDirect300, 14000, 14000, 230, 2150, 0.75},
    {404, "o", &kDirect300, 14000, 14000, 150, 1400, 1.00},
    {405, "o", &kDirect300, 13000, 13000, 140, 1300, 1.00},
    {406, "re", &kDirect300, 20000, 20000, 600, 1500, 1.40},
    {407, "rw", &kDirect300, 14000, 14000, 260, 2300, 0.90},
    {410, "y", &kRetransfer300, 16900, 16700, 200, 1900, 0.85},
    {411, "m", &kRetransfer300, 16900, 16700, 210, 1980, 0.85},
    {412, "c", &kRetransfer300, 16900, 16700, 205, 1940, 0.85},
    {413, "k", &kRetransfer300, 16900, 16700, 260, 2400, 0.75},
    {420, "y", &kRetransfer600, 11200, 10000, 110, 1050, 0.85},
    {421, "m", &kRetransfer600, 11200, 10000, 115, 1100, 0.85},
    {422, "c", &kRetransfer600, 11200, 10000, 112, 1080, 0.85},
    {423, "k", &kRetransfer600, 11200, 11000, 140, 1350, 0.75},
};

// Each warmer temperature band drives the head 5 % less.
constexpr double kBandStep = 0.05;
// Upper limits of the temperature bands in degrees Celsius (the last one stops printing).
constexpr uint16_t kBandLimits[8] = {20, 25, 30, 35, 40, 45, 50, 55};
// Energy in percent after 1 to 8 heated lines in a row, so dense areas do not bleed.
constexpr uint16_t kHistoryPercent[8] = {100, 98, 96, 94, 92, 90, 88, 86};

void PutCurve(Table& table, int firstWord, const TableRecipe& recipe, double scale) {
    table[firstWord] = 0;
    uint16_t previous = 0;
    for (int level = 1; level < kHeatingLevels; ++level) {
        double x = double(level - 1) / double(kHeatingLevels - 2);
        double energy = scale * (recipe.minEnergy + (recipe.maxEnergy - recipe.minEnergy) * std::pow(x, recipe.gamma));
        auto value = uint16_t(std::lround(energy));
        if (value <= previous) value = uint16_t(previous + 1);  // strictly rising
        table[firstWord + level] = value;
        previous = value;
    }
}

// The panel's last letter: y, m, c, k, o, w (rewrite) or e (erase).
uint16_t PanelCode(std::string_view panel) { return uint16_t(panel.back()); }

// The value groups, in table order.
std::vector<std::vector<uint16_t>> ValueGroups(const TableRecipe& recipe) {
    const Family& f = *recipe.family;
    auto preheat = uint16_t(std::lround(recipe.minEnergy / 2));
    return {
        {recipe.word0, recipe.word1},
        {5, 60},  // working range of the head temperature
        std::vector<uint16_t>(std::begin(kBandLimits), std::end(kBandLimits)),
        {preheat, 2},  // pre-heat energy and lines
        std::vector<uint16_t>(std::begin(kHistoryPercent), std::end(kHistoryPercent)),
        {f.lineTimeUs, f.strobes, f.dotsPerLine, f.dpi, uint16_t(kHeatingLevels), PanelCode(recipe.panel)},
        {f.code, uint16_t(recipe.number), 1, 0, 0, 0, 0},  // family, table number, format version
    };
}

Table MakeTable(const TableRecipe& recipe) {
    Table table(kHeatingTableWords, 0);
    auto values = ValueGroups(recipe);
    size_t valueGroup = 0;
    int band = 0;
    for (const auto& group : kHeatingGroups) {
        if (group.curve) {
            PutCurve(table, group.firstWord, recipe, 1.0 - kBandStep * band++);
            continue;
        }
        const auto& v = values.at(valueGroup++);
        if (v.size() != size_t(group.count)) throw std::logic_error("value group size");
        std::copy(v.begin(), v.end(), table.begin() + group.firstWord);
    }
    return table;
}

bool WriteTable(const std::string& path, const Table& table) {
    std::string bytes;
    for (uint16_t w : table) {
        bytes.push_back(char(w & 0xFF));
        bytes.push_back(char(w >> 8));
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: halvex-heatgen OUTDIR\n");
        return 2;
    }
    for (const TableRecipe& recipe : kTables) {
        std::string path = std::string(argv[1]) + "/heat_" + std::to_string(recipe.number) + ".bin";
        if (!WriteTable(path, MakeTable(recipe))) {
            std::fprintf(stderr, "heatgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
