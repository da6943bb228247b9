/*
 * Lays out a modal-style table of values with a heading above and an optional note below, and
 * reports the user's decision through the dialog result. The constructor does all the work: it
 * creates the controls, sets the columns, has FillTable add the rows, and then adds the buttons
 * that the mode calls for. Only the restore button accepts; the other button rejects, so a caller
 * can tell a confirmed plan from everything else.
 */
#include "ui/dlg_settings_table.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>

#include "pages/printer_settings.h"
#include "ui/page_widgets.h"
#include "ui/window_translation.h"

namespace halvex {

namespace {

using namespace settings_id;

// The column headers, in the order of SettingsColumn.
constexpr const wchar_t* kColumnTitles[kSettingsColumns] = {L"Group", L"Item", L"File", L"Printer", L"State"};

}  // namespace

QColor CSettingsTableDlg::MarkedColour() { return QColor(255, 214, 214); }

CSettingsTableDlg::CSettingsTableDlg(QWidget* parent, LanguageTable& table, Mode mode, const QString& heading,
                                     const QString& note, const std::vector<SettingsTableRow>& rows)
    : QDialog(parent) {
    const bool plan = mode == Mode::kPlan;
    setObjectName(ControlName("dialog", kTableDialog));
    setWindowTitle(
        Translate(table, plan ? QStringLiteral("Restore from file…") : QStringLiteral("Compare with file…")));
    QLabel* headingLabel = MakeLabel(m_ui, this, kHeading, L"");
    // The heading is a finished QString, so it is set directly and not passed through Translate.
    headingLabel->setText(heading);
    headingLabel->setWordWrap(true);
    auto* grid = PageControl(m_ui, "list", kTable, new QTableWidget(this));
    QStringList titles;
    for (const wchar_t* title : kColumnTitles) titles << Translate(table, QString::fromWCharArray(title));
    // The columns must exist before FillTable runs, since an item can only be placed in a cell
    // that exists.
    grid->setColumnCount(kSettingsColumns);
    grid->setHorizontalHeaderLabels(titles);
    FillTable(grid, rows);
    QLabel* noteLabel = MakeLabel(m_ui, this, kNote, L"");
    noteLabel->setText(note);
    noteLabel->setWordWrap(true);
    // A hidden label takes no room in the layout, so an empty note leaves no gap.
    noteLabel->setVisible(!note.isEmpty());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (plan) {
        QPushButton* restore = MakeButton(m_ui, this, kRestoreButton, L"");
        restore->setText(Translate(table, QStringLiteral("Restore")));
        connect(restore, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(restore);
    }
    QPushButton* close = MakeButton(m_ui, this, kCloseButton, L"");
    close->setText(Translate(table, plan ? QStringLiteral("Cancel") : QStringLiteral("Close")));
    // Under a comparison Enter presses Close.
    close->setDefault(!plan);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel);
    layout->addWidget(grid, 1);
    layout->addWidget(noteLabel);
    layout->addLayout(buttons);
    resize(720, 560);
}

// Replaces the row count and fills each cell. With no rows the loop does not run and only the
// headers show.
void CSettingsTableDlg::FillTable(QTableWidget* grid, const std::vector<SettingsTableRow>& rows) {
    grid->setRowCount(static_cast<int>(rows.size()));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setVisible(false);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const SettingsTableRow& row = rows[static_cast<size_t>(r)];
        // The order must match kColumnTitles: index 2 is the file's value, index 3 the printer's.
        const QString cells[kSettingsColumns] = {row.group, row.item, row.file, row.printer, row.state};
        for (int c = 0; c < kSettingsColumns; ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            // Colour and font belong to single items, so a marked row is made by marking each of
            // its five cells.
            if (row.marked) {
                cell->setBackground(MarkedColour());
                QFont font = cell->font();
                font.setBold(true);
                cell->setFont(font);
            }
            // The table takes ownership of the item.
            grid->setItem(r, c, cell);
        }
    }
    // Measured after filling, because the widths come from the cell texts. The last column then
    // takes whatever width is left.
    grid->resizeColumnsToContents();
    grid->horizontalHeader()->setStretchLastSection(true);
}

}  // namespace halvex
