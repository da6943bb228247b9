/*
 * Finds the driver's language file for a user-interface language and has a LanguageTable translate
 * an English text from its alert-dialog section.
 */
#include "localization/alert_language.h"

#include "localization/language_table.h"
#include "platform/text.h"

namespace halvex {

std::string AlertLanguageFileName(LanguageId uiLanguage) {
    return std::string("Hlx") + AlertLanguageCode(uiLanguage) + ".lng";
}

std::string AlertLanguageFilePath(const std::string& driverFolder, LanguageId uiLanguage) {
    if (driverFolder.empty()) return {};
    std::string path = driverFolder;
    // back() needs a non-empty string, which the return above ensures.
    if (path.back() != '/') path += '/';
    return path + AlertLanguageFileName(uiLanguage);
}

std::wstring ReadAlertLanguageText(const std::string& driverFolder, LanguageId uiLanguage,
                                   const std::wstring& english) {
    const std::string path = AlertLanguageFilePath(driverFolder, uiLanguage);
    // Without a driver folder the path is empty and the English text comes back as it is.
    if (path.empty()) return english;
    LanguageTable table;
    table.SetFile(Utf8ToWide(path));
    table.SetSection(kAlertDialogSection);
    return table.Translate(english.c_str());
}

}  // namespace halvex
