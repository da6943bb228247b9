/*
 * Answers the widget's questions from a text, a selection and a character or clip passed in,
 * keeping no state and changing none of its inputs. The editing rules rest on HasProtectedPrefix,
 * and selections are offsets into the text, so offset 2 is the first place behind a "0x". The
 * conversion lets HasHexLook choose the direction, then reads the number through ParseNumber,
 * whose limit and overflow flag the two 32-bit readers turn into their own saturation.
 */
#include "ui/controls/hex_edit_rules.h"

namespace halvex {
namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsUpperHexLetter(QChar c) { return c >= u'A' && c <= u'F'; }
bool IsLowerHexLetter(QChar c) { return c >= u'a' && c <= u'f'; }
bool IsHexDigit(QChar c) { return IsDigit(c) || IsUpperHexLetter(c) || IsLowerHexLetter(c); }
bool IsX(QChar c) { return c == u'x' || c == u'X'; }
bool IsControl(QChar c) { return c < u' ' || c == QChar(0x7F); }
bool IsBlank(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int DigitValue(QChar c) {
    if (IsDigit(c)) return c.unicode() - u'0';
    if (IsUpperHexLetter(c)) return c.unicode() - u'A' + 10;
    if (IsLowerHexLetter(c)) return c.unicode() - u'a' + 10;
    // Larger than either base in use, so a character that is no digit ends the digit loop.
    return 99;
}

// The part every C-library number reader shares: blanks, a sign, an optional "0x" for base 16,
// then digits accumulated up to a limit. overflow is set when the digits go past the limit.
struct ParsedNumber {
    bool negative = false;
    bool overflow = false;
    uint64_t magnitude = 0;
};

ParsedNumber ParseNumber(const QString& text, int base, uint64_t limit) {
    ParsedNumber n;
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) n.negative = text[i++] == u'-';
    // The prefix is skipped only when a hexadecimal digit follows it; "0xZ" is read as the number
    // 0, ending at the "x".
    if (base == 16 && i + 2 < text.size() && text[i] == u'0' && IsX(text[i + 1]) && IsHexDigit(text[i + 2])) {
        i += 2;
    }
    for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
        // The magnitude is held at the limit after each step, and the limits passed in fit 32
        // bits, so this product cannot overflow 64 bits.
        n.magnitude = n.magnitude * base + DigitValue(text[i]);
        if (n.magnitude > limit) {
            n.overflow = true;
            n.magnitude = limit;
        }
    }
    return n;
}

// Which prefix a pasted text carries in front of its digits.
enum class PastePrefix { kNone, kZeroX, kLoneX };

}  // namespace

// The first character is not looked at, so "1x" counts as well; callers that need the "0" test for
// it.
bool HasProtectedPrefix(const QString& text) { return text.size() >= 2 && IsX(text[1]); }

bool SelectsPrefixZero(const QString& text, EditSel sel) {
    return HasProtectedPrefix(text) && sel.start == 0 && sel.end == 1;
}

bool BackspaceAllowed(const QString& text, EditSel sel) {
    // An end of 1 covers both the caret just behind the "0" and a selection of the "0" alone.
    return !(HasProtectedPrefix(text) && text[0] == u'0' && sel.end == 1);
}

bool DeleteKeyAllowed(const QString& text, EditSel sel) {
    // Delete takes the character after the caret, so a caret at 0 threatens the "0" as much as
    // selecting it does. A selection from 0 to 2 or beyond passes, since the prefix goes as a
    // whole.
    return !(HasProtectedPrefix(text) && sel.start == 0 && (sel.end == 0 || sel.end == 1));
}

bool CutKeyAllowed(const QString& text, EditSel sel) { return !SelectsPrefixZero(text, sel); }

std::optional<QChar> FilterTypedChar(const HexEditOptions& o, const QString& text, EditSel sel, QChar c) {
    // Typing over the prefix itself (a caret before or inside it, or a selection within it).
    if (!IsControl(c) && HasProtectedPrefix(text) && sel.start < 2 && sel.end <= 2) return {};
    const EditCharPlace place{text.isEmpty(), text.startsWith(u'0') && sel.start == 1};
    const std::optional<char32_t> pass = FilterEditChar(o, place, c.unicode());
    if (!pass) return {};
    return QChar(static_cast<char16_t>(*pass));
}

bool PasteAllowed(const QString& text, EditSel sel, const QString& clip) {
    if (clip.isEmpty()) return false;
    PastePrefix prefix = PastePrefix::kNone;
    qsizetype digitsFrom = 0;
    if (clip.size() >= 2 && clip[0] == u'0' && IsX(clip[1])) {
        prefix = PastePrefix::kZeroX;
        digitsFrom = 2;
    } else if (IsX(clip[0])) {
        prefix = PastePrefix::kLoneX;
        digitsFrom = 1;
    }
    for (qsizetype i = digitsFrom; i < clip.size(); ++i) {
        // One wrong character, even a trailing line break, refuses the whole paste; nothing is
        // trimmed.
        if (!IsHexDigit(clip[i])) return false;
    }

    if (HasProtectedPrefix(text)) {
        // Only a whole new prefix may replace the box's prefix; nothing else goes into it.
        if (prefix == PastePrefix::kZeroX) return sel.start == 0 && sel.end >= 2;
        // Bare digits must land behind the prefix: in "0x12" they may go in at 2 or later, not at
        // 1.
        return sel.start >= 2 && prefix == PastePrefix::kNone;
    }
    switch (prefix) {
    case PastePrefix::kZeroX: return sel.start == 0;
    // The lone "x" completes a prefix with the box's own "0": "xFF" pasted at 1 into "012" gives
    // "0xFF12".
    case PastePrefix::kLoneX: return text.startsWith(u'0') && sel.start == 1;
    case PastePrefix::kNone: return true;
    }
    return false;
}

// Case counts: "1F" looks hexadecimal, while "1f" and "0X1" do not.
bool HasHexLook(const QString& text) {
    if (text.startsWith(QStringLiteral("0x"))) return true;
    for (QChar c : text) {
        if (IsUpperHexLetter(c)) return true;
    }
    return false;
}

uint32_t ParseHex32(const QString& text) {
    const ParsedNumber n = ParseNumber(text, 16, UINT32_MAX);
    // Overflow wins over the sign; below it a minus wraps modulo 2^32, so "-1" gives 4294967295.
    if (n.overflow) return UINT32_MAX;
    const uint32_t value = static_cast<uint32_t>(n.magnitude);
    return n.negative ? 0u - value : value;
}

int32_t ParseDecimal32(const QString& text) {
    // The limit is one above INT32_MAX so that the magnitude of INT32_MIN still fits. That value
    // is returned as a constant below, because negating it as an int32_t would overflow.
    const ParsedNumber n = ParseNumber(text, 10, uint64_t{INT32_MAX} + 1);
    if (n.negative) {
        return n.magnitude > uint64_t{INT32_MAX} ? INT32_MIN : -static_cast<int32_t>(n.magnitude);
    }
    return n.magnitude > uint64_t{INT32_MAX} ? INT32_MAX : static_cast<int32_t>(n.magnitude);
}

QString ConvertHexDecimal(const QString& text) {
    if (HasHexLook(text)) {
        const QString digits = text.startsWith(QStringLiteral("0x")) ? text.mid(2) : text;
        return QString::number(ParseHex32(digits));
    }
    // The cast keeps the bit pattern, so "-1" becomes "0xFFFFFFFF". Converting that back gives
    // "4294967295", which as signed decimal saturates and next becomes "0x7FFFFFFF".
    const uint32_t value = static_cast<uint32_t>(ParseDecimal32(text));
    // Only the digits are raised to upper case; HasHexLook needs the "x" in lower case.
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

QString RewriteClipboardText(const QString& text) {
    QString out = text;
    for (QChar& c : out) c = IsX(c) ? QChar(u'x') : c.toUpper();
    return out;
}

}  // namespace halvex
