#pragma once
// The printer driver's alert language files: "Hlx" + language code + ".lng" in the driver
// folder, read as INI files, section "PRINT_ALERT_DIALOG", keys the English alert texts.
// The driver installs them; this tool only reads them.
#include <string>

#include "localization/language_choice.h"

namespace halvex {

inline constexpr const wchar_t* kAlertDialogSection = L"PRINT_ALERT_DIALOG";

// "Hlxzhcn.lng" and the like for a user-interface language number.
std::string AlertLanguageFileName(LanguageId uiLanguage);

// The file in driverFolder; empty when the folder is empty (no driver folder known).
std::string AlertLanguageFilePath(const std::string& driverFolder, LanguageId uiLanguage);

// The driver's text for english from the alert language file of uiLanguage in driverFolder,
// or english itself when the folder is empty or the file, section or key is missing.
std::wstring ReadAlertLanguageText(const std::string& driverFolder, LanguageId uiLanguage, const std::wstring& english);

}  // namespace halvex
