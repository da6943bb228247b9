#pragma once
// What each magnetic track's data may hold: the rules of the page's track boxes (free text on
// track 1, digits with separators on tracks 2 and 3, letters in upper case, at most 76, 37 and
// 104 characters). The window's boxes apply them key by key; the page checks a whole text with
// them before anything is sent, so data from the command line or a paste meets the same rules.
#include <cstddef>
#include <string>
#include <string_view>

#include "pages/edit_char_filter.h"

namespace halvex {

struct MagTrackRule {
    bool textMode;         // free text (track 1)
    bool decimal;          // digits (tracks 2 and 3)
    bool allowSeparators;  // ":", "<", "=" and ">" among the digits
    size_t maxChars;
    // The box's edit style shows every letter in upper case.
    static constexpr bool kUpperCase = true;

    // The options of the track's hexadecimal edit box.
    HexEditOptions Options() const;
};

// A track's text checked against its rule, character by character as if typed into the box.
struct MagTrackCheck {
    enum Fault { kNone, kBadChar, kTooLong };
    Fault fault = kNone;
    std::wstring text;      // as the box holds it (upper case); with a fault, the part before it
    size_t position = 0;    // kBadChar: the place of the first refused character, from 1
    wchar_t character = 0;  // kBadChar: that character
    size_t length = 0;      // kTooLong: the characters given

    bool Ok() const { return fault == kNone; }
};

MagTrackCheck CheckMagTrack(const MagTrackRule& rule, std::wstring_view text);

// A character as a message names it: itself, or "<09>" for a control character.
std::wstring ShownChar(wchar_t c);

}  // namespace halvex
