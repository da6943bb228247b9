#pragma once
// A scenario: the starting state of a simulated printer and the faults scripted into it.
// Read from JSON (format in src/sim/README.md) or built in code.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "sim/state.h"

namespace halvex {

enum class SimFaultType {
    NotReady,      // class 0 replies; the frame is not acted on
    ErrorWord,     // a reply word (or any text) instead of the normal answer
    Reply,         // a given text or value instead of the normal answer
    Stall,         // no reply at all; the frame is not acted on
    Truncate,      // the normal reply cut to a number of bytes
    Garbage,       // a block of meaningless bytes instead of the reply (after acting)
    Disconnect,    // the printer goes away after a number of frames
    CardJam,       // a card jam when card k is taken from the hopper
    FeedError,     // a feed error when card k is taken from the hopper
    MagReadWrong,  // a track reads back with one character wrong, a number of times
    Late,          // the normal answer (after acting), sent only `delay` ms later
};

// One scripted fault. Frame faults match a mnemonic (and, when given, the first argument)
// and act on `count` matching frames after skipping `skip` of them; count -1 means always.
struct SimFault {
    SimFaultType type = SimFaultType::NotReady;
    std::string mnemonic;
    std::optional<std::string> arg;  // first argument to match
    int count = 1;
    int skip = 0;
    std::string text;               // ErrorWord, Reply (text reply)
    std::optional<uint32_t> value;  // Reply (data reply of width `width`)
    int width = 1;
    int bytes = 0;          // Truncate: bytes kept
    int frames = 0;         // Disconnect: frames answered before going away
    int card = 0;           // CardJam, FeedError: 1-based card number
    uint8_t status = 0;     // CardJam, FeedError: status byte raised
    int track = 0;          // MagReadWrong: 1 to 3
    bool flagged = false;   // MagReadWrong: the read also reports the track's errors
    uint32_t delay = 1000;  // Late: milliseconds before the answer goes out
};

// A scenario's unplug step (outside SimScenario: an optional of a nested struct with member
// initialisers cannot be made before the enclosing class is complete).
struct SimUnplug {
    double afterSeconds = 0;
    double forSeconds = 0;
};

struct SimScenario {
    int model = 4;                      // model table row; -1 with productId for an unlisted one
    std::optional<uint16_t> productId;  // product id reported when the model is -1 (or to override)
    std::string serial = "SIM00001";    // USB serial, also the printer serial unless set below
    double speed = 1.0;
    // State overrides applied after the model's defaults; unset fields keep the defaults.
    std::optional<std::string> modelCode, firmware, printerSerial, headSerial, region, psamUid;
    std::vector<std::pair<std::string, std::string>> texts;
    SimRibbon ribbon;
    SimFilm film;
    // Whether ribbon and film are in; by default a ribbon on every model but the rewrite-card
    // ones, a film on the retransfer models.
    std::optional<bool> ribbonInstalled, filmInstalled;
    SimCounters counters;
    std::optional<std::array<int, 5>> userOffsets, factoryOffsets;
    std::optional<uint32_t> optionWord;
    std::optional<int> modeWord, dac, headResistance;
    bool ledCalibrationFails = false;
    bool coverOpen = false;
    uint8_t statusByte = 0;
    uint16_t extendedCode = 0;
    uint8_t feederErrorBits = 0;
    std::optional<uint8_t> modules;
    std::optional<bool> rejectBox;
    int hopperCount = 100;
    bool highCoercivityCards = true;
    SimChip chip = SimChip::Cpu;
    std::string cardInput = "f1";
    bool cardInside = false;
    SimChipWindow chipWindow;
    bool readerConnected = true;
    int nextTask = 1;
    std::vector<SimFault> faults;
    // The daemon unplugs the printer this long after it starts serving it and plugs it back
    // in after the unplug's duration (never, when it is 0). The in-process printer has no plug.
    std::optional<SimUnplug> unplug;

    // The scenario of a printer of model number m with nothing changed.
    static SimScenario ForModel(int m);
};

// The time factor of a scenario and of the daemon's --speed: busy times are divided by it.
inline constexpr double kSimSpeedLowest = 0.001;
inline constexpr double kSimSpeedHighest = 1000000.0;

// The largest scenario file read: anything bigger is no scenario a person wrote.
inline constexpr size_t kSimScenarioMostBytes = 1024 * 1024;

// A USB serial descriptor holds at most 126 characters.
inline constexpr size_t kSimSerialMostChars = 126;

// Why serial cannot be an in-process simulated printer's serial, or "" when it can: 1 to 126
// characters, none a control character. A printer's serial is outside input, so the tool must
// cope with one such as "SIM<i>9", and the simulator can give it.
std::string SimSerialTextFault(const std::string& serial);
// The same for the daemon's printers: 1 to 126 letters, digits, '-', '_' or '.', since there
// the serial becomes part of device paths, instance IDs and the fake sysfs.
std::string SimSerialFault(const std::string& serial);

// Presets: "direct" (a direct-to-card Q56), "rewritable" (Q56R), "retransfer300" (G150),
// "retransfer600" (G250). Returns false for another name.
bool SimPreset(const std::string& name, SimScenario* out);

// Reads a scenario from JSON text: an object whose every key is a known one with a value of
// its type. False with a message in *error that names the key and the problem ("ribbon.remaining
// must be a whole number, not \"lots\"", "unknown key \"ribbon.remainig\" (did you mean ...)").
bool ParseSimScenario(const std::string& json, SimScenario* out, std::string* error);
// The same from a file: only a regular file of at most kSimScenarioMostBytes is read (a
// device, a FIFO or a folder is refused without reading); the message starts with the path.
bool LoadSimScenario(const std::string& path, SimScenario* out, std::string* error);

// The model of a "--model" text: a number, a display name or a short name. -2 when unknown.
int SimModelFromText(const std::string& text);

// The starting state a scenario describes.
SimState BuildSimState(const SimScenario& scenario);

}  // namespace halvex
