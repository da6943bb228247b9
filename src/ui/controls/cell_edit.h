#pragma once
// CCellEdit: the read-only editor a CEditListCtrl places over one cell. It serves to select and
// copy the value, and moves to neighbouring cells with Tab, the arrows, Ctrl+Home/End and the
// page keys. When it loses the focus it reports its text to the list and goes away.
#include <QLineEdit>

namespace halvex {

class CEditListCtrl;

class CCellEdit : public QLineEdit {
    Q_OBJECT

public:
    CCellEdit(CEditListCtrl* list, int row, int column, const QString& initText);

    int Row() const { return m_nItem; }
    int Column() const { return m_nSubItem; }
    const QString& InitialText() const { return m_strInitText; }

    // Sends the end-of-edit notification once (no text when cancelled) and deletes itself later.
    void EndEdit();
    void Cancel();
    // The list is going away: no notification any more.
    void Detach() { m_pListCtrl = nullptr; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool MoveTo(int row, int column);
    bool HandleMoveKey(const QKeyEvent* event);
    bool FilterChar(const QKeyEvent* event) const;
    int SelStart() const;
    int SelEnd() const;

    CEditListCtrl* m_pListCtrl;
    int m_nItem;
    int m_nSubItem;
    QString m_strInitText;
    bool m_bCancelled = false;
    bool m_bHexInput = true;
    bool m_bEnded = false;
};

}  // namespace halvex
