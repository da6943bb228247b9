#pragma once
// A log that could not be written: which file and why. A log never stops the operation it
// records; its owner keeps the first failure, so that a front end can say once that the log
// is missing and why, and never name a file that was not written.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

struct LogFailure {
    std::string log;     // which log: "link log", "service log"
    std::string path;    // the file it was to be written to
    std::string reason;  // the system's text: "No space left on device", "Not a directory"
};

// The first failure of one log, kept for its owner.
class LogHealth {
public:
    explicit LogHealth(std::string log) : m_log(std::move(log)) {}

    // Notes that path failed with the system error err, unless an earlier failure is kept.
    void Note(const std::string& path, int err);
    // Writes text to the open file at path and flushes it; false, with the failure noted,
    // when either fails. The file stays usable: a later write may succeed again.
    bool Write(std::FILE* file, const std::string& path, std::string_view text);
    // Closes the file; false, with the failure noted, when what was left could not be written.
    bool Close(std::FILE* file, const std::string& path);

    // The first failure since this object was made; nothing while every write succeeded.
    const std::optional<LogFailure>& Failure() const { return m_failure; }

private:
    std::string m_log;
    std::optional<LogFailure> m_failure;
};

}  // namespace halvex
