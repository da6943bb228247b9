#pragma once
// The cases of the magnetic tracks' data rules, shared by the tests of the rule itself, the
// page (nothing sent), the command line (exit 2 and the message) and the window's track boxes
// (the same character refused as it is typed, the same limit).
#include <string>
#include <vector>

namespace halvex::test {

struct TrackRuleCase {
    const char* name;
    int track;              // 1 to 3
    std::wstring input;     // as given on the command line or pasted into the box
    std::wstring accepted;  // as the box holds it (upper case); with a fault, the part before it
    std::wstring message;   // the refusal (English); empty when the data is accepted
};

inline std::vector<TrackRuleCase> TrackRuleCases() {
    const std::wstring digits(120, L'7');
    const std::wstring letters(90, L'Q');
    return {
        // Refused: a character its box does not take, named with its place.
        {"LettersOnTrack2", 2, L"ABC", L"", L"Track 2: character 1 (\"A\") is not allowed."},
        {"BracesOnTrack1", 1, L"abc~{}", L"ABC", L"Track 1: character 4 (\"~\") is not allowed."},
        {"SentinelsOnTrack2", 2, L"%123?", L"", L"Track 2: character 1 (\"%\") is not allowed."},
        {"SentinelOnTrack1", 1, L"B12?", L"B12", L"Track 1: character 4 (\"?\") is not allowed."},
        {"SemicolonOnTrack3", 3, L"12;34", L"12", L"Track 3: character 3 (\";\") is not allowed."},
        {"TabOnTrack1", 1, L"AB\tC", L"AB", L"Track 1: character 3 (\"<09>\") is not allowed."},
        {"AccentOnTrack1", 1, L"CAF\u00C9", L"CAF", L"Track 1: character 4 (\"\u00C9\") is not allowed."},
        // Refused: past the box's limit (a bad character beyond it is never reached).
        {"Track1Of80", 1, letters.substr(0, 80), letters.substr(0, 76), L"Track 1: at most 76 characters, 80 given."},
        {"Track2Of41", 2, digits.substr(0, 41), digits.substr(0, 37), L"Track 2: at most 37 characters, 41 given."},
        {"Track3Of108", 3, digits.substr(0, 108), digits.substr(0, 104),
         L"Track 3: at most 104 characters, 108 given."},
        {"Track2Of38EndingBadly", 2, digits.substr(0, 37) + L"A", digits.substr(0, 37),
         L"Track 2: at most 37 characters, 38 given."},
        // Accepted, as the box would hold them.
        {"Track1LowerCase", 1, L"halvex 1^_", L"HALVEX 1^_", L""},
        {"Track1Full", 1, letters.substr(0, 76), letters.substr(0, 76), L""},
        {"Track2Separators", 2, L"4000=2912", L"4000=2912", L""},
        {"Track3Separators", 3, L"01:2<3>4=5", L"01:2<3>4=5", L""},
        {"Track3Full", 3, digits.substr(0, 104), digits.substr(0, 104), L""},
    };
}

}  // namespace halvex::test
