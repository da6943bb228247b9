// The folder part of a path and a failure told as text; the writing and reading themselves are the platform's
// (atomic_file_posix.cpp, atomic_file_win.cpp).
#include "platform/atomic_file.h"

#include <string>

namespace halvex {

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    const Result result = WriteFileAtomically(path, bytes);
    if (result == kOk) return true;
    std::string text = "error " + std::to_string(result);
    SystemErrorText(result, text);
    if (error) *error = path + ": " + text;
    return false;
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);  // "/name": the root
    return path.substr(0, slash);
}

}  // namespace halvex
