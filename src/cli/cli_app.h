#pragma once
// halvex-fix: the command-line front end. Each command is one user action on the printer.
#include <optional>
#include <string>
#include <vector>

#include "localization/language_choice.h"

namespace halvex {

// Exit statuses.
enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitNotConnected = 3 };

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

struct SendArgs {
    std::string mnemonic;
    std::vector<std::string> args;
    std::string dataFile;
};

struct MagArgs {
    bool encode = false;
    bool high = true;
    std::optional<std::string> tracks[3];  // --t1 --t2 --t3 for encode
    std::string readTracks = "1,2,3";      // --tracks for read
};

// Parses argv and runs the command; returns the exit status.
int RunCli(int argc, char** argv);

// The language of --lang ("en", "zh-CN", "zh-TW"), or the detected one for an empty text;
// nothing for an unknown name.
std::optional<LanguageId> LanguageFromOption(const std::string& lang);
// A --pid text as a product ID ("0x0302" or "0302"); nothing when it is not 1 to 4 hex digits.
std::optional<uint16_t> ParseProductId(const std::string& text);
// Whether a mnemonic or argument can go into a command line: no control characters, no ";".
bool IsSafeCommandField(const std::string& field, bool allowEmpty);

}  // namespace halvex
