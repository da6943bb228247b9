// The printer driver's alert language files.
#include "localization/alert_language.h"

#include <gtest/gtest.h>

#include "lang_test_support.h"
#include "platform/text.h"

namespace halvex {
namespace {

// The folder and the file name are joined by exactly one slash, whether or not the folder already
// ends in one. The name is picked by language number, so a plain 14 works like the constants do.
// An empty folder gives an empty path, not a bare file name that would be looked up in the current
// directory.
TEST(AlertLanguage, FilePathInTheDriverFolder) {
    EXPECT_EQ(AlertLanguageFilePath("/opt/drv", kLanguageChineseSimplified), "/opt/drv/Hlxzhcn.lng");
    EXPECT_EQ(AlertLanguageFilePath("/opt/drv/", kLanguageChineseTraditional), "/opt/drv/Hlxzhtw.lng");
    EXPECT_EQ(AlertLanguageFilePath("/opt/drv", 14), "/opt/drv/Hlxfair.lng");
    EXPECT_EQ(AlertLanguageFilePath("/opt/drv", kLanguageEnglish), "/opt/drv/Hlxenen.lng");
    EXPECT_EQ(AlertLanguageFilePath("", kLanguageChineseTraditional), "");
}

TEST(AlertLanguage, ReadsTheDriversTextOrKeepsTheEnglish) {
    test::TempFolder folder;
    // "Ribbon low" does have a translation here, but under [OTHER]. The row asking for it gets
    // English back only as long as the lookup stays inside [PRINT_ALERT_DIALOG].
    const auto utf16 = test::Utf16LeWithBom(
        L"[PRINT_ALERT_DIALOG]\r\nCover open=機蓋開啟\r\nCard jam (1A)=卡片卡住 (1A)\r\n"
        L"[OTHER]\r\nRibbon low=色帶即將用盡\r\n");
    test::WriteFile(folder.path() / "Hlxzhtw.lng", std::string(utf16.begin(), utf16.end()));
    const std::string dir = folder.path().string();

    const struct {
        std::string folder;
        LanguageId language;
        const wchar_t* english;
        const wchar_t* expected;
    } cases[] = {
        {dir, kLanguageChineseTraditional, L"Cover open", L"機蓋開啟"},
        {dir, kLanguageChineseTraditional, L"Card jam (1A)", L"卡片卡住 (1A)"},
        {dir, kLanguageChineseTraditional, L"Ribbon low", L"Ribbon low"},        // other section
        {dir, kLanguageChineseTraditional, L"Card out (5F)", L"Card out (5F)"},  // no key
        {dir, kLanguageChineseSimplified, L"Cover open", L"Cover open"},         // no Hlxzhcn.lng
        {"", kLanguageChineseTraditional, L"Cover open", L"Cover open"},         // no driver folder
    };
    // The function reports no error to its caller: a wrong section, a missing key, a missing file
    // and an empty folder end alike, with the English text returned.
    for (const auto& c : cases)
        EXPECT_EQ(ReadAlertLanguageText(c.folder, c.language, c.english), c.expected)
            << c.folder << " " << c.language << " " << WideToUtf8(c.english);
}

}  // namespace
}  // namespace halvex
