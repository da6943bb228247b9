#pragma once
// The user-interface language: its number, its detection from the user's locale, the
// language table a number selects, and the language code of the printer driver's alert
// language files.
#include <cstdint>
#include <functional>
#include <string_view>

namespace halvex {

class LanguageTable;

using LanguageId = int16_t;

inline constexpr LanguageId kLanguageDetect = 0;  // no choice stored: detect at that moment
inline constexpr LanguageId kLanguageEnglish = 1;
inline constexpr LanguageId kLanguageChineseSimplified = 2;
inline constexpr LanguageId kLanguageChineseTraditional = 3;
// The detection also yields 4 German ... 15 Indonesian; they only name alert language files.

inline constexpr int kEnglishTableResource = 201;
inline constexpr int kTraditionalTableResource = 202;
inline constexpr int kSimplifiedTableResource = 203;

// The language number of a locale name such as "zh_TW.UTF-8", "de_DE@euro" or "zh-CN".
LanguageId LanguageFromLocaleName(std::string_view name);

// The user's interface language from the first of LANGUAGE (its first entry), LC_ALL,
// LC_MESSAGES and LANG that is set and not empty; English when none is.
LanguageId DetectUiLanguage();
// The same with the environment read through getEnv (nullptr for an unset variable).
LanguageId DetectUiLanguage(const std::function<const char*(const char*)>& getEnv);

// The language at start from the stored choice: a stored 0 becomes the detected language
// when that is Chinese Simplified or Traditional, English otherwise; any other stored number
// stays as it is.
LanguageId ResolveStartLanguage(LanguageId stored);

// The "LANG_FILE" resource for a language: 203 for 2, 202 for 3, 201 for anything else
// (0 is detected first).
int LanguageTableResource(LanguageId language);

// Loads the table of language (0 detects) into table and selects section (FACTORY_TOOL when
// null). False when the resource or the section is missing; lookups then give their keys.
bool LoadLanguageTable(LanguageTable& table, LanguageId language, const wchar_t* section = nullptr);

// The four-letter code in the name of the driver's alert language files: "zhcn", "zhtw",
// "dede", ... "idid", and "enen" for English and any other number.
const char* AlertLanguageCode(LanguageId uiLanguage);

}  // namespace halvex
