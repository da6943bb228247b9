// Sensors, ADC channels, temperature, encoder counts, motors and named positions.
#include <algorithm>
#include <cstdio>
#include <string>

#include "models/models.h"
#include "sim/commands.h"

namespace halvex {

namespace {

constexpr int kCovered = 230;  // a light barrier with a card (or part) in it
constexpr int kClear = 25;

// The sensor helpers below give a light barrier 230 when covered and 25 when clear, while a switch
// reads 255 or 0.
int Barrier(bool covered) { return covered ? kCovered : kClear; }
int Switch(bool on) { return on ? 255 : 0; }

// A mechanism that has not been moved yet reads as 0. The sensor tests written as "<= 1" rely on
// this and treat it like position 1. Using find leaves the map unchanged.
int Position(const SimState& s, const char* mechanism) {
    auto it = s.positions.find(mechanism);
    return it == s.positions.end() ? 0 : it->second;
}

// The card path sensors 1 to 6: which one the card covers depends on where it is.
int PathSensor(const SimState& s, int n) {
    // Without a card all six sensors read clear. With one, a single sensor is covered: 2 when
    // jammed, 4 or 5 at the stations, 3 anywhere else. Sensors 1 and 6 therefore stay clear.
    if (!s.cardInside) return kClear;
    switch (s.place) {
    case SimCardPlace::Jammed: return Barrier(n == 2);
    case SimCardPlace::ContactStation: return Barrier(n == 4);
    case SimCardPlace::ContactlessStation: return Barrier(n == 5);
    default: return Barrier(n == 3);
    }
}

int LedSensor(const SimState& s, int n) {
    const SimCalibration& c = s.calibration;
    // Sensor 9 is handled first because it depends on the ribbon and not on the calibration: with
    // the LED on it reads 142 with a ribbon and 18 without.
    if (n == 9) return c.ledOn ? (s.ribbon.installed ? 142 : 18) : 0;
    if (!c.ledOn) return n == 7 ? 12 : 15;
    // Reached with the LED on. A calibrated LED brings the pair close together, 198 and 203;
    // before that they lie apart at 176 and 224.
    if (c.ledCalibrated) return n == 7 ? 198 : 203;
    return n == 7 ? 176 : 224;
}

// The film path, mag, cam, film and cover sensors of the retransfer models.
int RetransferSensor(const SimState& s, int n) {
    // Other models read 0 for sensors 29 to 39, so Dg still accepts these numbers there.
    if (!s.retransfer) return 0;
    switch (n) {
    case 29: return Barrier(s.cardInside && s.place == SimCardPlace::Standby);
    case 30: return kClear;
    case 31:
    case 32: return kClear;
    case 33: return Switch(Position(s, "Mztd") <= 1);
    case 34: return Switch(Position(s, "Mztd") == 2);
    case 35: return Switch(Position(s, "Mjtd") <= 1);
    case 36: return Switch(Position(s, "Mjtd") == 2);
    case 37:
    case 38: return s.film.installed ? 200 : 20;
    default: return Switch(s.coverOpen);  // 39, the second cover
    }
}

// The groups with their own functions are taken out first. Numbers left without a case, such as 0,
// 27, 28 and 40, give no value, which Dg turns into a parameter error.
std::optional<int> SensorValue(const SimState& s, int n) {
    size_t cards = s.hopper.size();
    if (n >= 1 && n <= 6) return PathSensor(s, n);
    if (n >= 7 && n <= 9) return LedSensor(s, n);
    if (n >= 29 && n <= 39) return RetransferSensor(s, n);
    switch (n) {
    case 10: return Switch(Position(s, "Mtd") <= 1);
    case 11: return Switch(Position(s, "Mtd") == 4 || Position(s, "Mtd") == 7);
    case 12: return Switch(cards > 0);
    case 13: return Switch(Position(s, "Mfd") <= 1);
    case 14: return Switch(Position(s, "Mfd") == 2);
    case 15: {
        bool empty = cards == 0;
        // With an empty hopper this reads 255 on most models and 0 on those with the inverted
        // sensor, so the reading means nothing without the model.
        return Switch(model::HasInvertedCardSensor(s.model) ? !empty : empty);
    }
    // These three thresholds overlap: with 15 cards sensors 16 and 17 are on and 18 is off, and
    // with none all three are on.
    case 16: return Switch(cards < 30);
    case 17: return Switch(cards < 20);
    case 18: return Switch(cards < 10);
    case 19: return 0;
    case 20: return Switch(s.hasRejectBox && s.rejected.size() >= 50);
    case 21:
    case 22:
    case 23:
    case 24: return 0;
    case 25: return Switch(s.coverOpen);
    // The condition covers both terms before the "?". The resistance is readable at status 0, or
    // in any status between Yyrk and Yyrg; otherwise the sensor reads 0.
    case 26: return s.CurrentStatus() == 0 || s.calibration.resistanceMode ? s.calibration.headResistance : 0;
    case 41:
    case 42:
    case 43:
    case 44: return 0;
    default: return std::nullopt;
    }
}

SimReply Dg(SimState& s, const SimFrame& f) {
    auto n = SimParseInt(f.Arg(0));
    auto value = n ? SensorValue(s, static_cast<int>(*n)) : std::nullopt;
    if (!value) return simreply::ParaErr();
    return simreply::Value(static_cast<uint32_t>(*value), 2);
}

SimReply Dad(SimState&, const SimFrame& f) {
    auto channel = SimParseInt(f.Arg(0), 1, 8);
    auto sub = SimParseInt(f.Arg(1), 0, 1);
    if (!channel || !sub) return simreply::ParaErr();
    // Sub-channel 1 exists for channels 2, 3 and 7 and is refused for the rest. The reading is
    // computed, not stored: channel 3 with sub-channel 1 gives 400 + 150 + 7 = 557.
    bool hasSecond = *channel == 2 || *channel == 3 || *channel == 7;
    if (*sub == 1 && !hasSecond) return simreply::ParaErr();
    return simreply::Value(static_cast<uint32_t>(400 + *channel * 50 + *sub * 7), 2);
}

SimReply Dxw(SimState& s, const SimFrame&) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s.temperature);
    return simreply::Text(text);
}

SimReply Dbq(SimState& s, const SimFrame& f) {
    auto encoder = SimParseInt(f.Arg(1), 1, 3);
    if (!encoder) return simreply::ParaErr();
    int e = static_cast<int>(*encoder);
    if (f.Arg(0) == "d") return simreply::Text(std::to_string(s.EncoderCount(e)));
    if (f.Arg(0) != "s") return simreply::ParaErr();
    // Selecting an encoder starts its count afresh.
    s.encoderSelected = e;
    // The order ties encoder numbers to motors: encoder 1 belongs to "Mts", 2 to "Mss" and 3 to
    // "Msm". The index is in range because the encoder was limited to 1 to 3.
    static const char* const motors[] = {"Mts", "Mss", "Msm"};
    SimMotor& m = s.motors[motors[e - 1]];
    m.count = 0;
    // The start time is reset with the count, so that time before the selection is not carried
    // into the new count.
    m.since = s.now;
    return simreply::Ok();
}

bool FilmOnly(const std::string& mnemonic) {
    static const char* const names[] = {"Msm", "Mtm", "Mjb", "Mjt", "Mzt", "Mjtd", "Mztd"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return mnemonic == n; });
}

SimReply Motor(SimState& s, const SimFrame& f) {
    // The model is checked before the direction, so a film motor on a printer without film gives a
    // command error whatever the argument.
    if (FilmOnly(f.mnemonic) && !s.retransfer) return simreply::CmdErr();
    const std::string& d = f.Arg(0);
    if (d != "f" && d != "t" && d != "z") return simreply::ParaErr();
    // "f" drives with -1, "z" with 1, and "t" passes 0.
    s.DriveMotor(f.mnemonic, d == "f" ? -1 : d == "z" ? 1 : 0);
    return simreply::Ok();
}

// The positions each mechanism offers on this printer.
bool PositionValid(const SimState& s, const std::string& mnemonic, int64_t p) {
    if (mnemonic == "Mjd") return p == 1;
    if (mnemonic == "Mjtd") return p >= 1 && p <= 2;
    if (mnemonic == "Mztd") return p >= 1 && p <= 5;
    // The two kinds of printer share position 1 alone here: position 7 is accepted with retransfer
    // and refused without, position 4 the other way round. Sensor 11 tests for both, so one test
    // serves both kinds.
    if (mnemonic == "Mtd") return s.retransfer ? (p == 1 || (p >= 6 && p <= 8)) : (p >= 1 && p <= 5);
    if (mnemonic == "Mfd") return s.retransfer ? (p == 1 || p == 2 || p == 5 || p == 6) : (p >= 1 && p <= 4);
    return false;
}

SimReply MovePosition(SimState& s, const SimFrame& f) {
    if (FilmOnly(f.mnemonic) && !s.retransfer) return simreply::CmdErr();
    auto p = SimParseInt(f.Arg(0));
    if (!p || !PositionValid(s, f.mnemonic, *p)) return simreply::ParaErr();
    // The new position is stored at once, so the position sensors already show it while the
    // printer still reports itself busy.
    s.positions[f.mnemonic] = static_cast<int>(*p);
    s.Busy(simtime::kMechanism, simbusy::kMechanical9);
    return simreply::Ok();
}

SimReply Fan(SimState& s, const SimFrame& f) {
    // Both fan commands arrive here and the mnemonic decides: "Ykfs" turns the fan on, "Ygfs" off.
    s.fanOn = f.mnemonic == "Ykfs";
    return simreply::Ok();
}

// Several mnemonics share Motor, MovePosition or Fan, which tell them apart by the frame's
// mnemonic. A new position mnemonic also needs a rule in PositionValid, or each move is refused.
const SimCommand kMechanicsCommands[] = {
    {"Dg", 1, &Dg},
    {"Dad", 2, &Dad},
    {"Dxw", 0, &Dxw},
    {"Dbq", 2, &Dbq},
    {"Mj", 1, &Motor},
    {"Mts", 1, &Motor},
    {"Mss", 1, &Motor},
    {"Mff", 1, &Motor},
    {"Mg", 1, &Motor},
    {"Msm", 1, &Motor},
    {"Mtm", 1, &Motor},
    {"Mjb", 1, &Motor},
    {"Mjt", 1, &Motor},
    {"Mzt", 1, &Motor},
    {"Mjd", 1, &MovePosition},
    {"Mtd", 1, &MovePosition},
    {"Mfd", 1, &MovePosition},
    {"Mjtd", 1, &MovePosition},
    {"Mztd", 1, &MovePosition},
    {"Ykfs", 0, &Fan},
    {"Ygfs", 0, &Fan},
};

}  // namespace

std::span<const SimCommand> SimMechanicsCommands() { return kMechanicsCommands; }

}  // namespace halvex
