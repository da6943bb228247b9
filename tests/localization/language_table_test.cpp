// LanguageTable in resource mode (synthetic tables and the embedded ones) and in file mode.
#include "localization/language_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lang_test_support.h"
#include "localization/language_choice.h"
#include "platform/resources.h"
#include "platform/text.h"

namespace halvex {
namespace {

using test::Utf16LeWithBom;

// Only loads the text; the test still has to call SetSection before it looks up keys. A failed
// ASSERT leaves just this helper, not the calling test. The bytes are gone when it returns, so the
// table must not depend on them afterwards.
void LoadText(LanguageTable& table, std::wstring_view text) {
    const auto bytes = Utf16LeWithBom(text);
    ASSERT_TRUE(table.LoadFromBytes(bytes));
}

TEST(LanguageTableSection, StartsAfterTheHeaderAndEndsAtTheNextBracket) {
    LanguageTable table;
    LoadText(table,
             L"[OTHER]\r\nKey=other\r\n[FACTORY_TOOL]\r\nKey=value\r\nCut=before\r\n; see [x]\r\n"
             L"After=lost\r\n[NEXT]\r\nNext=n\r\n");
    ASSERT_TRUE(table.SetSection(L"FACTORY_TOOL"));
    // Of the CR LF behind the header the CR is skipped, and the LF that remains puts the first
    // entry at a line start. The section stops at the "[" of "[x]" even though that stands in a
    // comment line.
    EXPECT_EQ(table.SectionText(), L"\nKey=value\r\nCut=before\r\n; see ");
    EXPECT_STREQ(table.Translate(L"Key"), L"value");
    EXPECT_STREQ(table.Translate(L"Cut"), L"before");
    EXPECT_STREQ(table.Translate(L"After"), L"After");  // behind a "[" inside the section
    EXPECT_STREQ(table.Translate(L"Next"), L"Next");    // another section

    // Another section can be chosen without loading again, also one that lies before the current
    // section in the text.
    ASSERT_TRUE(table.SetSection(L"OTHER"));
    EXPECT_STREQ(table.Translate(L"Key"), L"other");
}

TEST(LanguageTableSection, MissingHeaderLeavesEveryKeyUntranslated) {
    LanguageTable table;
    LoadText(table, L"[FACTORY_TOOL]\r\nError=错误\r\n");
    // The table does hold "Error", but after a failed SetSection no section is searched, so the
    // key itself comes back.
    EXPECT_FALSE(table.SetSection(L"factory_tool"));  // headers match case-sensitively
    EXPECT_STREQ(table.Translate(L"Error"), L"Error");
    EXPECT_FALSE(table.SetSection(L"PRINT_ALERT_DIALOG"));
    EXPECT_STREQ(table.Translate(L"Error"), L"Error");
}

TEST(LanguageTableSection, OneCharacterAfterTheHeaderIsSkipped) {
    // With a bare LF after the header the skipped character is that LF, so the first entry
    // no longer starts a line. The embedded tables end their lines with CR LF.
    LanguageTable table;
    LoadText(table, L"[FACTORY_TOOL]\nFirst=1\nSecond=2\n");
    ASSERT_TRUE(table.SetSection(L"FACTORY_TOOL"));
    EXPECT_STREQ(table.Translate(L"First"), L"First");
    EXPECT_STREQ(table.Translate(L"Second"), L"2");
}

TEST(LanguageTableLookup, MatchesWholeKeysAtLineStartsOnly) {
    LanguageTable table;
    // An entry counts only if a line feed stands before the key and "=" right behind it. The first
    // two lines put "Model=" where one of these conditions is not met, ahead of the real entry, so
    // a plain text search would return the wrong value. The last line has no line end on purpose.
    LoadText(table,
             L"[FACTORY_TOOL]\r\n"
             L"Printer Model=打印机型号\r\n"  // "Model=" inside another entry
             L"Note=see Model=here\r\n"       // ... and inside a value
             L"Print count=打印计数\r\n"
             L"Model=型号\r\n"
             L"Model=机型\r\n"  // a second entry of the same key
             L"Cr only=值\rNext=下一个\r\n"
             L"Empty=\r\n"
             L"Last=末尾");
    ASSERT_TRUE(table.SetSection(L"FACTORY_TOOL"));
    struct Case {
        const wchar_t* key;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"Model", L"型号"},   // not from "Printer Model=" nor the value, first of two
        {L"model", L"model"},  // keys match case-sensitively
        {L"Print", L"Print"},  // a key is followed by "="
        {L"Print count", L"打印计数"},
        {L"Cr only", L"值"},   // the value ends at a CR
        {L"Next", L"Next"},    // ... which does not start a line
        {L"Empty", L"Empty"},  // an empty translation gives the key
        {L"Last", L"末尾"},    // the value ends at the end of the section
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_STREQ(table.Translate(c.key), c.expected) << "key " << WideToUtf8(c.key);
    // Translate returns the key both for an empty entry and for a missing one; HasEntry tells the
    // two apart.
    EXPECT_TRUE(table.HasEntry(L"Empty"));
    EXPECT_FALSE(table.HasEntry(L"model"));
}

TEST(LanguageTableLookup, ResultIsCutTo1023CharactersInOneSharedBuffer) {
    const std::wstring longValue(1500, L'长');
    const std::wstring longKey(1200, L'k');
    LanguageTable table;
    LoadText(table, L"[FACTORY_TOOL]\r\nLong=" + longValue + L"\r\nShort=短\r\n");
    ASSERT_TRUE(table.SetSection(L"FACTORY_TOOL"));

    // The pointer leads into the table's buffer and is good only until the next lookup. A caller
    // that needs two texts at once has to copy the first.
    const wchar_t* first = table.Translate(L"Long");
    EXPECT_EQ(std::wstring(first), longValue.substr(0, 1023));
    const wchar_t* second = table.Translate(L"Short");
    EXPECT_EQ(first, second);  // the next lookup overwrites the same buffer
    EXPECT_STREQ(first, L"短");
    // The limit also holds for a key that is handed back untranslated: 1200 characters come back
    // as 1023.
    EXPECT_EQ(std::wstring(table.Translate(longKey.c_str())), longKey.substr(0, 1023));
}

TEST(LanguageTableLoad, DecodesSurrogatePairsAnd8BitText) {
    LanguageTable table;
    // This character is stored as the two units 0xD840 and 0xDC00, which the decoder has to join
    // again.
    LoadText(table, L"[FACTORY_TOOL]\r\nRare=\U00020000\r\n");
    ASSERT_TRUE(table.SetSection(L"FACTORY_TOOL"));
    EXPECT_STREQ(table.Translate(L"Rare"), L"\U00020000");

    // Without a byte-order mark the table is read as 8-bit text, here with byte 0xE9 becoming
    // U+00E9.
    const std::string latin1 = "[FACTORY_TOOL]\r\nCafe=caf\xE9\r\n";
    ASSERT_TRUE(table.LoadFromBytes({reinterpret_cast<const uint8_t*>(latin1.data()), latin1.size()}));
    ASSERT_TRUE(table.SetSection(L"FACTORY_TOOL"));
    EXPECT_STREQ(table.Translate(L"Cafe"), L"caf\u00E9");
}

TEST(LanguageTableLoad, MissingResourceDiscardsTheOldTable) {
    LanguageTable table;
    ASSERT_TRUE(table.LoadFromResource(kSimplifiedTableResource));
    ASSERT_TRUE(table.SetSection(L"FACTORY_TOOL"));
    // Makes sure the old table did translate "Error"; otherwise the last check would pass without
    // showing that the table was dropped.
    ASSERT_STRNE(table.Translate(L"Error"), L"Error");

    EXPECT_FALSE(table.LoadFromResource(299));
    EXPECT_FALSE(table.HasResource());
    // The result is left unchecked because the lookup after it is what counts: no text of the
    // earlier table may show up.
    table.SetSection(L"FACTORY_TOOL");
    EXPECT_STREQ(table.Translate(L"Error"), L"Error");
}

// --- the embedded tables ---------------------------------------------------------------

TEST(EmbeddedTables, ModelIsTranslatedAndModelInLowerCaseIsNot) {
    LanguageTable table;
    ASSERT_TRUE(LoadLanguageTable(table, kLanguageChineseTraditional));
    EXPECT_STREQ(table.Translate(L"Model"), L"機型");
    EXPECT_STREQ(table.Translate(L"model"), L"model");
}

// Position of the first occurrence of key + "=" in the section, and whether it starts a line.
std::pair<size_t, bool> FirstOccurrence(const LanguageTable& table, const std::wstring& key) {
    const std::wstring_view text = table.SectionText();
    const size_t at = text.find(key + L"=");
    // The test for at > 0 keeps the access to the character before the match inside the text. A
    // match at position 0 has no line feed before it and so does not count as a line start.
    return {at, at != std::wstring_view::npos && at > 0 && text[at - 1] == L'\n'};
}

TEST(EmbeddedTables, KeyInsideAnotherEntryIsNotTakenFromThere) {
    struct Case {
        LanguageId language;
        const wchar_t* key;
        const wchar_t* expected;
    };
    // Each key first occurs inside an earlier entry ("Printer Model=", "Fine Adjust=",
    // "box cover=") before its own line.
    const Case cases[] = {
        {kLanguageChineseTraditional, L"Model", L"機型"}, {kLanguageChineseTraditional, L"Adjust", L"調整"},
        {kLanguageChineseTraditional, L"cover", L"機蓋"}, {kLanguageChineseSimplified, L"Model", L"机型"},
        {kLanguageChineseSimplified, L"Adjust", L"调整"}, {kLanguageChineseSimplified, L"cover", L"机盖"},
    };
    for (const Case& c : cases) {
        LanguageTable table;
        ASSERT_TRUE(LoadLanguageTable(table, c.language));
        const auto [at, atLineStart] = FirstOccurrence(table, c.key);
        ASSERT_NE(at, std::wstring_view::npos);
        // If an edit of the tables moves the key's own line to the front, the test fails here
        // instead of passing without testing anything.
        ASSERT_FALSE(atLineStart) << "the table no longer exercises this case for " << WideToUtf8(c.key);
        EXPECT_STREQ(table.Translate(c.key), c.expected) << WideToUtf8(c.key);
    }
}

TEST(EmbeddedTables, FirstOfTwoEntriesWins) {
    struct Case {
        LanguageId language;
        const wchar_t* first;
        const wchar_t* second;
    };
    const Case cases[] = {{kLanguageChineseTraditional, L"機型", L"型號"},
                          {kLanguageChineseSimplified, L"机型", L"型号"}};
    for (const Case& c : cases) {
        LanguageTable table;
        ASSERT_TRUE(LoadLanguageTable(table, c.language));
        const std::wstring_view text = table.SectionText();
        // The line feed in front shuts out "Printer Model=", and the CR behind makes sure the
        // whole value is matched, not just its beginning.
        const size_t firstAt = text.find(L"\nModel=" + std::wstring(c.first) + L"\r");
        const size_t secondAt = text.find(L"\nModel=" + std::wstring(c.second) + L"\r");
        ASSERT_NE(firstAt, std::wstring_view::npos);
        ASSERT_NE(secondAt, std::wstring_view::npos);
        // Both entries must exist in this order, or the translation below would not show that the
        // first one wins.
        ASSERT_LT(firstAt, secondAt);
        EXPECT_STREQ(table.Translate(L"Model"), c.first);
    }
}

TEST(EmbeddedTables, EnglishGivesEveryKeyUnchanged) {
    // 4 and 15 have no table of their own and load the English one, so loading must succeed for
    // them as well.
    for (LanguageId language : {kLanguageEnglish, LanguageId{4}, LanguageId{15}}) {
        LanguageTable table;
        ASSERT_TRUE(LoadLanguageTable(table, language)) << "language " << language;
        // Each result is copied into a string and compared at once, since the next key overwrites
        // the buffer.
        for (const std::wstring& key : test::LoadUiKeys())
            EXPECT_EQ(std::wstring(table.Translate(key.c_str())), key) << "language " << language;
    }
}

// The tool's own print head message, word for word in the key list and in each embedded table
// (the tables translate by the exact English text).
TEST(EmbeddedTables, PrintHeadResistanceMessageIsTheToolsOwnText) {
    const std::wstring key = L"The resistance of TPH is out of SPEC.";
    const auto keys = test::LoadUiKeys();
    // The key must match an entry of the list exactly, down to the final period; a changed
    // character would leave the message untranslated.
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end());
    struct Case {
        LanguageId language;
        const wchar_t* text;
    };
    const Case cases[] = {{kLanguageEnglish, L"The resistance of TPH is out of SPEC."},
                          {kLanguageChineseTraditional, L"TPH 電阻值超出規格。"},
                          {kLanguageChineseSimplified, L"TPH 电阻值超出规格。"}};
    for (const Case& c : cases) {
        LanguageTable table;
        ASSERT_TRUE(LoadLanguageTable(table, c.language));
        EXPECT_STREQ(table.Translate(key.c_str()), c.text) << "language " << c.language;
    }
}

TEST(EmbeddedTables, ChineseTablesAreUtf16WithByteOrderMarkAndCrLf) {
    for (int id : {kTraditionalTableResource, kSimplifiedTableResource}) {
        const auto bytes = FindResource("LANG_FILE", id);
        // Four bytes are the byte-order mark and at least one UTF-16 unit.
        ASSERT_GE(bytes.size(), 4u) << id;
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xFE);
        ASSERT_EQ(bytes.size() % 2, 0u);
        int lineFeeds = 0;
        // Steps over whole units behind the byte-order mark. A byte 0x0A alone proves nothing:
        // U+4E0A is stored as 0x0A 0x4E, so the high byte must be zero too.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            if (bytes[i] == '\n' && bytes[i + 1] == 0) {
                ++lineFeeds;
                // The bound i >= 4 keeps the look back at the previous unit from reaching into the
                // byte-order mark.
                EXPECT_TRUE(i >= 4 && bytes[i - 2] == '\r' && bytes[i - 1] == 0) << "bare LF in " << id;
            }
        }
        // Without a single line feed the loop would have checked nothing and still passed.
        EXPECT_GT(lineFeeds, 0);
    }
    const auto english = FindResource("LANG_FILE", kEnglishTableResource);
    ASSERT_FALSE(english.empty());
    // The English table is plain ASCII without a byte-order mark, so unlike the Chinese ones it
    // can be searched as a byte string.
    for (uint8_t b : english) EXPECT_LT(b, 0x80);
    const std::string text(english.begin(), english.end());
    EXPECT_NE(text.find("[FACTORY_TOOL]\r\n"), std::string::npos);
}

// --- file mode ---------------------------------------------------------------------------

TEST(LanguageTableFile, ReadsTheIniFileAndFallsBackToTheKey) {
    test::TempFolder folder;
    const auto path = folder.path() / "Hlxzhtw.lng";
    test::WriteFile(path, "[PRINT_ALERT_DIALOG]\r\nCover open = 機蓋開啟 \r\nEmpty=\r\n");

    LanguageTable table;
    // A missing file is reported by the return value, yet the table stays usable and gives back
    // the keys.
    EXPECT_FALSE(table.SetFile(Utf8ToWide((folder.path() / "missing.lng").string())));
    table.SetSection(L"PRINT_ALERT_DIALOG");
    EXPECT_STREQ(table.Translate(L"Cover open"), L"Cover open");

    // The section is not set again: the one chosen while the file was missing still applies to the
    // new file.
    EXPECT_TRUE(table.SetFile(Utf8ToWide(path.string())));
    // The blanks around "=" are dropped here, whereas a table loaded from bytes needs the "="
    // directly behind the key.
    EXPECT_STREQ(table.Translate(L"Cover open"), L"機蓋開啟");
    EXPECT_STREQ(table.Translate(L"COVER OPEN"), L"機蓋開啟");  // the INI reader ignores case
    // The INI reader can return an empty value as such, but Translate turns it into the key, just
    // as it does for tables loaded from bytes.
    EXPECT_STREQ(table.Translate(L"Empty"), L"Empty");
    EXPECT_STREQ(table.Translate(L"Ribbon out (41)"), L"Ribbon out (41)");
    // The file has no such section, so the same key that was translated above now comes back in
    // English.
    table.SetSection(L"OTHER");
    EXPECT_STREQ(table.Translate(L"Cover open"), L"Cover open");
}

}  // namespace
}  // namespace halvex
