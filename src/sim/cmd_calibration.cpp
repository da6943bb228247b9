// Calibration values the printer keeps: position offsets, option and mode words, DAC
// channels, ribbon and film motor values, the ribbon LED and the print head resistance.
#include <cstdio>
#include <string>

#include "sim/commands.h"

namespace halvex {

namespace {

// NVRAM address of the print head DAC.
int DacAddress(const SimState& s) { return s.retransfer ? 124 : 51; }

// Two decimals are fixed, so a whole result keeps its zeros: 400 * 0.05 goes out as "20.00".
std::string Real(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// "u"/"f" and channel 1 to 5 of a position offset; nullptr when either is wrong.
uint8_t* OffsetSlot(SimState& s, const SimFrame& f) {
    // The parsed channel is used as the index without subtracting one, so the offset arrays need
    // at least six elements and these commands do not reach element 0. The pointer returned leads
    // into the state itself, which is how Swz writes through it.
    auto channel = SimParseInt(f.Arg(1), 1, 5);
    if (!channel) return nullptr;
    if (f.Arg(0) == "u") return &s.calibration.userOffset[static_cast<size_t>(*channel)];
    if (f.Arg(0) == "f") return &s.calibration.factoryOffset[static_cast<size_t>(*channel)];
    return nullptr;
}

// Replies with the raw stored byte. An offset set as -1 comes back as 255, and the option word's
// extension of channel 4 is not applied here, so the reader has to decode it.
SimReply Dwz(SimState& s, const SimFrame& f) {
    uint8_t* slot = OffsetSlot(s, f);
    return slot ? simreply::Value(*slot, 1) : simreply::ParaErr();
}

// The printer keeps the low byte of whatever number it is sent.
SimReply Swz(SimState& s, const SimFrame& f) {
    uint8_t* slot = OffsetSlot(s, f);
    // The wide range lets numbers beyond one byte through to the mask below instead of refusing
    // them: 300 is kept as 44 and -56 as 200. Slot and value are both checked before the write, so
    // a refused command changes nothing.
    auto value = SimParseInt(f.Arg(2), INT32_MIN, INT32_MAX);
    if (!slot || !value) return simreply::ParaErr();
    *slot = static_cast<uint8_t>(*value & 0xFF);
    return simreply::Ok();
}

SimReply Dsd(SimState& s, const SimFrame&) { return simreply::Value(s.calibration.optionWord, 4); }

// The range runs from INT32_MIN to UINT32_MAX so that the signed and the unsigned spelling of a
// word are both taken: -1 and 4294967295 each store 0xFFFFFFFF. The whole word is replaced, so
// changing one bit, such as 0x80 for the extended station offset, means reading the word with Dsd
// first.
SimReply Ssd(SimState& s, const SimFrame& f) {
    auto word = SimParseInt(f.Arg(0), INT32_MIN, UINT32_MAX);
    if (!word) return simreply::ParaErr();
    s.calibration.optionWord = static_cast<uint32_t>(*word);
    return simreply::Ok();
}

// Unlike Dsd, which replies with a 4-byte value, this one replies in decimal text.
SimReply Dwk(SimState& s, const SimFrame&) { return simreply::Text(std::to_string(s.calibration.modeWord)); }

SimReply Swk(SimState& s, const SimFrame& f) {
    // Comparing the whole string refuses spellings such as "02" and guarantees that the first
    // character is a digit when it is converted below: '2' - '0' gives 2.
    if (f.Arg(0) != "0" && f.Arg(0) != "2") return simreply::ParaErr();
    s.calibration.modeWord = static_cast<uint8_t>(f.Arg(0)[0] - '0');
    return simreply::Ok();
}

SimReply Dda(SimState& s, const SimFrame& f) {
    auto channel = SimParseInt(f.Arg(0), 5, 7);
    if (!channel) return simreply::ParaErr();
    return simreply::Value(static_cast<uint32_t>(s.calibration.dac[static_cast<size_t>(*channel)]), 2);
}

// Changes the working DAC value alone. Setting channel 7 here leaves nvramDac as it was, whereas
// Xnvr writes both, so the two can differ after this command.
SimReply Tda(SimState& s, const SimFrame& f) {
    auto channel = SimParseInt(f.Arg(0), 5, 7);
    auto value = SimParseInt(f.Arg(1), 0, 255);
    if (!channel || !value) return simreply::ParaErr();
    s.calibration.dac[static_cast<size_t>(*channel)] = static_cast<int>(*value);
    return simreply::Ok();
}

// Stores the print head DAC at the model's address; any other address is refused.
SimReply Xnvr(SimState& s, const SimFrame& f) {
    auto address = SimParseInt(f.Arg(0));
    auto value = SimParseInt(f.Arg(1), 0, 255);
    // The address has to match the model: 124 on a retransfer printer, 51 on the others. The
    // address test comes after the null test because it dereferences the parsed number.
    if (!address || *address != DacAddress(s) || !value) return simreply::ParaErr();
    s.calibration.nvramDac = static_cast<int>(*value);
    // Channel 7 follows the stored value at once, so a Dda for channel 7 reports it without a
    // further Tda.
    s.calibration.dac[7] = static_cast<int>(*value);
    return simreply::Ok();
}

SimReply Xxl(SimState& s, const SimFrame& f) {
    const std::string& serial = f.Arg(1);
    // Serials of 1 to 31 characters are taken. The length is tested before the target letter, so
    // neither serial is touched when it is wrong.
    if (serial.empty() || serial.size() > 31) return simreply::ParaErr();
    if (f.Arg(0) == "t") s.identity.headSerial = serial;
    else if (f.Arg(0) == "p") s.identity.printerSerial = serial;
    else return simreply::ParaErr();
    return simreply::Ok();
}

// Motor values: item 1 is a real derived from the adjustable item 2, the others integers.
SimReply MotorItem(const int* values, int item) {
    // Item 1 has no storage of its own that is read: with item 2 at 400 it reads "20.00", and it
    // moves whenever Sss or Sgms changes item 2.
    if (item == 1) return simreply::Text(Real(values[2] * 0.05));
    return simreply::Text(std::to_string(values[item]));
}

SimReply Dsms(SimState& s, const SimFrame& f) {
    auto item = SimParseInt(f.Arg(1), 1, 5);
    if (!item) return simreply::ParaErr();
    if (f.Arg(0) == "t") return MotorItem(s.calibration.ribbonTake, static_cast<int>(*item));
    if (f.Arg(0) == "s") return MotorItem(s.calibration.ribbonSupply, static_cast<int>(*item));
    return simreply::ParaErr();
}

SimReply Dmms(SimState& s, const SimFrame& f) {
    // The model test comes before the arguments are looked at, so a printer without retransfer
    // answers with a command error even when the arguments are wrong too.
    if (!s.retransfer) return simreply::CmdErr();
    if (f.Arg(0) == "t") {
        // The film take side has one value, kept as a single number and not an array, so item 1 is
        // all that can be asked for.
        if (f.Arg(1) != "1") return simreply::ParaErr();
        return simreply::Text(Real(s.calibration.filmTake * 0.05));
    }
    auto item = SimParseInt(f.Arg(1), 1, 8);
    if (f.Arg(0) != "s" || !item) return simreply::ParaErr();
    return MotorItem(s.calibration.filmSupply, static_cast<int>(*item));
}

// Direction "1" adds, "0" subtracts the magnitude.
std::optional<int> SignedAmount(const SimFrame& f) {
    // The magnitude carries no sign of its own, since the range starts at 0. Direction "1" with 25
    // gives 25, direction "0" with 25 gives -25.
    auto magnitude = SimParseInt(f.Arg(2), 0, 1000);
    if (!magnitude || (f.Arg(1) != "0" && f.Arg(1) != "1")) return std::nullopt;
    return f.Arg(1) == "1" ? static_cast<int>(*magnitude) : -static_cast<int>(*magnitude);
}

SimReply Sss(SimState& s, const SimFrame& f) {
    auto amount = SignedAmount(f);
    int* values = f.Arg(0) == "t" ? s.calibration.ribbonTake : f.Arg(0) == "s" ? s.calibration.ribbonSupply : nullptr;
    if (!amount || !values) return simreply::ParaErr();
    // Adjustments add up over repeated calls. From 400, adding 20 gives 420, and item 1 then reads
    // "21.00".
    values[2] += *amount;
    s.Busy(simtime::kMotorAdjust, simbusy::kMechanical9);
    return simreply::Ok();
}

SimReply Sgms(SimState& s, const SimFrame& f) {
    if (!s.retransfer) return simreply::CmdErr();
    auto amount = SignedAmount(f);
    const std::string& key = f.Arg(0);
    // Maps the key to its index in filmSupply. 0 marks an unknown key, which works because no key
    // maps to element 0. Key "l" adjusts item 2 and so also moves the derived item 1.
    int item = key == "l" ? 2 : key == "ul" ? 3 : key == "g" ? 6 : key == "ug" ? 8 : 0;
    if (!amount || item == 0) return simreply::ParaErr();
    s.calibration.filmSupply[item] += *amount;
    s.Busy(simtime::kMotorAdjust, simbusy::kMechanical9);
    return simreply::Ok();
}

// The argument must be a number, but its value makes no difference. Both ribbon arrays are
// overwritten with fixed results, which discards earlier Sss adjustments; the film values stay as
// they are.
SimReply Tsm(SimState& s, const SimFrame& f) {
    if (!SimParseInt(f.Arg(0))) return simreply::ParaErr();
    SimCalibration& c = s.calibration;
    const int take[6] = {0, 0, 400, 372, 12, 96};
    const int supply[6] = {0, 0, 388, 355, 11, 91};
    for (int i = 0; i < 6; ++i) {
        c.ribbonTake[i] = take[i];
        c.ribbonSupply[i] = supply[i];
    }
    s.Busy(simtime::kMotorCalibration, simbusy::kMechanical9, simbusy::kCalibration11);
    return simreply::Ok();
}

// Ribbon LED calibration: afterwards sensors 7 and 8 read inside the acceptance window.
SimReply Ts(SimState& s, const SimFrame& f) {
    if (f.Arg(0) != "0" || f.Arg(1) != "0") return simreply::ParaErr();
    SimCalibration& c = s.calibration;
    // A failed calibration also clears an earlier success, leaves DAC channels 5 and 6 alone and
    // still replies Ok. The failure shows in sensors 7 and 8, which read 176 and 224 with the LED
    // on instead of 198 and 203.
    c.ledCalibrated = !c.ledCalibrationFails;
    if (c.ledCalibrated) {
        c.dac[5] = 87;
        c.dac[6] = 91;
    }
    s.Busy(simtime::kLedCalibration, simbusy::kMechanical9, simbusy::kCalibration11);
    return simreply::Ok();
}

SimReply Ksd(SimState& s, const SimFrame& f) {
    if (f.Arg(0) != "0" || (f.Arg(1) != "k" && f.Arg(1) != "g")) return simreply::ParaErr();
    // Sensors 7 to 9 depend on this flag: with the LED off they read 12, 15 and 0 whatever the
    // calibration state.
    s.calibration.ledOn = f.Arg(1) == "k";
    return simreply::Ok();
}

SimReply Yyrk(SimState& s, const SimFrame& f) {
    // Both numbers are checked for range and then dropped. What lasts is resistanceMode, which
    // lets sensor 26 report the head resistance even while the status is not 0, until Yyrg ends
    // it.
    if (!SimParseInt(f.Arg(0), 0, 100000) || !SimParseInt(f.Arg(1), 0, 1)) return simreply::ParaErr();
    s.calibration.resistanceMode = true;
    s.Busy(simtime::kResistance, simbusy::kMechanical9);
    return simreply::Ok();
}

SimReply Yyrg(SimState& s, const SimFrame&) {
    s.calibration.resistanceMode = false;
    return simreply::Ok();
}

// The number beside each mnemonic equals the count of arguments its handler reads.
const SimCommand kCommands[] = {
    {"Dwz", 2, &Dwz},   {"Swz", 3, &Swz},   {"Dsd", 0, &Dsd},   {"Ssd", 1, &Ssd},   {"Dwk", 0, &Dwk},
    {"Swk", 1, &Swk},   {"Dda", 1, &Dda},   {"Tda", 2, &Tda},   {"Xnvr", 2, &Xnvr}, {"Xxl", 2, &Xxl},
    {"Dsms", 2, &Dsms}, {"Dmms", 2, &Dmms}, {"Sss", 3, &Sss},   {"Sgms", 3, &Sgms}, {"Tsm", 1, &Tsm},
    {"Ts", 2, &Ts},     {"Ksd", 2, &Ksd},   {"Yyrk", 2, &Yyrk}, {"Yyrg", 0, &Yyrg},
};

}  // namespace

// The table has static storage, so the span stays valid after the call.
std::span<const SimCommand> SimCalibrationCommands() { return kCommands; }

}  // namespace halvex
