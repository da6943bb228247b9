// The Calibrate page's operations against the simulated printer and its simulated smart-card
// reader, on the virtual clock; what the printer received is read from its frame log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "models/models.h"
#include "pages/calibrate_page.h"
#include "pages/tph_barcode.h"
#include "service/pending_work.h"
#include "service/print_head_table.h"
#include "sim/smartcard_sim.h"
#include "support/direct_page_fixture.h"

namespace halvex {
namespace {

using test::FakePageUi;
using namespace calib;

// A page interface that keeps a worker waiting until the test lets it run, as a window's
// worker thread would still be running.
class HeldWorkerUi : public FakePageUi {
public:
    // Keeps both callbacks and returns at once, so the page's OnCommand comes back while its
    // worker still counts as running. A second call before Finish() would replace the first pair.
    void RunWorker(std::function<void()> job, std::function<void()> done) override {
        m_job = std::move(job);
        m_done = std::move(done);
    }
    bool Holding() const { return static_cast<bool>(m_job); }
    // Runs the work and then the completion on the caller's thread. Both are moved to locals and
    // m_job is set to null first, because a moved-from std::function has no guaranteed state and
    // Holding() must be false from here on. Call it only while Holding() is true, as calling an
    // empty function throws.
    void Finish() {
        auto job = std::move(m_job);
        auto done = std::move(m_done);
        m_job = nullptr;
        job();
        done();
    }

private:
    std::function<void()> m_job, m_done;
};

// A frame without arguments has no semicolon: find then gives npos and substr returns the whole
// text, so "Rk" stays "Rk" while "Swz;u;1;2" becomes "Swz".
std::string MnemonicOf(const std::string& frame) { return frame.substr(0, frame.find(';')); }

// The page on the shared page fixture, with the simulated smart-card reader of each printer
// installed in place of the system's.
template <class Ui = FakePageUi>
class CalibrateFixture : public test::DirectPageTest<CalibratePage, Ui> {
    using Base = test::DirectPageTest<CalibratePage, Ui>;

protected:
    // Runs before the base class's destructor, so the previous reader is back in place and the
    // simulated one gone while the base's members still exist.
    ~CalibrateFixture() override { RemoveReader(); }

    // A printer and its reader, instead of any before (the reader goes before its printer).
    SimPrinter& Install(const std::string& json) {
        RemoveReader();
        SimPrinter& printer = Base::Install(json);
        reader = std::make_unique<SimSmartCardReader>(printer);
        // RemoveReader above has already put the earlier reader back, so what is saved here is the
        // one from before the fixture and not a simulated one from a previous Install. A test may
        // therefore install several printers in turn.
        m_previousReader = SetCurrentSmartCardReader(reader.get());
        return printer;
    }

    using Base::Frames;
    // The frames whose mnemonic is one of these, in order.
    std::vector<std::string> Frames(const std::set<std::string>& mnemonics) const {
        std::vector<std::string> out;
        // The base class depends on a template parameter, so its members have to be reached
        // through this->.
        for (const std::string& f : this->printer->FrameTexts())
            if (mnemonics.count(MnemonicOf(f))) out.push_back(f);
        return out;
    }
    // The texts of the boxes shown, in order.
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> out;
        for (const auto& box : this->ui.boxes) out.push_back(box.text);
        return out;
    }
    // The result box as one text.
    std::wstring ResultText() const {
        std::wstring out;
        for (const auto& [text, style] : this->ui.results) out += text;
        return out;
    }
    void ExpectOneBox(const std::wstring& text, const std::wstring& caption, MsgIcon icon) {
        const auto& boxes = this->ui.boxes;
        // ASSERT leaves this helper and not the test that called it; it protects boxes[0] below.
        // On a wrong count the message shows the last box, if there is one.
        ASSERT_EQ(boxes.size(), 1u) << WideToUtf8(boxes.empty() ? L"" : boxes.back().text);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, caption);
        EXPECT_EQ(boxes[0].icon, icon);
        EXPECT_EQ(boxes[0].buttons, MsgButtons::kOk);
    }
    SimState State() const { return this->printer->Snapshot(); }
    // The simulator holds the offsets as raw bytes and the page treats them as signed, so a stored
    // 251 comes out as -5. Channels are indexed by the same numbers as in the frames, starting at
    // 1.
    int UserOffset(int channel) const { return static_cast<int8_t>(State().calibration.userOffset[channel]); }
    int FactoryOffset(int channel) const { return static_cast<int8_t>(State().calibration.factoryOffset[channel]); }

    std::unique_ptr<SimSmartCardReader> reader;

private:
    // Does nothing when no reader is installed, so both Install and the destructor can call it.
    // The previous reader goes back before the simulated one is destroyed; in the other order the
    // current reader would point at a dead object for a moment.
    void RemoveReader() {
        if (!reader) return;
        SetCurrentSmartCardReader(m_previousReader);
        reader.reset();
    }
    SmartCardReader* m_previousReader = nullptr;
};

// A whole-number value of an outcome; nullopt when it has none under key.
std::optional<int64_t> NumberOf(const PageOutcome& out, const char* key) {
    // A missing key and a value of another type both give nullopt, so a test that compares with a
    // number fails in either case.
    const OutcomeValue* value = out.Find(key);
    const int64_t* number = value ? value->As<int64_t>() : nullptr;
    return number ? std::optional<int64_t>(*number) : std::nullopt;
}

// The numbers of a list value; empty when there is none under key.
std::vector<int> NumbersOf(const PageOutcome& out, const char* key) {
    // The items are dereferenced without a check, so the list under key must hold whole numbers.
    // Because a missing key gives an empty result too, tests that need the difference look at
    // out.Find(key) as well.
    std::vector<int> numbers;
    const OutcomeValue* value = out.Find(key);
    if (const OutcomeValue::List* list = value ? value->As<OutcomeValue::List>() : nullptr)
        for (const OutcomeValue& item : *list) numbers.push_back(static_cast<int>(*item.As<int64_t>()));
    return numbers;
}

using CalibratePageTest = CalibrateFixture<>;

// --- L, T, S ------------------------------------------------------------------------------------

struct OffsetCase {
    const char* name;
    int l, t, s;
    const char* userOffsets;  // channels 1 to 5
    std::vector<std::string> writes;
    int read1, read2, read3;  // what the offsets read back as afterwards (signed low bytes)
};

void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class ApplyOffsetsTest : public CalibratePageTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(ApplyOffsetsTest, AddsTheChangesToTheUserOffsetsAndZeroesThem) {
    const OffsetCase& c = GetParam();
    Install(std::string(R"({"model": "Q56", "calibration": {"userOffsets": )") + c.userOffsets + "}}");
    page.m_nL = c.l;
    page.m_nT = c.t;
    page.m_nS = c.s;
    // OnCommand returns an optional that is empty for an id that is not a button, so for a button
    // it can be dereferenced directly, as here and below.
    PageOutcome out = *page.OnCommand(kApplyOffsetsButton);
    EXPECT_EQ(out.result, kOk);
    // All three offsets are read before the first write, so a failed read cannot leave some of
    // them changed.
    std::vector<std::string> expected = {"Dwz;u;1", "Dwz;u;2", "Dwz;u;3"};
    expected.insert(expected.end(), c.writes.begin(), c.writes.end());
    EXPECT_EQ(Frames({"Dwz", "Swz"}), expected);
    EXPECT_EQ(UserOffset(1), c.read1);
    EXPECT_EQ(UserOffset(2), c.read2);
    EXPECT_EQ(UserOffset(3), c.read3);
    ExpectOneBox(L"Apply OK.", L"Notice", MsgIcon::kInformation);
    EXPECT_EQ(page.m_nL, 0);
    EXPECT_EQ(page.m_nT, 0);
    EXPECT_EQ(page.m_nS, 0);
    for (int spin : {kLSpin, kTSpin, kSSpin}) EXPECT_EQ(ui.fields[spin], L"0") << spin;
    EXPECT_TRUE(ui.enabled.empty());  // this handler leaves the controls alone
}

// Offset 1 grows by L, offset 2 by L + T and offset 3 by S. In UpToTheEdges 112 + 15 gives 127, 0
// + 15 - 15 gives 0, and 138, which is -118 as a signed byte, gives -128 with S = -10. In
// NegativeOffsetsAndChanges 254 stands for -2, and -2 - 3 + 4 gives -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyOffsetsTest,
    ::testing::Values(
        // L moves the second offset as well.
        OffsetCase{"LeftOnly", 2, 0, 0, "[0, 0, 0, 0, 0]", {"Swz;u;1;2", "Swz;u;2;2", "Swz;u;3;0"}, 2, 2, 0},
        // Up to the ends of the stored byte.
        OffsetCase{"UpToTheEdges",
                   15,
                   -15,
                   -10,
                   "[112, 0, 138, 0, 0]",
                   {"Swz;u;1;127", "Swz;u;2;0", "Swz;u;3;-128"},
                   127,
                   0,
                   -128},
        OffsetCase{"NegativeOffsetsAndChanges",
                   -3,
                   4,
                   -5,
                   "[10, 254, 7, 0, 0]",
                   {"Swz;u;1;7", "Swz;u;2;-1", "Swz;u;3;2"},
                   7,
                   -1,
                   2}),
    [](const auto& info) { return std::string(info.param.name); });

// The printer keeps each offset as one signed byte: L = 15 applied again and again stops at the
// application that would wrap offset 1 (120 + 15 would read back as -121), told with the range,
// nothing written, L kept for the technician to change.
TEST_F(CalibratePageTest, ApplyRefusesASumTheStoredByteCannotHold) {
    Install(R"({"model": "Q56"})");
    for (int time = 1; time <= 9; ++time) {
        SCOPED_TRACE(time);
        // Boxes and frames pile up over the rounds; clearing them lets the checks of the ninth
        // round see its own alone.
        ui.boxes.clear();
        printer->ClearLog();
        // Entered again in each round, because a successful apply sets it back to 0.
        page.m_nL = 15;
        const PageOutcome out = *page.OnCommand(kApplyOffsetsButton);
        // Eight rounds bring offsets 1 and 2 to 8 * 15 = 120; the ninth would give 135.
        if (time < 9) {
            EXPECT_EQ(out.result, kOk);
            continue;
        }
        EXPECT_TRUE(out.refused);
        EXPECT_EQ(out.result, kErrInvalidParameter);
        const std::wstring text = L"Offset 1 would become 135, outside its range -128 to 127. Nothing was written.";
        EXPECT_EQ(out.resultText, text);
        ExpectOneBox(text, L"Error", MsgIcon::kError);
        EXPECT_TRUE(Frames({"Swz"}).empty());
        // The outcome still reports the offsets as the printer holds them, so a caller sees what
        // the refused sum started from.
        EXPECT_EQ(NumbersOf(out, key::kOffsets), (std::vector<int>{120, 120, 0}));
        EXPECT_EQ(page.m_nL, 15);
    }
    EXPECT_EQ(UserOffset(1), 120);
    EXPECT_EQ(UserOffset(2), 120);
}

// Nothing to add sends nothing; an offset that cannot be read is not guessed at.
TEST_F(CalibratePageTest, ApplyWritesNothingForNoChangeOrAnUnreadOffset) {
    const struct {
        const char* name;
        // A JSON array put into the scenario. The skip of 1 lets the read of offset 1 pass and
        // refuses that of offset 2.
        const char* faults;
        int s;  // the S change
        const wchar_t* caption;
        const wchar_t* text;  // the box's text; nullptr: the alert text of the failed read
    } cases[] = {
        {"NoChange", "[]", 0, L"Notice", L"L, T and S are all 0: nothing to apply."},
        {"OffsetTwoUnread", R"([{"type": "errorWord", "mnemonic": "Dwz", "arg": "u", "skip": 1, "word": "PARA ERR"}])",
         1, L"Error", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Install(std::string(R"({"model": "Q56", "calibration": {"userOffsets": [4, 5, 6, 0, 0]}, "faults": )") +
                c.faults + "}");
        ui.boxes.clear();
        page.m_nS = c.s;
        const PageOutcome out = *page.OnCommand(kApplyOffsetsButton);
        // text is null just for the case that has to fail, so it also decides which result is
        // expected.
        EXPECT_EQ(out.result == kOk, c.text != nullptr);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].caption, c.caption);
        if (c.text) {
            EXPECT_EQ(ui.boxes[0].text, c.text);
        }
        EXPECT_EQ(out.resultText, ui.boxes[0].text);
        EXPECT_TRUE(Frames({"Swz"}).empty());
        EXPECT_EQ(UserOffset(3), 6);
    }
    // Each Install starts a new printer with its own log, so these are the reads of the last case:
    // Dwz;u;1 passed, Dwz;u;2 was refused and Dwz;u;3 was not sent.
    EXPECT_EQ(Frames({"Dwz"}).size(), 2u);  // the unread offset stopped the reads
}

// The offsets as they are (the hidden "Read Position Value" button; the command line's
// "position show").
TEST_F(CalibratePageTest, ReadPositionValueReadsTheThreeOffsets) {
    Install(R"({"model": "Q56", "calibration": {"userOffsets": [4, 251, 6, 0, 0]}})");
    const PageOutcome out = *page.OnCommand(kReadPositionButton);
    EXPECT_EQ(out.result, kOk);
    EXPECT_EQ(NumbersOf(out, key::kOffsets), (std::vector<int>{4, -5, 6}));
    // Compares the full log, unfiltered, so a write of whatever kind would fail here.
    EXPECT_EQ(printer->FrameTexts(), (std::vector<std::string>{"Dwz;u;1", "Dwz;u;2", "Dwz;u;3"}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CalibratePageTest, ResetWritesZeroToTheThreeUserOffsets) {
    Install(R"({"model": "Q56", "calibration": {"userOffsets": [5, -6, 7, 9, 3]}})");
    page.m_nL = 4;
    PageOutcome out = *page.OnCommand(kResetOffsetsButton);
    EXPECT_EQ(out.result, kOk);
    // No reads come first, since the new value 0 does not depend on the old one. An L entered but
    // not yet applied is dropped by the reset: m_nL was 4 and ends as 0.
    EXPECT_EQ(Frames({"Dwz", "Swz"}), (std::vector<std::string>{"Swz;u;1;0", "Swz;u;2;0", "Swz;u;3;0"}));
    EXPECT_EQ(UserOffset(4), 9);  // the stations keep theirs
    ExpectOneBox(L"Apply OK.", L"Notice", MsgIcon::kInformation);
    EXPECT_EQ(page.m_nL, 0);
    EXPECT_EQ(ui.fields[kLSpin], L"0");
}

// --- Bad input: a message and nothing sent --------------------------------------------------------

struct BadInputCase {
    const char* name;
    // Puts one bad value into a page that otherwise holds its defaults, so that the message can be
    // traced to that field.
    std::function<void(CalibratePage&)> enter;
    int button;
    const wchar_t* message;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public CalibratePageTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, IsRefusedBeforeAnythingIsSent) {
    const BadInputCase& c = GetParam();
    Install(R"({"model": "Q56"})");
    c.enter(page);
    PageOutcome out = *page.OnCommand(c.button);
    EXPECT_TRUE(out.refused);
    EXPECT_NE(out.result, kOk);
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on the empty list.
    EXPECT_TRUE(Frames().empty()) << Frames().front();
    ExpectOneBox(c.message, L"Error", MsgIcon::kError);
    EXPECT_TRUE(ui.enabled.empty());
}

const wchar_t* const kChangeRange = L"Please input a value from -15 to 15.";
const wchar_t* const kAdjustRange = L"Please input a multiple of 5 from -30 to 30.";

// Most range cases sit just beyond a limit: 16, -16, 201 and -21. The adjustments have two rules:
// 7 is in range but no multiple of 5, and 35 is a multiple but above 30. The barcode has a message
// for each stage, for an empty one, a wrong form and a bad resistance: 12-34567/1000 has an
// accepted form and fails on its 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInputCase{"LAbove", [](CalibratePage& p) { p.m_nL = 16; }, kApplyOffsetsButton, kChangeRange},
        BadInputCase{"TBelow", [](CalibratePage& p) { p.m_nT = -16; }, kApplyOffsetsButton, kChangeRange},
        BadInputCase{"SFarOff", [](CalibratePage& p) { p.m_nS = 300; }, kApplyOffsetsButton, kChangeRange},
        BadInputCase{"TakeNotAStep", [](CalibratePage& p) { p.m_nTakeAdjust = 7; }, kFineAdjustButton, kAdjustRange},
        BadInputCase{"SupplyBeyond", [](CalibratePage& p) { p.m_nSupplyAdjust = 35; }, kFineAdjustButton, kAdjustRange},
        BadInputCase{"ContactAbove", [](CalibratePage& p) { p.m_nContactValue = 201; }, kContactWriteButton,
                     L"Please input a value from -200 to 200."},
        BadInputCase{"ContactlessBelow", [](CalibratePage& p) { p.m_nContactlessValue = -21; }, kContactlessWriteButton,
                     L"Please input a value from -20 to 20."},
        BadInputCase{"EmptyBarcode", [](CalibratePage& p) { p.m_strBarcode.clear(); }, kRenewHeadButton,
                     L"Please input TPH serial number."},
        BadInputCase{"BarcodeWithoutForm", [](CalibratePage& p) { p.m_strBarcode = L"12-34567"; }, kRenewHeadButton,
                     L"Please input correct TPH barcode."},
        BadInputCase{"ResistanceOutOfRange", [](CalibratePage& p) { p.m_strBarcode = L"12-34567/1000"; },
                     kRenewHeadButton, kTphResistanceOutOfRangeText}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Station offsets --------------------------------------------------------------------------------

struct StationWriteCase {
    const char* name;
    int button;
    int value;
    // Bit 7, 0x80, marks the extended range of the contact offset; the other bits belong to other
    // settings and must survive a write.
    uint32_t optionWord;
    std::vector<std::string> frames;  // "Dsd", "Ssd" and "Swz"
    uint32_t optionWordAfter;
};

void PrintTo(const StationWriteCase& c, std::ostream* os) { *os << c.name; }

class StationWriteTest : public CalibratePageTest, public ::testing::WithParamInterface<StationWriteCase> {};

TEST_P(StationWriteTest, WritesTheValueAndReadsItBack) {
    const StationWriteCase& c = GetParam();
    Install(
        Format(R"({"model": "Q56", "calibration": {"optionWord": %u, "userOffsets": [0, 0, 0, 9, 9]}})", c.optionWord));
    (c.button == kContactWriteButton ? page.m_nContactValue : page.m_nContactlessValue) = c.value;
    PageOutcome out = *page.OnCommand(c.button);
    EXPECT_EQ(out.result, kOk);
    EXPECT_EQ(Frames({"Dsd", "Ssd", "Swz"}), c.frames);
    EXPECT_EQ(State().calibration.optionWord, c.optionWordAfter);
    ExpectOneBox(L"Apply OK.", L"Notice", MsgIcon::kInformation);

    // The read button of the same station shows the value again.
    page.m_nContactValue = page.m_nContactlessValue = 0;
    // Finds the station's row from its write button; the row also names the read button and the
    // field that shows the value.
    const StationOffsetRow* station = CalibratePage::StationFor(c.button);
    out = *page.OnCommand(station->readButton);
    // Both page values were set to 0 before the read button was pressed, so a match shows that the
    // offset came from the printer.
    EXPECT_EQ(NumberOf(out, key::kOffset), c.value);
    EXPECT_EQ(c.button == kContactWriteButton ? page.m_nContactValue : page.m_nContactlessValue, c.value);
    EXPECT_EQ(ui.fields[station->spinId], std::to_wstring(c.value));
}

// A contact offset beyond a signed byte is stored 127 lower when positive and 128 higher when
// negative, with bit 7 set: 200 becomes 73 and -200 becomes -72, and the word goes from 0x01 to
// 0x81, sent as 129. Writing 100 clears the bit again. For -128, which fits, the word is read but
// not written, as the bit is already clear. The contactless write leaves the word alone, even with
// bit 7 set.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationWriteTest,
    ::testing::Values(
        // 200 is stored as 73 with bit 7 of the option word set.
        StationWriteCase{"ContactExtendedUp", kContactWriteButton, 200, 0x01, {"Dsd", "Ssd;129", "Swz;u;4;73"}, 0x81},
        StationWriteCase{
            "ContactExtendedDown", kContactWriteButton, -200, 0x01, {"Dsd", "Ssd;129", "Swz;u;4;-72"}, 0x81},
        StationWriteCase{"ContactBackToPlain", kContactWriteButton, 100, 0x81, {"Dsd", "Ssd;1", "Swz;u;4;100"}, 0x01},
        StationWriteCase{"ContactPlain", kContactWriteButton, -128, 0x01, {"Dsd", "Swz;u;4;-128"}, 0x01},
        StationWriteCase{"Contactless", kContactlessWriteButton, -20, 0x81, {"Swz;u;5;-20"}, 0x81}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibratePageTest, ContactWriteSendsNothingWhenTheOptionWordCannotBeRead) {
    // A word made up from a failed read would wipe the printer's other options.
    Install(R"({"model": "Q56", "calibration": {"optionWord": 5},
        "faults": [{"type": "errorWord", "mnemonic": "Dsd", "word": "PARA ERR"}]})");
    // 200 needs bit 7, so the write depends on the current word. With Dsd refused neither the word
    // nor the offset is sent; the byte 73 on its own would put the station at 73 instead of 200.
    page.m_nContactValue = 200;
    PageOutcome out = *page.OnCommand(kContactWriteButton);
    EXPECT_NE(out.result, kOk);
    EXPECT_TRUE(Frames({"Ssd", "Swz"}).empty());
    EXPECT_EQ(State().calibration.optionWord, 5u);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, L"Error");
    EXPECT_NE(ui.boxes[0].text, L"Apply OK.");
}

TEST_F(CalibratePageTest, FirstShowReadsTheContactlessThenTheContactOffset) {
    Install(R"({"model": "Q56", "calibration": {"optionWord": "0x81", "userOffsets": [0, 0, 0, 200, 236]}})");
    EXPECT_FALSE(page.FirstShown());
    page.OnFirstShow();
    EXPECT_TRUE(page.FirstShown());
    // The contact offset takes two reads, the byte and the option word, as the byte 200 alone
    // cannot tell -56 from -184. The contactless offset needs the byte alone.
    EXPECT_EQ(Frames({"Dwz", "Dsd"}), (std::vector<std::string>{"Dwz;u;5", "Dwz;u;4", "Dsd"}));
    EXPECT_EQ(page.m_nContactlessValue, -20);
    EXPECT_EQ(ui.fields[kContactlessSpin], L"-20");
    // Stored 200 is -56 as a signed byte; with bit 7 it stands for -56 - 128.
    EXPECT_EQ(page.m_nContactValue, -184);
    EXPECT_EQ(ui.fields[kContactSpin], L"-184");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CalibratePageTest, NotConnectedSaysSoAndSendsNothing) {
    Install(R"({"model": "Q56"})");
    sim.reset();  // the printer is gone
    for (int button : {kApplyOffsetsButton, kContactReadButton, kVoltageUpButton, kReadMotorsButton,
                       kContactCalibrateButton, kPrintChartButton}) {
        SCOPED_TRACE(button);
        ui.boxes.clear();
        PageOutcome out = *page.OnCommand(button);
        EXPECT_FALSE(out.connected);
        EXPECT_EQ(out.resultText, L"Printer is not connected!");
        EXPECT_EQ(out.messages, (std::vector<OutcomeMessage>{{L"Error", L"Printer is not connected!"}}));
        EXPECT_TRUE(ui.enabled.empty());  // no worker started
        // No answers value at all means that the calibration did not reach a printer; an empty
        // list means that it did and found nothing. ContactRefusalTest below relies on the same
        // difference.
        EXPECT_EQ(out.Find(key::kAnswers), nullptr);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, L"Printer is not connected!");
        EXPECT_EQ(ui.boxes[0].caption, L"Error");
    }
    EXPECT_TRUE(ui.enabled.empty());
    // The object this pointed to went with sim.reset(), so the fixture's pointer is cleared before
    // teardown can use it.
    printer = nullptr;
}

// --- Head voltage -------------------------------------------------------------------------------------

struct VoltageCase {
    const char* name;
    const char* model;
    int dac;
    int button;
    int written;
};

void PrintTo(const VoltageCase& c, std::ostream* os) { *os << c.name; }

class VoltageStepTest : public CalibratePageTest, public ::testing::WithParamInterface<VoltageCase> {};

TEST_P(VoltageStepTest, WritesTheSteppedDacAndShowsItsVoltage) {
    const VoltageCase& c = GetParam();
    Install(Format(R"({"model": "%s", "calibration": {"dac": %d}})", c.model, c.dac));
    PageOutcome out = *page.OnCommand(c.button);
    EXPECT_EQ(out.result, kOk);
    // The model number for the scenario's text; both the storage cell and the voltage table depend
    // on it.
    const int model = SimModelFromText(c.model);
    const std::string nvram = IsRetransferModel(model) ? "124" : "51";
    // The DAC is read, set with Tda, stored with Xnvr and read back for the voltage that is shown.
    const std::vector<std::string> expected = {"Dda;7", "Tda;7;" + std::to_string(c.written),
                                               "Xnvr;" + nvram + ";" + std::to_string(c.written), "Dda;7"};
    EXPECT_EQ(Frames({"Dda", "Tda", "Xnvr"}), expected);
    EXPECT_EQ(State().calibration.dac[7], c.written);
    EXPECT_EQ(NumberOf(out, key::kDac), c.written);
    const std::wstring voltage = ToWide(Format("%.3fv", VoltageForDac(PrintHeadTableForModel(model), c.written)));
    EXPECT_EQ(ui.fields[kVoltageText], voltage);
    EXPECT_EQ(out.Text(key::kVoltage), voltage);
    ExpectOneBox(L"Apply new print head voltage OK.", L"Notice", MsgIcon::kInformation);
    EXPECT_EQ(ResultText(), L"Write DAC Value => O\n");
    // The controls go off once when the worker starts and on once when it ends. An empty list, as
    // in the refusal tests, means that no worker was started.
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
}

// A step is 3 and runs against the button's sign: minus takes the DAC from 100 to 103, since a
// higher DAC value means a lower voltage, and plus takes it from 100 to 97. At the ends 254 + 3
// stops at 255 and 1 - 3 at 0.
INSTANTIATE_TEST_SUITE_P(Cases, VoltageStepTest,
                         ::testing::Values(VoltageCase{"MinusRaisesTheDac", "Q56", 100, kVoltageDownButton, 103},
                                           VoltageCase{"PlusLowersTheDac", "G250", 100, kVoltageUpButton, 97},
                                           // A step past either end of the table stops at the end row.
                                           VoltageCase{"MinusAtTheTop", "Q56", 254, kVoltageDownButton, 255},
                                           VoltageCase{"PlusAtTheBottom", "G150", 1, kVoltageUpButton, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibratePageTest, FailedVoltageStepSaysSoAndStillShowsAVoltage) {
    Install(R"({"model": "Q56", "calibration": {"dac": 100},
        "faults": [{"type": "errorWord", "mnemonic": "Dda", "word": "PARA ERR", "count": -1}]})");
    // The count of -1 keeps the fault active, so the read before the step and the one for the
    // display both fail.
    PageOutcome out = *page.OnCommand(kVoltageDownButton);
    EXPECT_NE(out.result, kOk);
    EXPECT_TRUE(Frames({"Tda", "Xnvr"}).empty());  // nothing stepped from an unread value
    EXPECT_EQ(State().calibration.dac[7], 100);
    ExpectOneBox(L"Apply new print head voltage fail.", L"Error", MsgIcon::kError);
    // With no DAC value read, the display falls back to the voltage of DAC 0, while the printer
    // still holds 100. 4 is the number of the Q56 model.
    EXPECT_EQ(ui.fields[kVoltageText], ToWide(Format("%.3fv", VoltageForDac(PrintHeadTableForModel(4), 0))));
    // rfind with position 0 tests for a prefix; the error text after the bracket is left open.
    EXPECT_EQ(ResultText().rfind(L"Write DAC Value => X (", 0), 0u);
}

// --- Ribbon motors -----------------------------------------------------------------------------------

struct MotorCase {
    const char* name;
    int button;
    int take, supply;
    std::vector<std::string> before;  // what precedes the values read
    // The control that shows the result; each of the three buttons has its own.
    int field;
};

void PrintTo(const MotorCase& c, std::ostream* os) { *os << c.name; }

class RibbonMotorTest : public CalibratePageTest, public ::testing::WithParamInterface<MotorCase> {};

TEST_P(RibbonMotorTest, RunsTheActionThenShowsTheValuesRead) {
    const MotorCase& c = GetParam();
    Install(R"({"model": "Q56"})");
    page.m_nTakeAdjust = c.take;
    page.m_nSupplyAdjust = c.supply;
    PageOutcome out = *page.OnCommand(c.button);
    EXPECT_EQ(out.result, kOk);
    // After the button's own frames come ten reads, items 1 to 5 of the take side and then of the
    // supply side. Item 4 is read even though the text leaves it out.
    std::vector<std::string> expected = c.before;
    for (const char* side : {"t", "s"})
        for (int item = 1; item <= 5; ++item) expected.push_back(Format("Dsms;%s;%d", side, item));
    EXPECT_EQ(Frames({"Tsm", "Sss", "Dsms"}), expected);
    // The values as the printer now has them; items 4 are not shown.
    const SimCalibration cal = State().calibration;
    // Each line shows items 2 and 3, item 5 in brackets, and then item 2 again times 0.05: 410
    // gives 20.50.
    const std::wstring text =
        ToWide(Format("Take: %d, %d, (%d), %.2f\r\nSupply: %d, %d, (%d), %.2f", cal.ribbonTake[2], cal.ribbonTake[3],
                      cal.ribbonTake[5], cal.ribbonTake[2] * 0.05, cal.ribbonSupply[2], cal.ribbonSupply[3],
                      cal.ribbonSupply[5], cal.ribbonSupply[2] * 0.05));
    EXPECT_EQ(ui.fields[c.field], text);
    EXPECT_EQ(out.Text(key::kMotorText), text);
    // One field is written in all, so the texts of the other two motor buttons are left as they
    // were.
    EXPECT_EQ(ui.fields.size(), 1u);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
}

// An adjustment is sent as a sign flag and a magnitude: 10 becomes "1;10" and -15 becomes "0;15".
// An adjustment of 0 sends nothing for its side, so FineAdjustTakeOnly has a single Sss frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, RibbonMotorTest,
    ::testing::Values(MotorCase{"Read", kReadMotorsButton, 0, 0, {}, kReadMotorsText},
                      MotorCase{"Calibrate", kCalibrateMotorsButton, 0, 0, {"Tsm;0"}, kCalibrateMotorsText},
                      MotorCase{
                          "FineAdjust", kFineAdjustButton, 10, -15, {"Sss;t;1;10", "Sss;s;0;15"}, kFineAdjustText},
                      MotorCase{"FineAdjustTakeOnly", kFineAdjustButton, -30, 0, {"Sss;t;0;30"}, kFineAdjustText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibratePageTest, TheFirstReadOfTheMotorValuesShowsThePrintersFigures) {
    Install(R"({"model": "Q56"})");
    page.OnCommand(kReadMotorsButton);
    EXPECT_EQ(ui.fields[kReadMotorsText], L"Take: 410, 380, (95), 20.50\r\nSupply: 395, 360, (90), 19.75");
}

TEST_F(CalibratePageTest, SlidersGiveAdjustmentsInStepsOfFive) {
    // No printer is installed, as moving a slider changes page fields alone. A slider position
    // counts steps of 5: -6 gives -30 and 3 gives 15.
    page.m_nTakeSlider = -6;
    page.m_nSupplySlider = 3;
    page.OnSliderMoved();
    EXPECT_EQ(page.m_nTakeAdjust, -30);
    EXPECT_EQ(page.m_nSupplyAdjust, 15);
    EXPECT_EQ(ui.fields[kTakeAdjustEdit], L"-30");
    EXPECT_EQ(ui.fields[kSupplyAdjustEdit], L"15");
}

// --- Contact station calibration ---------------------------------------------------------------------

struct ContactCase {
    const char* name;
    // Spliced into the JSON right after the model and a comma, so it needs at least one key.
    const char* scenario;  // extra scenario keys
    int cardType;
    std::vector<int> answers;
    int lastScanned;                  // the last position the scan moved to
    std::vector<std::string> writes;  // "Swz" and "Ssd" after the scan
    const wchar_t* message;
};

void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }

class ContactCalibrationTest : public CalibratePageTest, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(ContactCalibrationTest, ScansTheStationAndWritesTheCentre) {
    const ContactCase& c = GetParam();
    Install(std::string(R"({"model": "Q56", )") + c.scenario + "}");
    page.m_nCardType = c.cardType;
    // The worker has run to its end: the button's outcome is the worker's, with its boxes.
    const PageOutcome out = *page.OnCommand(kContactCalibrateButton);
    EXPECT_EQ(NumbersOf(out, key::kAnswers), c.answers);
    // WorkerOutcome() holds the same answers as the button's outcome, because the worker here ends
    // before OnCommand returns. With HeldWorkerUi the two differ.
    EXPECT_EQ(NumbersOf(page.WorkerOutcome(), key::kAnswers), c.answers);
    EXPECT_EQ(out.result == kOk, !c.answers.empty());
    EXPECT_EQ(out.Find(key::kCentre) != nullptr, !c.answers.empty());
    const OutcomeMessage shown{c.answers.empty() ? L"Error" : L"Notice", c.message};
    EXPECT_EQ(out.messages, std::vector<OutcomeMessage>{shown});

    // The moves: each position's offset, then the card into the station; then the card out.
    std::vector<std::string> moves;
    // The scan writes each position, from kScanStart to lastScanned in steps of kScanStep, into
    // the user offset itself and moves the card in again with DKd;3. That is why the offset has to
    // be restored or set to 0 afterwards.
    for (int p = kScanStart; p <= c.lastScanned; p += kScanStep) {
        moves.push_back("Swz;u;4;" + std::to_string(p));
        moves.push_back("DKd;3");
    }
    moves.push_back("DKd;1");
    std::vector<std::string> frames = Frames({"Swz", "DKd", "Ssd"});
    ASSERT_GE(frames.size(), moves.size());
    // The frames before the scan differ between the cases: where the extended range is on, an Ssd
    // comes first. The scan is therefore located by counting back from the end.
    const size_t scanStart = frames.size() - moves.size() - c.writes.size();
    std::vector<std::string> scan(frames.begin() + static_cast<long>(scanStart),
                                  frames.end() - static_cast<long>(c.writes.size()));
    EXPECT_EQ(scan, moves);
    EXPECT_EQ(std::vector<std::string>(frames.end() - static_cast<long>(c.writes.size()), frames.end()), c.writes);
    ExpectOneBox(c.message, c.answers.empty() ? L"Error" : L"Notice",
                 c.answers.empty() ? MsgIcon::kError : MsgIcon::kInformation);

    // The progress bar: 0 of 100 at the start, one step per position, then full.
    const int scanned = (c.lastScanned - kScanStart) / kScanStep + 1;
    // For lastScanned 10 there are (10 + 50) / 5 + 1 = 13 positions and so 15 progress calls.
    ASSERT_EQ(ui.progress.size(), static_cast<size_t>(scanned + 2));
    EXPECT_EQ(ui.progress.front(), (std::pair<int, int>{0, 100}));
    EXPECT_EQ(ui.progress[1], (std::pair<int, int>{1, 100}));
    EXPECT_EQ(ui.progress.back(), (std::pair<int, int>{100, 100}));
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
    EXPECT_FALSE(page.IsWorkerRunning());
}

// The new factory offset is the old one plus the centre of the first and last answer, and the user
// offset becomes 0. SingleAnswer gives 3 + 20 = 23: the chip window is set in absolute positions,
// factory plus user offset, so a chip at 23 answers at 20. When nothing answers, the user offset
// saved before the scan is written back, and the option word too if the extended range had been
// switched off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactCalibrationTest,
    ::testing::Values(
        // The chip answers at the offsets -10 to 5: the scan stops at the first silent position
        // after two answers, and the truncated centre of -10 and 5 is -2.
        ContactCase{"CentreTruncatesTowardZero",
                    R"("calibration": {"factoryOffsets": [0, 0, 0, 0, 0], "userOffsets": [0, 0, 0, 9, 0]},
                       "chipWindow": {"center": -2, "width": 16})",
                    kCardCpu,
                    {-10, -5, 0, 5},
                    10,
                    {"Swz;f;4;-2", "Swz;u;4;0"},
                    L"Calibrate OK."},
        // One answer: the centre is that position; the scan goes on to the end.
        ContactCase{"SingleAnswer",
                    R"("calibration": {"factoryOffsets": [0, 0, 0, 3, 0]}, "chipWindow": {"center": 23, "width": 1})",
                    kCardCpu,
                    {20},
                    50,
                    {"Swz;f;4;23", "Swz;u;4;0"},
                    L"Calibrate OK."},
        ContactCase{"MemoryCard4442",
                    R"("cards": {"chip": "4442"}, "chipWindow": {"center": 0, "width": 11})",
                    kCard4442,
                    {-5, 0, 5},
                    10,
                    {"Swz;f;4;0", "Swz;u;4;0"},
                    L"Calibrate OK."},
        ContactCase{"MemoryCard4428",
                    R"("cards": {"chip": "4428"}, "chipWindow": {"center": 40, "width": 5})",
                    kCard4428,
                    {40},
                    50,
                    {"Swz;f;4;40", "Swz;u;4;0"},
                    L"Calibrate OK."},
        // The chip is a 4442 but the technician chose CPU: nothing answers.
        ContactCase{"WrongCardType",
                    R"("calibration": {"userOffsets": [0, 0, 0, 7, 0]}, "cards": {"chip": "4442"},
                       "chipWindow": {"center": 0, "width": 11})",
                    kCardCpu,
                    {},
                    50,
                    {"Swz;u;4;7"},
                    L"Calibrate fail."},
        // Nothing answers on a printer with the extended offset 200 (stored 73, bit 7): the
        // saved byte and the option word both go back, so the offset still reads 200.
        ContactCase{"NoAnswerRestoresTheExtendedOffset",
                    R"("calibration": {"optionWord": "0x81", "userOffsets": [0, 0, 0, 73, 0]},
                       "chipWindow": {"center": 200, "width": 5})",
                    kCardCpu,
                    {},
                    50,
                    {"Swz;u;4;73", "Ssd;129"},
                    L"Calibrate fail."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibratePageTest, ContactCalibrationSwitchesTheExtendedRangeOffFirst) {
    Install(R"({"model": "Q56", "calibration": {"optionWord": "0x81", "userOffsets": [0, 0, 0, 73, 0],
        "factoryOffsets": [0, 0, 0, 4, 0]}})");
    page.OnCommand(kContactCalibrateButton);
    const std::vector<std::string> frames = Frames({"Dsd", "Ssd", "Dwz", "Swz"});
    // The extended range goes off before the offsets are read, and both offsets are read before
    // the first move, because the scan overwrites the user offset. With bit 7 clear, the positions
    // from -50 to 50 are written as plain signed bytes.
    ASSERT_GE(frames.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 5),
              (std::vector<std::string>{"Dsd", "Ssd;1", "Dwz;u;4", "Dwz;f;4", "Swz;u;4;-50"}));
    // The default window (-10 to 4) around factory 4: answers at -10 and -5 and 0.
    EXPECT_EQ(NumbersOf(page.WorkerOutcome(), key::kAnswers), (std::vector<int>{-10, -5, 0}));
    // 4 + (-10 + 0) / 2 is -1. The answers are relative to the old factory offset, so it has to be
    // added.
    EXPECT_EQ(FactoryOffset(4), 4 + (-10 + 0) / 2);
    EXPECT_EQ(UserOffset(4), 0);
    EXPECT_EQ(State().calibration.optionWord, 0x01u);

    // Reading the contact offset afterwards shows 0.
    ui.boxes.clear();
    EXPECT_EQ(NumberOf(*page.OnCommand(kContactReadButton), key::kOffset), 0);
}

// What the calibration changes is in its journal before each change: the option word before
// the extended range goes off, the offsets before the scan moves the user offset; the journal
// goes once the calibration has ended.
TEST_F(CalibratePageTest, ContactCalibrationJournalsEachChangeBeforeIt) {
    Install(R"({"model": "Q56", "calibration": {"optionWord": "0x81", "userOffsets": [0, 0, 0, 73, 0],
        "factoryOffsets": [0, 0, 0, 4, 0]}})");
    // The file is named after the simulated printer's serial. XDG_STATE_HOME must be set by now,
    // since a path cannot be made from a null getenv result.
    const std::filesystem::path path =
        std::filesystem::path(std::getenv("XDG_STATE_HOME")) / "Halvex/pending/SIM00001.json";
    std::vector<std::string> seen;  // frame: the journal as the printer took it
    // The listener runs as the printer takes a frame, so the file read here is the one that
    // existed at that moment.
    printer->SetListeners(
        [&](const SimFrameRecord& frame) {
            if (frame.text != "Ssd;1" && frame.text != "Swz;u;4;-50") return;
            PendingWork work;
            std::string what;
            // A journal that cannot be parsed goes into seen as text, so the comparison at the end
            // fails and shows the reason.
            if (!ParsePendingWork(test::ReadFile(path.string()), &work, &what)) {
                seen.push_back(frame.text + ": " + what);
                return;
            }
            std::string offsets;
            for (const PendingOffset& o : work.offsets)
                offsets += (o.factory ? " f" : " u") + std::to_string(o.channel) + "=" + std::to_string(o.value);
            seen.push_back(frame.text + ": word " + std::to_string(work.optionWord.value_or(0)) + offsets);
        },
        nullptr, nullptr);
    page.OnCommand(kContactCalibrateButton);
    // The lambda refers to locals of this test, so it is removed before they go out of scope; the
    // printer lives on in the fixture.
    printer->SetListeners(nullptr, nullptr, nullptr);
    // 129, 73 and 4 are the values from before the calibration. At the first frame the journal
    // holds the option word alone, as the offsets have not been read yet; by the first move both
    // offsets have joined it.
    EXPECT_EQ(seen, (std::vector<std::string>{"Ssd;1: word 129", "Swz;u;4;-50: word 129 u4=73 f4=4"}));
    EXPECT_EQ(page.WorkerOutcome().result, kOk);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CalibratePageTest, ContactCalibrationWritesTheReadersLinesForEachPosition) {
    Install(R"({"model": "Q56", "cards": {"chip": "4428"}, "chipWindow": {"center": 50, "width": 1}})");
    page.m_nCardType = kCard4428;
    page.OnCommand(kContactCalibrateButton);
    const std::wstring text = ResultText();
    EXPECT_EQ(text.rfind(L"[-50] ----- => O\n"
                         L"dc_init() return hDev = 1 => O\n"
                         L"dc_Check_4428() return = -16 => O\n"
                         L"dc_exit() return = 0 => O\n"
                         L"[-45] ----- => O\n",
                         0),
              0u)
        << WideToUtf8(text.substr(0, 200));
    EXPECT_NE(text.find(L"[50] ----- => O\ndc_init() return hDev = 21 => O\ndc_Check_4428() return = 0 => O\n"),
              std::wstring::npos);
    const std::vector<std::string> calls = reader->Calls();
    // 21 positions from -50 to 50 with three calls each: open, check and close. The handle grows
    // by one with each Init, so the last position shows hDev = 21.
    ASSERT_EQ(calls.size(), 21u * 3);
    EXPECT_EQ(calls[0], "Init(100,115200)=1");
    EXPECT_EQ(NumbersOf(page.WorkerOutcome(), key::kAnswers), (std::vector<int>{50}));
}

TEST_F(CalibratePageTest, CpuProbeSelectsTheSlotAndResetsTheCard) {
    Install(R"({"model": "Q56", "chipWindow": {"center": -50, "width": 1}})");
    page.OnCommand(kContactCalibrateButton);
    const std::vector<std::string> calls = reader->Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
              (std::vector<std::string>{"Init(100,115200)=1", "SetCpu(12)=0", "CpuReset=0", "Exit=0"}));
    // A CPU card takes four reader calls for a position, but the result box has a line for the
    // reset alone.
    EXPECT_EQ(ResultText().rfind(L"[-50] ----- => O\ndc_cpureset() return = 0 => O\n[-45] ----- => O\n"
                                 L"dc_cpureset() return = -16 => O\n",
                                 0),
              0u);
}

TEST_F(CalibratePageTest, ReaderThatDoesNotOpenFailsEveryPosition) {
    Install(R"({"model": "Q56", "readerConnected": false, "calibration": {"userOffsets": [0, 0, 0, -4, 0]}})");
    page.OnCommand(kContactCalibrateButton);
    // A position where the reader does not open shows its own box and the scan goes on, so 21
    // boxes come before the final one. The saved user offset -4 is still put back.
    std::vector<std::wstring> expected(21, L"Connect to reader fail.");
    expected.push_back(L"Calibrate fail.");
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(ui.boxes[0].caption, L"");
    EXPECT_EQ(ui.boxes[0].icon, MsgIcon::kError);
    EXPECT_EQ(Frames({"Swz"}).back(), "Swz;u;4;-4");
    EXPECT_EQ(UserOffset(4), -4);
}

TEST_F(CalibratePageTest, PrinterLostDuringTheScanEndsItThere) {
    // The printer goes away while the card moves in at -45.
    Install(R"({"model": "Q56", "calibration": {"userOffsets": [0, 0, 0, 6, 0]},
        "faults": [{"type": "disconnect", "frames": 30}]})");
    page.OnCommand(kContactCalibrateButton);
    const PageOutcome& out = page.WorkerOutcome();
    ASSERT_NE(out.Find(key::kAnswers), nullptr);  // the scan reached the printer
    EXPECT_TRUE(NumbersOf(out, key::kAnswers).empty());
    EXPECT_NE(out.result, kOk);
    std::vector<std::wstring> boxes = BoxTexts();
    ASSERT_GE(boxes.size(), 2u);
    // The loss of the printer is told first and the failed calibration after it; the number of
    // boxes before these two is left open.
    EXPECT_EQ(boxes.back(), L"Calibrate fail.");
    EXPECT_EQ(boxes[boxes.size() - 2], L"Printer is not connected!");
    // The bar is filled and the controls come back even when the scan is cut short.
    EXPECT_EQ(ui.progress.back(), (std::pair<int, int>{100, 100}));
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
}

// A calibration that cannot know the station's offsets changes none: the printer lost after
// the card answered at -50 (the scan is only a part of the window), and offsets that could
// not be read first (the new factory offset is the old one plus the centre). The lost printer
// got none of its settings back: the journal stays for the next run to put them back.
TEST_F(CalibratePageTest, ContactCalibrationWithoutTheWholePictureWritesNothing) {
    struct Case {
        const char* name;
        const char* scenario;
        Result result;
        bool journalStays;
    };
    // In the second case the printer still answers apart from the refused read, so no journal is
    // left behind.
    const Case cases[] = {
        {"lost after an answer",
         R"({"model": "Q56", "calibration": {"userOffsets": [0, 0, 0, 6, 0], "factoryOffsets": [0, 0, 0, 5, 0]},
             "chipWindow": {"center": -50, "width": 1}, "faults": [{"type": "disconnect", "frames": 30}]})",
         kErrDeviceNotConnected, true},
        {"factory offset unread",
         R"({"model": "Q56", "calibration": {"userOffsets": [0, 0, 0, 6, 0], "factoryOffsets": [0, 0, 0, 5, 0]},
             "faults": [{"type": "errorWord", "mnemonic": "Dwz", "arg": "f", "word": "CMD ERR", "count": -1}]})",
         0x100A1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's printer is another one with the same serial: a state folder of its own.
        const std::filesystem::path state = std::filesystem::path(std::getenv("XDG_STATE_HOME")) / c.name;
        // Has to come before Install and lasts until the end of this round.
        test::ScopedEnv stateHome("XDG_STATE_HOME", state.string());
        ui.boxes.clear();
        Install(c.scenario);
        page.OnCommand(kContactCalibrateButton);
        const PageOutcome& out = page.WorkerOutcome();
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.Find(key::kCentre), nullptr);
        EXPECT_EQ(BoxTexts().back(), L"Calibrate fail.");
        // The user offset may be written, by the scan or to restore it, so the loop rules out the
        // factory form alone.
        for (const std::string& frame : Frames({"Swz"}))
            EXPECT_EQ(frame.rfind("Swz;f;", 0), std::string::npos) << "the factory offset was written: " << frame;
        EXPECT_EQ(FactoryOffset(4), 5);
        EXPECT_EQ(std::filesystem::exists(state / "Halvex/pending/SIM00001.json"), c.journalStays);
    }
}

struct ContactRefusalCase {
    const char* name;
    const char* scenario;
    const wchar_t* message;
};

void PrintTo(const ContactRefusalCase& c, std::ostream* os) { *os << c.name; }

class ContactRefusalTest : public CalibratePageTest, public ::testing::WithParamInterface<ContactRefusalCase> {};

TEST_P(ContactRefusalTest, StartsNothing) {
    const ContactRefusalCase& c = GetParam();
    Install(c.scenario);
    PageOutcome out = *page.OnCommand(kContactCalibrateButton);
    EXPECT_NE(out.result, kOk);
    EXPECT_NE(out.Find(key::kAnswers), nullptr);  // it reached the printer: no answers
    // Module and status are checked before the option word or an offset is written, so a refusal
    // leaves nothing to put back.
    EXPECT_TRUE(Frames({"Swz", "DKd", "Ssd"}).empty());
    EXPECT_TRUE(reader->Calls().empty());
    ExpectOneBox(c.message, L"Error", MsgIcon::kError);
    EXPECT_TRUE(ui.enabled.empty());  // no worker started
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContactRefusalTest,
    ::testing::Values(
        ContactRefusalCase{"NoModule", R"({"model": "Q56", "modules": 5})", L"Please install smart card module."},
        ContactRefusalCase{"CoverOpen", R"({"model": "Q56", "status": {"coverOpen": true}})", L"Cover open"},
        // A printer that does not answer the module query has not said that the
        // module is missing.
        ContactRefusalCase{"ModuleQueryRefused",
                           R"({"model": "Q56", "faults": [{"type": "errorWord", "mnemonic": "Dzt",
                                             "word": "CMD ERR", "count": -1}]})",
                           L"The firmware command is not supported."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Buttons refused while a worker runs -------------------------------------------------------------

using HeldWorkerTest = CalibrateFixture<HeldWorkerUi>;

TEST_F(HeldWorkerTest, VoltageAndStationButtonsAreRefusedWhileTheCalibrationRuns) {
    Install(R"({"model": "Q56"})");
    std::vector<PageOutcome> told;  // what a recorder of results would be given
    page.SetOutcomeListener([&](const PageOutcome& out) { told.push_back(out); });
    PageOutcome start = *page.OnCommand(kContactCalibrateButton);
    ASSERT_TRUE(ui.Holding());
    // Started only: the calibration's outcome comes when its worker ends.
    EXPECT_EQ(start.result, kOk);
    EXPECT_TRUE(start.messages.empty());
    EXPECT_EQ(start.Find(key::kCentre), nullptr);
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(page.IsWorkerRunning());
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false}));
    // From here the log must stay empty until Finish(), which shows that the refusals come before
    // any frame.
    printer->ClearLog();

    for (int button : {kVoltageDownButton, kVoltageUpButton, kContactlessReadButton, kContactlessWriteButton,
                       kContactReadButton, kContactWriteButton}) {
        SCOPED_TRACE(button);
        ui.boxes.clear();
        PageOutcome out = *page.OnCommand(button);
        EXPECT_TRUE(out.refused);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, L"Please wait until the running test has finished.");
    }
    EXPECT_TRUE(Frames().empty());
    // Still the single false: a refusal must not switch the controls on while the worker holds
    // them off.
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false}));

    ui.boxes.clear();
    ui.Finish();
    EXPECT_FALSE(page.IsWorkerRunning());
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
    // Each refusal was told, then the calibration once, as its worker ended.
    ASSERT_EQ(told.size(), 7u);
    // Six refusals came first, one for each button in the loop. The calibration's start was not
    // told, so its end makes the seventh.
    for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(told[i].refused) << i;
    EXPECT_EQ(told.back().result, kOk);
    EXPECT_EQ(NumberOf(told.back(), key::kCentre), NumberOf(page.WorkerOutcome(), key::kCentre));
    // Two missing centres would also compare equal, hence the separate check that there is one.
    EXPECT_TRUE(NumberOf(told.back(), key::kCentre).has_value());
    ui.boxes.clear();
    // A button that was refused above now runs, as the page no longer counts a worker as running.
    EXPECT_FALSE(page.OnCommand(kContactReadButton)->refused);
    EXPECT_TRUE(ui.boxes.empty());
}

// A worker that has ended before its button returns (a console's, a test's) gives the
// button's outcome; either way whatever records results is told each button once.
TEST_F(CalibratePageTest, EachButtonTellsItsOutcomeOnce) {
    Install(R"({"model": "Q56"})");
    std::vector<PageOutcome> told;
    page.SetOutcomeListener([&](const PageOutcome& out) { told.push_back(out); });
    for (int button : {kContactCalibrateButton, kPrintChartButton, kReadMotorsButton, kApplyOffsetsButton}) {
        SCOPED_TRACE(button);
        told.clear();
        const PageOutcome out = *page.OnCommand(button);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].result, out.result);
        EXPECT_EQ(told[0].messages, out.messages);
        // The sizes come first, since the loop indexes both lists with one counter; it compares
        // the keys and not the values.
        ASSERT_EQ(told[0].values.size(), out.values.size());
        for (size_t i = 0; i < out.values.size(); ++i) EXPECT_EQ(told[0].values[i].key, out.values[i].key);
    }
    told.clear();
    EXPECT_FALSE(page.OnCommand(kContactEdit).has_value());  // a field, not a button
    EXPECT_TRUE(told.empty());
}

// --- Ribbon LED ---------------------------------------------------------------------------------------

TEST_F(CalibratePageTest, RibbonLedOnARetransferPrinterDoesNotAskForTheRibbon) {
    Install(R"({"model": "G250"})");
    PageOutcome out = *page.OnCommand(kRibbonLedButton);
    EXPECT_EQ(out.result, kOk);
    EXPECT_TRUE(ui.boxes.empty()) << WideToUtf8(ui.boxes.front().text);
    // The two Ksd frames enclose the Dg and Dda reads, so the second has to be sent however the
    // calibration ends. RibbonLedOutsideTheWindowFailsWithoutReadingTheDacs checks this for a
    // failure.
    EXPECT_EQ(Frames({"Ts", "Ksd", "Dg", "Dda"}),
              (std::vector<std::string>{"Ts;0;0", "Ksd;0;k", "Dg;7", "Dg;8", "Dg;9", "Dda;5", "Dda;6", "Ksd;0;g"}));
    EXPECT_EQ(ResultText(), L"Calibrate Ribbon LED => O\nRibbon LED value = (198, 203) => O\n");
    EXPECT_EQ(ui.fields[kRibbonLedValues], L"198, 203");
    EXPECT_EQ(NumbersOf(out, key::kLedValues), (std::vector<int>{198, 203}));
    EXPECT_EQ(page.m_nLedDac5, 87);
    EXPECT_EQ(page.m_nLedDac6, 91);
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
}

TEST_F(CalibratePageTest, RibbonLedAsksForTheRibbonToBeTakenOffAndStopsOnCancel) {
    Install(R"({"model": "Q56"})");
    // Answers for the boxes in the order they appear. Cancel ends the button with kErrCancelled
    // before the calibration frame Ts, and as no worker has started the controls are not touched.
    ui.answers = {MsgAnswer::kCancel};
    PageOutcome out = *page.OnCommand(kRibbonLedButton);
    EXPECT_EQ(out.result, kErrCancelled);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, L"Please take off ribbon!");
    EXPECT_EQ(ui.boxes[0].buttons, MsgButtons::kRetryCancel);
    EXPECT_TRUE(Frames({"Ts", "Ksd"}).empty());
    EXPECT_TRUE(ui.enabled.empty());
}

TEST_F(CalibratePageTest, RibbonLedAsksForTheCoverFirst) {
    // On this retransfer model the ribbon is not asked for, so the one box expected can be the
    // door prompt alone.
    Install(R"({"model": "G250", "status": {"coverOpen": true}})");
    ui.answers = {MsgAnswer::kCancel};
    PageOutcome out = *page.OnCommand(kRibbonLedButton);
    EXPECT_EQ(out.result, kErrCancelled);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, L"Please close door!");
    EXPECT_TRUE(Frames({"Ts", "Ksd"}).empty());
}

TEST_F(CalibratePageTest, RibbonLedOutsideTheWindowFailsWithoutReadingTheDacs) {
    Install(R"({"model": "Q56", "ribbon": {"installed": false}, "calibration": {"ledCalibrationFails": true}})");
    PageOutcome out = *page.OnCommand(kRibbonLedButton);
    // A result outside the window still shows both values, here 176 and 224, but skips the two Dda
    // reads. The closing Ksd;0;g goes out as after a success.
    EXPECT_EQ(out.result, kErrRibbonLedOutOfWindow);
    EXPECT_EQ(Frames({"Dda"}), std::vector<std::string>{});
    EXPECT_EQ(ui.fields[kRibbonLedValues], L"176, 224");
    const std::wstring text = ResultText();
    EXPECT_EQ(text.rfind(L"Calibrate Ribbon LED => O\nRibbon LED value = (176, 224) => X (", 0), 0u)
        << WideToUtf8(text);
    EXPECT_EQ(Frames({"Ksd"}).back(), "Ksd;0;g");
    EXPECT_TRUE(ui.boxes.empty());
}

// --- Print head renewal ------------------------------------------------------------------------------

TEST_F(CalibratePageTest, RenewPrintHeadWritesTheCodeAndTheDacOfItsResistance) {
    Install(R"({"model": "Q56", "calibration": {"dac": 10}})");
    // The stored serial drops the leading NCK and joins the resistance with a hyphen in place of
    // the blank and the R: 1X-23456-7890-3200. The same 3200 picks the DAC value from the model's
    // head table.
    page.m_strBarcode = L"NCK 1X-23456-7890 R3200";
    PageOutcome out = *page.OnCommand(kRenewHeadButton);
    EXPECT_EQ(out.result, kOk);
    const int dac = DacForResistance(PrintHeadTableForModel(4), 3200);
    ASSERT_EQ(NumberOf(out, key::kDac), dac);
    const std::vector<std::string> writes = Frames({"Xxl", "Tda", "Xnvr"});
    // The serial goes first, then the DAC value is set and stored.
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[0], "Xxl;t;1X-23456-7890-3200");
    EXPECT_EQ(writes[1], "Tda;7;" + std::to_string(dac));
    EXPECT_EQ(writes[2], "Xnvr;51;" + std::to_string(dac));
    EXPECT_EQ(State().identity.headSerial, "1X-23456-7890-3200");
    EXPECT_EQ(ResultText(), L"Write TPH Serial Number => O\nWrite DAC Value => O\n");
    ExpectOneBox(L"Apply new print head OK.", L"Notice", MsgIcon::kInformation);
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
}

// --- Test chart ----------------------------------------------------------------------------------------

TEST_F(CalibratePageTest, TestChartPrintsOnceThePrinterIsReady) {
    Install(R"({"model": "Q56"})");
    PageOutcome out = *page.OnCommand(kPrintChartButton);
    // 4 is the Q56's number in the model table; the job model follows the connected printer.
    EXPECT_EQ(page.m_nJobModel, 4);
    EXPECT_EQ(out.result, kOk);
    EXPECT_EQ(page.WorkerOutcome().result, kOk);
    EXPECT_TRUE(ui.boxes.empty()) << WideToUtf8(ui.boxes.front().text);
    EXPECT_FALSE(Frames({"Xzl"}).empty());
    EXPECT_EQ(State().counters.prints, 1);
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
}

TEST_F(CalibratePageTest, TestChartOnARewritePrinterWantsNoRibbon) {
    // The prompt names the colour ribbon, but only a printer without one satisfies it: this
    // one reports a YMCKO ribbon.
    Install(R"({"model": "Q56R", "faults": [{"type": "reply", "mnemonic": "Ds", "arg": "2", "text": "YMCKO",
        "count": -1}]})");
    // Retry makes the page look at the ribbon again and, as the fault keeps answering YMCKO, ask
    // again; Cancel then ends the worker. Two answers therefore give two boxes, and neither a task
    // nor a print is started.
    ui.answers = {MsgAnswer::kRetry, MsgAnswer::kCancel};
    page.OnCommand(kPrintChartButton);
    EXPECT_EQ(page.WorkerOutcome().result, kErrCancelled);
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"Please put in YMCKO ribbon!", L"Please put in YMCKO ribbon!"}));
    EXPECT_TRUE(Frames({"Xzl", "Rk"}).empty());
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
}

TEST_F(CalibratePageTest, TestChartShowsThePrinterStatusAndStartsNothing) {
    Install(R"({"model": "Q56", "status": {"coverOpen": true}})");
    // The status is checked before the worker starts, so unlike with the ribbon prompt the
    // controls stay untouched.
    PageOutcome out = *page.OnCommand(kPrintChartButton);
    EXPECT_NE(out.result, kOk);
    EXPECT_EQ(out.resultText, L"Cover open");
    ExpectOneBox(L"Cover open", L"Error", MsgIcon::kError);
    EXPECT_TRUE(Frames({"Xzl", "Rk"}).empty());
    EXPECT_TRUE(ui.enabled.empty());  // no worker started
}

}  // namespace
}  // namespace halvex
