// Every text the tool shows has a key, and tables 202 and 203 translate every key.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "lang_test_support.h"
#include "localization/language_choice.h"
#include "localization/language_table.h"
#include "platform/text.h"

namespace halvex {
namespace {

// Keys whose translation is the key itself: code names, ribbon and chip names, panel keys.
const std::set<std::wstring> kSameInEveryLanguage = {
    L"PSAM UID", L"L:", L"T:", L"S:", L"CPU", L"ESC", L"OnBtnReadSensorValue",
};

// Test messages are narrow streams, so the key is converted to UTF-8. The quotes make leading and
// trailing blanks visible.
std::string Describe(const std::wstring& key) { return "\"" + WideToUtf8(key) + "\""; }

TEST(KeyList, KeysAreUniqueAndFitATableLine) {
    const auto keys = test::LoadUiKeys();
    // With an empty list, the loops over the keys in these tests would check nothing and still
    // pass.
    ASSERT_FALSE(keys.empty());
    std::set<std::wstring> seen;
    for (const std::wstring& key : keys) {
        EXPECT_TRUE(seen.insert(key).second) << "twice: " << Describe(key);
        EXPECT_FALSE(key.empty());
        // A "[" would end the table's section, a line end would split the entry.
        EXPECT_EQ(key.find_first_of(L"[\r\n"), std::wstring::npos) << Describe(key);
    }
}

// The comment line and the empty line give no key. "OK " keeps its trailing blank, " => " keeps
// both blanks and loses only the carriage return, and the escaped quotes and "\n" are decoded. The
// backslash in "C:\path" starts no known escape and stays.
TEST(KeyList, ParsesEscapesAndKeepsBlanks) {
    const auto keys = test::ParseKeyList("; comment\n\nOK \n => \r\nSay \\\"hi\\\"\\n\nC:\\path\n");
    const std::vector<std::wstring> expected = {L"OK ", L" => ", L"Say \"hi\"\n", L"C:\\path"};
    EXPECT_EQ(keys, expected);
}

// The parameter is the language. Each test loads its own table for it, so no table is shared
// between runs.
class ChineseTable : public ::testing::TestWithParam<LanguageId> {};

TEST_P(ChineseTable, TranslatesEveryKey) {
    LanguageTable table;
    ASSERT_TRUE(LoadLanguageTable(table, GetParam()));
    // Problems are gathered over the whole list and reported together at the end, each with the
    // table's resource number.
    std::vector<std::string> problems;
    for (const std::wstring& key : test::LoadUiKeys()) {
        if (!table.HasEntry(key.c_str())) {
            problems.push_back("no entry: " + Describe(key));
            // Without an entry there is no translation to compare, so a missing key is reported
            // once and not also by the two checks below.
            continue;
        }
        const std::wstring value = table.Translate(key.c_str());
        // A key such as "Put in %d cards for ADF test." needs its %d in the translation too, or
        // the number has no place to go.
        if (test::FormatSpecifiers(value) != test::FormatSpecifiers(key))
            problems.push_back("format specifiers differ: " + Describe(key) + " -> " + Describe(value));
        // A value equal to its key is accepted in two cases: the key has no words, as "[%02d]
        // %s%s", or it is in the exception list, as "CPU".
        if (value == key && test::HasWords(key) && !kSameInEveryLanguage.count(key))
            problems.push_back("not translated: " + Describe(key));
    }
    for (const std::string& p : problems) ADD_FAILURE() << "table " << LanguageTableResource(GetParam()) << ": " << p;
}

// The embedded table gives what its UTF-8 source says for each key: the conversion loses nothing.
TEST_P(ChineseTable, MatchesItsSource) {
    const char* source = GetParam() == kLanguageChineseSimplified ? "zh_CN.txt" : "zh_TW.txt";
    const std::wstring text = Utf8ToWide(test::ReadFile(test::SourceDir() / "resources/lang" / source));
    LanguageTable table;
    ASSERT_TRUE(LoadLanguageTable(table, GetParam()));
    for (const std::wstring& key : test::LoadUiKeys()) {
        // The leading line end ties the match to the start of a line, so a key is not found in the
        // middle of a longer one. An entry on the very first line of the source would not match.
        const size_t at = text.find(L"\n" + key + L"=");
        ASSERT_NE(at, std::wstring::npos) << source << " lacks " << Describe(key);
        // The 2 skips the line end and the "=". With "CPU" found at 10, the key fills 11 to 13,
        // "=" is at 14 and the value begins at 15.
        const size_t begin = at + key.size() + 2;
        // On a last line without a line end, find gives npos and the count is still large enough
        // for substr to take the rest.
        const std::wstring expected = text.substr(begin, text.find(L'\n', begin) - begin);
        EXPECT_EQ(table.Translate(key.c_str()), expected) << Describe(key);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, ChineseTable,
                         ::testing::Values(kLanguageChineseSimplified, kLanguageChineseTraditional),
                         [](const auto& info) {
                             return info.param == kLanguageChineseSimplified ? std::string("Simplified203")
                                                                             : std::string("Traditional202");
                         });

// Characters that are written differently in the two scripts: each table keeps to its own.
TEST(ChineseTables, EachTableKeepsToItsScript) {
    // The two strings pair up by position, the same character in each script. A new character
    // should be added to both at the same place.
    const std::wstring simplifiedOnly = L"机误码设读数据带条择态传温检调发关开载软档项钮";
    const std::wstring traditionalOnly = L"機誤碼設讀數據帶條擇態傳溫檢調發關開載軟檔項鈕";
    const struct {
        LanguageId language;
        // Each row holds the other script's characters. It is a reference, so both strings must
        // outlive the rows.
        const std::wstring& foreign;
    } cases[] = {{kLanguageChineseSimplified, traditionalOnly}, {kLanguageChineseTraditional, simplifiedOnly}};
    for (const auto& c : cases) {
        LanguageTable table;
        ASSERT_TRUE(LoadLanguageTable(table, c.language));
        for (const std::wstring& key : test::LoadUiKeys()) {
            const std::wstring value = table.Translate(key.c_str());
            // find_first_of looks for any single character of the set, so one foreign character is
            // enough to fail.
            EXPECT_EQ(value.find_first_of(c.foreign), std::wstring::npos)
                << "table " << LanguageTableResource(c.language) << ": " << Describe(key) << " -> " << Describe(value);
        }
    }
}

// Both Translate and Tr count, with or without the L prefix and with blanks before the literal. A
// longer name such as MyTranslate or TrKey, or a variable as argument, does not. Lines are counted
// from 1 and escapes in the key are decoded.
TEST(SourceScan, FindsLiteralKeysPassedToTranslate) {
    const char* source =
        "m_LangTable.Translate(L\"Printer is not connected!\");\n"
        "auto t = Tr(\"Put in %d cards for ADF test.\");\n"
        "table->Translate( L\"Say \\\"hi\\\"\\n\" );\n"
        "MyTranslate(L\"not a key\"); Translate(name); TrKey(\"no\");\n";
    const auto found = test::ScanLiteralKeys(source);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].key, L"Printer is not connected!");
    EXPECT_EQ(found[0].line, 1);
    EXPECT_EQ(found[1].key, L"Put in %d cards for ADF test.");
    EXPECT_EQ(found[2].key, L"Say \"hi\"\n");
    EXPECT_EQ(found[2].line, 3);
    EXPECT_FALSE(test::HasWords(L"[%02d] %s%s"));
    EXPECT_TRUE(test::HasWords(L"ADF test"));
}

// Later code may pass only listed keys to Translate, so that no text goes untranslated.
TEST(SourceScan, EveryLiteralKeyInTheSourcesIsListed) {
    const auto keyList = test::LoadUiKeys();
    const std::set<std::wstring> keys(keyList.begin(), keyList.end());
    const auto src = test::SourceDir() / "src";
    // The directory iterator below throws if the folder is missing; this gives a readable failure
    // first.
    ASSERT_TRUE(std::filesystem::is_directory(src)) << src;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp")) continue;
        for (const auto& literal : test::ScanLiteralKeys(test::ReadFile(entry.path()))) {
            if (!test::HasWords(literal.key)) continue;  // reads the same in every language
            EXPECT_TRUE(keys.count(literal.key))
                << entry.path().lexically_relative(src).string() << ":" << literal.line << ": " << Describe(literal.key)
                << " is not in src/localization/ui_keys.txt";
        }
    }
}

// The status texts are shown translated, so each non-empty one is a key.
TEST(SourceScan, StatusTextsAreListed) {
    const auto path = test::SourceDir() / "src/protocol/status_catalogue.cpp";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no status catalogue yet";
    const std::string text = test::ReadFile(path);
    const size_t begin = text.find("kStatusTexts[]");
    // If the first marker is missing, begin is npos and this search finds nothing either, so the
    // assertions below stop the test before substr.
    const size_t end = text.find("kStatusTextEndCode", begin);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // Only the part between the markers is searched, so braces elsewhere in the file are not taken
    // for rows. It needs a name because the regex iterator keeps pointing into it.
    const std::string table = text.substr(begin, end - begin);

    const auto keyList = test::LoadUiKeys();
    const std::set<std::wstring> keys(keyList.begin(), keyList.end());
    // Group 1 is the code, hexadecimal or decimal, and group 2 the text. A backslash takes the
    // next character with it, so an escaped quote does not end the text.
    static const std::regex kRow(R"re(\{\s*(0x[0-9A-Fa-f]+|\d+)\s*,\s*"((?:[^"\\]|\\.)*)"\s*\})re");
    int rows = 0;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), kRow); it != std::sregex_iterator(); ++it) {
        ++rows;
        const std::wstring english = Utf8ToWide((*it)[2].str());
        if (!english.empty()) {
            EXPECT_TRUE(keys.count(english)) << "status text " << Describe(english) << " has no key";
        }
    }
    // If the rows were laid out in a way the pattern does not match, the loop would check nothing
    // and pass.
    EXPECT_GT(rows, 0) << "no rows found in the status table";
}

}  // namespace
}  // namespace halvex
