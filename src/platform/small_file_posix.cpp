#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace halvex {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Closes the descriptor on every path.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* text, std::string* error) {
    // Non-blocking, so that opening a FIFO never waits for a writer; a regular file reads the
    // same either way.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) return Fail(error, std::strerror(errno));
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) return Fail(error, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return Fail(error, Format("is %s, not a regular file", KindOf(st.st_mode)));
    const std::string tooLarge = Format("is larger than %zu bytes", maxBytes);
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return Fail(error, tooLarge);
    // The file may grow while it is read: one byte more than allowed is enough to tell.
    std::string content(maxBytes + 1, '\0');
    size_t got = 0;
    while (got < content.size()) {
        ssize_t n = ::read(file.Get(), content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(error, std::strerror(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > maxBytes) return Fail(error, tooLarge);
    content.resize(got);
    *text = std::move(content);
    return true;
}

}  // namespace halvex
