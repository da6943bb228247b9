#pragma once
// Data carried inside the program (language tables, heating tables, chart archives), found
// by type and number. Defined by the halvex_resources library, which embeds resources/.
#include <cstdint>
#include <span>
#include <string_view>

namespace halvex {

// The bytes of resource (type, number); an empty span when there is none.
std::span<const uint8_t> FindResource(std::string_view type, int number);

}  // namespace halvex
