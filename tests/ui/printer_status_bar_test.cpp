// The main window's printer status bar: polling only while no page operation runs (against the
// in-process simulated printer), and against the simulator daemon the printers plugged in and
// out while the window is open, an unplug in the middle of an ADF test, and the choice between
// two printers that every page (the information page first) then works with.
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "localization/language_choice.h"
#include "models/models.h"
#include "platform/clock.h"
#include "sim/daemon_process.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "ui/controls/edit_list_ctrl.h"
#include "ui/dlg_module_check.h"
#include "ui/dlg_printer_info.h"
#include "ui/fix_tool_dlg.h"
#include "ui/fix_tool_globals.h"
#include "ui/page_tab_ctrl.h"
#include "ui/printer_status_bar.h"
#include "ui/settings_menu.h"
#include "ui_support.h"

namespace halvex {
namespace {

// Handles events until done says so or ms of real time have passed; the time it took, or -1.
qint64 MsUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return timer.elapsed();
}

// Answers the ADF test's start prompt with OK and every other box (a card's failure) with Cancel.
test::ModalHandler OkThenCancel(std::vector<QString>* failures) {
    return test::ModalHandler([failures](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return;
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) return ok->click();
        failures->push_back(box->text());
        box->button(QMessageBox::Cancel)->click();
    });
}

// The program runs its window modal: a box of a page is then not the only modal window.
void ShowAsTheProgramDoes(CFixToolDlg& dlg) {
    dlg.setModal(true);
    dlg.show();
}

LiveState ShownState(const CPrinterStatusBar& bar) {
    return bar.Shown() ? bar.Shown()->State() : static_cast<LiveState>(-1);
}

TEST(PrinterStatusBarPolls, NeverBetweenTheCommandsOfAnOperation) {
    g_wLanguage = kLanguageEnglish;
    VirtualClock clock;
    ScopedClock scoped(clock);
    SimEnvironment sim;
    SimScenario scenario = SimScenario::ForModel(model::kG250);
    SimPrinter& printer = sim.Add(scenario);
    // Which thread sent each frame: the page's worker or the window's (the status bar).
    std::mutex mutex;
    std::vector<std::pair<std::thread::id, std::string>> frames;
    printer.SetListeners(
        [&](const SimFrameRecord& f) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.emplace_back(std::this_thread::get_id(), f.text);
        },
        nullptr, nullptr);
    CFixToolDlg dlg;
    ShowAsTheProgramDoes(dlg);
    CPrinterStatusBar& bar = *dlg.StatusBar();
    auto& module = *qobject_cast<CDlgModuleCheck*>(dlg.TabCtrl()->Page(2));
    module.Ui().ControlAs<QSpinBox>(module_ids::kCount)->setValue(5);
    std::vector<QString> failures;
    test::ModalHandler answers = OkThenCancel(&failures);
    QSignalSpy done(&module, &CDlgCommon::WorkerDone);
    module.Ui().ControlAs<QPushButton>(module_ids::kAdfTest)->click();
    bar.ChoosePrinter(L"SIM00001");  // the running test keeps its printer
    EXPECT_EQ(bar.ChosenSerial(), L"");
    EXPECT_EQ(module.Page().m_strSerial, L"");
    // The bar tries to read the status again and again while the test runs.
    int tries = 0;
    while (done.isEmpty() && tries < 100000) {
        bar.PollStatus();
        ++tries;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    ASSERT_FALSE(done.isEmpty());
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(module.Page().WorkerOutcome().Number("passed"), 5);
    EXPECT_GT(tries, 0);

    // Idle again: the bar's reading goes out now.
    bar.PollStatus();
    EXPECT_EQ(ShownState(bar), LiveState::kReady);
    printer.SetListeners(nullptr, nullptr, nullptr);

    const std::thread::id window = std::this_thread::get_id();
    size_t first = frames.size(), last = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].first != window) first = std::min(first, i), last = i;
    ASSERT_LT(first, frames.size());
    for (size_t i = first; i <= last; ++i)
        EXPECT_NE(frames[i].first, window) << "frame " << i << " " << frames[i].second << " came from the window";
    EXPECT_EQ(frames.back().first, window);  // the reading after the test
    EXPECT_EQ(frames.back().second, "Dzt");
}

// The window on printers of the simulator daemon, in real time (a child process serves them).
class StatusBarDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef HALVEX_PRINTER_SIM
        GTEST_SKIP() << "halvex-printer-sim is not built";
#endif
        g_wLanguage = kLanguageEnglish;
    }

    bool Start(std::vector<std::string> args) {
        std::string error;
        if (!daemon.Start(test::kPrinterSimDaemon, std::move(args), &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        env.Set("HALVEX_SYSFS_ROOT", daemon.sysfsRoot);
        env.Set("HALVEX_DEV_ROOT", daemon.devRoot);
        env.Set("HALVEX_LOCK_DIR", daemon.root + "/locks");
        env.Set("HALVEX_LOG_DIR", daemon.root + "/logs");
        return true;
    }
    void Control(const std::string& line) { std::ofstream(daemon.root + "/control") << line << "\n"; }

    QString InfoSerial(CFixToolDlg& dlg) {
        auto* info = qobject_cast<CDlgPrinterInfo*>(dlg.TabCtrl()->Page(0));
        return info->Ui().ControlAs<CEditListCtrl>(kInfoListId)->GetItemText(kRowSerial, 1);
    }

    test::DaemonProcess daemon;
    test::EnvironmentScope env;
};

TEST_F(StatusBarDaemonTest, UnplugAndPlugWhileIdleAreShownWithinASecondAndAHalf) {
    ASSERT_TRUE(Start({"--model", "G250"}));
    CFixToolDlg dlg;
    ShowAsTheProgramDoes(dlg);
    CPrinterStatusBar& bar = *dlg.StatusBar();
    ASSERT_GE(MsUntil([&] { return ShownState(bar) == LiveState::kReady; }, 4000), 0);
    EXPECT_EQ(dlg.findChild<QLabel*>("statusPrinter")->text(), "Halvex G250  SIM00001");
    EXPECT_EQ(dlg.findChild<QLabel*>("statusState")->text(), "Ready");

    Control("unplug 0");
    const qint64 gone = MsUntil([&] { return ShownState(bar) == LiveState::kNotConnected; }, 1500);
    EXPECT_GE(gone, 0) << "not connected was not shown within 1.5 s";
    EXPECT_EQ(dlg.findChild<QLabel*>("statusText")->text(), "Printer is not connected!");
    EXPECT_EQ(dlg.findChild<QLabel*>("statusPrinter")->text(), "No printer");

    Control("plug 0");
    const qint64 back = MsUntil([&] { return ShownState(bar) == LiveState::kReady; }, 1500);
    EXPECT_GE(back, 0) << "the status was not shown within 1.5 s of the plug";
    std::printf("[ info ] unplug shown after %lld ms, plug after %lld ms\n", static_cast<long long>(gone),
                static_cast<long long>(back));

    // The daemon takes a control line in its own time: read again until the cover shows open.
    Control("cover-open 0");
    const qint64 opened = MsUntil(
        [&] {
            bar.PollStatus();
            if (ShownState(bar) == LiveState::kAttention) return true;
            QThread::msleep(20);
            return false;
        },
        1500);
    EXPECT_GE(opened, 0) << "the open cover was not shown";
    EXPECT_EQ(dlg.findChild<QLabel*>("statusText")->text(), "Cover open");
    EXPECT_EQ(dlg.findChild<QLabel*>("statusState")->text(), "Needs attention");
}

TEST_F(StatusBarDaemonTest, UnplugDuringAnAdfTestEndsItNotConnected) {
    ASSERT_TRUE(Start({"--model", "G250"}));
    CFixToolDlg dlg;
    ShowAsTheProgramDoes(dlg);
    auto& module = *qobject_cast<CDlgModuleCheck*>(dlg.TabCtrl()->Page(2));
    module.Ui().ControlAs<QSpinBox>(module_ids::kCount)->setValue(100);
    std::vector<QString> failures;
    test::ModalHandler answers = OkThenCancel(&failures);
    QSignalSpy done(&module, &CDlgCommon::WorkerDone);
    auto* lines = module.Ui().ControlAs<QTextEdit>(module_ids::kResultBox);
    module.Ui().ControlAs<QPushButton>(module_ids::kAdfTest)->click();
    ASSERT_GE(MsUntil([&] { return lines->toPlainText().contains("ADF test (1) => O"); }, 10000), 0)
        << lines->toPlainText().toStdString();

    Control("unplug 0");
    const qint64 ended = MsUntil([&] { return !done.isEmpty(); }, 15000);
    ASSERT_GE(ended, 0) << "the ADF test did not end after the unplug";
    const PageOutcome& outcome = module.Page().WorkerOutcome();
    std::printf("[ info ] the ADF test ended %lld ms after the unplug, result %u, %s\n", static_cast<long long>(ended),
                outcome.result, failures.empty() ? "" : failures[0].toStdString().c_str());
    EXPECT_TRUE(IsNotConnected(outcome.result)) << "result " << outcome.result;
    EXPECT_LT(outcome.Number("passed"), 100);
    ASSERT_EQ(failures.size(), 1u);  // the card's failure, answered with Cancel
    EXPECT_EQ(ShownState(*dlg.StatusBar()), LiveState::kNotConnected);
}

TEST_F(StatusBarDaemonTest, TwoPrintersAreOfferedAndTheChosenOneIsTheInformationPagesPrinter) {
    ASSERT_TRUE(Start({"--model", "G250", "--count", "2"}));
    CFixToolDlg dlg;
    ShowAsTheProgramDoes(dlg);
    auto* choice = dlg.findChild<QComboBox*>("statusChoice");
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(choice->isVisible());
    ASSERT_EQ(choice->count(), 2);
    EXPECT_EQ(choice->itemText(0), "Halvex G250  SIM00001");
    EXPECT_EQ(choice->itemText(1), "Halvex G250  SIM00002");
    EXPECT_FALSE(dlg.findChild<QLabel*>("statusPrinter")->isVisible());
    // The page's own first read: the first printer.
    ASSERT_GE(MsUntil([&] { return InfoSerial(dlg) == "SIM00001"; }, 4000), 0) << InfoSerial(dlg).toStdString();

    QTest::keyClick(choice, Qt::Key_Down);  // the technician picks the second printer
    EXPECT_EQ(dlg.StatusBar()->ChosenSerial(), L"SIM00002");
    EXPECT_EQ(InfoSerial(dlg), "SIM00002");
    for (int i = 0; i < dlg.TabCtrl()->PageCount(); ++i)
        EXPECT_EQ(dlg.TabCtrl()->Page(i)->Base().m_strSerial, L"SIM00002") << i;
    EXPECT_EQ(dlg.SettingsMenu()->Page().m_strSerial, L"SIM00002");

    // The first printer goes away: the choice holds, and the drop-down gives way to the name.
    Control("unplug 0");
    ASSERT_GE(MsUntil([&] { return dlg.StatusBar()->Printers().size() == 1; }, 1500), 0);
    EXPECT_FALSE(choice->isVisible());
    EXPECT_EQ(dlg.findChild<QLabel*>("statusPrinter")->text(), "Halvex G250  SIM00002");
    EXPECT_EQ(dlg.StatusBar()->ChosenSerial(), L"SIM00002");
}

}  // namespace
}  // namespace halvex
