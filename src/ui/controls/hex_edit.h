#pragma once
// CHexEdit: an edit box that filters what is typed or pasted (hexadecimal by default, decimal
// or free text by option), keeps a leading "0x" whole, converts between hexadecimal and decimal
// from its context menu and colours itself by whether its content looks hexadecimal.
#include <QColor>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <string>

#include "ui/controls/hex_edit_rules.h"

class QMenu;

namespace halvex {

// Turns an English text into the text shown; the page plugs in its language table.
using TranslateFn = std::function<std::wstring(const std::wstring&)>;

class CHexEdit : public QLineEdit, public HexEditOptions {
    Q_OBJECT

public:
    // Context menu commands.
    enum Command : int {
        kCmdUndo = 199,
        kCmdCut = 768,
        kCmdCopy = 769,
        kCmdPaste = 770,
        kCmdClear = 771,
        kCmdSelectAll = 2816,
        kCmdConvert = 2817,
    };

    explicit CHexEdit(QWidget* parent = nullptr);

    void SetTranslator(TranslateFn translate);

    // Text and background colour for hexadecimal-looking content and for any other content.
    void SetHexLookColors(const QColor& text, const QColor& background);
    void SetOtherLookColors(const QColor& text, const QColor& background);
    bool IsHexLook() const { return m_bHexLook; }

    // The edit style that shows every typed or pasted letter in upper case.
    void SetUpperCaseStyle(bool upper) { m_bUpperCaseStyle = upper; }

    // The context menu as it would be shown now; the caller owns it.
    std::unique_ptr<QMenu> CreateContextMenu();
    bool IsCommandEnabled(int command) const;
    void OnMenuCommand(int command);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    EditSel Selection() const;
    void TypeChar(QKeyEvent* event, QChar c);
    void PasteClipboard();
    void UpdateLook();
    QString Tr(const wchar_t* text) const;

    TranslateFn m_fnTranslate;
    QColor m_crHexText{Qt::black};
    QColor m_crHexBack{200, 255, 255};
    QColor m_crOtherText{Qt::black};
    QColor m_crOtherBack{200, 255, 255};
    bool m_bHexLook = false;
    bool m_bUpperCaseStyle = false;
};

// The clipboard's text, or an empty text when it holds none.
QString ClipboardText();

}  // namespace halvex
