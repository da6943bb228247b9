// The Module Checking page against the simulated printer: its groups and the model's button
// set, a sensor read into its field, the ADF test on a thread with the controls disabled and
// Stop honoured, and a page that closes during the test waiting for the card under way.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "localization/language_choice.h"
#include "models/models.h"
#include "platform/clock.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "ui/dlg_module_check.h"
#include "ui/fix_tool_globals.h"
#include "ui_support.h"

namespace halvex {
namespace {

size_t CountFrames(const SimPrinter& printer, const std::string& text) {
    const auto frames = printer.FrameTexts();
    return static_cast<size_t>(std::count(frames.begin(), frames.end(), text));
}

class ModuleCheckPageTest : public ::testing::Test {
protected:
    void SetUp() override { g_wLanguage = kLanguageEnglish; }

    SimPrinter& Install(const std::string& json) {
        SimScenario scenario;
        std::string error;
        EXPECT_TRUE(ParseSimScenario(json, &scenario, &error)) << error;
        sim_.emplace();
        return sim_->Add(scenario);
    }

    void MakePage() {
        page_.emplace();
        page_->resize(900, 700);
        page_->OnInitDialog();
        page_->show();
    }

    // The page's controls by id, from the page's registry.
    QPushButton* Button(int id) { return page_->Ui().ControlAs<QPushButton>(id); }
    QPushButton* StopButton() { return Button(module_ids::kStop); }
    QSpinBox* CountSpin() { return page_->Ui().ControlAs<QSpinBox>(module_ids::kCount); }

    // Every operation control (every button of the page but Stop, and the card count) in the
    // state given. A message box on the page has buttons of its own, without a control's name.
    void ExpectOperationControls(bool enabled) {
        for (QPushButton* button : page_->findChildren<QPushButton*>()) {
            if (button == StopButton() || !button->objectName().startsWith("button")) continue;
            EXPECT_EQ(button->isEnabled(), enabled) << button->objectName().toStdString();
        }
        EXPECT_EQ(CountSpin()->isEnabled(), enabled);
    }

    VirtualClock clock_;
    ScopedClock scopedClock_{clock_};
    std::optional<SimEnvironment> sim_;
    std::optional<CDlgModuleCheck> page_;
};

TEST_F(ModuleCheckPageTest, ShowsTheFourGroupsAndTheButtonSetOfTheConnectedModel) {
    Install(R"({"model": "G250"})");
    MakePage();
    for (int id = 3001; id <= 3032; ++id) EXPECT_NE(Button(id), nullptr) << id;
    EXPECT_EQ(Button(3009)->text(), "||");
    EXPECT_EQ(Button(3005)->text(), "<<");
    EXPECT_EQ(Button(3016)->text(), ">>");
    EXPECT_EQ(Button(3024)->text(), "Print to Preprint position");
    EXPECT_EQ(CountSpin()->value(), 5);
    EXPECT_EQ(CountSpin()->minimum(), 1);
    EXPECT_EQ(CountSpin()->maximum(), 1000);
    EXPECT_TRUE(page_->Ui().ControlAs<QTextEdit>(module_ids::kResultBox)->isVisible());
    EXPECT_FALSE(StopButton()->isEnabled());
    // A G250 is a retransfer printer.
    for (int id : {3022, 3023, 3024, 3029, 3030}) EXPECT_TRUE(Button(id)->isVisible()) << id;
    for (int id : {3018, 3019, 3020, 3021, 3027, 3028}) EXPECT_FALSE(Button(id)->isVisible()) << id;

    // Hidden and shown again on a direct-print printer: the other set.
    page_->hide();
    Install(R"({"model": "Q56"})");
    page_->show();
    for (int id : {3022, 3023, 3024, 3029, 3030}) EXPECT_FALSE(Button(id)->isVisible()) << id;
    for (int id : {3018, 3019, 3020, 3021, 3027, 3028}) EXPECT_TRUE(Button(id)->isVisible()) << id;
}

TEST_F(ModuleCheckPageTest, ReadSensorValuesFillsTheGroupsFieldAndAMotorButtonSendsItsCommand) {
    SimPrinter& printer = Install(R"({"model": "Q56"})");
    MakePage();
    Button(3002)->click();
    EXPECT_EQ(page_->Ui().ControlAs<QLineEdit>(3038)->text(), "255, 0");
    Button(3011)->click();
    EXPECT_EQ(CountFrames(printer, "Mss;t"), 1u);
}

TEST_F(ModuleCheckPageTest, ControlsStayDisabledWhileTheTestRunsAndStopEndsItAfterTheCurrentCard) {
    SimPrinter& printer = Install(R"({"model": "G250", "faults": [{"type": "cardJam", "card": 3}]})");
    MakePage();
    CountSpin()->setValue(10);
    bool checkedWhileRunning = false;
    test::ModalHandler handler([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return;
        if (box->text().startsWith("Card jam")) {
            // The worker waits for this answer: the page is still running the test.
            ExpectOperationControls(false);
            EXPECT_TRUE(StopButton()->isEnabled());
            checkedWhileRunning = true;
            StopButton()->click();
            box->button(QMessageBox::Retry)->click();
        } else {
            box->button(QMessageBox::Ok)->click();
        }
    });
    QSignalSpy done(&*page_, &CDlgCommon::WorkerDone);
    Button(3032)->click();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(checkedWhileRunning);
    ExpectOperationControls(true);
    EXPECT_FALSE(StopButton()->isEnabled());

    // Card 3 was fed again after the Retry and the test stopped before card 4.
    const PageOutcome& outcome = page_->Page().WorkerOutcome();
    EXPECT_EQ(*outcome.Find("stopped"), OutcomeValue(true));
    EXPECT_EQ(outcome.Number("passed"), 3);
    EXPECT_EQ(CountFrames(printer, "DKjc;2;1"), 4u);
    const QString lines = page_->Ui().ControlAs<QTextEdit>(module_ids::kResultBox)->toPlainText();
    EXPECT_TRUE(lines.contains("ADF test (3) => O")) << lines.toStdString();
    EXPECT_FALSE(lines.contains("ADF test (4)"));
    EXPECT_TRUE(lines.endsWith("ADF test stopped after 3 of 10 cards.\n")) << lines.toStdString();
    EXPECT_EQ(page_->Ui().ControlAs<QProgressBar>(module_ids::kProgress)->maximum(), 10);
    EXPECT_EQ(page_->Ui().ControlAs<QProgressBar>(module_ids::kProgress)->value(), 3);
}

TEST_F(ModuleCheckPageTest, ClosingDuringTheTestWaitsForTheCardUnderWay) {
    SimPrinter& printer = Install(R"({"model": "G250"})");
    // The second card's feed is held inside the printer until the page has begun to close.
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false, release = false;
    int feeds = 0;
    printer.SetListeners(
        [&](const SimFrameRecord& frame) {
            if (frame.text != "DKjc;2;1" || ++feeds != 2) return;
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            cv.notify_all();
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        },
        nullptr, nullptr);
    MakePage();
    test::BoxAnswerer ok(QMessageBox::Ok);
    Button(3032)->click();
    // Handles the page's events (the start prompt, card 1's line) until card 2 is held.
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (held) break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_TRUE(held);
    }
    EXPECT_TRUE(page_->Page().IsWorkerRunning());
    // The card comes out a little after the window has begun to close.
    QTimer::singleShot(20, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        cv.notify_all();
    });
    page_.reset();  // returns only once the worker has ended

    printer.SetListeners(nullptr, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(release);                             // the close waited for the held card
    EXPECT_EQ(CountFrames(printer, "DKjc;2;1"), 2u);  // and no card after it
    const auto frames = printer.FrameTexts();
    EXPECT_NE(frames.back(), "DKjc;2;1");  // card 2's status was still read
}

}  // namespace
}  // namespace halvex
