#include "ui/controls/cell_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "ui/controls/edit_list_ctrl.h"

namespace halvex {
namespace {

bool IsSwallowedKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape; }

bool IsHexInputChar(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Tab walks the columns of a row, then the next row; the last cell of a 16 x 16 block wraps
// back to its first cell.
std::pair<int, int> NextTabCell(int row, int column) {
    if (column < CEditListCtrl::kLastEditColumn) return {row, column + 1};
    if (row == 15) return {0, CEditListCtrl::kFirstEditColumn};
    return {row + 1, CEditListCtrl::kFirstEditColumn};
}

}  // namespace

CCellEdit::CCellEdit(CEditListCtrl* list, int row, int column, const QString& initText)
    : QLineEdit(initText, list->viewport()),
      m_pListCtrl(list),
      m_nItem(row),
      m_nSubItem(column),
      m_strInitText(initText) {
    setObjectName(QStringLiteral("CCellEdit%1").arg(CEditListCtrl::kCellEditId));
    setReadOnly(true);
    setFrame(true);
    QPalette look = palette();
    look.setColor(QPalette::Base, list->palette().color(QPalette::Button));
    look.setColor(QPalette::Text, Qt::black);
    setPalette(look);
}

int CCellEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }
int CCellEdit::SelEnd() const { return hasSelectedText() ? selectionEnd() : cursorPosition(); }

void CCellEdit::EndEdit() {
    if (m_bEnded) return;
    m_bEnded = true;
    // Hand the focus to the list rather than to whatever control comes next in the page.
    if (hasFocus() && m_pListCtrl) m_pListCtrl->setFocus();
    if (m_pListCtrl) {
        m_pListCtrl->OnEndLabelEdit(this, m_nItem, m_nSubItem,
                                    m_bCancelled ? std::nullopt : std::optional<QString>(text()));
    }
    hide();
    deleteLater();
}

void CCellEdit::Cancel() {
    m_bCancelled = true;
    EndEdit();
}

bool CCellEdit::MoveTo(int row, int column) {
    return m_pListCtrl && !m_bEnded && m_pListCtrl->EditSubLabel(row, column) != nullptr;
}

bool CCellEdit::event(QEvent* event) {
    // The editor wants Enter, Escape and Tab itself: no dialog button or focus chain sees them.
    if (event->type() == QEvent::ShortcutOverride && IsSwallowedKey(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

// The keys that move the editor to another cell; true when the key was one of them.
bool CCellEdit::HandleMoveKey(const QKeyEvent* event) {
    const int row = m_nItem;
    const int column = m_nSubItem;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {  // the key, not its Shift state, decides
        const auto [nextRow, nextColumn] = NextTabCell(row, column);
        MoveTo(nextRow, nextColumn);
        return true;
    }
    case Qt::Key_Left:
        if (SelStart() != 0 || column <= CEditListCtrl::kFirstEditColumn) return false;
        MoveTo(row, column - 1);
        return true;
    case Qt::Key_Right:
        if (SelEnd() != 2) return false;
        MoveTo(row, column + 1);
        return true;
    case Qt::Key_Up: MoveTo(row - 1, column); return true;
    case Qt::Key_Down: MoveTo(row + 1, column); return true;
    case Qt::Key_Home:
        if (!ctrl) return false;
        MoveTo(0, column);
        return true;
    case Qt::Key_End:
        if (!ctrl || !m_pListCtrl) return false;
        MoveTo(m_pListCtrl->GetItemCount() - 1, column);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;  // acted on when the key is released
    }
    return false;
}

// Only hexadecimal digits and Ctrl+C get through; the box is read-only, so a digit only
// collapses nothing and changes nothing.
bool CCellEdit::FilterChar(const QKeyEvent* event) const {
    if (event->matches(QKeySequence::Copy)) return true;
    const QString typed = event->text();
    if (typed.isEmpty()) return true;  // caret and selection keys carry no character
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    return !m_bHexInput || (typed.size() == 1 && IsHexInputChar(typed[0]));
}

void CCellEdit::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (IsSwallowedKey(event->key()) || HandleMoveKey(event)) return;
    if (FilterChar(event)) QLineEdit::keyPressEvent(event);
}

void CCellEdit::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key != Qt::Key_PageUp && key != Qt::Key_PageDown) || event->isAutoRepeat() || !m_pListCtrl) {
        QLineEdit::keyReleaseEvent(event);
        return;
    }
    event->accept();
    const int page = m_pListCtrl->GetCountPerPage();
    const int last = m_pListCtrl->GetItemCount() - 1;
    const int target = key == Qt::Key_PageUp ? std::max(0, m_nItem - page) : std::min(last, m_nItem + page);
    MoveTo(target, m_nSubItem);
}

void CCellEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A context menu borrows the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason) EndEdit();
}

void CCellEdit::mousePressEvent(QMouseEvent* event) {
    // A click inside the selection keeps it, so the value can be copied after all.
    if (event->button() == Qt::LeftButton && hasSelectedText()) {
        const int at = cursorPositionAt(event->position().toPoint());
        if (at >= selectionStart() && at < selectionEnd()) {
            event->accept();
            return;
        }
    }
    QLineEdit::mousePressEvent(event);
}

}  // namespace halvex
