#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/text.h"

namespace halvex {

namespace {

bool EnsureFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 01777) == 0) {
        ::chmod(dir.c_str(), 01777);  // umask must not keep other users out
        return true;
    }
    struct stat st {};
    return errno == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// flock() keeps processes (and separate opens) apart; the recursive mutex keeps threads of
// this object apart and lets the owning thread enter again.
class FileLock : public NamedLock {
public:
    explicit FileLock(int fd) : m_fd(fd) {}
    ~FileLock() override { ::close(m_fd); }

    Result Lock() override {
        m_mutex.lock();
        if (m_depth == 0) {
            int r;
            while ((r = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (r != 0) {
                const Result error = ResultFromErrno(errno);
                m_mutex.unlock();
                return error;
            }
        }
        ++m_depth;
        return kOk;
    }

    bool TryLock() override {
        if (!m_mutex.try_lock()) return false;
        if (m_depth == 0) {
            int r;
            while ((r = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
            }
            if (r != 0) {
                m_mutex.unlock();
                return false;
            }
        }
        ++m_depth;
        return true;
    }

    void Unlock() override {
        if (m_depth == 0) return;
        if (--m_depth == 0) ::flock(m_fd, LOCK_UN);
        m_mutex.unlock();
    }

private:
    int m_fd;
    std::recursive_mutex m_mutex;
    int m_depth = 0;  // guarded by m_mutex
};

}  // namespace

std::string LockFolder() {
    if (const char* env = std::getenv("HALVEX_LOCK_DIR"); env && *env) {
        EnsureFolder(env);
        return env;
    }
    if (EnsureFolder("/run/lock/halvex")) return "/run/lock/halvex";
    std::string fallback = "/tmp/halvex-lock";
    EnsureFolder(fallback);
    return fallback;
}

std::string LockFileName(const std::string& name) {
    // Device paths are outside text: only a safe set of characters reaches the file name.
    // A name that needed any change gets a hash of the whole name, so that two names that
    // differ only where characters were replaced still name two locks. Both separators count
    // as one, as they always have: "Global\\x" and "Global/x" are the same lock.
    constexpr size_t kMostKeptChars = 200;  // with the hash, well inside a file name's 255
    std::string out;
    bool changed = name.empty() || name == "." || name == ".." || name.size() > kMostKeptChars;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a, the same in every process and build
    for (char c : name) {
        const char same = c == '\\' ? '/' : c;
        hash = (hash ^ static_cast<unsigned char>(same)) * 1099511628211ull;
        const bool safe = IsPortableNameChar(c);
        changed = changed || !safe;
        if (out.size() < kMostKeptChars) out.push_back(safe ? c : '_');
    }
    if (!changed) return out;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    return out + suffix;
}

std::unique_ptr<NamedLock> OpenNamedLock(const std::string& name, Result* error, bool* existed) {
    std::string path = LockFolder() + "/" + LockFileName(name);
    bool created = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fchmod(fd, 0666);
    } else if (errno == EEXIST) {
        created = false;
        fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);  // flock needs no write
    }
    if (existed) *existed = !created;
    if (fd < 0) {
        if (error) *error = ResultFromErrno(errno);
        return nullptr;
    }
    if (error) *error = kOk;
    return std::make_unique<FileLock>(fd);
}

}  // namespace halvex
