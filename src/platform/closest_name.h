#pragma once
// The known name a mistyped one most resembles, for messages such as
// unknown key "remainig" (did you mean "remaining"?).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// Edits (a character added, dropped, changed, or two neighbours swapped) that turn a into b,
// letter case aside.
size_t NameDistance(std::string_view a, std::string_view b);

// The first of known nearest to name, when it is close enough to be the one meant: at most
// 1 + length / 4 edits away (3 at most). Nothing otherwise.
std::optional<std::string> ClosestName(std::string_view name, const std::vector<std::string_view>& known);

}  // namespace halvex
