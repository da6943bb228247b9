#pragma once
// What a simulated printer remembers between commands: identity, consumables, calibration
// values, cards and their stripes, tasks and the actions that keep it busy.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvex {

enum class SimChip { None, Cpu, Sle4442, Sle4428 };

// One card: a magnetic stripe of a coercivity with three tracks, and maybe a chip.
struct SimCard {
    int number = 0;  // 1-based count of the cards taken from the hopper; 0 before
    bool highCoercivity = true;
    SimChip chip = SimChip::Cpu;
    std::array<std::string, 3> tracks;          // the bytes encoded on each track
    std::array<bool, 3> written{};              // the track has been encoded
    std::array<bool, 3> damaged{};              // encoded with a field too weak for the stripe
    std::array<uint8_t, 3> writeMode{1, 1, 1};  // "Scg" mode in force when the track was encoded
    int stationOffset = 0;                      // where the card came to rest in the contact station
};

enum class SimCardPlace { None, Standby, ContactStation, ContactlessStation, Jammed };

struct SimRibbon {
    bool installed = true;
    std::string type = "YMCKO";
    int remaining = 850;
    int initial = 1000;
    std::string level;  // "L", "M" or "H": the printer reports a level instead of counts
    std::string region = "EU";
    std::string extCode = "1A2B";
    std::string uid = "04A1B2C3D4E5F6";
};

struct SimFilm {
    bool installed = true;
    int remaining = 480;
    int initial = 500;
    std::string level;
    std::string region = "EU";
    std::string extCode = "0F01";
    std::string uid = "04F1E2D3C4B5A6";
};

struct SimIdentity {
    std::string modelCode;
    std::string firmware = "V2.10.4";
    std::string printerSerial;
    std::string headSerial = "12-34567-3000";
    std::string region = "EU";
    std::string psamUid = "PSAM0000000001";
    // Further identity texts by command line ("Dxl;l", "Dxl;i", "Dbh;bl", "Dbh;gui", "Dbh;cp").
    std::map<std::string, std::string> texts;
};

struct SimCounters {
    int32_t prints = 0;       // "Dzs";"1"
    int32_t unclean = 0;      // "Dzs";"3"
    int32_t magnetic = 0;     // "Dzs";"4"
    int32_t contact = 0;      // "Dzs";"5"
    int32_t contactless = 0;  // "Dzs";"6"
};

struct SimCalibration {
    std::array<uint8_t, 6> userOffset{};  // channels 1 to 5, kept as bytes
    std::array<uint8_t, 6> factoryOffset{};
    uint32_t optionWord = 0x01;
    uint8_t modeWord = 0;                                    // "Dwk"/"Swk": 0 or 2
    std::array<int, 8> dac{0, 0, 0, 0, 0, 64, 64, 120};      // channels 5, 6 (LED) and 7 (print head)
    int nvramDac = 120;                                      // the print head DAC as stored at the model's address
    int ribbonTake[6] = {0, 0, 410, 380, 12, 95};            // "Dsms";"t";1..5 (item 1 derives from 2)
    int ribbonSupply[6] = {0, 0, 395, 360, 11, 90};          // "Dsms";"s";1..5
    int filmTake = 300;                                      // "Dmms";"t";"1" derives from it
    int filmSupply[9] = {0, 0, 320, 300, 8, 70, 40, 5, 60};  // "Dmms";"s";1..8
    bool ledOn = false;
    bool ledCalibrated = false;
    bool ledCalibrationFails = false;
    bool resistanceMode = false;  // "Yyrk" forces the print head resistance reading
    int headResistance = 3000;
};

// A busy period with the "Dzt" busy bits it shows.
struct SimActivity {
    uint64_t until = 0;
    uint8_t bits9 = 0, bits11 = 0, bits12 = 0;
};

struct SimTask {
    int id = 0;
    bool ended = false;               // "Rj" received
    bool failed = false;              // its work could not run; stays open until recovery
    uint64_t doneAt = 0;              // when its work ends (valid once ended and not failed)
    std::vector<std::string> planes;  // panels uploaded with "Xzl"
    std::vector<std::string> tables;  // panels uploaded with "Xcb"
};

// A motor's drive: -1 backward ("f"), 0 stopped ("t"), +1 forward ("z").
struct SimMotor {
    int direction = 0;
    uint64_t since = 0;
    int64_t count = 0;  // encoder count accumulated up to since
};

struct SimChipWindow {
    int center = -3;
    int width = 15;
};

struct SimMagnetic {
    bool highField = true;                             // "Scc": "g" high, "d" low
    std::array<uint8_t, 3> mode{1, 1, 1};              // "Scg" mode per track
    std::array<std::optional<std::string>, 3> upload;  // "Xci" data waiting for "Rxc"
    std::array<std::string, 3> readBack;               // what "Rdc" read, per track
    std::array<bool, 3> readBinary{};                  // read in binary mode: "Dcz" answers with data bytes
    std::array<int, 3> readErrors{};                   // "Dcz";<n>;"j"
    uint8_t readFlags = 0;                             // "Dzt" byte 15: 0x80 blank, 0x10 errors
    // Scripted read faults: per track, reads left that come back with one byte changed,
    // and whether those reads are flagged as errors.
    std::array<int, 3> wrongReads{};
    std::array<bool, 3> wrongReadsFlagged{};
};

struct SimState {
    int model = 0;  // model table row, or -1 for an unlisted product id
    uint16_t productId = 0;
    uint32_t dotsPerLine = 672;
    uint32_t linesPerCard = 1012;
    bool retransfer = false;
    bool rewrite = false;
    bool hasRejectBox = false;
    uint8_t modules = 0x15;  // "Dzt" byte 5
    double speed = 1.0;      // durations are divided by it

    SimIdentity identity;
    SimRibbon ribbon;
    SimFilm film;
    SimCounters counters;
    SimCalibration calibration;
    SimMagnetic magnetic;

    // Status.
    bool coverOpen = false;
    uint8_t forcedStatus = 0;  // a status byte the scenario keeps current
    uint16_t extendedCode = 0;
    uint8_t latchedStatus = 0;    // card jam, feed error or card out raised by an action
    uint8_t feederErrorBits = 0;  // "Dzt" byte 17

    // Cards.
    std::string cardInput = "f1";
    std::deque<SimCard> hopper;
    std::optional<SimCard> cardInside;
    SimCardPlace place = SimCardPlace::None;
    std::vector<SimCard> output;  // cards ejected, in order
    std::vector<SimCard> rejected;
    int cardsTaken = 0;
    std::map<int, uint8_t> cardFaults;  // card number -> status byte raised when it is taken
    SimChipWindow chipWindow;

    // Sensors, motors and mechanisms.
    std::map<std::string, SimMotor> motors;
    int encoderSelected = 1;
    bool fanOn = false;
    std::map<std::string, int> positions;  // last position command per mechanism
    double temperature = 31.5;

    // Tasks and busy time.
    int nextTaskId = 1;
    std::optional<int> openTask;
    std::map<int, SimTask> tasks;
    std::vector<SimActivity> activities;
    bool chartPrelude = false;  // "Gkt";"dp" received

    // Scheduled effects (end of a print, and so on), run once their time has come.
    struct Pending {
        uint64_t at;
        std::function<void(SimState&)> effect;
    };
    std::vector<Pending> pending;

    uint64_t now = 0;  // clock time of the frame being handled

    // --- helpers used by the command families ---
    // Runs due scheduled effects and drops finished activities.
    void Update(uint64_t time);
    // Scaled duration of ms.
    uint64_t Scaled(uint32_t ms) const;
    // Keeps the printer busy for ms with the given busy bits; returns the end time.
    uint64_t Busy(uint32_t ms, uint8_t bits9, uint8_t bits11 = 0, uint8_t bits12 = 0);
    void Schedule(uint64_t at, std::function<void(SimState&)> effect);
    bool IsBusyNow() const;

    // The status list of "Ddm": flag characters first, the current status last.
    std::vector<uint8_t> StatusList() const;
    uint8_t CurrentStatus() const;

    // Takes the next card from the hopper into the printer. False when none could be
    // taken; the status then tells why (card out, jam, feed error).
    bool FeedCard();
    // Makes sure a card is inside, feeding one when none is; false when none could be.
    bool EnsureCard();
    void EjectCard();
    // Clears a card error: the jammed card comes back to the standby place.
    void RecoverCard();

    // Signed value of a position offset byte; channel 4's user copy honours the extended range.
    static int SignedByte(uint8_t b) { return static_cast<int8_t>(b); }
    int ContactStationOffset() const;

    bool CardInsideNow() const { return cardInside.has_value(); }
    bool RibbonUsable() const;
    bool FilmUsable() const;

    int64_t EncoderCount(int encoder) const;
    void DriveMotor(const std::string& name, int direction);
};

}  // namespace halvex
