// The page interface on widgets: result lines in their three styles, the list, fields,
// progress and controls, a worker's calls carried over to the page's thread, and a worker's end.
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "models/models.h"
#include "pages/page_base.h"
#include "platform/clock.h"
#include "sim/device.h"
#include "ui/controls/edit_list_ctrl.h"
#include "ui/dlg_printer_info.h"
#include "ui/fix_tool_globals.h"
#include "ui/qt_page_ui.h"
#include "ui_support.h"

namespace halvex {
namespace {

// Binds plain widgets to a QtPageUi, calls it as a page would and reads the widgets back. Some
// tests call it on the page's thread, others from a std::thread or from a job started through
// PageBase. A worker's call is carried out on the page's thread and returns when that is done, so
// the page's thread has to handle events meanwhile or end the job with FinishWorker(). The last
// test leaves the fixture and checks the same hand-over on a real information page with a
// simulated printer.
constexpr int kFieldId = 2040;

// A page with every widget the interface can drive.
class QtPageUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        results_ = new QTextEdit(&page_);
        progress_ = new QProgressBar(&page_);
        list_ = new CEditListCtrl(&page_);
        list_->InsertColumn(0, "  ", Qt::AlignLeft, 100);
        list_->InsertColumn(1, "  ", Qt::AlignLeft, 100);
        // The list has this single row, so row 0 is the one that exists and any other index is
        // unknown to it.
        list_->InsertItem(0, "Model");
        field_ = new QLineEdit(&page_);
        button_ = new QPushButton("Get printer information", &page_);
        ui_.SetResultBox(results_);
        ui_.SetProgressBar(progress_);
        ui_.SetList(list_);
        ui_.BindField(kFieldId, field_);
        ui_.AddOperationControl(button_);
    }

    // The character format of the character at position in the result box.
    QTextCharFormat FormatAt(int position) {
        QTextCursor cursor(results_->document());
        // A text cursor reports the format of the character before it, so it has to stand one
        // further on: the character at 0 is read with the cursor at 1.
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }

    // Parent of the widgets below, which it deletes; the raw pointers own nothing.
    QWidget page_;
    QTextEdit* results_ = nullptr;
    QProgressBar* progress_ = nullptr;
    CEditListCtrl* list_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* button_ = nullptr;
    // Declared after the page, so it is destroyed before the page and the widgets it was given.
    QtPageUi ui_{&page_};
};

TEST_F(QtPageUiTest, ResultLinesCarryTheirStyles) {
    PageBase base(ui_);
    base.OutputResult(L"Ribbon LED", kOk);
    base.OutputResult(L"Print head", kErrPrinterNotFound, L"again");
    const QString text = results_->toPlainText();
    // Taken from the same source as the page's text, so the test does not depend on the wording of
    // the alert.
    const QString alert = QString::fromStdWString(base.m_FactoryFn.GetAlertText(kErrPrinterNotFound));
    EXPECT_EQ(text, "Ribbon LED => O\nPrint head => X (" + alert + ") again\n");

    // The positions come from the first match of a capital letter or sign. "Ribbon LED => O" puts
    // the O at 14, the line break is 15, and "Print head => X (" then puts the X at 30 and the
    // bracket at 32.
    const struct {
        int position;
        QColor colour;
        bool bold;
    } cases[] = {
        {0, QColor(0, 0, 0), false},                                     // the label
        {static_cast<int>(text.indexOf('O')), QColor(0, 0, 255), true},  // pass
        {static_cast<int>(text.indexOf('X')), QColor(255, 0, 0), true},  // fail
        {static_cast<int>(text.indexOf('(')), QColor(0, 0, 0), false},   // the alert text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const QTextCharFormat format = FormatAt(c.position);
        EXPECT_EQ(format.foreground().color(), c.colour);
        EXPECT_EQ(format.fontWeight() == QFont::Bold, c.bold);
        EXPECT_EQ(format.fontPointSize(), 15);
        EXPECT_EQ(format.fontFamilies().toStringList(), QStringList{"Arial"});
    }
}

TEST_F(QtPageUiTest, FillsListFieldsProgressAndControls) {
    ui_.SetListCell(0, 1, L"G250");
    // An unknown row or field id is ignored: no row is added, as the item count of 1 shows, and
    // the bound field keeps its own text.
    ui_.SetListCell(5, 1, L"no such row");
    ui_.SetFieldText(kFieldId, L"12-34567-3000");
    ui_.SetFieldText(kFieldId + 1, L"no such field");
    ui_.SetProgress(3, 10);
    ui_.EnableControls(false);
    EXPECT_EQ(list_->GetItemText(0, 1), "G250");
    EXPECT_EQ(list_->GetItemCount(), 1);
    EXPECT_EQ(field_->text(), "12-34567-3000");
    EXPECT_EQ(progress_->maximum(), 10);
    EXPECT_EQ(progress_->value(), 3);
    EXPECT_FALSE(button_->isEnabled());
    ui_.EnableControls(true);
    EXPECT_TRUE(button_->isEnabled());
}

TEST_F(QtPageUiTest, AWorkersCallsRunOnThePageThreadAndWaitForTheirAnswer) {
    test::BoxAnswerer answerer(QMessageBox::Retry);
    QEventLoop loop;
    std::atomic<bool> afterEveryCall{true};
    // Not atomic, because it is read after join(), when the worker can no longer write it.
    MsgAnswer answer = MsgAnswer::kOk;
    std::thread worker([&] {
        ui_.EnableControls(false);
        // The result is carried along with "and", so a single call that returns before its work is
        // done leaves the flag false to the end.
        afterEveryCall = afterEveryCall && !button_->isEnabled();
        ui_.SetListCell(0, 1, L"from the worker");
        afterEveryCall = afterEveryCall && list_->GetItemText(0, 1) == "from the worker";
        ui_.SetFieldText(kFieldId, L"field");
        ui_.AppendResult(L"line", LineStyle::kPass);
        ui_.SetProgress(7, 9);
        answer = ui_.MessageBox(L"Please take off ribbon!", L"Error", MsgButtons::kRetryCancel, MsgIcon::kError);
        // Queued, so the quit is carried out by the page's thread inside exec().
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The loop has to run before the join: the worker waits for this thread to carry out its
    // calls, and joining first would leave both waiting for each other.
    loop.exec();
    worker.join();

    EXPECT_TRUE(afterEveryCall);  // each call had been carried out when it returned
    EXPECT_EQ(answer, MsgAnswer::kRetry);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Please take off ribbon!");
    EXPECT_EQ(field_->text(), "field");
    EXPECT_EQ(results_->toPlainText(), "line");
    EXPECT_EQ(progress_->value(), 7);
}

TEST_F(QtPageUiTest, AJobRunsOffThePageThreadAndItsEndRunsOnThePageThread) {
    PageBase base(ui_);
    std::atomic<bool> offThread{false};
    QThread* doneThread = nullptr;
    QEventLoop loop;
    // Set before the job starts, so that even a very short job finds the listener at its end.
    ui_.SetWorkerDoneListener([&] {
        doneThread = QThread::currentThread();
        loop.quit();
    });
    base.StartWorker([&] { offThread = QThread::currentThread() != page_.thread(); });
    EXPECT_FALSE(button_->isEnabled());  // disabled before the job runs
    loop.exec();
    EXPECT_TRUE(offThread);
    EXPECT_EQ(doneThread, page_.thread());
    EXPECT_TRUE(button_->isEnabled());
    EXPECT_FALSE(base.IsWorkerRunning());
}

TEST_F(QtPageUiTest, ClosingWaitsForTheJobAndAnswersItsBoxesWithCancel) {
    PageBase base(ui_);
    std::atomic<bool> asking{false};
    // Starts as an answer the test does not expect, so the Cancel at the end must have come from
    // the box.
    MsgAnswer answer = MsgAnswer::kRetry;
    int cards = 0;
    base.StartWorker([&] {
        asking = true;
        // A job that asks until told otherwise, and stops between cards when asked to.
        while (!base.StopRequested() || cards == 0) {
            ++cards;
            answer =
                base.ShowMessage(L"Please put in one white card!", L"Error", MsgButtons::kRetryCancel, MsgIcon::kError);
            if (answer != MsgAnswer::kRetry) break;
        }
    });
    while (!asking) std::this_thread::yield();  // events stay unhandled: its box is not shown yet
    base.RequestStop();
    ui_.FinishWorker();  // no box handler runs: a box shown now would block the test
    EXPECT_EQ(answer, MsgAnswer::kCancel);
    EXPECT_FALSE(base.IsWorkerRunning());
    EXPECT_TRUE(button_->isEnabled());
}

TEST(WorkerDone, EnablesThePageControlsAgainOnThePageThread) {
    VirtualClock clock;
    ScopedClock scoped(clock);
    SimEnvironment printer(model::kQ56M);
    g_wLanguage = kLanguageEnglish;
    CDlgPrinterInfo page;
    page.OnInitDialog();
    // Disabled by hand, so the button can come back only through the handling of the worker's end.
    page.Ui().EnableControls(false);
    QWidget* read = page.Ui().Control(kInfoReadButtonId);
    ASSERT_FALSE(read->isEnabled());

    QSignalSpy done(&page, &CDlgCommon::WorkerDone);
    std::thread worker([&] { page.PostWorkerDone(); });
    worker.join();
    EXPECT_FALSE(read->isEnabled());  // nothing happens on the worker's thread
    // Waiting handles this thread's events, and with them the end that the worker posted.
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(read->isEnabled());
}

}  // namespace
}  // namespace halvex
