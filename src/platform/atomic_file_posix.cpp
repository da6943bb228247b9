// The atomic write on Linux: mkstemp in the file's folder, write, fsync, rename (or, keeping an
// existing file, renameat2 without replacing), then fsync of the folder so the new name lasts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/atomic_file.h"

namespace halvex {

namespace {

Result LastError() { return ResultFromErrno(errno); }

Result WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return kOk;
}

// Gives temp the name path unless a file has it; link and unlink where the file system cannot
// rename without replacing.
Result RenameKeeping(const std::string& temp, const std::string& path) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return kOk;
    if (errno != EINVAL && errno != ENOSYS) return LastError();
    if (::link(temp.c_str(), path.c_str()) != 0) return LastError();
    ::unlink(temp.c_str());
    return kOk;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Result WriteFileAtomically(const std::string& path, std::string_view bytes, ExistingFile existing) {
    const std::string folder = FolderOfPath(path);
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return LastError();
    // mkstemp makes the file private; a saved file is an ordinary one.
    ::fchmod(fd, 0644);
    Result result = WriteAll(fd, bytes);
    if (result == kOk && ::fsync(fd) != 0) result = LastError();
    if (::close(fd) != 0 && result == kOk) result = LastError();
    if (result == kOk) {
        if (existing == ExistingFile::kKeep) result = RenameKeeping(temp, path);
        else if (::rename(temp.c_str(), path.c_str()) != 0) result = LastError();
    }
    if (result != kOk) {
        ::unlink(temp.c_str());
        return result;
    }
    SyncFolder(folder);
    return kOk;
}

Result ReadWholeFile(const std::string& path, std::string* bytes) {
    bytes->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastError();
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const Result error = LastError();
            ::close(fd);
            return error;
        }
        bytes->append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return kOk;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace halvex
