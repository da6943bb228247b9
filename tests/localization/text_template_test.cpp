// Texts from the language tables are filled by hand: whatever a translator wrote, a
// placeholder takes the next value or stays as it is, and nothing else is read.
#include <gtest/gtest.h>

#include "localization/text_template.h"

namespace halvex {
namespace {

TEST(FillTemplate, PlaceholdersTakeTheValuesInOrderAndNothingElseIsRead) {
    const struct {
        const wchar_t* text;
        std::initializer_list<std::wstring> values;
        const wchar_t* filled;
    } cases[] = {
        {L"Please put %d Hi-Co cards.", {L"5"}, L"Please put 5 Hi-Co cards."},
        {L"%s = (%d, %d)", {L"Ribbon LED value", L"1", L"2"}, L"Ribbon LED value = (1, 2)"},
        {L"[%ls] %u", {L"Hi-Co", L"42"}, L"[Hi-Co] 42"},
        {L"100%% of %d", {L"7"}, L"100% of 7"},
        // A translator's stray placeholders: the first takes the value, the rest stay text,
        // and "%n" or "%x" is never a conversion.
        {L"%s %n %ls %d %x %", {L"3"}, L"3 %n %ls %d %x %"},
        {L"no placeholder", {L"1"}, L"no placeholder"},
        {L"%d%d", {}, L"%d%d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(FillTemplate(c.text, c.values), c.filled);
    }
}

TEST(FillTemplate, ALongTranslationIsNeverCut) {
    const std::wstring text = std::wstring(5000, L'x') + L" %d";
    EXPECT_EQ(FillTemplate(text, {TemplateNumber(-12)}), std::wstring(5000, L'x') + L" -12");
}

}  // namespace
}  // namespace halvex
