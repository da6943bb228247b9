/*
 * Keeps the language number in the user's QSettings, opened anew under the same names for each
 * read and write.
 */
#include "ui/language_setting.h"

#include <QSettings>

namespace halvex {

namespace {

constexpr const char* kOrganisation = "Halvex";
constexpr const char* kApplication = "HalvexFixTool";
constexpr const char* kLanguageValue = "Language";

}  // namespace

uint32_t ReadLanguageSetting() {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
    bool ok = false;
    // A missing value fails toUInt as unreadable text does, so both read like a stored 0. The
    // range is not checked here.
    const uint32_t value = settings.value(kLanguageValue).toUInt(&ok);
    return ok ? value : 0;
}

void WriteLanguageSetting(uint32_t language) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
    settings.setValue(kLanguageValue, language);
}

}  // namespace halvex
