/*
 * Finds the nearest known name by working out an edit distance to each candidate and keeping the
 * smallest within a limit that grows with the candidate's length.
 */
#include "platform/closest_name.h"

#include <algorithm>

namespace halvex {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

size_t NameDistance(std::string_view a, std::string_view b) {
    // Three rows of the edit table suffice: the swap of two neighbours looks two rows back.
    std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            // Swapped neighbours, "ab" for "ba", cost one edit on top of the distance two
            // characters back in both names.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // Rotates the rows: last becomes before, row becomes last, and the oldest is overwritten
        // as the next row.
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::optional<std::string> ClosestName(std::string_view name, const std::vector<std::string_view>& known) {
    std::optional<std::string> best;
    size_t bestDistance = 0;
    for (std::string_view candidate : known) {
        // A candidate of 4 letters allows 2 edits, one of 8 or more allows 3.
        const size_t limit = std::min<size_t>(3, 1 + candidate.size() / 4);
        const size_t distance = NameDistance(name, candidate);
        // On a tie the earlier candidate stays.
        if (distance > limit || (best && distance >= bestDistance)) continue;
        best = std::string(candidate);
        bestDistance = distance;
    }
    return best;
}

}  // namespace halvex
