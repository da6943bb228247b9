#pragma once
// The stored language choice: the value "Language" of organisation "Halvex", application
// "HalvexFixTool" (the registry key Software\Halvex\HalvexFixTool on Windows, an INI file
// under the user's configuration folder elsewhere).
#include <cstdint>

namespace halvex {

// The stored value; 0 when it is missing or cannot be read as a number.
uint32_t ReadLanguageSetting();
// Stores the value; a failed write is ignored.
void WriteLanguageSetting(uint32_t language);

}  // namespace halvex
