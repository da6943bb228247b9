#include "ui/dlg_unavailable.h"

#include <QLabel>
#include <QVBoxLayout>

namespace halvex {

CDlgUnavailable::CDlgUnavailable(int dialogId, QWidget* parent) : CDlgCommon(dialogId, parent) {}

void CDlgUnavailable::OnInitDialog() {
    // The English key; the language load below translates it.
    m_pNotice = new QLabel(QStringLiteral("This page is not available yet."), this);
    m_pNotice->setAlignment(Qt::AlignCenter);
    m_pNotice->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pNotice);
    CDlgCommon::OnInitDialog();
}

}  // namespace halvex
