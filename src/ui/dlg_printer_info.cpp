/*
 * Shows the printer's data in a list of label and value columns and reads it once by itself
 * shortly after start-up. OnInitDialog builds the button and the list, lets the base class
 * translate them and then starts a timer; its first tick makes the same call as a click on the
 * button. The workflow's ReadPrinter does the reading, and PrinterRead tells listeners how it
 * went. An event filter on the list keeps the column widths in step with its size.
 */
#include "ui/dlg_printer_info.h"

#include <QEvent>
#include <QHeaderView>
#include <QResizeEvent>
#include <QTimerEvent>

#include "ui/controls/edit_list_ctrl.h"
#include "ui/page_widgets.h"

namespace halvex {

namespace {

// Both columns carry the header text of two blanks.
const QString kColumnHeading = QStringLiteral("  ");

}  // namespace

CDlgPrinterInfo::CDlgPrinterInfo(QWidget* parent) : CDlgCommon(kDialogId, parent) {}

QWidget* CDlgPrinterInfo::BuildList() {
    auto* list = PageControl(m_ui, "list", kInfoListId, new CEditListCtrl(this));
    list->SetLabelEditing(true);
    list->setShowGrid(true);
    // The columns start with width 0; eventFilter gives them their real width when the list is
    // resized.
    list->InsertColumn(0, kColumnHeading, Qt::AlignLeft, 0);
    list->InsertColumn(1, kColumnHeading, Qt::AlignLeft, 0);
    // The English labels; the language load translates them.
    for (int row = 0; row < kInfoRows; ++row) list->InsertItem(row, QString::fromWCharArray(kInfoRowLabels[row]));
    // Tall enough for every row without scrolling.
    const int height =
        list->horizontalHeader()->sizeHint().height() + list->verticalHeader()->length() + 2 * list->frameWidth() + 2;
    // The row heights are part of the sum, so this has to follow the inserting of the rows.
    list->setMinimumSize(520, height);
    list->installEventFilter(this);
    m_ui.SetList(list);
    return list;
}

void CDlgPrinterInfo::OnInitDialog() {
    // The button comes first in the tab order, then the list.
    QPushButton* read = MakeButton(m_ui, this, kInfoReadButtonId, L"Get printer information");
    read->setMinimumHeight(48);
    QWidget* list = BuildList();
    connect(read, &QPushButton::clicked, this, [this] { OnBtnGetPrinterInfo(); });

    auto* side = new QVBoxLayout;
    side->addWidget(read);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list, 1);
    layout->addLayout(side);
    m_ui.AddOperationControl(read);

    CDlgCommon::OnInitDialog();
    // Started last, so the first read finds the controls built and the language loaded.
    m_nTimerId = startTimer(kStartupTimerMs);
}

void CDlgPrinterInfo::OnBtnGetPrinterInfo() {
    const PageOutcome outcome = m_page.ReadPrinter();
    // Emitted after a failed read too, with false when there was no connection.
    emit PrinterRead(outcome.connected);
}

void CDlgPrinterInfo::timerEvent(QTimerEvent* event) {
    if (m_nTimerId != 0 && event->timerId() == m_nTimerId) {
        // The timer is ended before the read, so it fires once and cannot start a second read if
        // this one takes longer than the interval.
        killTimer(m_nTimerId);
        m_nTimerId = 0;
        OnBtnGetPrinterInfo();
    }
    CDlgCommon::timerEvent(event);
}

bool CDlgPrinterInfo::eventFilter(QObject* watched, QEvent* event) {
    auto* list = m_ui.ControlAs<CEditListCtrl>(kInfoListId);
    if (list && watched == list && event->type() == QEvent::Resize) {
        // Labels take half the list's width, values half less 4 pixels.
        const int width = static_cast<QResizeEvent*>(event)->size().width() - 2 * list->frameWidth();
        list->setColumnWidth(0, width / 2);
        list->setColumnWidth(1, width / 2 - 4);
    }
    return CDlgCommon::eventFilter(watched, event);
}

}  // namespace halvex
