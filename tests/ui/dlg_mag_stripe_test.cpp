// The Magnetic Stripe page against the simulated printer: its controls and their two modes,
// an encode from the window, and the batch test run from the window with only Stop usable
// while it runs.
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "localization/language_choice.h"
#include "mag/track_rule_cases.h"
#include "models/models.h"
#include "pages/mag_stripe.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/status_catalogue.h"
#include "sim/device.h"
#include "ui/controls/hex_edit.h"
#include "ui/dlg_mag_stripe.h"
#include "ui/fix_tool_globals.h"
#include "ui_support.h"

namespace halvex {
namespace {

class MagStripePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_wLanguage = kLanguageEnglish;
        MagStripePage::ForgetRunStats();
        printer_.emplace(model::kQ56);
        page_.emplace();
        page_->resize(760, 560);
        page_->OnInitDialog();
        page_->Page().m_FactoryFn.SetAppInfo(logs_.path().toStdWString(), L"HalvexFixTool");
        page_->Page().m_nextSeed = 1;
        page_->show();
    }

    QWidget* Control(int id) { return page_->Ui().Control(id); }
    QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(Control(id)); }
    bool Usable(int id) { return Control(id)->isEnabled() && Control(id)->isVisible(); }
    // The controls of the page that can be used now, by id.
    std::vector<int> UsableControls() {
        std::vector<int> ids;
        for (int id = 5001; id <= 5018; ++id)
            if (Usable(id)) ids.push_back(id);
        return ids;
    }
    // Lets the page's thread run until the job and its end have run (at most ten seconds).
    void WaitForWorker() {
        QElapsedTimer timer;
        timer.start();
        while (page_->Page().IsWorkerRunning() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        ASSERT_FALSE(page_->Page().IsWorkerRunning());
    }

    VirtualClock clock_{1000000};
    ScopedClock scopedClock_{clock_};
    QTemporaryDir logs_;
    std::optional<SimEnvironment> printer_;
    std::optional<CDlgMagStripe> page_;
};

TEST_F(MagStripePageTest, StartsInNormalModeWithEveryTrackTicked) {
    auto* coercivity = qobject_cast<QComboBox*>(Control(kMagCoercivityId));
    ASSERT_NE(coercivity, nullptr);
    EXPECT_EQ(coercivity->count(), 2);
    EXPECT_EQ(coercivity->currentText(), "High Co");
    for (const MagTrackBox& box : kMagTrackBoxes) {
        EXPECT_TRUE(qobject_cast<QCheckBox*>(Control(box.checkId))->isChecked());
        auto* edit = qobject_cast<CHexEdit*>(Control(box.editId));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->maxLength(), static_cast<int>(box.rule.maxChars));
        EXPECT_EQ(edit->m_bTextMode, box.rule.textMode);
        EXPECT_EQ(edit->m_bDecimal, box.rule.decimal);
        EXPECT_TRUE(qobject_cast<QTextEdit*>(Control(box.readId))->isReadOnly());
    }
    auto* count = qobject_cast<QSpinBox*>(Control(kMagCountId));
    EXPECT_EQ(count->value(), 50);
    EXPECT_EQ(count->minimum(), 1);
    EXPECT_EQ(count->maximum(), 1000);
    // The batch switch is there to be used; the batch controls wait for it.
    EXPECT_EQ(UsableControls(),
              (std::vector<int>{5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008, 5009, 5010, 5011, 5012, 5013, 5016}));
    EXPECT_FALSE(Control(kMagResultBoxId)->isVisible());
    EXPECT_FALSE(Control(kMagProgressId)->isVisible());
}

TEST_F(MagStripePageTest, BatchTestCheckBoxSwitchesTheModes) {
    QTest::mouseClick(Button(kMagBatchCheckId), Qt::LeftButton);
    EXPECT_EQ(UsableControls(), (std::vector<int>{5010, 5014, 5016, 5017, 5018}));
    EXPECT_TRUE(Control(kMagResultBoxId)->isVisible());
    EXPECT_TRUE(Control(kMagProgressId)->isVisible());
    EXPECT_TRUE(Control(kMagEncodeId)->isVisible());  // shown, but not usable in batch mode
    QTest::mouseClick(Button(kMagBatchCheckId), Qt::LeftButton);
    EXPECT_EQ(UsableControls(),
              (std::vector<int>{5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008, 5009, 5010, 5011, 5012, 5013, 5016}));
}

TEST_F(MagStripePageTest, EncodeWritesReadsBackAndSaysSo) {
    QTest::keyClicks(Control(5002), "HALVEX 1");
    QTest::keyClicks(Control(5005), "1234=56");
    QTest::mouseClick(Button(5007), Qt::LeftButton);  // track 3 off
    test::BoxAnswerer answerer(QMessageBox::Ok);
    QTest::mouseClick(Button(kMagEncodeId), Qt::LeftButton);
    WaitForWorker();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Encode tracks successfully.");
    EXPECT_EQ(answerer.Seen()[0].caption, "Notice");
    EXPECT_EQ(qobject_cast<QTextEdit*>(Control(5003))->toPlainText(), "HALVEX 1");
    EXPECT_EQ(qobject_cast<QTextEdit*>(Control(5006))->toPlainText(), "1234=56");
    EXPECT_EQ(qobject_cast<QTextEdit*>(Control(5009))->toPlainText(), "");
    const auto frames = printer_->Printer().FrameTexts();
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "Xci;8;1"), 1);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "Xci;7;2"), 1);
    EXPECT_TRUE(Usable(kMagEncodeId));
}

// The track boxes type by the rules the page and the command line check with: what the rule
// accepts the box takes as typed (in upper case), the character it refuses the box drops,
// and the box stops at the rule's limit.
TEST_F(MagStripePageTest, TrackBoxesTypeByTheRulesThePageChecks) {
    for (const test::TrackRuleCase& c : test::TrackRuleCases()) {
        SCOPED_TRACE(c.name);
        const MagTrackBox& box = kMagTrackBoxes[static_cast<size_t>(c.track - 1)];
        auto* edit = qobject_cast<CHexEdit*>(Control(box.editId));
        ASSERT_NE(edit, nullptr);
        edit->clear();
        const MagTrackCheck check = CheckMagTrack(box.rule, c.input);
        if (check.fault == MagTrackCheck::kBadChar) {
            QTest::keyClicks(edit, QString::fromStdWString(c.input.substr(0, check.position - 1)));
            EXPECT_EQ(edit->text().toStdWString(), c.accepted);
            QTest::keyClicks(edit, QString(QChar(static_cast<char16_t>(check.character))));
            EXPECT_EQ(edit->text().toStdWString(), c.accepted) << "the box took the character the rule refuses";
        } else {
            QTest::keyClicks(edit, QString::fromStdWString(c.input));
            EXPECT_EQ(edit->text().toStdWString(), c.accepted);
        }
    }
}

// A paste is not filtered in the track boxes; the page's check refuses the data before
// anything is sent, naming the track, and an empty ticked track is named too.
TEST_F(MagStripePageTest, EncodeRefusesPastedDataAndNamesAnEmptyTrack) {
    QGuiApplication::clipboard()->setText(QStringLiteral("ABC"));
    auto* track2 = Control(kMagTrackBoxes[1].editId);
    track2->setFocus();
    QTest::keyClick(track2, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(qobject_cast<CHexEdit*>(track2)->text(), "ABC");
    QTest::keyClicks(Control(kMagTrackBoxes[0].editId), "HALVEX");
    QTest::keyClicks(Control(kMagTrackBoxes[2].editId), "123");
    test::BoxAnswerer answerer(QMessageBox::Ok);
    QTest::mouseClick(Button(kMagEncodeId), Qt::LeftButton);
    WaitForWorker();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Track 2: character 1 (\"A\") is not allowed.");
    EXPECT_EQ(answerer.Seen()[0].caption, "Error");

    qobject_cast<CHexEdit*>(track2)->clear();
    QTest::mouseClick(Button(kMagEncodeId), Qt::LeftButton);
    WaitForWorker();
    ASSERT_EQ(answerer.Seen().size(), 2u);
    EXPECT_EQ(answerer.Seen()[1].text, "Please input track 2 data.");
    EXPECT_TRUE(printer_->Printer().FrameTexts().empty());
    EXPECT_TRUE(Usable(kMagEncodeId));
}

TEST_F(MagStripePageTest, BatchRunsOnAWorkerWithOnlyStopUsable) {
    QTest::mouseClick(Button(kMagBatchCheckId), Qt::LeftButton);
    auto* count = qobject_cast<QSpinBox*>(Control(kMagCountId));
    count->setValue(4);
    std::vector<int> usableDuringRun;
    QString prompt;
    test::ModalHandler handler([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        prompt = box->text();
        usableDuringRun = UsableControls();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(Button(kMagStartId), Qt::LeftButton);
    WaitForWorker();
    EXPECT_EQ(handler.Handled(), 1);
    EXPECT_EQ(prompt, "Please put 4 Hi-Co cards.");
    EXPECT_EQ(usableDuringRun, std::vector<int>{kMagStopId});

    const QString text = qobject_cast<QTextEdit*>(Control(kMagResultBoxId))->toPlainText();
    EXPECT_TRUE(text.startsWith("[Hi-Co] ++++++++++++++++++\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[04]  => O\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("Test magnetic stripe card => O [W1 = 4, W2 = 0, NG = 0] [OK1 = 100.0%, OK2 = 100.0%]"))
        << text.toStdString();
    // The bar follows the chosen count.
    auto* progress = qobject_cast<QProgressBar*>(Control(kMagProgressId));
    EXPECT_EQ(progress->maximum(), 4);
    EXPECT_EQ(progress->value(), 4);
    EXPECT_EQ(UsableControls(), (std::vector<int>{5010, 5014, 5016, 5017, 5018}));
    EXPECT_EQ(printer_->Printer().Snapshot().output.size(), 4u);
}

TEST_F(MagStripePageTest, StopEndsTheBatchBeforeTheNextCard) {
    QTest::mouseClick(Button(kMagBatchCheckId), Qt::LeftButton);
    bool stopDisabledAfterClick = false;
    test::ModalHandler handler([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        Button(kMagStopId)->click();  // the page's own button, behind the box
        stopDisabledAfterClick = !Control(kMagStopId)->isEnabled();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(Button(kMagStartId), Qt::LeftButton);
    WaitForWorker();
    EXPECT_TRUE(stopDisabledAfterClick);
    const PageOutcome& out = page_->Page().WorkerOutcome();
    EXPECT_EQ(*out.Find("stopped"), OutcomeValue(true));
    EXPECT_EQ(*out.Find("cards"), OutcomeValue(OutcomeValue::List{}));
    // Judged on no card at all: a failed verdict; and a stopped batch did not run its course.
    EXPECT_EQ(out.result, kErrCancelled);
    EXPECT_EQ(out.Text("verdict"), L"FAIL");
    EXPECT_TRUE(Usable(kMagStartId));
}

// The README's pictures of the tab: only when HALVEX_SCREENSHOT_DIR names a folder.
TEST_F(MagStripePageTest, Screenshots) {
    const char* folder = std::getenv("HALVEX_SCREENSHOT_DIR");
    if (!folder) GTEST_SKIP() << "HALVEX_SCREENSHOT_DIR is not set";
    QTest::keyClicks(Control(5002), "HALVEX SERVICE 0123456789");
    QTest::keyClicks(Control(5005), "4000123456789010=2912101");
    QTest::keyClicks(Control(5008), "0112345678901234567890=123");
    {
        test::BoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(Button(kMagEncodeId), Qt::LeftButton);
        WaitForWorker();
    }
    ASSERT_TRUE(page_->grab().save(QString::fromLocal8Bit(folder) + "/mag-normal.png"));

    QTest::mouseClick(Button(kMagBatchCheckId), Qt::LeftButton);
    qobject_cast<QSpinBox*>(Control(kMagCountId))->setValue(12);
    // Track 2 of the first card reads back wrong twice: it passes at the second encode.
    printer_->Printer().Edit([](SimState& s) { s.magnetic.wrongReads[1] = 2; });
    {
        test::BoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(Button(kMagStartId), Qt::LeftButton);
        WaitForWorker();
    }
    ASSERT_TRUE(page_->grab().save(QString::fromLocal8Bit(folder) + "/mag-batch.png"));
}

}  // namespace
}  // namespace halvex
