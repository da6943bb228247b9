/*
 * Checks the carried heating tables against the layout in kHeatingGroups. Words turns a BIN_FILE
 * resource into 16-bit values, and the tests then look at the head values, at whether the groups
 * cover the table without gaps, and at the shape and uniqueness of the curves.
 */
#include "charts/heating_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "platform/resources.h"

namespace halvex {
namespace {

// Reads the low byte first: B0 36 becomes 0x36B0, 14000. An odd last byte is dropped, and a
// missing resource gives no words.
std::vector<uint16_t> Words(int number) {
    auto bytes = FindResource("BIN_FILE", number);
    std::vector<uint16_t> words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) words.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
    return words;
}

TEST(HeatingTables, EachTableIsCarriedWithItsHeadValues) {
    // Words 0 and 1 of every carried table.
    const std::map<int, std::pair<uint16_t, uint16_t>> expected = {
        {400, {14000, 14000}}, {401, {14000, 14000}}, {402, {14000, 14000}}, {403, {14000, 14000}},
        {404, {14000, 14000}}, {405, {13000, 13000}}, {406, {20000, 20000}}, {407, {14000, 14000}},
        {410, {16900, 16700}}, {411, {16900, 16700}}, {412, {16900, 16700}}, {413, {16900, 16700}},
        {420, {11200, 10000}}, {421, {11200, 10000}}, {422, {11200, 10000}}, {423, {11200, 11000}},
    };
    ASSERT_EQ(expected.size(), kHeatingTableIds.size());
    for (const auto& [number, values] : expected) {
        SCOPED_TRACE(number);
        // The byte count is checked as well as the word count, because Words would hide an odd
        // trailing byte; 1827 words are 3654 bytes.
        EXPECT_EQ(FindResource("BIN_FILE", number).size(), 3654u);
        auto words = Words(number);
        ASSERT_EQ(words.size(), 1827u);
        EXPECT_EQ(words[0], values.first);
        EXPECT_EQ(words[1], values.second);
    }
    // The numbering has gaps, and an id in a gap must yield an empty resource.
    EXPECT_TRUE(FindResource("BIN_FILE", 408).empty());
}

TEST(HeatingTables, GroupsTileTheTable) {
    // The first word not yet covered. Each group must start exactly there, so a gap, an overlap or
    // a group out of order fails.
    size_t next = 0;
    for (const HeatingGroup& g : kHeatingGroups) {
        EXPECT_EQ(size_t(g.firstWord), next);
        if (g.curve) {
            EXPECT_EQ(g.count, kHeatingLevels);
        }
        next += size_t(g.count);
    }
    EXPECT_EQ(next, kHeatingTableWords);
}

TEST(HeatingTables, EveryCurveRisesFromNoEnergy) {
    for (int number : kHeatingTableIds) {
        auto words = Words(number);
        // Guards the indexing below, which relies on the full table length.
        ASSERT_EQ(words.size(), kHeatingTableWords);
        for (const HeatingGroup& g : kHeatingGroups) {
            if (!g.curve) continue;
            SCOPED_TRACE(testing::Message() << number << " curve at word " << g.firstWord);
            EXPECT_EQ(words[size_t(g.firstWord)], 0);
            // Each level must be strictly above the one before; two equal neighbours already fail.
            for (int level = 1; level < g.count; ++level)
                ASSERT_GT(words[size_t(g.firstWord + level)], words[size_t(g.firstWord + level - 1)]) << level;
        }
    }
}

// One curve family per panel and printer family: no two tables share their curves.
TEST(HeatingTables, TablesHaveTheirOwnCurves) {
    std::set<std::vector<uint16_t>> curves;
    for (int number : kHeatingTableIds) {
        auto words = Words(number);
        ASSERT_EQ(words.size(), kHeatingTableWords);
        // Skips the two head words, which many tables share, and takes the 256 words from 2 to
        // 257. A set drops duplicates, so two equal curves would leave it smaller than the number
        // of tables.
        curves.insert(std::vector<uint16_t>(words.begin() + 2, words.begin() + 258));
    }
    EXPECT_EQ(curves.size(), kHeatingTableIds.size());
}

}  // namespace
}  // namespace halvex
