// The known name a mistyped one resembles, for the messages of unknown keys and options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/closest_name.h"

namespace halvex {
namespace {

TEST(NameDistance, CountsEditsAndSwapsLetterCaseAside) {
    struct Case {
        const char* a;
        const char* b;
        size_t distance;
    };
    const Case cases[] = {
        {"remaining", "remaining", 0},
        {"remainig", "remaining", 1},    // a letter dropped
        {"remainning", "remaining", 1},  // one added
        {"remaimimg", "remaining", 2},   // two changed
        {"cuont", "count", 1},           // neighbours swapped
        {"coveropen", "coverOpen", 0},   // case only
        {"", "abc", 3},
        {"abc", "", 3},
        {"ribbon", "film", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(NameDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

TEST(ClosestName, OnlyANameCloseEnoughIsOffered) {
    const std::vector<std::string_view> known = {"ribbon", "film", "counters", "remaining", "initial", "count"};
    struct Case {
        const char* name;
        const char* closest;  // nullptr: none offered
    };
    const Case cases[] = {
        {"rbbon", "ribbon"}, {"remainig", "remaining"}, {"Film", "film"},
        {"cuont", "count"},  {"countres", "counters"},  {"colour", nullptr},
        {"x", nullptr},      {"ribbonribbon", nullptr}, {"inital", "initial"},
    };
    for (const Case& c : cases) {
        const auto closest = ClosestName(c.name, known);
        if (c.closest) EXPECT_EQ(closest.value_or("(none)"), c.closest) << c.name;
        else EXPECT_FALSE(closest) << c.name << " -> " << *closest;
    }
}

}  // namespace
}  // namespace halvex
