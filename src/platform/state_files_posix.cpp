/*
 * Appends to, removes and reads files through plain descriptors. An append makes the parent
 * folder, writes the line in one call and syncs the file; a removal syncs the parent folder
 * instead, since that is what it changed. A failed system call is reported from errno, so the
 * report has to come before the descriptor is closed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/state_files.h"

namespace halvex {

namespace {

// The constant false lets a caller report and return in one statement.
bool AppendFailed(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

bool MakeParent(const std::string& path, std::string* error) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no folder part, so there is nothing to make.
    if (parent.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec && error) *error = parent.string() + ": " + ec.message();
    return !ec;
}

// A removal or rename is only lasting once the folder that holds it is synced.
void SyncFolder(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool AppendLineDurably(const std::string& path, const std::string& line, std::string* error) {
    if (!MakeParent(path, error)) return false;
    // O_NOFOLLOW makes the open fail when path itself is a symbolic link; 0600 applies only to a
    // file made here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return AppendFailed(error, path);
    const std::string whole = line + "\n";
    // One write: with O_APPEND each lands whole at the end, whoever else appends.
    const ssize_t n = ::write(fd, whole.data(), whole.size());
    const bool ok = n == static_cast<ssize_t>(whole.size()) && ::fsync(fd) == 0;
    if (!ok) {
        // A short write is no error to the system and leaves errno unset, so a full disk is given
        // as the reason.
        if (n >= 0 && n != static_cast<ssize_t>(whole.size())) errno = ENOSPC;
        AppendFailed(error, path);
    }
    ::close(fd);
    return ok;
}

bool RemoveFileDurably(const std::string& path, std::string* error) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return AppendFailed(error, path);
    SyncFolder(path);
    return true;
}

std::optional<std::string> ReadStateFile(const std::string& path, std::string* error) {
    if (error) error->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A missing file leaves *error empty, which is how a caller tells it from an unreadable
        // one.
        if (errno != ENOENT) AppendFailed(error, path);
        return std::nullopt;
    }
    std::string contents;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal came before any data did; the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            AppendFailed(error, path);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return contents;
}

}  // namespace halvex
