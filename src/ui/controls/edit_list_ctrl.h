#pragma once
// CEditListCtrl: a report list with grid lines that opens an in-place cell editor (CCellEdit)
// over a clicked cell of columns 1 to 16, writes the editor's text back into the cell when it
// ends, and deletes the selected row on the Delete key.
#include <QPointer>
#include <QTableWidget>
#include <optional>

#include "ui/controls/cell_edit.h"

namespace halvex {

class CEditListCtrl : public QTableWidget {
    Q_OBJECT

public:
    static constexpr int kFirstEditColumn = 1;
    static constexpr int kLastEditColumn = 16;
    static constexpr int kCellEditId = 1001;  // the editor's control id

    explicit CEditListCtrl(QWidget* parent = nullptr);
    ~CEditListCtrl() override;

    // The label-editing style: without it a click opens no editor.
    void SetLabelEditing(bool on) { m_bLabelEdit = on; }
    bool HasLabelEditing() const { return m_bLabelEdit; }

    // Report-view helpers in the list control's terms.
    int InsertColumn(int column, const QString& heading, Qt::Alignment align, int width);
    int InsertItem(int row, const QString& label);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int GetItemCount() const { return rowCount(); }
    // Rows that fit whole in the visible area (at least 1).
    int GetCountPerPage() const;

    // Opens the cell editor on (row, column); null when that cell does not exist or is too narrow
    // (an editor already open then stays).
    CCellEdit* EditSubLabel(int row, int column);
    CCellEdit* CellEditor() const { return m_pCellEdit; }

    // The editor's end-of-edit notification: a given text goes into the cell.
    void OnEndLabelEdit(CCellEdit* editor, int row, int column, const std::optional<QString>& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnScrolled();
    void CancelEditor();
    Qt::Alignment ColumnAlignment(int column) const;
    QRect EditorRect(int row, int column) const;

    QPointer<CCellEdit> m_pCellEdit;
    bool m_bLabelEdit = false;
};

}  // namespace halvex
