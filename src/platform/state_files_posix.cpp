#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/state_files.h"

namespace halvex {

namespace {

bool AppendFailed(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

bool MakeParent(const std::string& path, std::string* error) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec && error) *error = parent.string() + ": " + ec.message();
    return !ec;
}

}  // namespace

bool AppendLineDurably(const std::string& path, const std::string& line, std::string* error) {
    if (!MakeParent(path, error)) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return AppendFailed(error, path);
    const std::string whole = line + "\n";
    // One write: with O_APPEND each lands whole at the end, whoever else appends.
    const ssize_t n = ::write(fd, whole.data(), whole.size());
    const bool ok = n == static_cast<ssize_t>(whole.size()) && ::fsync(fd) == 0;
    if (!ok) {
        if (n >= 0 && n != static_cast<ssize_t>(whole.size())) errno = ENOSPC;
        AppendFailed(error, path);
    }
    ::close(fd);
    return ok;
}

}  // namespace halvex
