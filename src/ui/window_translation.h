#pragma once
// The window half of a language table: translating a window and its controls in place, and
// showing a translated message box. The table itself knows no windows.
#include <QString>

#include "pages/page_ui.h"

class QWidget;

namespace halvex {

class LanguageTable;

// The translation of a Qt text through table (the key itself when it has none).
QString Translate(LanguageTable& table, const QString& key);

// Translates window's title and the texts of its controls: labels, buttons, group titles,
// line edits, tab labels; combo box and list items in place (index, data and current item
// kept); list and table headers and every cell. Controls inside plain containers are reached
// too; another window (a dialog or a top-level widget) is left to its own table.
void ApplyToWindow(LanguageTable& table, QWidget* window);

// A modal message box on top of owner with text and caption as given and the icon and buttons
// asked for; its buttons are labelled through table when one is given. Returns the answer.
MsgAnswer RunMessageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon,
                        LanguageTable* buttonTable = nullptr);

// The same with text and caption translated through table first.
MsgAnswer ShowMessageBox(LanguageTable& table, QWidget* owner, const QString& text, const QString& caption,
                         MsgButtons buttons, MsgIcon icon);

}  // namespace halvex
