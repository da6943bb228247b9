#pragma once
// One simulated printer served on a pseudo-terminal in raw mode: bytes written to the
// terminal's slave side reach the printer, its replies come back the same way.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/printer.h"

namespace halvex {

class PtyPrinter {
public:
    // A data phase or frame that stalls this long (the link's transfer time-out) is taken
    // as ended short.
    static constexpr uint64_t kStallMs = 5000;

    PtyPrinter(int number, const SimScenario& scenario);
    ~PtyPrinter();
    PtyPrinter(const PtyPrinter&) = delete;
    PtyPrinter& operator=(const PtyPrinter&) = delete;

    // Opens the terminal pair and the frame log; false with a message on failure.
    bool Open(const std::string& logPath, std::string* error);
    // Unplugged: the terminal closes (a program that has it open reads and writes no more);
    // the printer keeps its state for the plug.
    void Unplug();
    // Plugged back in: a new terminal pair; false with a message on failure.
    bool Plug(std::string* error);
    bool Unplugged() const { return m_unplugged; }

    int MasterFd() const { return m_master; }
    const std::string& Terminal() const { return m_terminal; }
    int Number() const { return m_number; }
    SimPrinter& Printer() { return m_printer; }
    bool Gone() const { return m_master < 0; }
    bool WantsWrite() const { return !m_out.empty(); }
    // True once, right after the printer went away (a scripted disconnect).
    bool WentAway();
    // Gone from the bus, the terminal still open until the last reply was read.
    bool Closing() const { return m_closingSince != 0 && m_master >= 0; }

    // The sender wrote: feeds the printer and sends its replies.
    void OnReadable(uint64_t nowMs);
    void OnWritable();
    // Periodic work: a sender silent in the middle of a frame or data phase; closing the
    // terminal of a printer that went away once its last reply was read (or a second passed).
    void OnIdle(uint64_t nowMs);

private:
    bool OpenTerminal(std::string* error);
    void Flush();
    void Close();
    void LogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int m_number;
    SimPrinter m_printer;
    int m_master = -1;
    int m_slave = -1;  // kept open so the terminal lives between clients
    std::string m_terminal;
    std::vector<uint8_t> m_out;
    FILE* m_log = nullptr;
    uint64_t m_lastInput = 0;
    uint64_t m_closingSince = 0;
    bool m_reportedAway = false;
    bool m_unplugged = false;
};

}  // namespace halvex
