// The folder part of a path; the writing and reading themselves are the platform's
// (atomic_file_posix.cpp, atomic_file_win.cpp).
#include "platform/atomic_file.h"

namespace halvex {

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);  // "/name": the root
    return path.substr(0, slash);
}

}  // namespace halvex
