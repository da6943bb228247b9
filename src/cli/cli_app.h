#pragma once
// halvex-fix: the command-line front end. Each command is one user action on the printer.
#include <optional>
#include <string>

namespace halvex {

// Exit statuses.
enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitNotConnected = 3 };

// The global options, given before or after the command.
struct CliOptions {
    std::optional<std::string> simulate;  // model text, empty for the default model
    std::string scenario;
    std::string device;
    std::string pid;
    std::string serial;
    std::string lang;
    std::string logDir;
    int logLevel = 1;
    bool json = false;
    bool verbose = false;
};

// Parses argv and runs the command; returns the exit status.
int RunCli(int argc, char** argv);

}  // namespace halvex
