#include "ui/dlg_common.h"

#include <QKeyEvent>
#include <QMetaObject>

#include "ui/fix_tool_globals.h"
#include "ui/window_translation.h"

namespace halvex {

CDlgCommon::CDlgCommon(int dialogId, QWidget* parent) : QWidget(parent), m_nDialogId(dialogId) {
    m_ui.SetWorkerDoneListener([this] { emit WorkerDone(); });
}

void CDlgCommon::StopWorker() {
    Base().RequestStop();
    m_ui.FinishWorker();
}

CDlgCommon::~CDlgCommon() = default;

void CDlgCommon::OnInitDialog() { LoadPageLanguage(static_cast<LanguageId>(g_wLanguage)); }

void CDlgCommon::LoadPageLanguage(LanguageId language, const wchar_t* section) {
    Base().LoadPageLanguage(language, section);
    m_ui.SetButtonTable(&LangTable());
    ApplyToWindow(LangTable(), this);
}

void CDlgCommon::PostWorkerDone() {
    QMetaObject::invokeMethod(this, [this] { OnWorkerDone(); }, Qt::QueuedConnection);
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
