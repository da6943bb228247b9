/*
 * Pins the printer's command vocabulary from both sides. One constant table pairs builder calls
 * with the exact text they must render and with the reader and data-phase flag the catalogue must
 * hold for them. The same table, joined with the numbered printer queries, then shows that
 * builders and catalogue know the same mnemonics. The remaining tests check the row order that
 * lookup relies on, the rendering of empty arguments, and, by scanning the source tree, that
 * procedures do not spell out mnemonics themselves. No device is involved, and the tests share no
 * state except the table.
 */
#include <gtest/gtest.h>

#include "test_paths.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "protocol/commands.h"

namespace halvex {

using test::SourceRoot;
namespace {

using R = ReplyReader;
using namespace cmd;

// The command is what a builder returned; reader and dataPhase are expectations for the catalogue
// row found for it, not properties of the command itself.
struct LineCase {
    Command command;
    // Motor adjustments go out as a sign field and a magnitude: -15 renders as 0;15 and 10 as
    // 1;10. INT_MIN must give 2147483648, one more than a 32-bit int can hold, so the magnitude
    // cannot come from a plain int negation. WritePosition differs and keeps the minus sign, as in
    // -3.
    const char* line;  // as it goes between ESC and CR
    ReplyReader reader;
    // True in this table for Xcb, Xzl and Xci alone.
    bool dataPhase;
};

// Every builder, with the line it must produce and the reader the tool applies.
const LineCase kLines[] = {
    {Status(), "Ddm", R::Raw, false},
    {StatusExtended(), "Ddm;cc", R::Value, false},
    {BusyState(), "Dzt", R::Raw, false},
    {TaskStart(), "Rk", R::Text, false},
    {TaskEnd(12), "Rj;12", R::None, false},
    {TaskState(7), "Rzt;7", R::Text, false},
    {HeatingTable(1024, panel::kYellow), "Xcb;1024;a;y", R::None, true},
    {HeatingTable(256, panel::kRewrite2), "Xcb;256;a;rw2", R::None, true},
    {PrintData(85008, panel::kBlack, 1012), "Xzl;85008;k;1012;0", R::None, true},
    {ModelCode(), "Dxh", R::Text, false},
    {FirmwareVersion(), "Dgb", R::Text, false},
    {PrinterSerial(), "Dxl;p", R::Text, false},
    {PrintHeadSerial(), "Dxl;t", R::Text, false},
    {PrinterRegion(), "Dq", R::Text, false},
    {PsamUid(), "Dzhk;s;id", R::Text, false},
    {RibbonUid(), "Dzhk;r;id", R::Text, false},
    {FilmUid(), "Dzhk;f;id", R::Text, false},
    {RibbonRegion(), "Ds;1", R::Text, false},
    {RibbonType(), "Ds;2", R::Text, false},
    {RibbonCounts(), "Ds;3", R::Text, false},
    {RibbonExtendedCode(), "Ds;5", R::Text, false},
    {FilmRegion(), "Dm;1", R::Text, false},
    {FilmCounts(), "Dm;3", R::Text, false},
    {FilmExtendedCode(), "Dm;5", R::Text, false},
    {ReadCounter(Counter::Prints), "Dzs;1", R::Value, false},
    {ReadCounter(Counter::Unclean), "Dzs;3", R::Value, false},
    {ReadCounter(Counter::MagStripe), "Dzs;4", R::Value, false},
    {ReadCounter(Counter::ContactCard), "Dzs;5", R::Value, false},
    {ReadCounter(Counter::ContactlessCard), "Dzs;6", R::Value, false},
    {ReadPosition(OffsetCopy::User, 1), "Dwz;u;1", R::Value, false},
    {ReadPosition(OffsetCopy::Factory, kPositionContactStation), "Dwz;f;4", R::Value, false},
    {WritePosition(OffsetCopy::User, 1, -3), "Swz;u;1;-3", R::None, false},
    {WritePosition(OffsetCopy::Factory, 4, 73), "Swz;f;4;73", R::None, false},
    {WritePosition(OffsetCopy::User, kPositionContactlessStation, 0), "Swz;u;5;0", R::None, false},
    {ReadSettings(), "Dsd", R::Value, false},
    {WriteSettings(5), "Ssd;5", R::None, false},
    {ReadDac(kDacHeadVoltage), "Dda;7", R::Value, false},
    {ReadDac(5), "Dda;5", R::Value, false},
    {SetHeadVoltageDac(130), "Tda;7;130", R::None, false},
    {StoreNvram(kNvramHeadVoltageRetransfer, 130), "Xnvr;124;130", R::None, false},
    {StoreNvram(kNvramHeadVoltage, 130), "Xnvr;51;130", R::None, false},
    {WritePrintHeadSerial("AB1234"), "Xxl;t;AB1234", R::None, false},
    {ReadRibbonMotor(Side::Take, 1), "Dsms;t;1", R::Float, false},
    {ReadRibbonMotor(Side::Supply, 5), "Dsms;s;5", R::Value, false},
    {ReadFilmMotor(Side::Take, 1), "Dmms;t;1", R::Float, false},
    {ReadFilmMotor(Side::Supply, 8), "Dmms;s;8", R::Value, false},
    {AdjustRibbonMotor(Side::Take, -15), "Sss;t;0;15", R::None, false},
    {AdjustRibbonMotor(Side::Supply, 10), "Sss;s;1;10", R::None, false},
    {AdjustRibbonMotor(Side::Take, INT_MIN), "Sss;t;0;2147483648", R::None, false},
    {AdjustFilmMotor(FilmMotorKey::L, -15), "Sgms;l;0;15", R::None, false},
    {AdjustFilmMotor(FilmMotorKey::UL, 3), "Sgms;ul;1;3", R::None, false},
    {AdjustFilmMotor(FilmMotorKey::G, 10), "Sgms;g;1;10", R::None, false},
    {AdjustFilmMotor(FilmMotorKey::UG, -1), "Sgms;ug;0;1", R::None, false},
    {CalibrateRibbonMotor(40), "Tsm;40", R::None, false},
    {CalibrateRibbonLed(), "Ts;0;0", R::None, false},
    {CardPosition(), "Dkw", R::Value, false},
    {ReadAdfTestMode(), "Dwk", R::Raw, false},
    {SetAdfTestMode(true), "Swk;2", R::None, false},
    {SetAdfTestMode(false), "Swk;0", R::None, false},
    {ReadSensor(42), "Dg;42", R::Value, false},
    {ReadAdc(7, 1), "Dad;7;1", R::Value, false},
    {ReadAdc(4, 0), "Dad;4;0", R::Value, false},
    {ReadTemperature(), "Dxw", R::Text, false},
    {ReadEncoder(3), "Dbq;d;3", R::Text, false},
    {SetEncoder(3), "Dbq;s;3", R::None, false},
    {DriveMotor(Motor::Adf, MotorAction::Forward), "Mj;z", R::None, false},
    {DriveMotor(Motor::RibbonTake, MotorAction::Backward), "Mts;f", R::None, false},
    {DriveMotor(Motor::RibbonSupply, MotorAction::Stop), "Mss;t", R::None, false},
    {DriveMotor(Motor::Feeder, MotorAction::Stop), "Mff;t", R::None, false},
    {DriveMotor(Motor::CardRoller, MotorAction::Forward), "Mg;z", R::None, false},
    {DriveMotor(Motor::FilmSupply, MotorAction::Backward), "Msm;f", R::None, false},
    {DriveMotor(Motor::FilmTake, MotorAction::Stop), "Mtm;t", R::None, false},
    {DriveMotor(Motor::FeederStepper, MotorAction::Forward), "Mjb;z", R::None, false},
    {DriveMotor(Motor::HeaterCam, MotorAction::Backward), "Mjt;f", R::None, false},
    {DriveMotor(Motor::FlatCam, MotorAction::Forward), "Mzt;z", R::None, false},
    {AdfToInitialPosition(), "Mjd;1", R::None, false},
    {CamPosition(8), "Mtd;8", R::None, false},
    {FlipperPosition(6), "Mfd;6", R::None, false},
    {HeatCamPosition(2), "Mjtd;2", R::None, false},
    {FlatCamPosition(5), "Mztd;5", R::None, false},
    {HeadFan(true), "Ykfs", R::None, false},
    {HeadFan(false), "Ygfs", R::None, false},
    {RibbonLed(true), "Ksd;0;k", R::None, false},
    {RibbonLed(false), "Ksd;0;g", R::None, false},
    {HeadResistanceBegin(), "Yyrk;1000;1", R::None, false},
    {HeadResistanceEnd(), "Yyrg", R::None, false},
    {MoveCard(kCardEject), "DKd;1", R::Raw, false},
    {MoveCard(kCardToContactStation), "DKd;3", R::Raw, false},
    {FeedCardsFromAdf(AdfFeedMode::Normal, 1), "DKjc;0;1", R::None, false},
    {FeedCardsFromAdf(AdfFeedMode::Retransfer, 5), "DKjc;2;5", R::None, false},
    {JamRecoveryStart(), "Kcz;k", R::None, false},
    {RecoverCard(), "Rjx;c", R::None, false},
    {CardInputSource(), "Djk", R::Text, false},
    {ChartPrintPrelude(), "Gkt;dp", R::None, false},
    {SetCoercivity(true), "Scc;g", R::None, false},
    {SetCoercivity(false), "Scc;d", R::None, false},
    {TrackSetting(1, kTrackSettingNormal), "Scg;1;1", R::None, false},
    {TrackSetting(3, kTrackSettingAlternate), "Scg;3;2", R::None, false},
    {UploadTrack(76, 1), "Xci;76;1", R::None, true},
    {StartMagWrite(), "Rxc", R::None, false},
    {StartMagRead(), "Rdc", R::None, false},
    {ReadMagTrack(2), "Dcz;2", R::Raw, false},
    {TrackErrorCount(3), "Dcz;3;j", R::Value, false},
};

// The lookup takes the whole command because arguments can choose the row: Ddm alone must be read
// as Raw but Ddm;cc as Value, and Dsms;t;1 as Float but Dsms;s;5 as Value.
TEST(CommandBuilders, RenderLinesAndReadersAsTheCatalogueSays) {
    for (const LineCase& c : kLines) {
        // Names the table row in a failure message, since every row fails at the same source
        // lines.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.command.Text(), c.line);
        const CommandInfo* info = FindCommandInfo(c.command);
        // Must be fatal, as info is dereferenced next; one unknown command therefore ends the test
        // and leaves later rows unchecked.
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->mnemonic, c.command.mnemonic);
        EXPECT_EQ(info->reader, c.reader);
        EXPECT_EQ(info->dataPhase, c.dataPhase);
    }
}

// Every catalogue mnemonic is reachable through a builder, and every builder's mnemonic
// is in the catalogue.
TEST(CommandCatalogue, EveryMnemonicHasABuilder) {
    // Holds strings rather than pointers, so the several rows of one mnemonic, such as Ds,
    // collapse into one entry and the final comparison is by content.
    std::set<std::string> built;
    for (const LineCase& c : kLines) {
        built.insert(c.command.mnemonic);
        // Looks up the bare mnemonic, so it must be found even with no arguments to select a row.
        EXPECT_NE(FindCommandInfo(std::string_view(c.command.mnemonic)), nullptr) << c.command.mnemonic;
    }
    // Dbh is built only through these ids and has no row in the table, so leaving this out would
    // break the comparison below. The optional is dereferenced directly, which relies on ids 1 to
    // 13 being valid.
    for (int id = 1; id <= 13; ++id) built.insert(PrinterInfo(id)->mnemonic);
    std::set<std::string> catalogued;
    for (const CommandInfo& row : CommandCatalogue()) catalogued.insert(row.mnemonic);
    // Equality checks both directions: a new catalogue mnemonic needs a row in the table above, or
    // a printer info id, before this passes.
    EXPECT_EQ(built, catalogued);
}

// Selector rows come before the general row of their mnemonic, and each mnemonic has
// exactly one general row, so every line finds exactly one description.
TEST(CommandCatalogue, RowsAreWellFormed) {
    std::map<std::string, int> generalRows;
    // Each entry is the mnemonic with the argument index and value run together, so index 0 with
    // value cc becomes 0cc. A one-digit index keeps that unambiguous.
    std::set<std::pair<std::string, std::string>> selectors;
    for (const CommandInfo& row : CommandCatalogue()) {
        ASSERT_NE(row.mnemonic, nullptr);
        ASSERT_NE(row.meaning, nullptr);
        std::string m = row.mnemonic;
        // A negative selectArg marks the general row, which matches on no argument and so must
        // carry no value.
        if (row.selectArg < 0) {
            EXPECT_EQ(row.selectValue, nullptr) << m;
            ++generalRows[m];
        } else {
            EXPECT_LT(row.selectArg, 4) << m;
            // Fatal because the value is appended to a std::string below, which must not be given
            // a null pointer.
            ASSERT_NE(row.selectValue, nullptr) << m;
            // The map holds only rows already visited, so a count here means the general row came
            // first and could hide this selector.
            EXPECT_EQ(generalRows.count(m), 0u) << m << ": selector row after the general row";
            // The insert reports false for a repeated mnemonic, index and value, a row that could
            // never be told from the earlier one.
            EXPECT_TRUE(selectors.insert({m, std::to_string(row.selectArg) + row.selectValue}).second) << m;
        }
    }
    // Entries exist only once incremented, so this finds duplicates but cannot notice a missing
    // general row; the next loop does that for mnemonics with selectors.
    for (const auto& [m, count] : generalRows) EXPECT_EQ(count, 1) << m;
    for (const auto& [m, sel] : selectors) EXPECT_EQ(generalRows.count(m), 1u) << m;
}

// DKd and Dkw differ even when case is ignored, so the proof lies in dkd and DDM being unknown
// although DKd and Ddm exist.
TEST(CommandCatalogue, MnemonicsAreCaseSignificant) {
    EXPECT_NE(FindCommandInfo("DKd"), nullptr);
    EXPECT_NE(FindCommandInfo("Dkw"), nullptr);
    EXPECT_NE(FindCommandInfo("DKd"), FindCommandInfo("Dkw"));
    EXPECT_EQ(FindCommandInfo("dkd"), nullptr);
    EXPECT_EQ(FindCommandInfo("DDM"), nullptr);
    EXPECT_EQ(FindCommandInfo(""), nullptr);
    // A default command has no mnemonic, and the lookup must answer null for it just as for the
    // empty string.
    EXPECT_EQ(FindCommandInfo(Command{}), nullptr);
    EXPECT_EQ(FindCommandInfo(Command{"Zzz", {}}), nullptr);
}

TEST(PrinterInfoIds, SendTheirCommandLines) {
    const char* const lines[] = {"Dxh",       "Dgb",       "Dxl;p",   "Dq",    "Dbh;bl", "Dxl;t", "Dzhk;s;id",
                                 "Dzhk;r;id", "Dzhk;f;id", "Dbh;gui", "Dxl;l", "Dbh;cp", "Dxl;i"};
    // Ids count from 1 and the array from 0, so id 5 is compared with lines[4], Dbh;bl.
    for (int id = 1; id <= 13; ++id) {
        std::optional<Command> c = PrinterInfo(id);
        ASSERT_TRUE(c.has_value()) << id;
        EXPECT_EQ(c->Text(), lines[id - 1]) << id;
        ASSERT_NE(FindCommandInfo(*c), nullptr);
        EXPECT_EQ(FindCommandInfo(*c)->reader, R::Text);
    }
    // 0 and 14 are the direct neighbours of the valid range; an unknown id gives an empty
    // optional, not a command with an empty line.
    for (int id : {0, -1, 14, 100}) EXPECT_FALSE(PrinterInfo(id).has_value()) << id;
}

TEST(CommandText, EmptyArgumentsBeforeTheLastGiveEmptyFields) {
    // The first empty argument keeps its separator so that 2 stays the second field, while the two
    // trailing ones vanish: the result is Dcz;;2.
    Command c{"Dcz", {"", "2", "", ""}};
    EXPECT_EQ(c.Text(), "Dcz;;2");
    // An empty argument reads as null whether it stands before or after a filled one, so callers
    // cannot tell empty from absent.
    EXPECT_EQ(c.Arg(0), nullptr);
    EXPECT_STREQ(c.Arg(1), "2");
    EXPECT_EQ(c.Arg(3), nullptr);
    EXPECT_EQ(Command{}.Text(), "");
    EXPECT_EQ(ReadSensor(7), ReadSensor(7));
    EXPECT_FALSE(ReadSensor(7) == ReadSensor(8));
    // Both share the mnemonic Ddm, so equality has to take the arguments into account.
    EXPECT_FALSE(Status() == StatusExtended());
}

// Procedures send catalogue commands only; a mnemonic written straight into a DoCommand
// call bypasses the catalogue.
TEST(CommandSources, NoInlineMnemonicsInDoCommandCalls) {
    const std::filesystem::path src = SourceRoot() / "src";
    // Stops here with the path in the message; the directory iterator below would throw on a
    // missing folder.
    ASSERT_TRUE(std::filesystem::is_directory(src)) << src;
    // Matches a call whose first argument starts with a quote, with or without spaces around the
    // bracket; a call passing a builder's result does not match.
    const std::regex inlineCall(R"(DoCommand\s*\(\s*")");
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::filesystem::path& p = entry.path();
        std::string ext = p.extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::string rel = std::filesystem::relative(p, src).generic_string();
        // The simulator and the command definitions themselves are exempt. The generic form of the
        // path has forward slashes on every platform, which these comparisons need.
        if (rel.starts_with("sim/") || rel == "protocol/commands.cpp" || rel == "protocol/commands.h") continue;
        ++files;
        std::ifstream in(p);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            EXPECT_FALSE(std::regex_search(line, inlineCall)) << rel << ":" << number << ": " << line;
        }
    }
    // Without this, a scan that matched no files would pass without having checked anything.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace halvex
