/*
 * Carries a page's output to its widgets and runs its long jobs on a worker thread. The output
 * calls go through OnPageThread, so a job may make them from its own thread and waits until the
 * widget is updated. RunWorker starts a job and RunDone finishes it on the page's thread;
 * FinishWorker does the same when the page goes before RunDone has run. These share m_worker,
 * whose doneRan flag keeps done from running twice, and m_closing, which stops new message boxes.
 * A widget that was not set or bound is skipped without an error.
 */
#include "ui/qt_page_ui.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

#include "ui/controls/edit_list_ctrl.h"
#include "ui/window_translation.h"

namespace halvex {

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// Result line styles: face Arial, 300 twips, black plain, blue bold pass, red bold fail.
QTextCharFormat LineFormat(LineStyle style) {
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Arial")});
    // A point is 20 twips, so 300 twips make 15 points.
    format.setFontPointSize(15);
    format.setFontWeight(style == LineStyle::kPlain ? QFont::Normal : QFont::Bold);
    const QColor colour = style == LineStyle::kPass   ? QColor(0, 0, 255)
                          : style == LineStyle::kFail ? QColor(255, 0, 0)
                                                      : QColor(0, 0, 0);
    format.setForeground(colour);
    return format;
}

void SetWidgetText(QWidget* field, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(field)) {
        label->setText(text);
    } else if (auto* box = qobject_cast<QTextEdit*>(field)) {
        box->setPlainText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(field)) {
        button->setText(text);
    } else if (auto* spin = qobject_cast<QSpinBox*>(field)) {
        // Text that is not a whole number becomes 0, and the spin box then holds the result within
        // its own range.
        spin->setValue(text.toInt());
    } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
        if (combo->isEditable()) combo->setEditText(text);
        else combo->setCurrentIndex(combo->findText(text));
    }
}

}  // namespace

void QtPageUi::SetResultBox(QTextEdit* box) { m_resultBox = box; }
void QtPageUi::SetProgressBar(QProgressBar* bar) { m_progress = bar; }
void QtPageUi::SetList(CEditListCtrl* list) { m_list = list; }
void QtPageUi::AddOperationControl(QWidget* control) { m_operationControls.emplace_back(control); }

void QtPageUi::RegisterControl(int controlId, QWidget* control) {
    // Checked in debug builds only; elsewhere the later control takes over the id.
    Q_ASSERT_X(!m_controls.count(controlId) || m_controls[controlId] == control, "RegisterControl",
               "two controls of a page share an id");
    m_controls[controlId] = control;
}

QWidget* QtPageUi::Control(int controlId) const {
    auto it = m_controls.find(controlId);
    return it == m_controls.end() ? nullptr : it->second.data();
}
void QtPageUi::BindField(int controlId, QWidget* field) { m_fields[controlId] = field; }

// Runs call on the page's thread and returns when it has ended, so the callers' lambdas may
// capture their locals by reference. On the page's own thread it calls directly, as a blocking
// queued call to the same thread would deadlock.
template <class Call>
void QtPageUi::OnPageThread(Call call) {
    if (QThread::currentThread() == m_page->thread()) {
        call();
    } else {
        QMetaObject::invokeMethod(m_page, call, Qt::BlockingQueuedConnection);
    }
}

MsgAnswer QtPageUi::MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                               MsgIcon icon) {
    // Answered without the page's thread, so a job that keeps asking while the page closes can run
    // to its end.
    if (m_closing) return CancellingAnswer(buttons);
    MsgAnswer answer = MsgAnswer::kCancel;
    OnPageThread([&] {
        // A box the job asked for just before the page began to close is not shown either.
        answer = m_closing ? CancellingAnswer(buttons)
                           : RunMessageBox(m_page, Q(text), Q(caption), buttons, icon, m_buttonTable);
    });
    return answer;
}

void QtPageUi::AppendResult(const std::wstring& text, LineStyle style) {
    OnPageThread([&] {
        if (!m_resultBox) return;
        QTextCursor cursor(m_resultBox->document());
        cursor.movePosition(QTextCursor::End);
        // No line break is added: the text must bring its own. The separate cursor leaves the
        // user's selection in the box alone.
        cursor.insertText(Q(text), LineFormat(style));
        // Scrolled to the bottom once the new text is laid out.
        QScrollBar* bar = m_resultBox->verticalScrollBar();
        QMetaObject::invokeMethod(
            bar, [bar] { bar->setValue(bar->maximum()); }, Qt::QueuedConnection);
    });
}

void QtPageUi::SetProgress(int value, int max) {
    OnPageThread([&] {
        if (!m_progress) return;
        // The range goes first, as QProgressBar ignores a value outside it: on a bar still at 0 to
        // 10, a 50 of 100 would be lost. A max of 0 with value 0 shows the busy animation.
        m_progress->setRange(0, max);
        m_progress->setValue(value);
    });
}

void QtPageUi::EnableControls(bool enable) {
    OnPageThread([&] {
        // A handler replaces the list: the controls added by AddOperationControl are then left to
        // it.
        if (m_controlsHandler) {
            m_controlsHandler(enable);
            return;
        }
        for (const QPointer<QWidget>& control : m_operationControls) {
            if (control) control->setEnabled(enable);
        }
    });
}

void QtPageUi::SetFieldText(int controlId, const std::wstring& text) {
    OnPageThread([&] {
        auto it = m_fields.find(controlId);
        if (it != m_fields.end() && it->second) SetWidgetText(it->second, Q(text));
    });
}

void QtPageUi::SetListCell(int row, int column, const std::wstring& text) {
    OnPageThread([&] {
        if (m_list) m_list->SetItemText(row, column, Q(text));
    });
}

void QtPageUi::FocusField(int controlId, bool selectAll) {
    OnPageThread([&] {
        auto it = m_fields.find(controlId);
        if (it == m_fields.end() || !it->second) return;
        it->second->setFocus(Qt::OtherFocusReason);
        // Only a line edit has its text selected; other fields just take the focus.
        if (auto* edit = qobject_cast<QLineEdit*>(it->second.data()); edit && selectAll) edit->selectAll();
    });
}

// FinishWorker uses m_page, so the page must still exist here if a job was ever started.
QtPageUi::~QtPageUi() { FinishWorker(); }

void QtPageUi::RunWorker(std::function<void()> job, std::function<void()> done) {
    // The previous job must have ended: this join blocks the page's thread, and a job waiting in
    // OnPageThread would never get its answer.
    if (m_worker && m_worker->thread.joinable()) m_worker->thread.join();  // a job that has ended
    m_worker = std::make_unique<Worker>();
    m_worker->done = std::move(done);
    // The page stays usable while its job runs; the cursor over it says that the job works.
    m_page->setCursor(Qt::BusyCursor);
    // If job 1 has ended but its RunDone is still queued when job 2 starts, that call brings 1,
    // finds 2 and does nothing; the done of job 1 is then dropped.
    const uint64_t generation = ++m_workerGeneration;
    Worker* worker = m_worker.get();
    worker->thread = std::thread([this, worker, generation, job = std::move(job)] {
        job();
        // Set before the call is queued, so FinishWorker can leave its loop without waiting for
        // RunDone.
        worker->finished = true;
        QMetaObject::invokeMethod(
            m_page, [this, generation] { RunDone(generation); }, Qt::QueuedConnection);
    });
}

void QtPageUi::RunDone(uint64_t generation) {
    if (!m_worker || generation != m_workerGeneration || m_worker->doneRan) return;
    // Set before done is called, so a FinishWorker reached from inside it does not call it again.
    m_worker->doneRan = true;
    if (m_worker->thread.joinable()) m_worker->thread.join();
    m_page->unsetCursor();
    if (m_worker->done) m_worker->done();
    if (m_workerDoneListener) m_workerDoneListener();
}

void QtPageUi::FinishWorker() {
    if (!m_worker) return;
    m_closing = true;
    // The job may be waiting for a box or a call on this thread: keep handling events.
    while (!m_worker->finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (m_worker->thread.joinable()) m_worker->thread.join();
    // The events handled above may already have run RunDone. If not, done runs here, but
    // m_workerDoneListener is not told.
    if (!m_worker->doneRan) {
        m_worker->doneRan = true;
        m_page->unsetCursor();
        if (m_worker->done) m_worker->done();
    }
}

}  // namespace halvex
