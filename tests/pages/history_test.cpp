// The service history at the workflow level: the record a page operation leaves (its name,
// arguments, printer and figures, before and after for a write), the file it goes to, the
// reader's handling of a torn last line, appends from two processes at once, a history that
// cannot be written, and the magnetic batch's summary of the other coercivity.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "models/models.h"
#include "pages/calibrate_page.h"
#include "support/direct_page_fixture.h"
#include "pages/history.h"
#include "pages/history_recorder.h"
#include "pages/mag_stripe.h"
#include "pages/module_page.h"
#include "platform/state_files.h"
#include "support/test_support.h"
#include "platform/text.h"

namespace halvex {
namespace {

using test::DirectPageTest;

// A page whose outcomes go to a history in a private state folder, as a front end sets it up.
template <class Page>
class RecordedPageTest : public DirectPageTest<Page> {
protected:
    RecordedPageTest() { recorder.Attach(this->page); }

    std::vector<HistoryRecord> Records(const std::wstring& serial = L"SIM00001") {
        const HistoryRead read = ReadPrinterHistory(serial);
        EXPECT_TRUE(read.warnings.empty());
        return read.records;
    }

    test::TempFolder state;
    test::ScopedEnv stateHome{"XDG_STATE_HOME", state.Path().string()};
    std::vector<std::wstring> warnings;
    HistoryRecorder recorder{"cli", [this](const std::wstring& text) { warnings.push_back(text); }};
};

using CalibrateHistoryTest = RecordedPageTest<CalibratePage>;

TEST_F(CalibrateHistoryTest, AnOffsetChangeKeepsItsArgumentsAndTheOffsetsBeforeAndAfter) {
    Install(R"({"model": "Q56", "calibration": {"userOffsets": [1, 2, 3, 0, 0]}})");
    page.m_nL = 2, page.m_nT = -3, page.m_nS = 4;
    ASSERT_EQ(page.OnCommand(calib::kApplyOffsetsButton)->result, kOk);

    const std::vector<HistoryRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    const HistoryRecord& r = records[0];
    EXPECT_EQ(r.operation, "calibrate.offsets.apply");
    EXPECT_EQ(r.frontEnd, "cli");
    EXPECT_EQ(r.serial, L"SIM00001");
    EXPECT_EQ(r.modelNumber, model::kQ56);
    EXPECT_FALSE(r.model.empty());
    // The history keeps a record's keys in JSON's order.
    EXPECT_EQ(r.arguments, (OutcomeValue::Record{{"l", 2}, {"s", 4}, {"t", -3}}));
    ASSERT_TRUE(r.Figure("offsets_before"));
    EXPECT_EQ(*r.Figure("offsets_before"), (OutcomeValue::List{1, 2, 3}));
    EXPECT_EQ(*r.Figure("offsets_after"), (OutcomeValue::List{3, 1, 7}));
    EXPECT_EQ(r.time.size(), 20u);  // 2024-05-01T10:20:30Z
    EXPECT_EQ(r.time.back(), 'Z');
    EXPECT_TRUE(warnings.empty());
}

TEST_F(CalibrateHistoryTest, AVoltageStepKeepsTheDacAndVoltageBeforeAndAfter) {
    Install(R"({"model": "Q56", "calibration": {"dac": 100}})");
    ASSERT_EQ(page.OnCommand(calib::kVoltageUpButton)->result, kOk);
    const std::vector<HistoryRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].operation, "calibrate.head_voltage.raise");
    EXPECT_EQ(records[0].Number("dac_before"), 100);
    EXPECT_EQ(records[0].Number("dac_after"), 97);
    EXPECT_GT(records[0].Number("voltage_after").value_or(0), records[0].Number("voltage_before").value_or(0));
}

TEST_F(CalibrateHistoryTest, OperationsThatReachNoPrinterOrOnlyReadAreNotKept) {
    // No printer: nothing reached one.
    page.OnCommand(calib::kApplyOffsetsButton);
    InstallModel("Q56");
    // A value out of range is refused before anything is sent; the station read only reads.
    page.m_nL = 99;
    page.OnCommand(calib::kApplyOffsetsButton);
    page.OnCommand(calib::kContactReadButton);
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(warnings.empty());
}

TEST_F(CalibrateHistoryTest, TheSerialIsReadOncePerPrinterAndGoesToItsFile) {
    InstallModel("Q56");
    page.OnCommand(calib::kResetOffsetsButton);
    page.OnCommand(calib::kResetOffsetsButton);
    EXPECT_EQ(test::Count(printer->FrameTexts(), "Dxl;p"), 1u);
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(CalibrateHistoryTest, AnUnwritableHistoryLeavesTheOperationWorkingAndIsToldOnce) {
    // The state folder lies under a regular file: no folder can be made there (root or not).
    test::WriteFile(state / "file", "x");
    test::ScopedEnv blocked("XDG_STATE_HOME", state / "file/state");
    InstallModel("Q56");
    for (int i = 0; i < 2; ++i) {
        const std::optional<PageOutcome> out = page.OnCommand(calib::kResetOffsetsButton);
        EXPECT_EQ(out->result, kOk);
    }
    EXPECT_EQ(test::Count(printer->FrameTexts(), "Swz;u;1;0"), 2u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(L"The service history is not being kept: "), std::wstring::npos);
    EXPECT_NE(warnings[0].find(L"file/state"), std::wstring::npos) << WideToUtf8(warnings[0]);
}

using AdfHistoryTest = RecordedPageTest<ModuleCheckPage>;

TEST_F(AdfHistoryTest, TheAdfTestIsOneRecordWithItsCards) {
    InstallModel("G250");  // a retransfer printer: no ribbon to take out first
    page.StartAdfTest(3);
    const std::vector<HistoryRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);  // the start itself is no record
    EXPECT_EQ(records[0].operation, "module.adf_test");
    EXPECT_EQ(*records[0].Argument("cards"), OutcomeValue(3));
    const OutcomeValue* cards = records[0].Figure("cards");
    ASSERT_TRUE(cards && cards->As<OutcomeValue::List>());
    EXPECT_EQ(cards->As<OutcomeValue::List>()->size(), 3u);
}

// --- The file, the line and the reader ---------------------------------------------------------

TEST(HistoryFile, TheSerialBecomesASafeFileNameAndNoSerialNamesTheModel) {
    const struct {
        std::wstring serial, model;
        std::string name;
    } cases[] = {
        {L"SIM00001", L"Q56", "SIM00001.jsonl"}, {L"../../etc/passwd", L"Q56", "______etc_passwd.jsonl"},
        {L"A/B\\C:D", L"Q56", "A_B_C_D.jsonl"},  {L"", L"Halvex Q56", "unknown-Halvex Q56.jsonl"},
        {L"", L"../x", "unknown-___x.jsonl"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryFileName(c.serial, c.model), c.name) << WideToUtf8(c.serial);
        EXPECT_EQ(HistoryFileName(c.serial, c.model).find('/'), std::string::npos);
    }
}

HistoryRecord SampleRecord(int n) {
    HistoryRecord r;
    r.time = "2024-05-01T10:20:3" + std::to_string(n % 10) + "Z";
    r.version = "1.2.3";
    r.frontEnd = "window";
    r.model = L"Halvex Q56";
    r.modelNumber = 3;
    r.serial = L"SN<1>";
    r.operation = "calibrate.offsets.apply";
    r.arguments = {{"l", n}, {"t", -3}};
    r.result = n == 0 ? Result{kOk} : Result{0x11006};
    r.resultText = L"Encoding magnetic stripe fail!";
    r.figures = {{"offsets_before", OutcomeValue::List{1, 2, 3}},
                 {"voltage", 16.95},
                 {"verdict", L"PASS"},
                 {"cards", OutcomeValue::List{OutcomeValue::Record{{"card", 1}, {"grade", L"W2"}}}}};
    return r;
}

TEST(HistoryFile, ALineReadsBackAsTheSameRecord) {
    const HistoryRecord r = SampleRecord(1);
    const std::string line = HistoryLine(r);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const std::optional<HistoryRecord> back = ParseHistoryLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(HistoryLine(*back), line);
    EXPECT_EQ(back->result, 0x11006u);
    EXPECT_EQ(back->Number("voltage"), 16.95);
}

TEST(HistoryFile, ATornLastLineIsSkippedWithAWarningAndHidesNothingBeforeIt) {
    test::TempFolder folder;
    const std::string path = folder / "SN.jsonl";
    const std::string whole = HistoryLine(SampleRecord(0)) + "\n" + HistoryLine(SampleRecord(1)) + "\n";
    const std::string third = HistoryLine(SampleRecord(2));
    test::WriteFile(path, whole + third.substr(0, third.size() / 2));
    HistoryRead read = ReadHistoryFile(path);
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[1].Number("l"), 1);
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find("line 3 is torn"), std::string::npos) << read.warnings[0];

    // A damaged line inside the file is reported too, and the records after it stay.
    test::WriteFile(path, "{not json\n" + whole);
    read = ReadHistoryFile(path);
    EXPECT_EQ(read.records.size(), 2u);
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find("line 1 is no record"), std::string::npos) << read.warnings[0];
}

TEST(HistoryFile, TwoProcessesAppendingAtOnceNeverInterleaveTheirLines) {
    test::TempFolder state;
    test::ScopedEnv stateHome("XDG_STATE_HOME", state.Path().string());
    constexpr int kLines = 300;
    // Long records (several pipe and page sizes), so an interleaved write would show.
    auto writer = [](char fill) {
        HistoryRecord r = SampleRecord(0);
        r.serial = L"SHARED";
        r.resultText = std::wstring(12000, static_cast<wchar_t>(fill));
        for (int i = 0; i < kLines; ++i)
            if (!AppendHistoryRecord(r, nullptr)) return 1;
        return 0;
    };
    std::vector<pid_t> children;
    for (char fill : {'a', 'b'}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) ::_exit(writer(fill));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const HistoryRead read = ReadPrinterHistory(L"SHARED");
    EXPECT_TRUE(read.warnings.empty()) << read.warnings.front();
    ASSERT_EQ(read.records.size(), 2u * kLines);
    int a = 0;
    for (const HistoryRecord& r : read.records) {
        ASSERT_EQ(r.resultText.size(), 12000u);
        const wchar_t fill = r.resultText[0];
        EXPECT_EQ(r.resultText.find_first_not_of(fill), std::wstring::npos);
        a += fill == L'a';
    }
    EXPECT_EQ(a, kLines);
}

// --- The magnetic batch's summary of the other coercivity ---------------------------------------

using MagHistoryTest = RecordedPageTest<MagStripePage>;

std::string ServiceLogOf(const PageOutcome& out) { return test::ReadFile(WideToUtf8(out.Text("service_log"))); }

TEST_F(MagHistoryTest, AHiCoSummaryTakesTheLoCoBlockFromTheHistoryOrSaysNotTested) {
    MagStripePage::ForgetRunStats();
    page.m_nextSeed = 7;
    page.m_data.batchCount = 2;
    InstallModel("Q56");
    // Never tested at Lo-Co: not a failure.
    PageOutcome out = page.OnBtnStart();
    std::string log = ServiceLogOf(out);
    EXPECT_NE(log.find("[Lo-Co] W1 = 0, W2 = 0, NG = 0. [OK1 = 0.0%, OK2 = 0.0%]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Result] not tested. Success rate = 0.0%\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("FAIL"), std::string::npos) << log;

    // A Lo-Co batch of this printer in the history, from another run of the tool.
    HistoryRecord loCo;
    loCo.time = "2024-04-01T09:00:00Z";
    loCo.serial = L"SIM00001";
    loCo.operation = "mag.batch";
    loCo.arguments = {{"coercivity", L"low"}, {"cards", 20}};
    loCo.figures = {{"verdict", L"FAIL"}, {"w1", 18},           {"w2", 1}, {"ng", 1}, {"ok1", 0.9},
                    {"ok2", 0.95},        {"cards_counted", 20}};
    ASSERT_TRUE(AppendHistoryRecord(loCo, nullptr));
    MagStripePage::ForgetRunStats();
    out = page.OnBtnStart();
    log = test::MaskTimes(ServiceLogOf(out));
    EXPECT_NE(
        log.find(
            "[Lo-Co] W1 = 18, W2 = 1, NG = 1. [OK1 = 90.0%, OK2 = 95.0%]\n[T] [Result] FAIL. Success rate = 95.0%"),
        std::string::npos)
        << log;
}

}  // namespace
}  // namespace halvex
