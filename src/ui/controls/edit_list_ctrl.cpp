#include "ui/controls/edit_list_ctrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace halvex {

CEditListCtrl::CEditListCtrl(QWidget* parent) : QTableWidget(parent) {
    // A report list: whole rows selected one at a time, grid lines, no built-in cell editing.
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(0);  // a column may be narrowed down to nothing

    // Scrolling by the user takes the focus, which ends an open editor.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QAbstractSlider::actionTriggered, this, [this](int) { OnScrolled(); });
    }
    // An editor keeps its row and column: when rows or columns shift under it, it is cancelled
    // so that it never writes into another cell.
    QAbstractItemModel* items = model();
    connect(items, &QAbstractItemModel::rowsAboutToBeInserted, this, &CEditListCtrl::CancelEditor);
    connect(items, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CEditListCtrl::CancelEditor);
    connect(items, &QAbstractItemModel::columnsAboutToBeInserted, this, &CEditListCtrl::CancelEditor);
    connect(items, &QAbstractItemModel::columnsAboutToBeRemoved, this, &CEditListCtrl::CancelEditor);
    connect(items, &QAbstractItemModel::modelAboutToBeReset, this, &CEditListCtrl::CancelEditor);
}

CEditListCtrl::~CEditListCtrl() {
    // The model and the editor outlive this part of the list for a moment: they must not call
    // back into it.
    disconnect(model(), nullptr, this, nullptr);
    if (m_pCellEdit) m_pCellEdit->Detach();
}

int CEditListCtrl::InsertColumn(int column, const QString& heading, Qt::Alignment align, int width) {
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    auto* header = new QTableWidgetItem(heading);
    header->setTextAlignment(align | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, header);
    setColumnWidth(column, width);
    return column;
}

int CEditListCtrl::InsertItem(int row, const QString& label) {
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    SetItemText(row, 0, label);
    return row;
}

Qt::Alignment CEditListCtrl::ColumnAlignment(int column) const {
    const QTableWidgetItem* header = horizontalHeaderItem(column);
    const Qt::Alignment align =
        header ? Qt::Alignment(header->textAlignment()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
    return align ? align : Qt::AlignLeft;
}

bool CEditListCtrl::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setTextAlignment(ColumnAlignment(column) | Qt::AlignVCenter);
        setItem(row, column, cell);
    }
    cell->setText(text);
    return true;
}

QString CEditListCtrl::GetItemText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

int CEditListCtrl::GetCountPerPage() const {
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight);
}

QRect CEditListCtrl::EditorRect(int row, int column) const {
    // From 4 pixels right of the column's left edge to 3 pixels left of its right edge.
    const int left = columnViewportPosition(column);
    const int top = rowViewportPosition(row);
    const QRect cell(QPoint(left + 4, top), QPoint(left + columnWidth(column) - 3 - 1, top + rowHeight(row) - 1));
    return cell.intersected(viewport()->rect());
}

CCellEdit* CEditListCtrl::EditSubLabel(int row, int column) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    if (columnWidth(column) < 5) return nullptr;
    scrollTo(model()->index(row, column));  // the row and the column come into view
    if (m_pCellEdit) m_pCellEdit->EndEdit();

    auto* editor = new CCellEdit(this, row, column, GetItemText(row, column));
    editor->setAlignment(ColumnAlignment(column) | Qt::AlignVCenter);
    editor->setFont(font());
    editor->setGeometry(EditorRect(row, column));
    m_pCellEdit = editor;
    editor->show();
    editor->setFocus();
    editor->selectAll();
    return editor;
}

void CEditListCtrl::OnEndLabelEdit(CCellEdit* editor, int row, int column, const std::optional<QString>& text) {
    if (editor == m_pCellEdit) m_pCellEdit = nullptr;
    // An unchanged text is not written back: the cell may have been refilled while the editor
    // was open, and the editor's copy is then the stale one.
    if (text && (!editor || *text != editor->InitialText())) SetItemText(row, column, *text);
}

void CEditListCtrl::CancelEditor() {
    if (m_pCellEdit) m_pCellEdit->Cancel();
}

void CEditListCtrl::OnScrolled() {
    setFocus();
    if (m_pCellEdit) m_pCellEdit->EndEdit();
}

void CEditListCtrl::mousePressEvent(QMouseEvent* event) {
    QTableWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The default handling took the focus; an open editor ends here even in an inactive window.
    if (m_pCellEdit) m_pCellEdit->EndEdit();

    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    const int column = columnAt(at.x());
    if (row < 0 || column < kFirstEditColumn || column > kLastEditColumn || !m_bLabelEdit) return;
    EditSubLabel(row, column);
}

void CEditListCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Delete) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const auto first = std::min_element(rows.begin(), rows.end(),
                                        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    removeRow(first->row());
}

}  // namespace halvex
