// The Printer Information read against the simulated printer, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pages/printer_info.h"
#include "platform/clock.h"
#include "platform/enumerator.h"
#include "platform/text.h"
#include "protocol/status_codes.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "support/direct_page_fixture.h"
#include "support/fake_page_ui.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::FakePageUi;

// The "value" of each row of a read's "rows" ({"label", "value"} each).
std::vector<std::wstring> RowValues(const PageOutcome& outcome) {
    std::vector<std::wstring> values;
    const OutcomeValue* rows = outcome.Find("rows");
    const OutcomeValue::List* list = rows ? rows->As<OutcomeValue::List>() : nullptr;
    // Without a list the loop runs over an empty temporary, so a missing "rows" gives an empty
    // result here and is reported by the caller's own size check.
    for (const OutcomeValue& row : list ? *list : OutcomeValue::List{}) {
        const OutcomeValue::Record* record = row.As<OutcomeValue::Record>();
        // A row counts only with exactly two fields in the order label, value. Anything else fails
        // the expectation below and puts "?" in its place, so the later rows keep their index and
        // can still be compared.
        const bool labelled =
            record && record->size() == 2 && (*record)[0].first == "label" && (*record)[1].first == "value";
        const std::wstring* value = labelled ? (*record)[1].second.As<std::wstring>() : nullptr;
        EXPECT_TRUE(value) << "row " << values.size();
        values.push_back(value ? *value : L"?");
    }
    return values;
}

// With a start position of 0, rfind can match only at the very beginning, so the text is not
// searched any further. An empty prefix matches every text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The tests use this to show that a whole family of commands was not sent: "Dm;" covers "Dm;1" and
// "Dm;3" alike. The semicolon in the prefix keeps longer mnemonics out.
bool AnyFrameStartsWith(const std::vector<std::string>& frames, const std::string& prefix) {
    return std::any_of(frames.begin(), frames.end(), [&](const std::string& f) { return StartsWith(f, prefix); });
}

// A page on a fresh simulated printer. No real printer can answer: below the simulated
// printers the enumerator lists nothing, so removing them leaves no printer at all.
class PrinterInfoTest : public test::DirectPageTest<PrinterInfoPage> {
protected:
    // Reads the printer; the result must be a completed read.
    PageOutcome Read() {
        PageOutcome result = page.ReadPrinter();
        // These are EXPECT checks because the ASSERT macros return without a value and cannot be
        // used in a function that returns one. A failed read therefore still hands its outcome to
        // the test. The last check covers all boxes since the fixture was made, so a test that
        // expects a box has to call ReadPrinter directly.
        EXPECT_TRUE(result.connected);
        EXPECT_NE(result.Find("rows"), nullptr);
        EXPECT_TRUE(ui.boxes.empty());
        return result;
    }
};

// Nearly every value in this scenario is distinct, so two swapped rows would show up. Three rows
// are derived: factory offset 254 is shown as the signed byte -2, extCode "a0f" becomes the four
// upper-case digits "0A0F", and DAC 0 gives 16.950v. Five offsets are set on each side, but only
// the first three of each reach the row.
TEST_F(PrinterInfoTest, RetransferPrinterFillsEveryRowInTheOrderOfTheRead) {
    Install(R"({"model": "G250", "serial": "SN-4711",
        "identity": {"firmware": "V3.01", "region": "CN", "headSerial": "HS-9", "psamUid": "PSAM-77"},
        "counters": {"prints": 1234, "unclean": 56, "magnetic": 7, "contact": 8, "contactless": 9},
        "calibration": {"dac": 0, "factoryOffsets": [254, 5, 0, 0, 0], "userOffsets": [1, 2, 3, 0, 0]},
        "ribbon": {"type": "YMCKO", "remaining": 321, "initial": 1000, "region": "AS", "extCode": "a0f",
                   "uid": "R-UID"},
        "film": {"remaining": 77, "uid": "F-UID"}})");
    PageOutcome result = Read();

    // The position in this list is the row number: the loop below uses one index for the cell
    // written, the row of the outcome and the expected text. A new row has to be inserted at its
    // display position.
    const std::vector<std::wstring> expected = {L"G250",
                                                L"PSAM-77",
                                                L"V3.01",
                                                L"Ready",
                                                L"SN-4711",
                                                L"CN",
                                                L"HS-9",
                                                L"1234",
                                                L"56",
                                                L"7",
                                                L"8",
                                                L"9",
                                                L"-2, 5, 0, 1, 2, 3, ",
                                                L"YMCKO",
                                                L"321",
                                                L"AS",
                                                L"R-UID",
                                                L"0A0F",
                                                L"16.950v",
                                                L"77",
                                                L"F-UID"};
    // The sizes are checked fatally first, because the loop indexes all three lists up to
    // kInfoRows. Comparing the write order as well as the text means a row written twice or out of
    // turn fails too.
    ASSERT_EQ(ui.cellWrites.size(), expected.size());
    const std::vector<std::wstring> values = RowValues(result);
    ASSERT_EQ(values.size(), expected.size());
    for (int row = 0; row < kInfoRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ui.cellWrites[row].row, row);
        EXPECT_EQ(ui.cellWrites[row].column, 1);
        EXPECT_EQ(ui.cellWrites[row].text, expected[row]);
        EXPECT_EQ(values[row], expected[row]);
    }
    EXPECT_EQ(result.result, kOk);
    EXPECT_EQ(result.resultText, L"");
    EXPECT_EQ(result.Number("model"), 17);  // G250
    EXPECT_EQ(result.Text("name"), L"Halvex G250");
    // Text output: the translated label and the value of each row, in their order, after the
    // values JSON shows.
    std::vector<std::pair<std::string, std::wstring>> lines;
    for (const NamedValue& named : result.values)
        if (named.show == ValueShow::kTextOnly) lines.emplace_back(named.key, *named.value.As<std::wstring>());
    // One text line per row, so the indices below are row numbers as well: 0 is the first row, 12
    // the positions and 20 the last.
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[0], std::make_pair(std::string("Model"), std::wstring(L"G250")));
    EXPECT_EQ(lines[12], std::make_pair(std::string("Print Position Calibration Values"), expected[12]));
    EXPECT_EQ(lines[20], std::make_pair(std::string("Film UID"), std::wstring(L"F-UID")));

    // Status, identity texts 1, 2, 3, 4, 6, 7, ribbon, film, counters, positions (factory
    // first), head voltage.
    const std::vector<std::string> wire = {
        "Ddm",   "Dxh",   "Dgb",       "Dxl;p",   "Dq",      "Dxl;t",     "Dzhk;s;id", "Ds;1",    "Ds;2",
        "Ds;3",  "Ds;5",  "Dzhk;r;id", "Dm;1",    "Dm;3",    "Dzhk;f;id", "Dzs;1",     "Dzs;3",   "Dzs;4",
        "Dzs;5", "Dzs;6", "Dwz;f;1",   "Dwz;f;2", "Dwz;f;3", "Dwz;u;1",   "Dwz;u;2",   "Dwz;u;3", "Dda;7"};
    // The whole log is compared, so an extra, missing or reordered command fails. The order on the
    // wire is not the order of the rows: the status is asked first but shown in the fourth row,
    // and the counters are read after ribbon and film although their rows come before them. The 27
    // frames are 1 for the status, 6 for identity, 5 for the ribbon, 3 for the film, 5 for
    // counters, 6 for positions and 1 for the voltage.
    EXPECT_EQ(Frames(), wire);
}

// The model text goes into the scenario and also becomes the test name, so it may hold only
// letters, digits and underscores. The flag retransfer decides whether the film rows are expected
// to be filled.
struct ModelCase {
    const char* model;
    const wchar_t* voltageAtDac0;
    bool retransfer;
};

// GoogleTest finds this overload through the namespace of the type, so it has to stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.model; }

// The plain fixture has no parameter, so the parameter interface is added by a second base. This
// keeps Read and the simulated printer in common with the tests that take no parameter.
class PrinterInfoModelTest : public PrinterInfoTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(PrinterInfoModelTest, HeadVoltageFromTheModelsTableAndFilmOnlyOnRetransferModels) {
    // The scenario gives film data to both models. Empty film cells on a model without retransfer
    // therefore come from the model and not from a printer that had nothing to report, and the
    // frame checks show that the film was not even asked for.
    const ModelCase& c = GetParam();
    Install(std::string(R"({"model": ")") + c.model +
            R"(", "calibration": {"dac": 0}, "film": {"remaining": 480, "uid": "04F1E2D3C4B5A6"}})");
    Read();
    EXPECT_EQ(ui.Cell(kRowHeadVoltage), c.voltageAtDac0);
    std::vector<std::string> frames = Frames();
    if (c.retransfer) {
        EXPECT_EQ(ui.Cell(kRowFilmCount), L"480");
        EXPECT_EQ(ui.Cell(kRowFilmUid), L"04F1E2D3C4B5A6");
    } else {
        EXPECT_EQ(ui.Cell(kRowFilmCount), L"");
        EXPECT_EQ(ui.Cell(kRowFilmUid), L"");
        EXPECT_FALSE(AnyFrameStartsWith(frames, "Dm;"));
        EXPECT_FALSE(AnyFrameStartsWith(frames, "Dzhk;f"));
    }
    // Film rows are written (empty or not) like every other row.
    EXPECT_EQ(ui.cellWrites.size(), static_cast<size_t>(kInfoRows));
}

// Both cases use DAC 0, so the two voltages differ only through the model.
INSTANTIATE_TEST_SUITE_P(Models, PrinterInfoModelTest,
                         ::testing::Values(ModelCase{"G250", L"16.950v", true}, ModelCase{"Q56", L"23.846v", false}),
                         [](const auto& info) { return std::string(info.param.model); });

// ribbonJson is the complete "ribbon" object of the scenario. Whatever a case leaves out comes
// from the simulator's defaults, which is why a case without "extCode" expects "1A2B" and the one
// without "remaining" or "level" expects "850".
struct RibbonCase {
    const char* name;
    const char* ribbonJson;
    const wchar_t* type;
    const wchar_t* count;
    const wchar_t* ext;
};

void PrintTo(const RibbonCase& c, std::ostream* os) { *os << c.name; }

class PrinterInfoRibbonTest : public PrinterInfoTest, public ::testing::WithParamInterface<RibbonCase> {};

// Region and UID are expected to be the same in every case, since none of them sets either one. A
// case that does so needs its own expected fields.
TEST_P(PrinterInfoRibbonTest, RibbonRows) {
    const RibbonCase& c = GetParam();
    Install(std::string(R"({"model": "Q56", "ribbon": )") + c.ribbonJson + "}");
    Read();
    EXPECT_EQ(ui.Cell(kRowRibbonType), c.type);
    EXPECT_EQ(ui.Cell(kRowRibbonCount), c.count);
    EXPECT_EQ(ui.Cell(kRowRibbonExt), c.ext);
    EXPECT_EQ(ui.Cell(kRowRibbonRegion), L"EU");
    EXPECT_EQ(ui.Cell(kRowRibbonUid), L"04A1B2C3D4E5F6");
}

// The length is chosen by "initial" and not by what remains: 210000 gives "(200m)" and 105000
// gives "(100m)", while 200000 matches neither and adds nothing. It is set off by two spaces. With
// "level" the count row shows that letter instead of a number, and a negative count that is not a
// level is shown as it is. The extended code is padded and put in upper case, so "f" becomes
// "000F".
INSTANTIATE_TEST_SUITE_P(
    Ribbons, PrinterInfoRibbonTest,
    ::testing::Values(
        RibbonCase{"Black200m", R"({"type": "K", "remaining": 150000, "initial": 210000})", L"K  (200m)", L"150000",
                   L"1A2B"},
        RibbonCase{"Black100m", R"({"type": "K", "remaining": 9, "initial": 105000})", L"K  (100m)", L"9", L"1A2B"},
        RibbonCase{"BlackOtherLength", R"({"type": "K", "remaining": 9, "initial": 200000})", L"K", L"9", L"1A2B"},
        RibbonCase{"Gold100m", R"({"type": "GOLD", "remaining": 1, "initial": 105000})", L"Gold  (100m)", L"1",
                   L"1A2B"},
        RibbonCase{"Blue200m", R"({"type": "BLUE", "remaining": 1, "initial": 210000})", L"Blue  (200m)", L"1",
                   L"1A2B"},
        // Colour ribbons never show a length.
        RibbonCase{"ColourAt210000", R"({"type": "YMCKO", "remaining": 1, "initial": 210000})", L"YMCKO", L"1",
                   L"1A2B"},
        RibbonCase{"HalfPanel", R"({"type": "YMCKO-F", "remaining": 1, "initial": 210000})", L"1/2 ymcKO", L"1",
                   L"1A2B"},
        RibbonCase{"LevelHigh", R"({"type": "YMCKO", "level": "H"})", L"YMCKO", L"H", L"1A2B"},
        RibbonCase{"LevelMedium", R"({"type": "YMCKO", "level": "M"})", L"YMCKO", L"M", L"1A2B"},
        RibbonCase{"LevelLow", R"({"type": "YMCKO", "level": "L"})", L"YMCKO", L"L", L"1A2B"},
        RibbonCase{"OtherNegativeCount", R"({"type": "YMCKO", "remaining": -5, "initial": 1000})", L"YMCKO", L"-5",
                   L"1A2B"},
        RibbonCase{"ExtendedCodeUpperCaseFourDigits", R"({"type": "KO", "extCode": "f"})", L"KO", L"850", L"000F"}),
    [](const auto& info) { return std::string(info.param.name); });

// The ribbon is installed and answers, but its name is not a known one, and then none of the five
// rows may show a partial result. Only the UID query is checked to be absent; the test says
// nothing about the "Ds" queries.
TEST_F(PrinterInfoTest, UnknownRibbonNameLeavesTheRibbonRowsEmpty) {
    Install(R"({"model": "Q56", "ribbon": {"type": "PURPLE"}})");
    Read();
    for (int row : {kRowRibbonType, kRowRibbonCount, kRowRibbonRegion, kRowRibbonUid, kRowRibbonExt})
        EXPECT_EQ(ui.Cell(row), L"") << row;
    EXPECT_FALSE(AnyFrameStartsWith(Frames(), "Dzhk;r"));
}

// Unlike the ribbon cases, scenario is the whole scenario text. The status is the full code,
// kStatusBase plus the status byte, as GetAlertText takes it.
struct MissingCase {
    const char* name;
    const char* scenario;
    Result status;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class PrinterInfoRibbonMissingTest : public PrinterInfoTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(PrinterInfoRibbonMissingTest, RibbonRowsStayEmptyWithoutARibbonQuery) {
    const MissingCase& c = GetParam();
    Install(c.scenario);
    Read();
    // The expected text comes from the page's own lookup, so the next line is needed to rule out
    // that the lookup itself answers "Ready" for this code.
    EXPECT_EQ(ui.Cell(kRowStatus), page.m_FactoryFn.GetAlertText(c.status));
    EXPECT_NE(ui.Cell(kRowStatus), L"Ready");
    for (int row : {kRowRibbonType, kRowRibbonCount, kRowRibbonRegion, kRowRibbonUid, kRowRibbonExt})
        EXPECT_EQ(ui.Cell(row), L"") << row;
    std::vector<std::string> frames = Frames();
    EXPECT_FALSE(AnyFrameStartsWith(frames, "Ds;"));
    EXPECT_FALSE(AnyFrameStartsWith(frames, "Dzhk;r"));
    // The rest of the read goes on.
    EXPECT_EQ(ui.Cell(kRowPrintCount), L"0");
    // This is the voltage the model cases give for a Q56 at DAC 0, and it comes from the last
    // query of the read, so the missing ribbon cut nothing off.
    EXPECT_EQ(ui.Cell(kRowHeadVoltage), L"23.846v");
}

// The first case forces status byte 0x45 while a ribbon is present. The second removes the ribbon
// and lets the simulator report 0x43 by itself.
INSTANTIATE_TEST_SUITE_P(
    Statuses, PrinterInfoRibbonMissingTest,
    ::testing::Values(
        // The printer still has a ribbon it could report; the status alone decides.
        MissingCase{"Status45", R"({"model": "Q56", "calibration": {"dac": 0}, "status": {"statusByte": "0x45"},
                                    "ribbon": {"type": "K", "initial": 210000}})",
                    kStatusBase + 0x45},
        MissingCase{"NoRibbon", R"({"model": "Q56", "calibration": {"dac": 0}, "ribbon": {"installed": false}})",
                    kStatusBase + 0x43}),
    [](const auto& info) { return std::string(info.param.name); });

// Each reply is taken as a signed byte: 254 - 256 = -2, 128 - 256 = -128 and 255 - 256 = -1, while
// 127 is the highest value that stays positive. Factory values come first, and every value, the
// last included, is followed by a comma and a space.
TEST_F(PrinterInfoTest, PositionValuesAreTheSignedLowBytes) {
    Install(R"({"model": "Q56",
        "calibration": {"factoryOffsets": [254, 5, 128, 0, 0], "userOffsets": [127, 255, 0, 0, 0]}})");
    Read();
    EXPECT_EQ(ui.Cell(kRowPositions), L"-2, 5, -128, 127, -1, 0, ");
}

// Each fault changes one reply, the first of the factory and the first of the user offsets. 0x12FE
// keeps 0xFE, which is -2, and 0x7F05 keeps 0x05, which is 5. The other four replies are the
// simulator's zeros.
TEST_F(PrinterInfoTest, OnlyTheLowByteOfAWiderPositionReplyCounts) {
    Install(R"({"model": "Q56", "faults": [
        {"type": "reply", "mnemonic": "Dwz", "arg": "f", "count": 1, "value": "0x12FE", "width": 2},
        {"type": "reply", "mnemonic": "Dwz", "arg": "u", "count": 1, "value": "0x7F05", "width": 4}]})");
    Read();
    EXPECT_EQ(ui.Cell(kRowPositions), L"-2, 0, 0, 5, 0, 0, ");
}

// A refused command leaves its mark only in its own row: the model text stays empty and the
// unclean counter shows 0 instead of the 3 in the scenario. Rows read before, between and after
// the two failures keep their values, and the last frame shows that the read reached its end. The
// printer still counts as connected, so Read can be used here.
TEST_F(PrinterInfoTest, FailedCommandsDoNotStopTheRead) {
    Install(R"({"model": "Q56", "counters": {"prints": 12, "unclean": 3},
        "faults": [{"type": "errorWord", "mnemonic": "Dxh", "word": "CMD ERR", "count": -1},
                   {"type": "errorWord", "mnemonic": "Dzs", "arg": "3", "word": "PARA ERR", "count": -1}]})");
    PageOutcome result = Read();
    // The first command that failed is the read's result.
    EXPECT_NE(result.result, kOk);
    EXPECT_EQ(result.resultText, page.m_FactoryFn.GetAlertText(result.result));
    EXPECT_EQ(ui.Cell(kRowModel), L"");
    EXPECT_EQ(ui.Cell(kRowUncleanCount), L"0");
    EXPECT_EQ(ui.Cell(kRowFirmware), L"V2.10.4");
    EXPECT_EQ(ui.Cell(kRowPrintCount), L"12");
    EXPECT_EQ(ui.Cell(kRowRibbonType), L"YMCKO");
    EXPECT_EQ(Frames().back(), "Dda;7");
}

TEST_F(PrinterInfoTest, NotConnectedShowsTheMessageAndKeepsTheList) {
    Install(R"({"model": "Q56", "counters": {"prints": 42}})");
    Read();
    ASSERT_EQ(ui.Cell(kRowModel), L"Q56");
    // A copy of the cells after a good read, to prove later that a failed one leaves the displayed
    // values as they were.
    std::map<std::pair<int, int>, std::wstring> before = ui.cells;

    sim.reset();  // the printer is unplugged
    // The writes of the first read have to go, or the check for no writes below would count them.
    // The cells themselves are kept.
    ui.cellWrites.clear();
    PageOutcome result = page.ReadPrinter();

    EXPECT_FALSE(result.connected);
    EXPECT_EQ(result.result, kErrDeviceNotConnected);
    EXPECT_TRUE(result.values.empty());
    EXPECT_EQ(result.messages, (std::vector<OutcomeMessage>{{L"Error", L"Printer is not connected!"}}));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, L"Printer is not connected!");
    EXPECT_EQ(ui.boxes[0].caption, L"Error");
    EXPECT_EQ(ui.boxes[0].buttons, MsgButtons::kOk);
    EXPECT_EQ(ui.boxes[0].icon, MsgIcon::kError);
    EXPECT_TRUE(ui.cellWrites.empty());
    EXPECT_EQ(ui.cells, before);
    EXPECT_EQ(ui.Cell(kRowPrintCount), L"42");
}

// The page picks the printer by m_strSerial. The last frame in the second printer's own log shows
// that the commands really went to it. A serial that matches neither printer counts as not
// connected, although two printers are present: the page does not fall back to one of them.
TEST_F(PrinterInfoTest, SerialNumberChoosesAmongSeveralPrinters) {
    Install(R"({"model": "Q56", "serial": "FIRST"})");
    SimScenario second;
    ASSERT_TRUE(ParseSimScenario(R"({"model": "G250", "serial": "SECOND"})", &second, nullptr));
    SimPrinter& other = sim->Add(second);

    page.m_strSerial = L"SECOND";
    PageOutcome result = page.ReadPrinter();
    ASSERT_TRUE(result.connected);
    EXPECT_EQ(result.Number("model"), 17);  // G250
    EXPECT_EQ(ui.Cell(kRowSerial), L"SECOND");
    EXPECT_EQ(ui.Cell(kRowModel), L"G250");
    EXPECT_EQ(other.FrameTexts().back(), "Dda;7");

    // Only the writes are cleared. The successful read showed no box, so the single box checked
    // below belongs to the read with the unknown serial.
    ui.cellWrites.clear();
    page.m_strSerial = L"THIRD";
    result = page.ReadPrinter();
    EXPECT_FALSE(result.connected);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, L"Printer is not connected!");
    EXPECT_TRUE(ui.cellWrites.empty());
}

// The first entry of each key of the Chinese Traditional table source, read independently
// of the embedded table.
std::map<std::wstring, std::wstring> ChineseTraditionalSource() {
    // A file that cannot be opened gives an empty map, which the test catches with its own
    // assertion.
    std::ifstream in(std::string(HALVEX_TEST_SOURCE_DIR) + "/resources/lang/zh_TW.txt");
    std::map<std::wstring, std::wstring> entries;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // getline removes only the line feed, so a table saved with CR LF would otherwise carry a
        // carriage return into every value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "[FACTORY_TOOL]") {
            inSection = true;
            continue;
        }
        size_t eq = line.find('=');
        // Lines before the section header, empty lines, comments and lines without an equals sign
        // are skipped. The empty test has to come before line[0]. A later section header does not
        // end the section.
        if (!inSection || line.empty() || line[0] == ';' || eq == std::string::npos) continue;
        // The split is at the first equals sign, so a value may contain more of them. emplace does
        // not overwrite, which is what keeps the first entry of a repeated key. Nothing is
        // trimmed, so spaces count.
        entries.emplace(Utf8ToWide(line.substr(0, eq)), Utf8ToWide(line.substr(eq + 1)));
    }
    return entries;
}

TEST_F(PrinterInfoTest, ChineseTraditionalLabelsStatusAndMessage) {
    page.LoadPageLanguage(kLanguageChineseTraditional);
    std::map<std::wstring, std::wstring> source = ChineseTraditionalSource();
    ASSERT_FALSE(source.empty());
    for (const wchar_t* label : kInfoRowLabels) {
        SCOPED_TRACE(WideToUtf8(label));
        auto it = source.find(label);
        // This has to be fatal, because the iterator is dereferenced on the next line.
        ASSERT_NE(it, source.end());
        EXPECT_EQ(page.Tr(label), it->second);
    }
    // Fixed texts besides the comparison with the source file, so that an error common to the file
    // and the embedded table, such as a wrong encoding, is noticed.
    EXPECT_EQ(page.Tr(L"Model"), L"機型");
    EXPECT_EQ(page.Tr(L"Print head voltage"), L"列印頭電壓");

    Install(R"({"model": "Q56"})");
    Read();
    EXPECT_EQ(ui.Cell(kRowStatus), L"就緒");

    sim.reset();
    // ReadPrinter is called directly because Read expects a connection and no box.
    page.ReadPrinter();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, L"印表機未連線！");
    EXPECT_EQ(ui.boxes[0].caption, L"錯誤");
}

}  // namespace
}  // namespace halvex
