#pragma once
// The daemon's control line: a FIFO in its root folder that takes one command a line
// ("unplug 1", "plug 1", "cover-open 0", "cover-close 0"), so a test or a demo can pull a
// simulated printer out and put it back while programs use it.
#include <string>
#include <vector>

namespace halvex {

enum class ControlAction { kUnplug, kPlug, kCoverOpen, kCoverClose };

struct ControlCommand {
    ControlAction action = ControlAction::kUnplug;
    int printer = 0;
    std::string error;  // why the line was refused; empty for a command
};

// Reads a line: an action word and the printer's number (0 to printers-1; 0 when left out).
ControlCommand ParseControlCommand(const std::string& line, int printers);

class ControlFifo {
public:
    ControlFifo() = default;
    ~ControlFifo();
    ControlFifo(const ControlFifo&) = delete;
    ControlFifo& operator=(const ControlFifo&) = delete;

    // Makes the FIFO at path (replacing what was there) and opens it without waiting for a
    // writer; false with a message on failure.
    bool Open(const std::string& path, std::string* error);
    int Fd() const { return m_fd; }
    // The whole lines written since the last call.
    std::vector<std::string> ReadLines();

private:
    int m_fd = -1;
    std::string m_path;
    std::string m_partial;
};

}  // namespace halvex
