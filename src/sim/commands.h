#pragma once
// The printer's command vocabulary as the simulator serves it: one table row per mnemonic,
// grouped in families, each family in its own file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/reply.h"
#include "sim/state.h"

namespace halvex {

// One received command line: mnemonic and arguments as sent (fields joined by ";").
struct SimFrame {
    std::string text;
    std::string mnemonic;
    std::vector<std::string> args;

    const std::string& Arg(size_t i) const {
        static const std::string empty;
        return i < args.size() ? args[i] : empty;
    }
};

SimFrame ParseSimFrame(std::string_view text);

using SimHandler = SimReply (*)(SimState&, const SimFrame&);

struct SimCommand {
    const char* mnemonic;
    size_t maxArgs;  // more arguments than this are a parameter error
    SimHandler handler;
};

// The families.
std::span<const SimCommand> SimStatusCommands();       // "Ddm", "Dzt", tasks
std::span<const SimCommand> SimInfoCommands();         // identity, consumables, counters
std::span<const SimCommand> SimCalibrationCommands();  // offsets, option and mode words, DAC, motors' values, LED
std::span<const SimCommand> SimMechanicsCommands();    // sensors, ADC, temperature, encoders, motors, positions
std::span<const SimCommand> SimCardCommands();         // feeding, moving, recovering cards
std::span<const SimCommand> SimMagneticCommands();     // stripe settings, uploads, encode, read
std::span<const SimCommand> SimPrintCommands();        // heating tables, planes, print prelude

// Starts the print of a task whose planes have arrived ("Rj" of a print task).
void SimStartPrint(SimState& state, SimTask& task);
// The task opened with "Rk" and not yet closed with "Rj"; nullptr when there is none.
SimTask* SimOpenTask(SimState& state);
// True once the task's work is done.
bool SimTaskDone(const SimState& state, const SimTask& task);

// A decimal integer with an optional sign and nothing else.
std::optional<int64_t> SimParseInt(const std::string& text);
// A decimal integer in [low, high].
std::optional<int64_t> SimParseInt(const std::string& text, int64_t low, int64_t high);

// Durations of the printer's actions, in ms before the speed factor.
namespace simtime {
constexpr uint32_t kMechanism = 600;  // one cam, flipper or module position
constexpr uint32_t kCardMove = 800;
constexpr uint32_t kCardFeed = 1500;
constexpr uint32_t kEncode = 1500;
constexpr uint32_t kRead = 1200;
constexpr uint32_t kPrint = 8000;
constexpr uint32_t kRetransferPrint = 15000;
constexpr uint32_t kCooling = 1000;  // wide busy after a print
constexpr uint32_t kLedCalibration = 3000;
constexpr uint32_t kMotorCalibration = 4000;
constexpr uint32_t kMotorAdjust = 500;
constexpr uint32_t kJamRecovery = 2000;
constexpr uint32_t kResistance = 1000;
}  // namespace simtime

// "Dzt" busy bits of each kind of action.
namespace simbusy {
constexpr uint8_t kMechanical9 = 0x80;    // byte 9: something moves
constexpr uint8_t kJob9 = 0x40;           // byte 9: a job is in progress (wide busy)
constexpr uint8_t kMagnetic11 = 0x01;     // byte 11: encoder at work
constexpr uint8_t kCalibration11 = 0x02;  // byte 11: a calibration runs
constexpr uint8_t kFeeder11 = 0x10;       // byte 11: card feeder at work
constexpr uint8_t kPrinting12 = 0x80;     // byte 12: print head at work
}  // namespace simbusy

}  // namespace halvex
