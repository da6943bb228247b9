/*
 * Puts rule checks in front of the edits a line edit would make by itself. Typed keys and
 * input-method commits are split into single characters, each judged by FilterTypedChar against
 * the text and selection of that moment, while deletions and pastes are judged whole before the
 * base class or insert() carries them out. Menu commands pass IsCommandEnabled both when the menu
 * is built and when a command runs. Whatever route a change takes, textChanged leads to
 * UpdateLook, which refreshes the cached hex look and the colours.
 */
#include "ui/controls/hex_edit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace halvex {
namespace {

// The context menu, top to bottom; a null text is a separator.
struct MenuEntry {
    const wchar_t* text;
    int command;
};
constexpr MenuEntry kContextMenu[] = {
    {L"&Undo", CHexEdit::kCmdUndo},
    {nullptr, 0},
    {L"Cu&t", CHexEdit::kCmdCut},
    {L"&Copy", CHexEdit::kCmdCopy},
    {L"&Paste", CHexEdit::kCmdPaste},
    {L"&Delete", CHexEdit::kCmdClear},
    {nullptr, 0},
    {L"Select &All", CHexEdit::kCmdSelectAll},
    {nullptr, 0},
    {L"Con&vert", CHexEdit::kCmdConvert},
};

bool IsControlChar(QChar c) { return c < u' ' || c == QChar(0x7F); }

// Qt's own word and line deletions, which the plain edit box does not have; they would reach
// into a protected "0x" unnoticed.
bool IsWordOrLineDeletion(const QKeyEvent* event) {
    return event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord) ||
           event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine);
}

void RewriteClipboard() {
    const QString clip = ClipboardText();
    // An empty text also stands for a clipboard holding something else, such as an image, which
    // setText would replace.
    if (!clip.isEmpty()) QGuiApplication::clipboard()->setText(RewriteClipboardText(clip));
}

}  // namespace

QString ClipboardText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasText() ? data->text() : QString();
}

CHexEdit::CHexEdit(QWidget* parent) : QLineEdit(parent) {
    // The plain edit box takes no drops; a drop would bypass the filter.
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, &CHexEdit::UpdateLook);
    // A new box emits no textChanged, so the first colours are set here.
    UpdateLook();
}

void CHexEdit::SetTranslator(TranslateFn translate) { m_fnTranslate = std::move(translate); }

void CHexEdit::SetHexLookColors(const QColor& text, const QColor& background) {
    m_crHexText = text;
    m_crHexBack = background;
    UpdateLook();
}

void CHexEdit::SetOtherLookColors(const QColor& text, const QColor& background) {
    m_crOtherText = text;
    m_crOtherBack = background;
    UpdateLook();
}

QString CHexEdit::Tr(const wchar_t* text) const {
    const std::wstring english(text);
    return QString::fromStdWString(m_fnTranslate ? m_fnTranslate(english) : english);
}

EditSel CHexEdit::Selection() const {
    // Without a selection selectionStart() is -1, so the caret is given as an empty range instead:
    // a caret at 2 becomes {2, 2}.
    if (!hasSelectedText()) return {cursorPosition(), cursorPosition()};
    return {selectionStart(), selectionEnd()};
}

void CHexEdit::UpdateLook() {
    m_bHexLook = HasHexLook(text());
    QPalette look = palette();
    look.setColor(QPalette::Text, m_bHexLook ? m_crHexText : m_crOtherText);
    look.setColor(QPalette::Base, m_bHexLook ? m_crHexBack : m_crOtherBack);
    setPalette(look);
}

void CHexEdit::keyPressEvent(QKeyEvent* event) {
    const QString current = text();
    const EditSel sel = Selection();

    if (event->matches(QKeySequence::Paste)) {
        // Only the plain hexadecimal mode checks the clipboard here; text mode and separators let
        // other text through. The event is accepted even when the paste is refused, so it does not
        // travel on to the parent widget.
        const bool checked = !m_bTextMode && !m_bAllowSeparators;
        if (!checked || PasteAllowed(current, sel, ClipboardText())) PasteClipboard();
        event->accept();
        return;
    }
    bool allowed = true;
    // The order of these tests matters. Shift+Delete can match Cut and Ctrl+Backspace can match a
    // word deletion, yet both also carry the plain Delete or Backspace key code. With "0x12" and
    // the caret at 4, BackspaceAllowed would agree although a word deletion could take the prefix
    // too.
    if (event->matches(QKeySequence::Cut)) {
        allowed = CutKeyAllowed(current, sel);
    } else if (IsWordOrLineDeletion(event)) {
        allowed = !HasProtectedPrefix(current);
    } else if (event->key() == Qt::Key_Backspace) {
        allowed = BackspaceAllowed(current, sel);
    } else if (event->key() == Qt::Key_Delete) {
        allowed = DeleteKeyAllowed(current, sel);
    }
    if (!allowed) {
        event->accept();
        return;
    }

    const QString typed = event->text();
    const bool chord = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (typed.isEmpty() || chord || (typed.size() == 1 && IsControlChar(typed[0]))) {
        QLineEdit::keyPressEvent(event);  // editing keys and control characters pass
        return;
    }
    // TypeChar reads text and selection anew, so each character is judged with the earlier ones
    // already in place.
    for (QChar c : typed) TypeChar(event, c);
    event->accept();
}

// One typed printable character through the filter; a refused one is dropped.
void CHexEdit::TypeChar(QKeyEvent* event, QChar c) {
    std::optional<QChar> pass = FilterTypedChar(*this, text(), Selection(), c);
    if (!pass || IsControlChar(*pass)) return;
    if (m_bUpperCaseStyle) pass = pass->toUpper();
    // The base class inserts the event's own text, so a changed character needs a new event;
    // calling the base directly keeps it from being filtered twice.
    QKeyEvent one(event->type(), event->key(), event->modifiers(), QString(*pass), event->isAutoRepeat());
    QLineEdit::keyPressEvent(&one);
}

void CHexEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (commit.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The composition still reaches the base class, but without the commit string, which would
    // otherwise be inserted unfiltered.
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&rest);
    // insert() does not honour the read-only state by itself.
    if (isReadOnly()) return;
    for (QChar c : commit) {
        const std::optional<QChar> pass = FilterTypedChar(*this, text(), Selection(), c);
        if (pass && !IsControlChar(*pass)) insert(QString(m_bUpperCaseStyle ? pass->toUpper() : *pass));
    }
}

void CHexEdit::mouseReleaseEvent(QMouseEvent* event) {
    // No middle-button paste of the selection buffer: it would bypass the paste check.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CHexEdit::PasteClipboard() {
    if (isReadOnly()) return;
    QString clip = ClipboardText();
    if (m_bUpperCaseStyle) clip = clip.toUpper();
    // insert() replaces the selection, so an empty clipboard deletes the selected text.
    // PasteAllowed refuses an empty clip, so this happens only where the key path skips that
    // check.
    if (!clip.isEmpty() || hasSelectedText()) insert(clip);
}

// The menu is also a child of the box, so the returned pointer must be released before the box is
// destroyed; otherwise both would delete it.
std::unique_ptr<QMenu> CHexEdit::CreateContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    for (const MenuEntry& entry : kContextMenu) {
        if (!entry.text) {
            menu->addSeparator();
            continue;
        }
        const int command = entry.command;
        QAction* action = menu->addAction(Tr(entry.text));
        action->setData(command);
        // The enabled state is fixed here, from the text, selection and clipboard at build time.
        action->setEnabled(IsCommandEnabled(command));
        connect(action, &QAction::triggered, this, [this, command] { OnMenuCommand(command); });
    }
    return menu;
}

void CHexEdit::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = CreateContextMenu();
    // exec() returns once the menu has closed, so the menu can be destroyed at the end of this
    // method.
    menu->exec(event->globalPos());
    event->accept();
}

bool CHexEdit::IsCommandEnabled(int command) const {
    const QString current = text();
    const EditSel sel = Selection();
    const bool selected = sel.start != sel.end;
    const bool readOnly = isReadOnly();
    switch (command) {
    case kCmdUndo: return isUndoAvailable() && !readOnly;
    case kCmdCut:
    case kCmdClear: return selected && !readOnly && !SelectsPrefixZero(current, sel);
    case kCmdCopy: return selected;
    case kCmdPaste: {
        const QString clip = ClipboardText();
        return !clip.isEmpty() && !readOnly && PasteAllowed(current, sel, clip);
    }
    case kCmdSelectAll: return !current.isEmpty() && !(sel.start == 0 && sel.end == current.size());
    // A bare "0x" has no digits to convert.
    case kCmdConvert: return !current.isEmpty() && current != QStringLiteral("0x");
    }
    return false;
}

void CHexEdit::OnMenuCommand(int command) {
    // Things may have changed since the menu was built, and this method can be called without a
    // menu, so the check is repeated.
    if (!IsCommandEnabled(command)) return;
    switch (command) {
    case kCmdUndo:
        RewriteClipboard();
        undo();
        break;
    case kCmdCut:
        RewriteClipboard();
        cut();
        break;
    case kCmdCopy:
        RewriteClipboard();
        copy();
        break;
    case kCmdPaste:
        // The rewrite must come first because PasteClipboard reads the clipboard again: "0X1f" is
        // then pasted as "0x1F" when the upper-case style is off.
        RewriteClipboard();
        PasteClipboard();
        break;
    case kCmdClear:
        RewriteClipboard();
        del();
        // With no selection del() would remove the character after the caret; the check above has
        // already ruled that out.
        break;
    case kCmdSelectAll: selectAll(); break;
    // setText() bypasses the filter and clears the undo history, so a conversion cannot be undone.
    case kCmdConvert: setText(ConvertHexDecimal(text())); break;
    }
}

}  // namespace halvex
