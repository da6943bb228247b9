// The window's side of the service history: an operation of a page leaves the same record as
// the same operation of halvex-fix (but for the front end), a history that cannot be written is
// told once while the operations go on, and "Service report…" writes the report of the
// connected printer and opens it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "localization/language_choice.h"
#include "pages/calibrate_page.h"
#include "pages/history.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "ui/dlg_calibrate.h"
#include "ui/dlg_common.h"
#include "ui/fix_tool_dlg.h"
#include "ui/fix_tool_globals.h"
#include "ui/service_report_action.h"
#include "ui_support.h"

namespace halvex {
namespace {

using namespace calib;

// Clicks the window's widgets and runs the service report against a simulated printer, then reads
// back what was left on disk. The fixture gives each test its own state folder through
// XDG_STATE_HOME, a virtual clock and one printer built from this scenario. The history is looked
// up by serial, so the serial here and the one in Records() must stay the same. Message boxes are
// modal, so a BoxAnswerer has to exist before the click that brings one up. One test repeats its
// operation in a child process that inherits the state folder, so both records end up in the same
// history.
constexpr char kScenario[] =
    R"({"model": "Q56", "serial": "SIM00077", "calibration": {"userOffsets": [1, 2, 3, 0, 0]}})";

using test::ProcessUntil;

// A record's line without its time and front end, which differ between two runs.
std::string Comparable(HistoryRecord record) {
    record.time.clear();
    record.frontEnd.clear();
    return HistoryLine(record);
}

class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_wLanguage = kLanguageEnglish;
        ASSERT_TRUE(state_.isValid());
        SimScenario scenario;
        std::string error;
        ASSERT_TRUE(ParseSimScenario(kScenario, &scenario, &error)) << error;
        // Built here and held in an optional so that a test can take the printer away with
        // reset(); printer_ points into it and must not be used after that.
        sim_.emplace();
        printer_ = &sim_->Add(scenario);
    }
    void TearDown() override {
        // The page goes first, while the simulated printer it works with still exists.
        page_.reset();
        sim_.reset();
    }

    void MakeCalibratePage() {
        page_.emplace();
        page_->OnInitDialog();
        // The spy listens before show(), so a first read that ends quickly is still counted.
        // Waiting for it keeps the page's own reads apart from the operation a test starts next.
        QSignalSpy firstReads(&*page_, &CDlgCalibrate::FirstReadsDone);
        page_->show();
        ASSERT_TRUE(ProcessUntil([&] { return firstReads.count() == 1; }));
    }
    // The three values are steps added to the offsets the printer holds, not new offsets: with 1
    // stored, applying l = 1 twice writes 2 and then 3.
    void ApplyOffsets(int l, int t, int s) {
        page_->Ui().ControlAs<QSpinBox>(kLSpin)->setValue(l);
        page_->Ui().ControlAs<QSpinBox>(kTSpin)->setValue(t);
        page_->Ui().ControlAs<QSpinBox>(kSSpin)->setValue(s);
        page_->Ui().ControlAs<QPushButton>(kApplyOffsetsButton)->click();
    }
    std::vector<HistoryRecord> Records() {
        const HistoryRead read = ReadPrinterHistory(L"SIM00077");
        EXPECT_TRUE(read.warnings.empty());
        return read.records;
    }

    QTemporaryDir state_;
    // Declared after state_ because its initializer needs the folder's path, and members are
    // initialised in the order of their declaration.
    test::ScopedEnv stateHome_{"XDG_STATE_HOME", state_.filePath("state").toStdString()};
    VirtualClock clock_;
    ScopedClock scopedClock_{clock_};
    std::optional<SimEnvironment> sim_;
    SimPrinter* printer_ = nullptr;
    std::optional<CDlgCalibrate> page_;
};

TEST_F(HistoryWindowTest, TheWindowAndTheCommandLineRecordAnOperationAlike) {
    MakeCalibratePage();
    {
        test::BoxAnswerer answerer(QMessageBox::Ok);
        ApplyOffsets(2, -3, 4);
        ASSERT_EQ(answerer.Seen().size(), 1u);
    }
    // The same operation on the same printer, typed on the command line.
    const QString scenario = state_.filePath("scenario.json");
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kScenario);
    file.close();
    QDir(state_.path()).mkpath("empty");
    QProcess cli;
    // The copied environment carries the fixture's XDG_STATE_HOME, which is how the child's record
    // gets into the history read below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVEX_SIM_VIRTUAL_CLOCK", "1");
    env.insert("HALVEX_SYSFS_ROOT", state_.filePath("empty"));
    env.insert("HALVEX_DEV_ROOT", state_.filePath("empty"));
    cli.setProcessEnvironment(env);
    // The child simulates a printer of its own from the scenario file, so it starts from offsets
    // 1, 2, 3 again and not from what the window has just written. Without that the two records
    // could not be equal.
    cli.start(HALVEX_FIX_PATH,
              {"--simulate", "--scenario", scenario, "--lang", "en", "--log-dir", state_.filePath("logs"), "calibrate",
               "position", "apply", "--l", "2", "--t", "-3", "--s", "4"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    const std::vector<HistoryRecord> records = Records();
    // Exactly two, the older first: the reads the page made when it was shown leave no record.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].frontEnd, "window");
    EXPECT_EQ(records[1].frontEnd, "cli");
    EXPECT_EQ(records[0].operation, "calibrate.offsets.apply");
    EXPECT_EQ(Comparable(records[0]), Comparable(records[1]));
}

TEST_F(HistoryWindowTest, AnUnwritableHistoryIsToldOnceAndTheOperationsGoOn) {
    // A plain file stands where a folder would be needed, so "plain/state" cannot be created
    // whatever rights the test runs with.
    QFile plain(state_.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    test::ScopedEnv blocked("XDG_STATE_HOME", state_.filePath("plain/state").toStdString());
    MakeCalibratePage();
    // Drops the frames of the page's first reads, so the counts at the end cover the two
    // operations alone.
    printer_->ClearLog();
    test::BoxAnswerer answerer(QMessageBox::Ok);
    ApplyOffsets(1, 0, 0);
    ApplyOffsets(1, 0, 0);
    ASSERT_TRUE(ProcessUntil([&] { return answerer.Seen().size() >= 3; }));
    // Three boxes are expected; handling events a little longer gives a wrong fourth one, such as
    // a second warning, the time to appear.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Two "Apply OK." boxes and one warning, which names where the history could not go.
    int warnings = 0, applied = 0;
    for (const test::SeenBox& box : answerer.Seen()) {
        warnings += box.text.startsWith("The service history is not being kept: ");
        applied += box.text == "Apply OK.";
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(applied, 2);
    EXPECT_TRUE(CDlgCommon::History().Warned());
    const auto frames = printer_->FrameTexts();
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "Swz;u;1;2"), 1);  // 1 + 1, then 2 + 1
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "Swz;u;1;3"), 1);
}

TEST_F(HistoryWindowTest, TheServiceReportItemWritesTheReportOfTheConnectedPrinterAndOpensIt) {
    CFixToolDlg window;
    QAction* item = window.SystemMenuItem(CFixToolDlg::kIdmServiceReport);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QString::fromUtf8("Service report…"));

    QString proposed;
    QUrl opened;
    const QString chosen = state_.filePath("report.html");
    // These steps take the place of asking for a file name and of opening the report: the first
    // gets the proposed name and returns the path to write, the second receives the address to
    // open.
    const ServiceReportSteps steps{[&](const QString& name) {
                                       proposed = name;
                                       return chosen;
                                   },
                                   [&](const QUrl& url) { opened = url; }};
    EXPECT_EQ(WriteServiceReport(&window, steps), chosen);
    EXPECT_TRUE(proposed.startsWith("halvex-report-SIM00077-")) << proposed.toStdString();
    EXPECT_EQ(opened, QUrl::fromLocalFile(chosen));
    QFile written(chosen);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::string html = written.readAll().toStdString();
    EXPECT_NE(html.find("<h1>Service report</h1>"), std::string::npos);
    EXPECT_NE(html.find("SIM00077"), std::string::npos);
    // Its reading is a visit's: kept in the history like the information tab's.
    const std::vector<HistoryRecord> records = Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().operation, "info.read");
    EXPECT_EQ(records.back().frontEnd, "window");

    // Without a printer nothing is written.
    sim_.reset();
    test::BoxAnswerer answerer(QMessageBox::Ok);
    // Forgets the address of the first report, so that an empty one below proves that nothing was
    // opened this time.
    opened.clear();
    EXPECT_TRUE(WriteServiceReport(&window, steps).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Printer is not connected!");
}

}  // namespace
}  // namespace halvex
