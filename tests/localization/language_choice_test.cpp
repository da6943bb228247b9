// The language number from the user's locale, the table it selects and the alert file code.
#include "localization/language_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "localization/alert_language.h"
#include "localization/language_table.h"

namespace halvex {
namespace {

// The language part must match as a whole, so "dee_DE" is not German. Upper and lower case, "_" or
// "-" as separator and whatever follows "." or "@" make no difference. Chinese alone depends on
// the region: CN and SG give 2, TW and HK give 3, and another region or none gives 1, the number
// that unknown languages get too.
TEST(LanguageChoice, LocaleNamesMapToLanguageNumbers) {
    const struct {
        const char* locale;
        LanguageId expected;
    } cases[] = {
        {"zh_CN.UTF-8", 2},
        {"zh_SG", 2},
        {"zh-CN", 2},
        {"ZH_cn.gb2312", 2},
        {"zh_TW.UTF-8", 3},
        {"zh_HK.Big5", 3},
        {"zh-TW", 3},
        {"zh_TW@radical", 3},
        {"zh_MO.UTF-8", 1},
        {"zh", 1},
        {"de_DE.UTF-8", 4},
        {"de_AT@euro", 4},
        {"de", 4},
        {"es_MX", 5},
        {"pt_BR.UTF-8", 6},
        {"pt_PT", 6},
        {"fr_CA", 7},
        {"ru_RU.KOI8-R", 8},
        {"ja_JP.eucJP", 9},
        {"ar_EG", 10},
        {"it_IT", 11},
        {"ko_KR.UTF-8", 12},
        {"pl_PL", 13},
        {"fa_IR", 14},
        {"id_ID", 15},
        {"en_US.UTF-8", 1},
        {"nl_NL", 1},
        {"C", 1},
        {"POSIX", 1},
        {"C.UTF-8", 1},
        {"", 1},
        {"dee_DE", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageFromLocaleName(c.locale), c.expected) << c.locale;
}

// The rows fix the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG. LANGUAGE may hold a list separated
// by colons, of which the first entry decides: "zh_CN:zh_TW:en" gives 2.
TEST(LanguageChoice, FirstSetVariableDecides) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        LanguageId expected;
    } cases[] = {
        {{}, 1},
        {{{"LANG", "zh_TW.UTF-8"}}, 3},
        {{{"LANG", "zh_TW.UTF-8"}, {"LC_MESSAGES", "de_DE"}}, 4},
        {{{"LANG", "zh_TW"}, {"LC_MESSAGES", "de_DE"}, {"LC_ALL", "ja_JP"}}, 9},
        {{{"LANG", "zh_TW"}, {"LC_ALL", "ja_JP"}, {"LANGUAGE", "zh_CN:zh_TW:en"}}, 2},
        {{{"LANG", "zh_HK"}, {"LC_ALL", ""}, {"LANGUAGE", ""}}, 3},  // empty counts as unset
        {{{"LANG", "ko_KR"}, {"LANGUAGE", "fr"}}, 7},
    };
    for (const auto& c : cases) {
        // Stands in for getenv, so the rows don't depend on the real environment. It returns null
        // for an unset variable, and its other pointers stay valid because the row outlives the
        // call.
        const auto getEnv = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(DetectUiLanguage(getEnv), c.expected);
    }
}

TEST(LanguageChoice, AlertLanguageCodes) {
    const char* const expected[] = {"enen", "enen", "zhcn", "zhtw", "dede", "eses", "ptpt", "frfr", "ruru",
                                    "jajp", "arar", "itit", "kokr", "plpl", "fair", "idid", "enen"};
    // The index is the language number. 0 and 16 lie just outside the range 1 to 15 and, like -1
    // below, fall back to "enen".
    for (int n = 0; n <= 16; ++n) EXPECT_STREQ(AlertLanguageCode(static_cast<LanguageId>(n)), expected[n]) << n;
    EXPECT_STREQ(AlertLanguageCode(-1), "enen");
    EXPECT_EQ(AlertLanguageFileName(kLanguageChineseTraditional), "Hlxzhtw.lng");
}

// Sets the four locale variables for one test and puts them back afterwards.
class LocaleEnvironment {
public:
    // All four variables are cleared first, because a LANGUAGE or LC_ALL set on the machine would
    // outrank the LANG given here.
    explicit LocaleEnvironment(const char* language) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied because the pointer from getenv may become invalid once the
            // environment changes. An empty optional records "was not set", which differs from set
            // but empty.
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        setenv("LANG", language, 1);
    }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::optional<std::string>> m_saved;
};

// A stored 0 means that the locale decides, and then only Chinese is taken over: de_DE gives 1,
// not 4. A stored choice wins over the locale, so 4 stays 4 under zh_TW and 1 stays English under
// zh_CN.
TEST(LanguageChoice, StartLanguageKeepsOnlyChineseWhenDetected) {
    const struct {
        LanguageId stored;
        const char* locale;
        LanguageId expected;
    } cases[] = {
        {0, "zh_HK.UTF-8", 3}, {0, "zh_SG", 2}, {0, "de_DE", 1}, {0, "zh_MO", 1},
        {0, "C", 1},           {4, "zh_TW", 4}, {2, "de_DE", 2}, {1, "zh_CN", 1},
    };
    for (const auto& c : cases) {
        // The object must have a name. An unnamed temporary would restore the old environment
        // before ResolveStartLanguage runs.
        LocaleEnvironment env(c.locale);
        EXPECT_EQ(ResolveStartLanguage(c.stored), c.expected) << c.stored << " " << c.locale;
    }
}

// The numbers cross over: language 2 uses table 203 and language 3 uses table 202. Languages
// without a table of their own and the invalid -1 get 201, while 0 goes by the locale.
TEST(LanguageChoice, TableResourceByLanguage) {
    const struct {
        LanguageId language;
        const char* locale;
        int expected;
    } cases[] = {
        {1, "zh_CN", 201}, {2, "C", 203},     {3, "C", 202},     {4, "C", 201},     {15, "C", 201},
        {-1, "C", 201},    {0, "zh_TW", 202}, {0, "zh_CN", 203}, {0, "de_DE", 201},
    };
    for (const auto& c : cases) {
        LocaleEnvironment env(c.locale);
        EXPECT_EQ(LanguageTableResource(c.language), c.expected) << c.language << " " << c.locale;
    }
}

TEST(LanguageChoice, LoadLanguageTableSelectsTableAndSection) {
    LanguageTable table;
    ASSERT_TRUE(LoadLanguageTable(table, kLanguageChineseSimplified));
    EXPECT_STREQ(table.Translate(L"Printer is not connected!"), L"打印机未连接！");
    ASSERT_TRUE(LoadLanguageTable(table, kLanguageChineseTraditional));
    EXPECT_STREQ(table.Translate(L"Printer is not connected!"), L"印表機未連線！");
    // The table itself exists, but a missing section makes the load fail. The key then comes back
    // unchanged, so no text of the section selected before is left in use.
    EXPECT_FALSE(LoadLanguageTable(table, kLanguageChineseTraditional, L"NO_SUCH_SECTION"));
    EXPECT_STREQ(table.Translate(L"Printer is not connected!"), L"Printer is not connected!");
}

}  // namespace
}  // namespace halvex
