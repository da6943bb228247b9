#pragma once
// Layout of the heating tables carried with the program ("BIN_FILE" resources). The tool sends
// a table to the printer unchanged; the layout matters to the generator and to the checks.
#include <array>
#include <cstddef>

namespace halvex {

inline constexpr size_t kHeatingTableWords = 1827;  // little-endian 16-bit words
inline constexpr size_t kHeatingTableBytes = kHeatingTableWords * 2;
inline constexpr int kHeatingLevels = 256;  // entries of one energy curve

struct HeatingGroup {
    int firstWord;
    int count;
    bool curve;  // a 256-entry energy curve, else a block of values
};

inline constexpr std::array<HeatingGroup, 14> kHeatingGroups = {{
    {0, 2, false},
    {2, 256, true},
    {258, 256, true},
    {514, 256, true},
    {770, 2, false},
    {772, 8, false},
    {780, 2, false},
    {782, 8, false},
    {790, 256, true},
    {1046, 256, true},
    {1302, 6, false},
    {1308, 256, true},
    {1564, 256, true},
    {1820, 7, false},
}};

// Resource numbers of the carried tables.
inline constexpr std::array<int, 16> kHeatingTableIds = {400, 401, 402, 403, 404, 405, 406, 407,
                                                         410, 411, 412, 413, 420, 421, 422, 423};

}  // namespace halvex
