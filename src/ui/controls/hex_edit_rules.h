#pragma once
// What the hexadecimal edit box lets through: the typed-character filter (its character rules
// are the Qt-free FilterEditChar, which the page workflows share), the protection of a
// leading "0x", the paste check, the hex look and the hexadecimal/decimal conversion. Plain
// functions over the box's text and selection, so the widget only routes keys to them.
#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>

#include "pages/edit_char_filter.h"

namespace halvex {

// A selection as the edit reports it: start <= end, a caret when both are equal.
struct EditSel {
    int start = 0;
    int end = 0;
};

// True while the text's second character is "x" or "X": the leading "0x" is then protected.
bool HasProtectedPrefix(const QString& text);

// The typed printable character filter: the character to insert (possibly changed, such as
// "a" to "A"), or nothing when it is refused.
std::optional<QChar> FilterTypedChar(const HexEditOptions& options, const QString& text, EditSel sel, QChar c);

// Keys that could remove part of a protected "0x".
bool BackspaceAllowed(const QString& text, EditSel sel);
bool DeleteKeyAllowed(const QString& text, EditSel sel);
bool CutKeyAllowed(const QString& text, EditSel sel);

// The selection is exactly the "0" of a protected leading "0x".
bool SelectsPrefixZero(const QString& text, EditSel sel);

// Hexadecimal digits, optionally after "0x"/"0X" (or a lone "x" right after the box's leading
// "0"), placed so that the box's own prefix stays whole.
bool PasteAllowed(const QString& text, EditSel sel, const QString& clip);

// The text starts with "0x" or holds one of "A" to "F".
bool HasHexLook(const QString& text);

// Hex look: read as hexadecimal, written as unsigned decimal; otherwise read as signed decimal
// and written as "0x%X". Values are 32-bit and saturate like the C library's conversions.
QString ConvertHexDecimal(const QString& text);

// Every letter in upper case, except that "X" and "x" become "x".
QString RewriteClipboardText(const QString& text);

// strtoul (base 16) and strtol (base 10) with 32-bit results: leading blanks, a sign, digits;
// 0 when the text does not start with a number; out of range saturates.
uint32_t ParseHex32(const QString& text);
int32_t ParseDecimal32(const QString& text);

}  // namespace halvex
