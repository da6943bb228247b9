// The printer's command vocabulary. Every command line the tool sends is built here, by a
// typed builder named after what it does; procedures never spell a mnemonic or an argument
// themselves. The catalogue table records, for each command, whether a data phase follows
// and which reply reader the tool applies to its answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvex {

// A command line: the mnemonic and up to four arguments (unused ones empty).
struct Command {
    const char* mnemonic = nullptr;
    std::array<std::string, 4> args{};

    // Argument i for the exchange, nullptr when empty.
    const char* Arg(size_t i) const { return args[i].empty() ? nullptr : args[i].c_str(); }
    // The line as it goes between ESC and CR: the mnemonic and the arguments up to the
    // last non-empty one, each after ";" (an empty one before it gives an empty field).
    std::string Text() const;

    bool operator==(const Command& other) const;
};

// Which reader the tool applies to a command's reply.
enum class ReplyReader {
    None,   // only the exchange's result code is used
    Text,   // GetResponseText
    Value,  // GetResponseValue
    Float,  // GetResponseFloat
    Raw,    // the reply bytes themselves (GetResponse)
};

// One row of the catalogue. A row with a selector applies only when argument
// selectArg equals selectValue; such rows come before the general row of their mnemonic.
struct CommandInfo {
    const char* mnemonic;
    int selectArg;            // -1: any arguments
    const char* selectValue;  // nullptr when selectArg is -1
    bool dataPhase;           // a block of bytes follows the accepted command line
    ReplyReader reader;
    const char* meaning;
};

// The whole catalogue.
std::span<const CommandInfo> CommandCatalogue();
// The first row of a mnemonic (case-significant), nullptr when it is not a command.
const CommandInfo* FindCommandInfo(std::string_view mnemonic);
// The row that describes this command line, nullptr when its mnemonic is unknown.
const CommandInfo* FindCommandInfo(const Command& command);

namespace cmd {

// Motor drive, the "<<", "||" and ">>" buttons.
enum class MotorAction { Backward, Stop, Forward };
// Motors driven with a MotorAction.
enum class Motor {
    Adf,            // "Mj"
    RibbonTake,     // "Mts"
    RibbonSupply,   // "Mss"
    Feeder,         // "Mff"
    CardRoller,     // "Mg"
    FilmSupply,     // "Msm"
    FilmTake,       // "Mtm"
    FeederStepper,  // "Mjb"
    HeaterCam,      // "Mjt"
    FlatCam,        // "Mzt"
};
// Take or supply side of the ribbon (or film) motor.
enum class Side { Take, Supply };
// User or factory copy of a position offset.
enum class OffsetCopy { User, Factory };
// Film motor fine adjustment keys, in the order the tool sends them.
enum class FilmMotorKey { L, UL, G, UG };
// Counters of "Dzs".
enum class Counter { Prints = 1, Unclean = 3, MagStripe = 4, ContactCard = 5, ContactlessCard = 6 };
// Card feed mode of "DKjc": "2" on retransfer models, "0" on the others.
enum class AdfFeedMode { Normal = 0, Retransfer = 2 };

// Position numbers of "Dwz"/"Swz".
constexpr int kPositionContactStation = 4;
constexpr int kPositionContactlessStation = 5;
// DAC channel of the print head voltage.
constexpr int kDacHeadVoltage = 7;
// Non-volatile addresses of the print head voltage.
constexpr int kNvramHeadVoltage = 51;
constexpr int kNvramHeadVoltageRetransfer = 124;
// Card destinations of "DKd".
constexpr int kCardEject = 1;
constexpr int kCardToContactStation = 3;
// Settings of "Scg": 1 normally, 2 when the track record asks for it.
constexpr int kTrackSettingNormal = 1;
constexpr int kTrackSettingAlternate = 2;

// Panel names of the heating table and print data uploads.
namespace panel {
constexpr const char* kYellow = "y";
constexpr const char* kMagenta = "m";
constexpr const char* kCyan = "c";
constexpr const char* kBlack = "k";
constexpr const char* kOverlay = "o";
constexpr const char* kRewrite = "rw";
constexpr const char* kRewrite2 = "rw2";
constexpr const char* kRe = "re";
constexpr const char* kR = "r";
constexpr const char* kUv = "uv";
}  // namespace panel

// Status and tasks.
Command Status();                  // "Ddm"
Command StatusExtended();          // "Ddm";"cc": detail of status 0x82
Command BusyState();               // "Dzt": busy bits, modules, magnetic read flags
Command TaskStart();               // "Rk"
Command TaskEnd(uint32_t task);    // "Rj";<task>
Command TaskState(uint32_t task);  // "Rzt";<task>

// Uploads; the data phase carries byteCount bytes.
Command HeatingTable(uint32_t byteCount, std::string_view panelName);              // "Xcb";<n>;"a";<panel>
Command PrintData(uint32_t byteCount, std::string_view panelName, int lineCount);  // "Xzl";<n>;<panel>;<lines>;"0"
Command PrintData(uint32_t byteCount, std::string_view panelName, int lineCount,
                  int fourth);  // "Xzl";<n>;<panel>;<lines>;<fourth>

// Printer information.
Command ModelCode();        // "Dxh"
Command FirmwareVersion();  // "Dgb"
Command PrinterSerial();    // "Dxl";"p"
Command PrintHeadSerial();  // "Dxl";"t"
Command PrinterRegion();    // "Dq"
Command PsamUid();          // "Dzhk";"s";"id"
Command RibbonUid();        // "Dzhk";"r";"id"
Command FilmUid();          // "Dzhk";"f";"id"
// The command of a GetPrinterInfoText id (1 to 13); none for other ids.
std::optional<Command> PrinterInfo(int id);
Command RibbonRegion();                // "Ds";"1"
Command RibbonType();                  // "Ds";"2"
Command RibbonCounts();                // "Ds";"3"
Command RibbonExtendedCode();          // "Ds";"5"
Command FilmRegion();                  // "Dm";"1"
Command FilmCounts();                  // "Dm";"3"
Command FilmExtendedCode();            // "Dm";"5"
Command ReadCounter(Counter counter);  // "Dzs";<counter>

// Positions, settings and calibration values.
Command ReadPosition(OffsetCopy copy, int position);               // "Dwz";"u"|"f";<position>
Command WritePosition(OffsetCopy copy, int position, int offset);  // "Swz";"u"|"f";<position>;<offset>
Command ReadSettings();                                            // "Dsd"
Command WriteSettings(uint32_t flags);                             // "Ssd";<flags>
Command ReadDac(int channel);                                      // "Dda";<channel>
Command SetHeadVoltageDac(int value);                              // "Tda";"7";<value>
Command StoreNvram(int address, int value);                        // "Xnvr";<address>;<value>
Command WritePrintHeadSerial(std::string_view serial);             // "Xxl";"t";<serial>
Command ReadRibbonMotor(Side side, int item);                      // "Dsms";"t"|"s";<item>
Command ReadFilmMotor(Side side, int item);                        // "Dmms";"t"|"s";<item>
// Fine adjustments split a signed amount into a direction ("1" positive, "0" negative)
// and its magnitude; callers send nothing for an amount of 0.
Command AdjustRibbonMotor(Side side, int amount);       // "Sss";"t"|"s";<dir>;<magnitude>
Command AdjustFilmMotor(FilmMotorKey key, int amount);  // "Sgms";<key>;<dir>;<magnitude>
Command CalibrateRibbonMotor(int value);                // "Tsm";<value>
Command CalibrateRibbonLed();                           // "Ts";"0";"0"
Command CardPosition();                                 // "Dkw"
Command ReadAdfTestMode();                              // "Dwk"
Command SetAdfTestMode(bool on);                        // "Swk";"2"|"0"

// Sensors.
Command ReadSensor(int sensor);                // "Dg";<sensor>
Command ReadAdc(int channel, int subChannel);  // "Dad";<channel>;<sub-channel>
Command ReadTemperature();                     // "Dxw"
Command ReadEncoder(int encoder);              // "Dbq";"d";<encoder>
Command SetEncoder(int encoder);               // "Dbq";"s";<encoder>

// Motors and mechanisms.
Command DriveMotor(Motor motor, MotorAction action);  // "Mj" ... "Mzt";"f"|"t"|"z"
Command AdfToInitialPosition();                       // "Mjd";"1"
Command CamPosition(int position);                    // "Mtd";<1..8>
Command FlipperPosition(int position);                // "Mfd";<1..6>
Command HeatCamPosition(int position);                // "Mjtd";<1..2>
Command FlatCamPosition(int position);                // "Mztd";<1..5>
Command HeadFan(bool on);                             // "Ykfs" on, "Ygfs" off
Command RibbonLed(bool on);                           // "Ksd";"0";"k"|"g"
Command HeadResistanceBegin();                        // "Yyrk";"1000";"1"
Command HeadResistanceEnd();                          // "Yyrg"

// Card movement.
Command MoveCard(int destination);                      // "DKd";<destination>
Command FeedCardsFromAdf(AdfFeedMode mode, int count);  // "DKjc";<mode>;<count>
Command JamRecoveryStart();                             // "Kcz";"k"
Command RecoverCard();                                  // "Rjx";"c"
Command CardInputSource();                              // "Djk"

// Print job.
Command ChartPrintPrelude();  // "Gkt";"dp"

// Magnetic stripe.
Command SetCoercivity(bool high);                    // "Scc";"g"|"d"
Command TrackSetting(int track, int setting);        // "Scg";<track>;<setting>
Command UploadTrack(uint32_t byteCount, int track);  // "Xci";<n>;<track>
Command StartMagWrite();                             // "Rxc"
Command StartMagRead();                              // "Rdc"
Command ReadMagTrack(int track);                     // "Dcz";<track>
Command TrackErrorCount(int track);                  // "Dcz";<track>;"j"

}  // namespace cmd
}  // namespace halvex
