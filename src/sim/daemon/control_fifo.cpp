/*
 * Turns text written to a named pipe into checked printer commands. ReadLines drains the
 * descriptor without blocking and joins pieces that arrive in separate reads; ParseControlCommand
 * then checks one finished line against the number of printers. A refused line carries its reason
 * in the error field, so a caller must test that before using the action or the number.
 */
#include "control_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/text.h"

namespace halvex {

namespace {

const struct {
    const char* word;
    ControlAction action;
} kControlWords[] = {
    {"unplug", ControlAction::kUnplug},
    {"plug", ControlAction::kPlug},
    {"cover-open", ControlAction::kCoverOpen},
    {"cover-close", ControlAction::kCoverClose},
};

}  // namespace

ControlCommand ParseControlCommand(const std::string& line, int printers) {
    ControlCommand command;
    std::istringstream in(line);
    std::string word, number, extra;
    in >> word >> number >> extra;
    bool known = false;
    for (const auto& entry : kControlWords)
        if (word == entry.word) {
            command.action = entry.action;
            known = true;
        }
    if (!known) {
        command.error = "unknown command \"" + LogSafeText(word) + "\" (unplug, plug, cover-open, cover-close)";
        return command;
    }
    if (!extra.empty()) {
        command.error = "one printer number after \"" + word + "\", not \"" + LogSafeText(line) + "\"";
        return command;
    }
    if (!number.empty()) {
        // Three digits at most keep std::stoi from throwing, and anything else becomes -1, which
        // the range check below refuses. With two printers "1" passes, while "2" and "x" are
        // errors.
        const bool digits = number.size() <= 3 && number.find_first_not_of("0123456789") == std::string::npos;
        command.printer = digits ? std::stoi(number) : -1;
    }
    if (command.printer < 0 || command.printer >= printers)
        command.error = Format("no printer \"%s\" (0 to %d)", LogSafeText(number).c_str(), printers - 1);
    return command;
}

ControlFifo::~ControlFifo() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
}

bool ControlFifo::Open(const std::string& path, std::string* error) {
    ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0600) != 0) {
        *error = Format("cannot make the control FIFO %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // Set only once the FIFO exists, so the destructor unlinks no path that Open failed to create.
    m_path = path;
    // Read and write: the daemon is a writer itself, so the FIFO never reports an end when a
    // writer closes it, and the open does not wait for one.
    m_fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        *error = Format("cannot open the control FIFO %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// The read loop ends when the non-blocking FIFO is empty. After "plug 1\nunp" the call returns
// "plug 1" and keeps "unp" in m_partial, to be completed by a later read.
std::vector<std::string> ControlFifo::ReadLines() {
    char buffer[512];
    ssize_t n;
    while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) m_partial.append(buffer, static_cast<size_t>(n));
    std::vector<std::string> lines;
    for (size_t end; (end = m_partial.find('\n')) != std::string::npos; m_partial.erase(0, end + 1))
        lines.push_back(m_partial.substr(0, end));
    if (m_partial.size() > 4096) m_partial.clear();  // no line is that long: noise
    return lines;
}

}  // namespace halvex
