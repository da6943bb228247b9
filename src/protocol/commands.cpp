/*
 * Turns typed requests into printer command lines and tells, for a given line, how its reply is to
 * be read. A builder in the cmd namespace converts its numbers and enumerators to text and passes
 * them to one helper, which fills a Command with a mnemonic and up to four argument strings. The
 * same mnemonic constants key a static catalogue, where a lookup finds the reply reader and
 * whether a block of bytes follows the line. No builder sends anything or checks the range of its
 * numbers. Nothing here changes after start-up, so no state is shared between calls.
 */
#include "protocol/commands.h"

#include "protocol/hlx_cmd.h"

#include <cstring>

namespace halvex {
namespace {

// Each mnemonic is spelled once, here.
constexpr const char* kDdm = "Ddm";
constexpr const char* kDzt = "Dzt";
constexpr const char* kRk = "Rk";
constexpr const char* kRj = "Rj";
constexpr const char* kRzt = "Rzt";
constexpr const char* kXcb = "Xcb";
constexpr const char* kXzl = "Xzl";
constexpr const char* kDxh = "Dxh";
constexpr const char* kDgb = "Dgb";
constexpr const char* kDxl = "Dxl";
constexpr const char* kDq = "Dq";
constexpr const char* kDbh = "Dbh";
constexpr const char* kDzhk = "Dzhk";
constexpr const char* kDs = "Ds";
constexpr const char* kDm = "Dm";
constexpr const char* kDzs = "Dzs";
constexpr const char* kDwz = "Dwz";
constexpr const char* kSwz = "Swz";
constexpr const char* kDsd = "Dsd";
constexpr const char* kSsd = "Ssd";
constexpr const char* kDda = "Dda";
constexpr const char* kTda = "Tda";
constexpr const char* kXnvr = "Xnvr";
constexpr const char* kXxl = "Xxl";
constexpr const char* kDsms = "Dsms";
constexpr const char* kDmms = "Dmms";
constexpr const char* kSss = "Sss";
constexpr const char* kSgms = "Sgms";
constexpr const char* kTsm = "Tsm";
constexpr const char* kTs = "Ts";
constexpr const char* kDkw = "Dkw";
constexpr const char* kDwk = "Dwk";
constexpr const char* kSwk = "Swk";
constexpr const char* kDg = "Dg";
constexpr const char* kDad = "Dad";
constexpr const char* kDxw = "Dxw";
constexpr const char* kDbq = "Dbq";
constexpr const char* kMj = "Mj";
constexpr const char* kMts = "Mts";
constexpr const char* kMss = "Mss";
constexpr const char* kMff = "Mff";
constexpr const char* kMg = "Mg";
constexpr const char* kMsm = "Msm";
constexpr const char* kMtm = "Mtm";
constexpr const char* kMjb = "Mjb";
constexpr const char* kMjt = "Mjt";
constexpr const char* kMzt = "Mzt";
constexpr const char* kMjd = "Mjd";
constexpr const char* kMtd = "Mtd";
constexpr const char* kMfd = "Mfd";
constexpr const char* kMjtd = "Mjtd";
constexpr const char* kMztd = "Mztd";
constexpr const char* kYkfs = "Ykfs";
constexpr const char* kYgfs = "Ygfs";
constexpr const char* kKsd = "Ksd";
constexpr const char* kYyrk = "Yyrk";
constexpr const char* kYyrg = "Yyrg";
// Letter case is part of a mnemonic: the lookups and the equality test compare exact bytes, so
// "DKd" and a "Dkd" would be two different commands.
constexpr const char* kDKd = "DKd";
constexpr const char* kDKjc = "DKjc";
constexpr const char* kKcz = "Kcz";
constexpr const char* kRjx = "Rjx";
constexpr const char* kDjk = "Djk";
constexpr const char* kGkt = "Gkt";
constexpr const char* kScc = "Scc";
constexpr const char* kScg = "Scg";
constexpr const char* kXci = "Xci";
constexpr const char* kRxc = "Rxc";
constexpr const char* kRdc = "Rdc";
constexpr const char* kDcz = "Dcz";

using R = ReplyReader;

// Row order matters, because both lookups take the first match. A row with a selector has to stand
// above the general row of its mnemonic, or the general row would hide it. Each mnemonic with a
// selector row also has a general one, so a known mnemonic always finds a row whatever its
// arguments. The selector index counts arguments from 0: in "Dsms;t;1" argument 1 is the item "1",
// which selects the Float row, while "Dsms;t;2" falls through to the Value row.
constexpr CommandInfo kCatalogue[] = {
    // Status and tasks.
    {kDdm, 0, "cc", false, R::Value, "detail code of status 0x82"},
    {kDdm, -1, nullptr, false, R::Raw, "printer status: byte 5 a count n, bytes 6 to 5+n status bytes"},
    {kDzt, -1, nullptr, false, R::Raw, "busy bits, module presence, magnetic read flags, error bits (22 bytes)"},
    {kRk, -1, nullptr, false, R::Text, "open a firmware task; the text is its number"},
    {kRj, -1, nullptr, false, R::None, "close a firmware task"},
    {kRzt, -1, nullptr, false, R::Text, "task completion: \"TASK UNAVA\" or a number whose bit 7 means completed"},
    // Uploads.
    {kXcb, -1, nullptr, true, R::None, "heating table for one panel"},
    {kXzl, -1, nullptr, true, R::None, "print data for one panel"},
    // Printer information.
    {kDxh, -1, nullptr, false, R::Text, "model code of the printer"},
    {kDgb, -1, nullptr, false, R::Text, "firmware version"},
    {kDxl, -1, nullptr, false, R::Text, "identity texts: p printer serial, t print head serial, l, i"},
    {kDq, -1, nullptr, false, R::Text, "printer region"},
    {kDbh, -1, nullptr, false, R::Text, "further identity texts: bl, gui, cp"},
    {kDzhk, -1, nullptr, false, R::Text, "UID of the PSAM (s), ribbon (r) or film (f)"},
    {kDs, -1, nullptr, false, R::Text, "ribbon: 1 region, 2 type name, 3 counts, 5 extended code"},
    {kDm, -1, nullptr, false, R::Text, "film: 1 region, 3 counts, 5 extended code"},
    {kDzs, -1, nullptr, false, R::Value, "counters: prints, unclean, magnetic stripe, contact, contactless"},
    // Positions, settings and calibration values.
    {kDwz, -1, nullptr, false, R::Value, "read a position offset (signed byte)"},
    {kSwz, -1, nullptr, false, R::None, "write a position offset"},
    {kDsd, -1, nullptr, false, R::Value, "setting flags (also read as raw bytes 5 to 8, little-endian)"},
    {kSsd, -1, nullptr, false, R::None, "write the setting flags"},
    {kDda, -1, nullptr, false, R::Value, "read a DAC value (7: print head voltage)"},
    {kTda, -1, nullptr, false, R::None, "set the print head voltage DAC"},
    {kXnvr, -1, nullptr, false, R::None, "store a value in the non-volatile parameters"},
    {kXxl, -1, nullptr, false, R::None, "write the print head serial number"},
    {kDsms, 1, "1", false, R::Float, "ribbon motor value, item 1"},
    {kDsms, -1, nullptr, false, R::Value, "ribbon motor values, items 2 to 5"},
    {kDmms, 1, "1", false, R::Float, "film motor value, item 1"},
    {kDmms, -1, nullptr, false, R::Value, "film motor values, items 2 to 8"},
    {kSss, -1, nullptr, false, R::None, "ribbon motor fine adjustment"},
    {kSgms, -1, nullptr, false, R::None, "film motor fine adjustment"},
    {kTsm, -1, nullptr, false, R::None, "ribbon motor calibration"},
    {kTs, -1, nullptr, false, R::None, "ribbon LED calibration"},
    {kDkw, -1, nullptr, false, R::Value, "card presence value (above 2: a card is inside)"},
    {kDwk, -1, nullptr, false, R::Raw, "ADF test mode: reply byte 1 is '2' when set"},
    {kSwk, -1, nullptr, false, R::None, "set the ADF test mode (2) or clear it (0)"},
    // Sensors.
    {kDg, -1, nullptr, false, R::Value, "read one sensor"},
    {kDad, -1, nullptr, false, R::Value, "read one ADC value"},
    {kDxw, -1, nullptr, false, R::Text, "read the temperature"},
    {kDbq, 0, "s", false, R::None, "set an encoder count"},
    {kDbq, -1, nullptr, false, R::Text, "read an encoder count"},
    // Motors and mechanisms.
    {kMj, -1, nullptr, false, R::None, "ADF motor"},
    {kMts, -1, nullptr, false, R::None, "ribbon take motor"},
    {kMss, -1, nullptr, false, R::None, "ribbon supply motor"},
    {kMff, -1, nullptr, false, R::None, "feeder motor"},
    {kMg, -1, nullptr, false, R::None, "card roller motor"},
    {kMsm, -1, nullptr, false, R::None, "supply film motor"},
    {kMtm, -1, nullptr, false, R::None, "take film motor"},
    {kMjb, -1, nullptr, false, R::None, "feeder stepping motor"},
    {kMjt, -1, nullptr, false, R::None, "heater cam motor"},
    {kMzt, -1, nullptr, false, R::None, "flat cam motor"},
    {kMjd, -1, nullptr, false, R::None, "ADF module to its initial position"},
    {kMtd, -1, nullptr, false, R::None, "cam module positions"},
    {kMfd, -1, nullptr, false, R::None, "flipper module positions"},
    {kMjtd, -1, nullptr, false, R::None, "heat cam positions"},
    {kMztd, -1, nullptr, false, R::None, "flat cam positions"},
    {kYkfs, -1, nullptr, false, R::None, "print head fan on"},
    {kYgfs, -1, nullptr, false, R::None, "print head fan off"},
    {kKsd, -1, nullptr, false, R::None, "ribbon LED on (k) or off (g)"},
    {kYyrk, -1, nullptr, false, R::None, "before the print head resistance reading"},
    {kYyrg, -1, nullptr, false, R::None, "after the print head resistance reading"},
    // Card movement.
    {kDKd, -1, nullptr, false, R::Raw, "move the card; the reply text is tested for error words"},
    {kDKjc, -1, nullptr, false, R::None, "feed cards from the ADF"},
    {kKcz, -1, nullptr, false, R::None, "first step of the jam recovery"},
    {kRjx, -1, nullptr, false, R::None, "card recovery after a jam or feed error"},
    {kDjk, -1, nullptr, false, R::Text, "card input source (\"f1\": from the feeder)"},
    // Print job.
    {kGkt, -1, nullptr, false, R::None, "sent before the chart print task on some models"},
    // Magnetic stripe.
    {kScc, -1, nullptr, false, R::None, "coercivity: g high, d low"},
    {kScg, -1, nullptr, false, R::None, "per-track setting"},
    {kXci, -1, nullptr, true, R::None, "track data upload"},
    {kRxc, -1, nullptr, false, R::None, "start encoding"},
    {kRdc, -1, nullptr, false, R::None, "start reading"},
    {kDcz, 1, "j", false, R::Value, "error count of a read track"},
    {kDcz, -1, nullptr, false, R::Raw, "fetch a read track: text, or data bytes from byte 5"},
};

// The 64-bit parameter holds both int and uint32_t arguments without loss, so a task number of
// 4000000000 stays positive and an offset of -3 keeps its minus sign. A caller that wants the
// signed 32-bit form has to narrow first, as the settings writer does: flags 0xFFFFFFFF go out as
// "-1".
std::string Number(int64_t value) { return std::to_string(value); }

// Arguments left out become empty strings, which Command treats as absent. The argument strings
// are owned by the Command, but the mnemonic is kept only as a pointer, so it must outlive the
// Command; the constants above last for the whole run.
Command Make(const char* mnemonic, std::string a1 = {}, std::string a2 = {}, std::string a3 = {}, std::string a4 = {}) {
    return Command{mnemonic, {std::move(a1), std::move(a2), std::move(a3), std::move(a4)}};
}

// The same two letters serve the ribbon and the film motor readings, and the ribbon adjustment.
// The film adjustment has its own keys.
const char* SideLetter(cmd::Side side) { return side == cmd::Side::Take ? "t" : "s"; }
const char* CopyLetter(cmd::OffsetCopy copy) { return copy == cmd::OffsetCopy::User ? "u" : "f"; }

// A signed adjustment as its direction ("1" positive, "0" negative) and magnitude.
Command Adjustment(const char* mnemonic, const char* key, int amount) {
    // Widening comes before the negation because the lowest int has no positive int counterpart:
    // -2147483648 becomes 2147483648 here, where negating it as an int would overflow.
    int64_t magnitude = amount < 0 ? -int64_t(amount) : int64_t(amount);
    // An amount of -12 gives direction "0" and magnitude "12", and 12 gives "1" and "12". Zero is
    // not filtered out: it would be built as direction "0", magnitude "0", so leaving it unsent is
    // up to the caller.
    return Make(mnemonic, key, amount > 0 ? "1" : "0", Number(magnitude));
}

}  // namespace

// Arg hands over nullptr for an empty argument and otherwise a pointer into this Command's own
// strings, so the pointers hold only while the Command lives and its arguments stay unchanged.
std::string Command::Text() const { return BuildCommandText(mnemonic, Arg(0), Arg(1), Arg(2), Arg(3)); }

// Arguments are compared as text, position by position, so "1" and "01" differ even though they
// are the same number.
bool Command::operator==(const Command& other) const {
    // strcmp must not be given a null pointer, so when either mnemonic is null the pointers
    // themselves are compared: two null ones are equal, a null and a set one are not. Otherwise
    // the characters decide, so equal mnemonics stored at different addresses still match.
    bool sameMnemonic = (mnemonic == nullptr || other.mnemonic == nullptr) ? mnemonic == other.mnemonic
                                                                           : std::strcmp(mnemonic, other.mnemonic) == 0;
    return sameMnemonic && args == other.args;
}

// The span refers to the static table itself, so it stays valid for the whole run.
std::span<const CommandInfo> CommandCatalogue() { return kCatalogue; }

// Arguments play no part here, so a mnemonic with several rows yields its selector row: "Dcz"
// gives the error count row with the Value reader, not the general Raw one. To choose the reader
// for an actual command line, use the overload that takes a Command.
const CommandInfo* FindCommandInfo(std::string_view mnemonic) {
    for (const CommandInfo& row : kCatalogue) {
        if (mnemonic == row.mnemonic) return &row;
    }
    return nullptr;
}

const CommandInfo* FindCommandInfo(const Command& command) {
    // A default-made Command has a null mnemonic, and a string_view must not be built from a null
    // pointer.
    if (!command.mnemonic) return nullptr;
    std::string_view mnemonic = command.mnemonic;
    for (const CommandInfo& row : kCatalogue) {
        if (mnemonic != row.mnemonic) continue;
        // The test for a negative selector has to come first: it accepts a general row before -1
        // could be used as an array index. "Dbq;s;1" matches the "s" row and needs no reply
        // reader, while "Dbq;d;1" passes over it to the general Text row.
        if (row.selectArg < 0 || command.args[row.selectArg] == row.selectValue) return &row;
    }
    return nullptr;
}

namespace cmd {

Command Status() { return Make(kDdm); }
Command StatusExtended() { return Make(kDdm, "cc"); }
Command BusyState() { return Make(kDzt); }
Command TaskStart() { return Make(kRk); }
// The number is the one the printer gave in its reply to the task start. The state query below
// takes the same number.
Command TaskEnd(uint32_t task) { return Make(kRj, Number(task)); }
Command TaskState(uint32_t task) { return Make(kRzt, Number(task)); }

// byteCount announces the block that follows the accepted line, so it must equal the number of
// bytes then sent. The panel name is the third argument here, after a fixed "a", but the second
// one in the print data command.
Command HeatingTable(uint32_t byteCount, std::string_view panelName) {
    return Make(kXcb, Number(byteCount), "a", std::string(panelName));
}
Command PrintData(uint32_t byteCount, std::string_view panelName, int lineCount) {
    // The fourth argument is sent as an explicit "0". It is not empty, so the line keeps its
    // fourth field.
    return PrintData(byteCount, panelName, lineCount, 0);
}
Command PrintData(uint32_t byteCount, std::string_view panelName, int lineCount, int fourth) {
    // For 1000 bytes of the yellow panel in 50 lines with a fourth value of 0, the arguments are
    // "1000", "y", "50" and "0".
    return Make(kXzl, Number(byteCount), std::string(panelName), Number(lineCount), Number(fourth));
}

Command ModelCode() { return Make(kDxh); }
Command FirmwareVersion() { return Make(kDgb); }
Command PrinterSerial() { return Make(kDxl, "p"); }
Command PrintHeadSerial() { return Make(kDxl, "t"); }
Command PrinterRegion() { return Make(kDq); }
Command PsamUid() { return Make(kDzhk, "s", "id"); }
Command RibbonUid() { return Make(kDzhk, "r", "id"); }
Command FilmUid() { return Make(kDzhk, "f", "id"); }

// The ids are a numbering of their own and do not follow the mnemonics: 3, 6, 11 and 13 are all
// "Dxl" with a different letter, and 5, 10 and 12 are "Dbh". An id outside 1 to 13 gives an empty
// optional, so the result must be tested before use.
std::optional<Command> PrinterInfo(int id) {
    switch (id) {
    case 1: return ModelCode();
    case 2: return FirmwareVersion();
    case 3: return PrinterSerial();
    case 4: return PrinterRegion();
    case 5: return Make(kDbh, "bl");
    case 6: return PrintHeadSerial();
    case 7: return PsamUid();
    case 8: return RibbonUid();
    case 9: return FilmUid();
    case 10: return Make(kDbh, "gui");
    case 11: return Make(kDxl, "l");
    case 12: return Make(kDbh, "cp");
    case 13: return Make(kDxl, "i");
    default: return std::nullopt;
    }
}

Command RibbonRegion() { return Make(kDs, "1"); }
Command RibbonType() { return Make(kDs, "2"); }
Command RibbonCounts() { return Make(kDs, "3"); }
Command RibbonExtendedCode() { return Make(kDs, "5"); }
Command FilmRegion() { return Make(kDm, "1"); }
Command FilmCounts() { return Make(kDm, "3"); }
Command FilmExtendedCode() { return Make(kDm, "5"); }
// The enumerator's value is itself the argument, so ContactCard goes out as "5". Renumbering
// Counter would change which counter is read.
Command ReadCounter(Counter counter) { return Make(kDzs, Number(static_cast<int>(counter))); }

Command ReadPosition(OffsetCopy copy, int position) { return Make(kDwz, CopyLetter(copy), Number(position)); }
// The offset travels as one signed number, -3 as "-3", unlike the motor adjustments, which split
// sign and magnitude into two arguments.
Command WritePosition(OffsetCopy copy, int position, int offset) {
    return Make(kSwz, CopyLetter(copy), Number(position), Number(offset));
}
Command ReadSettings() { return Make(kDsd); }
// The flags travel as "%d" of the 32-bit word.
Command WriteSettings(uint32_t flags) { return Make(kSsd, Number(static_cast<int32_t>(flags))); }
Command ReadDac(int channel) { return Make(kDda, Number(channel)); }
// The channel is fixed to the print head voltage, so reading back the same value takes ReadDac
// with kDacHeadVoltage.
Command SetHeadVoltageDac(int value) { return Make(kTda, Number(kDacHeadVoltage), Number(value)); }
Command StoreNvram(int address, int value) { return Make(kXnvr, Number(address), Number(value)); }
Command WritePrintHeadSerial(std::string_view serial) { return Make(kXxl, "t", std::string(serial)); }
// The item also decides the reply reader through the catalogue: item 1 is read as a Float, other
// items as a Value. The film motor reading below works the same way.
Command ReadRibbonMotor(Side side, int item) { return Make(kDsms, SideLetter(side), Number(item)); }
Command ReadFilmMotor(Side side, int item) { return Make(kDmms, SideLetter(side), Number(item)); }
Command AdjustRibbonMotor(Side side, int amount) { return Adjustment(kSss, SideLetter(side), amount); }

Command AdjustFilmMotor(FilmMotorKey key, int amount) {
    // Indexed by the enumerator's value, so the order must stay that of FilmMotorKey and a new key
    // needs an entry here; the index is not checked. UL with an amount of 3 gives "ul", "1", "3".
    static constexpr const char* kKeys[] = {"l", "ul", "g", "ug"};
    return Adjustment(kSgms, kKeys[static_cast<int>(key)], amount);
}

Command CalibrateRibbonMotor(int value) { return Make(kTsm, Number(value)); }
Command CalibrateRibbonLed() { return Make(kTs, "0", "0"); }
Command CardPosition() { return Make(kDkw); }
Command ReadAdfTestMode() { return Make(kDwk); }
// "2" is also the character that the test mode query's reply carries in byte 1 when the mode is
// set.
Command SetAdfTestMode(bool on) { return Make(kSwk, on ? "2" : "0"); }

Command ReadSensor(int sensor) { return Make(kDg, Number(sensor)); }
Command ReadAdc(int channel, int subChannel) { return Make(kDad, Number(channel), Number(subChannel)); }
Command ReadTemperature() { return Make(kDxw); }
Command ReadEncoder(int encoder) { return Make(kDbq, "d", Number(encoder)); }
// Only the encoder number is passed; there is no argument for a count. The leading "s" selects the
// catalogue row without a reply reader, while the "d" of the read command leads to the Text row.
Command SetEncoder(int encoder) { return Make(kDbq, "s", Number(encoder)); }

Command DriveMotor(Motor motor, MotorAction action) {
    // Both tables are indexed by enumerator value without a check, so they must keep the order and
    // length of Motor and MotorAction. FilmTake is 6 and Stop is 1, which gives "Mtm" with "t".
    static constexpr const char* kMotors[] = {kMj, kMts, kMss, kMff, kMg, kMsm, kMtm, kMjb, kMjt, kMzt};
    static constexpr const char* kActions[] = {"f", "t", "z"};
    return Make(kMotors[static_cast<int>(motor)], kActions[static_cast<int>(action)]);
}

Command AdfToInitialPosition() { return Make(kMjd, "1"); }
// The position is passed on unchecked; keeping it within 1 to 8 is the caller's task. The flipper,
// heat cam and flat cam builders below likewise leave their own ranges to the caller.
Command CamPosition(int position) { return Make(kMtd, Number(position)); }
Command FlipperPosition(int position) { return Make(kMfd, Number(position)); }
Command HeatCamPosition(int position) { return Make(kMjtd, Number(position)); }
Command FlatCamPosition(int position) { return Make(kMztd, Number(position)); }
// On and off are two separate mnemonics without arguments, whereas the ribbon LED uses one
// mnemonic with a letter.
Command HeadFan(bool on) { return Make(on ? kYkfs : kYgfs); }
Command RibbonLed(bool on) { return Make(kKsd, "0", on ? "k" : "g"); }
// Belongs before a print head resistance reading, with HeadResistanceEnd after it.
Command HeadResistanceBegin() { return Make(kYyrk, "1000", "1"); }
Command HeadResistanceEnd() { return Make(kYyrg); }

Command MoveCard(int destination) { return Make(kDKd, Number(destination)); }
// The mode's enumerator value is sent as it is: Retransfer with a count of 1 gives "2" and "1".
Command FeedCardsFromAdf(AdfFeedMode mode, int count) {
    return Make(kDKjc, Number(static_cast<int>(mode)), Number(count));
}
// First step of the jam recovery, so it precedes RecoverCard.
Command JamRecoveryStart() { return Make(kKcz, "k"); }
Command RecoverCard() { return Make(kRjx, "c"); }
Command CardInputSource() { return Make(kDjk); }

Command ChartPrintPrelude() { return Make(kGkt, "dp"); }

Command SetCoercivity(bool high) { return Make(kScc, high ? "g" : "d"); }
Command TrackSetting(int track, int setting) { return Make(kScg, Number(track), Number(setting)); }
// The byte count comes before the track number, and a block of that many bytes follows the
// accepted line, as with the panel uploads.
Command UploadTrack(uint32_t byteCount, int track) { return Make(kXci, Number(byteCount), Number(track)); }
Command StartMagWrite() { return Make(kRxc); }
Command StartMagRead() { return Make(kRdc); }
Command ReadMagTrack(int track) { return Make(kDcz, Number(track)); }
// Shares its mnemonic with ReadMagTrack. The "j" in argument 1 selects the Value row: "Dcz;2;j" is
// read as a number, while "Dcz;2" falls to the general row and is taken as raw reply bytes.
Command TrackErrorCount(int track) { return Make(kDcz, Number(track), "j"); }

}  // namespace cmd
}  // namespace halvex
