#pragma once
// The repository and the build folder of the test program: from the environment when set
// (HALVEX_SOURCE_DIR, HALVEX_BUILD_DIR), else the folders the program was built from.
#include <cstdlib>
#include <filesystem>

namespace halvex::test {

inline std::filesystem::path SourceRoot() {
    if (const char* dir = std::getenv("HALVEX_SOURCE_DIR"); dir && *dir) return dir;
    return HALVEX_TEST_SOURCE_ROOT;
}

inline std::filesystem::path BuildRoot() {
    if (const char* dir = std::getenv("HALVEX_BUILD_DIR"); dir && *dir) return dir;
    return HALVEX_TEST_BUILD_ROOT;
}

}  // namespace halvex::test
