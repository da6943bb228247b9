/*
 * Wraps stdio writes and closes so that the first failure is kept with its reason.
 */
#include "platform/log_failure.h"

#include <cerrno>
#include <system_error>

namespace halvex {

void LogHealth::Note(const std::string& path, int err) {
    if (m_failure) return;
    m_failure = LogFailure{m_log, path, std::generic_category().message(err)};
}

bool LogHealth::Write(std::FILE* file, const std::string& path, std::string_view text) {
    if (!file) return false;
    // Cleared so that an old errno is not blamed; if none is set, EIO stands in.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    if (written) return true;
    Note(path, errno ? errno : EIO);
    std::clearerr(file);
    return false;
}

bool LogHealth::Close(std::FILE* file, const std::string& path) {
    if (!file) return false;
    errno = 0;
    // The stream is gone even when fclose fails, so the caller must not use it again.
    if (std::fclose(file) == 0) return true;
    Note(path, errno ? errno : EIO);
    return false;
}

}  // namespace halvex
