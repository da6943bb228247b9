/*
 * Turns locale names into language numbers, and numbers into table resources and alert file codes.
 * Detection asks the system for a name first and turns to the environment variables when that is
 * empty; both ways end in the same name parser, which gives English for names it does not know.
 * Loading a table resolves the number to a resource, loads it and then selects the section.
 */
#include "localization/language_choice.h"

#include <cstdlib>
#include <string>

#include "localization/language_table.h"
#include "platform/text.h"

namespace halvex {
namespace {

struct LanguageRow {
    // Must be lower case, because the parser lowers the locale name before comparing.
    const char* language;  // ISO 639 code as locale names carry it
    LanguageId number;
    const char* alertCode;
};

// Languages other than Chinese, whose number does not depend on the territory.
constexpr LanguageRow kLanguages[] = {
    {"de", 4, "dede"},  {"es", 5, "eses"},  {"pt", 6, "ptpt"},  {"fr", 7, "frfr"},
    {"ru", 8, "ruru"},  {"ja", 9, "jajp"},  {"ar", 10, "arar"}, {"it", 11, "itit"},
    {"ko", 12, "kokr"}, {"pl", 13, "plpl"}, {"fa", 14, "fair"}, {"id", 15, "idid"},
};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

LanguageId ChineseByTerritory(const std::string& territory) {
    if (territory == "cn" || territory == "sg") return kLanguageChineseSimplified;
    if (territory == "tw" || territory == "hk") return kLanguageChineseTraditional;
    return kLanguageEnglish;  // other Chinese variants
}

}  // namespace

LanguageId LanguageFromLocaleName(std::string_view name) {
    // language[_territory][.codeset][@modifier]; a "-" may stand for the "_".
    name = name.substr(0, name.find_first_of(".@"));
    const size_t split = name.find_first_of("_-");
    // Without a separator split is npos and the whole name is the language, so "de" gives 4.
    // "zh_TW.UTF-8" is split into zh and tw and gives 3.
    const std::string language = Lower(name.substr(0, split));
    const std::string territory = split == std::string_view::npos ? "" : Lower(name.substr(split + 1));
    if (language == "zh") return ChineseByTerritory(territory);
    for (const LanguageRow& row : kLanguages)
        if (language == row.language) return row.number;
    return kLanguageEnglish;
}

LanguageId DetectUiLanguage(const std::function<const char*(const char*)>& getEnv) {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getEnv(variable);
        // Set but empty counts as unset. The first variable with text decides even when its
        // language is unknown: LANGUAGE "sv:de" gives English, and neither de nor LANG is tried.
        if (!value || !*value) continue;
        std::string_view text = value;
        return LanguageFromLocaleName(text.substr(0, text.find(':')));  // LANGUAGE is a list
    }
    return kLanguageEnglish;
}

LanguageId DetectUiLanguage() {
    // Windows names its interface language itself; Linux tells it by the locale variables.
    const std::string system = SystemUiLanguageName();
    if (!system.empty()) return LanguageFromLocaleName(system);
    return DetectUiLanguage([](const char* name) { return std::getenv(name); });
}

LanguageId ResolveStartLanguage(LanguageId stored) {
    if (stored != kLanguageDetect) return stored;
    const LanguageId detected = DetectUiLanguage();
    // A detected 4 (German) becomes 1 here, whereas a stored 4 has already been returned
    // unchanged.
    return detected == kLanguageChineseSimplified || detected == kLanguageChineseTraditional ? detected
                                                                                             : kLanguageEnglish;
}

int LanguageTableResource(LanguageId language) {
    // Must come before the comparisons, or 0 would fall through to the English table whatever the
    // user's language.
    if (language == kLanguageDetect) language = DetectUiLanguage();
    if (language == kLanguageChineseSimplified) return kSimplifiedTableResource;
    if (language == kLanguageChineseTraditional) return kTraditionalTableResource;
    return kEnglishTableResource;
}

bool LoadLanguageTable(LanguageTable& table, LanguageId language, const wchar_t* section) {
    // The load comes first because SetSection cuts its text out of the loaded table. SetSection
    // also reports success when nothing is loaded, so both results are needed.
    const bool loaded = table.LoadFromResource(LanguageTableResource(language));
    const bool sectionFound = table.SetSection(section ? section : kDefaultLanguageSection);
    return loaded && sectionFound;
}

const char* AlertLanguageCode(LanguageId uiLanguage) {
    // The Chinese numbers have no row in kLanguages, so they are tested apart from the loop.
    if (uiLanguage == kLanguageChineseSimplified) return "zhcn";
    if (uiLanguage == kLanguageChineseTraditional) return "zhtw";
    for (const LanguageRow& row : kLanguages)
        if (uiLanguage == row.number) return row.alertCode;
    return "enen";
}

}  // namespace halvex
