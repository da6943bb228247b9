#pragma once
// What the hexadecimal edit box (CHexEdit) lets a typed character become: hexadecimal by
// default, decimal or free text by option. Qt-free, so that the page workflows check whole
// texts (a track's data from the command line or a paste) by the same rules the window's
// boxes apply to each key.
#include <optional>

namespace halvex {

// The box's options; all false until the owner sets them.
struct HexEditOptions {
    bool m_bAllowSpace = false;       // hexadecimal mode also accepts " "
    bool m_bAllowMinus = false;       // accepts "-" while the box is empty
    bool m_bDecimal = false;          // decimal mode instead of hexadecimal mode
    bool m_bAllowColon = false;       // hexadecimal mode accepts ":" while the box is empty
    bool m_bTextMode = false;         // free text: " " to "_" and lower-case letters
    bool m_bAllowSeparators = false;  // decimal mode also accepts ":", "<", "=" and ">"
    bool m_bAllowSentinels = false;   // "%" "?" in free-text mode, ";" "?" in decimal mode
    bool m_bAllowLetters = false;     // hexadecimal mode accepts every letter unchanged
};

// Where a typed character goes in: whether the box is empty, and whether the caret sits right
// after a leading "0" (where an "x" makes the "0x" prefix).
struct EditCharPlace {
    bool empty = false;
    bool afterLeadingZero = false;
};

// The filter of one typed character (the box's protection of its "0x" prefix aside): the
// character to insert, possibly changed ("a" to "A" in hexadecimal mode), or nothing when it
// is refused. Control characters pass: they are the edit's own keys.
constexpr std::optional<char32_t> FilterEditChar(const HexEditOptions& o, EditCharPlace place, char32_t c) {
    const bool control = c < U' ' || c == 0x7F;
    const bool digit = c >= U'0' && c <= U'9';
    const bool lower = c >= U'a' && c <= U'z';
    const bool upper = c >= U'A' && c <= U'Z';
    if (o.m_bTextMode && ((c >= U' ' && c <= U'_') || lower)) {
        if ((c == U'%' || c == U'?') && !o.m_bAllowSentinels) return std::nullopt;
        return c;
    }
    if (control) return c;
    if (o.m_bDecimal) {
        if (digit) return c;
        if (c == U'-' && o.m_bAllowMinus && place.empty) return c;
        if ((c == U':' || c == U'<' || c == U'=' || c == U'>') && o.m_bAllowSeparators) return c;
        if ((c == U';' || c == U'?') && o.m_bAllowSentinels) return c;
        return std::nullopt;
    }
    if ((c == U'x' || c == U'X') && place.afterLeadingZero) return U'x';
    if ((upper || lower) && o.m_bAllowLetters) return c;
    if (digit || (c >= U'A' && c <= U'F')) return c;
    if (c >= U'a' && c <= U'f') return c - U'a' + U'A';
    if (c == U' ' && o.m_bAllowSpace) return c;
    if (c == U'-' && o.m_bAllowMinus && place.empty) return c;
    if (c == U':' && o.m_bAllowColon && place.empty) return c;
    return std::nullopt;
}

}  // namespace halvex
