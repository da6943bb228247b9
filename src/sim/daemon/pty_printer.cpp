/*
 * Connects one simulated printer to a pseudo-terminal and logs its frames. Bytes read from the
 * master side go to the simulator, and its replies queue in m_out until the terminal takes them. A
 * poll loop drives this through OnReadable, OnWritable and OnIdle, passing in the time. When the
 * simulator disconnects, the terminal stays open for a short while so that the last reply can be
 * read; Unplug closes it at once, and Plug opens a new one around the same simulated printer.
 */
#include "pty_printer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/text.h"

namespace halvex {

PtyPrinter::PtyPrinter(int number, const SimScenario& scenario) : m_number(number), m_printer(scenario) {}

PtyPrinter::~PtyPrinter() {
    Close();
    if (m_log) std::fclose(m_log);
}

bool PtyPrinter::OpenTerminal(std::string* error) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        *error = Format("no pseudo-terminal: %s", std::strerror(errno));
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        *error = Format("no pseudo-terminal name: %s", std::strerror(errno));
        return false;
    }
    m_terminal = name;
    // Holding the slave side open keeps the terminal alive between clients; otherwise reads on the
    // master would fail once the last client closed it. It is also where the bytes a client has
    // not yet read are counted.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        *error = Format("cannot open %s: %s", name, std::strerror(errno));
        return false;
    }
    // Bytes pass unchanged in both directions: no echo, no line editing, no CR/LF mapping.
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The probe copies this descriptor's number, so each new terminal has to install its own
    // probe.
    int slave = m_slave;
    std::vector<uint8_t>* out = &m_out;
    // A reply handed to the terminal counts as unread until the reader took it.
    m_printer.SetUnreadProbe([slave, out] {
        int waiting = 0;
        return !out->empty() || (::ioctl(slave, FIONREAD, &waiting) == 0 && waiting > 0);
    });
    return true;
}

bool PtyPrinter::Open(const std::string& logPath, std::string* error) {
    if (!OpenTerminal(error)) return false;
    m_log = std::fopen(logPath.c_str(), "a");
    if (!m_log) {
        *error = Format("cannot write %s: %s", logPath.c_str(), std::strerror(errno));
        return false;
    }
    m_printer.KeepFrames(1000);  // the log file keeps them all
    m_printer.SetListeners(
        [this](const SimFrameRecord& f) { LogLine("%s -> %s", f.text.c_str(), f.reply.c_str()); },
        [this](const SimFrameRecord& f) { LogLine("  data %lld", static_cast<long long>(f.dataLength)); },
        [this](const SimViolation& v) { LogLine("VIOLATION %s: %s", SimViolationName(v.kind), v.detail.c_str()); });
    const SimScenario& s = m_printer.Scenario();
    LogLine("# lp%d model %d product 0x%04X serial %s on %s", m_number, s.model, m_printer.ProductId(),
            s.serial.c_str(), m_terminal.c_str());
    return true;
}

void PtyPrinter::Unplug() {
    if (m_unplugged) return;
    m_unplugged = true;
    m_printer.SetUnreadProbe({});  // the terminal it looked into closes now
    Close();
    // Replies still queued for the old terminal must not reach the next one.
    m_out.clear();
    LogLine("# unplugged");
}

bool PtyPrinter::Plug(std::string* error) {
    if (!m_unplugged) return true;
    if (!OpenTerminal(error)) {
        // Releases whatever OpenTerminal had opened before it failed. The printer stays marked as
        // unplugged, so Plug can be tried again.
        Close();
        return false;
    }
    m_unplugged = false;
    // Without this the time spent unplugged would count as silence, and the next OnIdle could
    // report a stalled sender at once.
    m_lastInput = CurrentClock().Now();
    LogLine("# plugged in on %s", m_terminal.c_str());
    return true;
}

void PtyPrinter::LogLine(const char* format, ...) {
    if (!m_log) return;
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    std::fprintf(m_log, "%llu %s\n", static_cast<unsigned long long>(CurrentClock().Now()), text.c_str());
    // Flushed line by line, so the log can be followed while the daemon runs.
    std::fflush(m_log);
}

void PtyPrinter::OnReadable(uint64_t nowMs) {
    uint8_t buffer[65536];
    while (m_master >= 0) {
        ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        m_lastInput = nowMs;
        m_printer.Receive(buffer, static_cast<size_t>(n));
        // Replies are collected after each read, before more input is taken, which keeps them in
        // the order of the frames.
        std::vector<uint8_t> block;
        while (m_printer.TakeReply(&block)) m_out.insert(m_out.end(), block.begin(), block.end());
        Flush();
        // Only the first moment is recorded, so further input cannot prolong the closing period.
        // Zero means that no closing is under way.
        if (!m_printer.Connected() && m_closingSince == 0) m_closingSince = nowMs;
    }
}

// Returns true a single time, so the caller updates the device tree once and not in every round.
bool PtyPrinter::WentAway() {
    if (m_closingSince == 0 || m_reportedAway) return false;
    m_reportedAway = true;
    return true;
}

void PtyPrinter::OnWritable() { Flush(); }

void PtyPrinter::OnIdle(uint64_t nowMs) {
    if (m_master < 0) return;
    if (m_closingSince != 0) {
        int waiting = 0;
        bool unread = !m_out.empty() || (::ioctl(m_slave, FIONREAD, &waiting) == 0 && waiting > 0);
        // The terminal hands written bytes to the reader's queue a moment later, so an empty
        // queue counts only once that moment has surely passed.
        uint64_t closing = nowMs - m_closingSince;
        // A reply read after 40 ms lets the terminal close at the first call from 100 ms on; one
        // that nobody reads holds it open until 1000 ms.
        if ((!unread && closing >= 100) || closing >= 1000) Close();
        return;
    }
    if (m_printer.HoldsLateReply()) {
        std::vector<uint8_t> block;
        while (m_printer.TakeReply(&block)) m_out.insert(m_out.end(), block.begin(), block.end());
        Flush();
    }
    // Repeats on each idle call until new bytes reset m_lastInput.
    if (nowMs - m_lastInput >= kStallMs) m_printer.SenderWaiting();
}

void PtyPrinter::Flush() {
    while (!m_out.empty() && m_master >= 0) {
        ssize_t n = ::write(m_master, m_out.data(), m_out.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal is full: poll tells when it drains
        // The terminal may take only part: if 100 of 300 bytes are written, the other 200 move to
        // the front for the next attempt.
        m_out.erase(m_out.begin(), m_out.begin() + n);
    }
}

void PtyPrinter::Close() {
    if (m_master >= 0) ::close(m_master);
    if (m_slave >= 0) ::close(m_slave);
    // Makes a second Close harmless, and -1 is what the handlers test before they use the
    // terminal.
    m_master = m_slave = -1;
}

}  // namespace halvex
