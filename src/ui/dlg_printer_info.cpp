#include "ui/dlg_printer_info.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "ui/controls/edit_list_ctrl.h"

namespace halvex {

namespace {

// Both columns carry the header text of two blanks.
const QString kColumnHeading = QStringLiteral("  ");

}  // namespace

CDlgPrinterInfo::CDlgPrinterInfo(QWidget* parent) : CDlgCommon(kDialogId, parent) {}

void CDlgPrinterInfo::BuildList() {
    m_pList = new CEditListCtrl(this);
    m_pList->setObjectName(QStringLiteral("list%1").arg(kInfoListId));
    m_pList->SetLabelEditing(true);
    m_pList->setShowGrid(true);
    m_pList->InsertColumn(0, kColumnHeading, Qt::AlignLeft, 0);
    m_pList->InsertColumn(1, kColumnHeading, Qt::AlignLeft, 0);
    // The English labels; the language load translates them.
    for (int row = 0; row < kInfoRows; ++row) m_pList->InsertItem(row, QString::fromWCharArray(kInfoRowLabels[row]));
    // Tall enough for every row without scrolling.
    const int height = m_pList->horizontalHeader()->sizeHint().height() + m_pList->verticalHeader()->length() +
                       2 * m_pList->frameWidth() + 2;
    m_pList->setMinimumSize(520, height);
    m_pList->installEventFilter(this);
}

void CDlgPrinterInfo::OnInitDialog() {
    // The button comes first in the tab order, then the list.
    m_pReadButton = new QPushButton(QStringLiteral("Get printer information"), this);
    m_pReadButton->setObjectName(QStringLiteral("button%1").arg(kReadButtonId));
    m_pReadButton->setMinimumHeight(48);
    BuildList();
    connect(m_pReadButton, &QPushButton::clicked, this, [this] { OnBtnGetPrinterInfo(); });

    auto* side = new QVBoxLayout;
    side->addWidget(m_pReadButton);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(side);
    m_ui.SetList(m_pList);
    m_ui.AddOperationControl(m_pReadButton);

    CDlgCommon::OnInitDialog();
    m_nTimerId = startTimer(kStartupTimerMs);
}

void CDlgPrinterInfo::OnBtnGetPrinterInfo() {
    const PrinterInfoResult result = m_page.ReadPrinter();
    emit PrinterRead(result.read);
}

void CDlgPrinterInfo::timerEvent(QTimerEvent* event) {
    if (m_nTimerId != 0 && event->timerId() == m_nTimerId) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
        OnBtnGetPrinterInfo();
    }
    CDlgCommon::timerEvent(event);
}

bool CDlgPrinterInfo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pList && event->type() == QEvent::Resize) {
        // Labels take half the list's width, values half less 4 pixels.
        const int width = static_cast<QResizeEvent*>(event)->size().width() - 2 * m_pList->frameWidth();
        m_pList->setColumnWidth(0, width / 2);
        m_pList->setColumnWidth(1, width / 2 - 4);
    }
    return CDlgCommon::eventFilter(watched, event);
}

}  // namespace halvex
