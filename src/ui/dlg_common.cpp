/*
 * Carries what the pages share: start-up, language loading, the end of a worker's run and the
 * Escape key. The methods reach the page's workflow through the virtual Base(), so they work only
 * while the derived page exists. Two paths emit WorkerDone: the listener set in the constructor,
 * and OnWorkerDone, which PostWorkerDone queues onto the page's thread.
 */
#include "ui/dlg_common.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>

#include "ui/fix_tool_globals.h"
#include "ui/window_translation.h"

namespace halvex {

CDlgCommon::CDlgCommon(int dialogId, QWidget* parent) : QWidget(parent), m_nDialogId(dialogId) {
    m_ui.SetWorkerDoneListener([this] { emit WorkerDone(); });
}

// The stop request goes first, as waiting alone would last until the job ended by itself. Base()
// is pure virtual here, so the derived destructor must make this call; in this class's own
// destructor the workflow is already gone.
void CDlgCommon::StopWorker() {
    Base().RequestStop();
    m_ui.FinishWorker();
}

CDlgCommon::~CDlgCommon() = default;

HistoryRecorder& CDlgCommon::History() {
    // One for the program, so a history that cannot be written is told once. The box does not
    // wait for an answer: the operation that could not be recorded goes on (it may be a worker's).
    static HistoryRecorder recorder("window", [](const std::wstring& text) {
        QMetaObject::invokeMethod(
            qApp,
            [text] {
                auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("HalvexFixTool"),
                                            QString::fromStdWString(text), QMessageBox::Ok);
                box->setObjectName(QStringLiteral("historyWarning"));
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
            },
            Qt::QueuedConnection);
    });
    return recorder;
}

void CDlgCommon::OnInitDialog() {
    History().Attach(Base());
    LoadPageLanguage(static_cast<LanguageId>(g_wLanguage));
}

// Translation works on the controls that exist at this moment, so a page builds its own before it
// calls the base OnInitDialog.
void CDlgCommon::LoadPageLanguage(LanguageId language, const wchar_t* section) {
    Base().LoadPageLanguage(language, section);
    m_ui.SetButtonTable(&LangTable());
    ApplyToWindow(LangTable(), this);
}

void CDlgCommon::PostWorkerDone() {
    QMetaObject::invokeMethod(
        this, [this] { OnWorkerDone(); }, Qt::QueuedConnection);
}

void CDlgCommon::OnWorkerDone() {
    Base().m_FactoryFn.CloseUsbConnection();
    m_ui.EnableControls(true);
    emit WorkerDone();
}

void CDlgCommon::OnCancel() { Base().m_FactoryFn.CloseUsbConnection(); }

void CDlgCommon::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        OnCancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace halvex
