#include "pages/mag_track_rules.h"

#include "platform/text.h"

namespace halvex {

HexEditOptions MagTrackRule::Options() const {
    HexEditOptions options;
    options.m_bTextMode = textMode;
    options.m_bDecimal = decimal;
    options.m_bAllowSeparators = allowSeparators;
    return options;
}

MagTrackCheck CheckMagTrack(const MagTrackRule& rule, std::wstring_view text) {
    MagTrackCheck check;
    const HexEditOptions options = rule.Options();
    // As typing goes: the box stops at its limit, so a bad character past it is never seen.
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == rule.maxChars) {
            check.fault = MagTrackCheck::kTooLong;
            check.length = text.size();
            return check;
        }
        const wchar_t c = text[i];
        const EditCharPlace place{check.text.empty(), check.text == L"0"};
        const std::optional<char32_t> pass = FilterEditChar(options, place, static_cast<char32_t>(c));
        // The box takes a control character as an editing key, never as data.
        if (!pass || *pass < U' ' || *pass == 0x7F) {
            check.fault = MagTrackCheck::kBadChar;
            check.position = i + 1;
            check.character = c;
            return check;
        }
        wchar_t kept = static_cast<wchar_t>(*pass);
        if (MagTrackRule::kUpperCase && kept >= L'a' && kept <= L'z') kept = static_cast<wchar_t>(kept - L'a' + L'A');
        check.text.push_back(kept);
    }
    return check;
}

std::wstring ShownChar(wchar_t c) {
    if (c < L' ' || c == 0x7F) return ToWide(Format("<%02X>", static_cast<unsigned>(c)));
    return std::wstring(1, c);
}

}  // namespace halvex
