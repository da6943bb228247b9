// The display text of a result or status code.
#include "link/usb_link.h"
#include "localization/alert_language.h"
#include "localization/language_table.h"
#include "platform/text.h"
#include "protocol/status_catalogue.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {

// Codes up to this are system error numbers and show their number after the text.
constexpr Result kLastSystemCode = 0x10000;

std::wstring Translated(LanguageTable* table, const std::wstring& english) {
    return table ? table->TranslateText(english.c_str()) : english;
}

}  // namespace

std::wstring CFactoryFn::GetAlertText(Result code) {
    std::string english;
    if (LookupStatusText(code, english) > 0) {
        std::wstring wideEnglish = Utf8ToWide(english);
        std::wstring text = Translated(m_pLanguage, wideEnglish);
        if (text == wideEnglish && !english.empty())
            text = ReadAlertLanguageText(GetDriverDirectory(true), DetectUiLanguage(), wideEnglish);
        if (code <= kLastSystemCode) text += ToWide(Format(" (%u)", code));
        return text;
    }
    std::string system;
    if (GetSystemErrorText(code, system) == kOk) return Utf8ToWide(system) + ToWide(Format(" (%u)", code));
    return Translated(m_pLanguage, L"Error code") + ToWide(Format(" = 0x%08X", code));
}

}  // namespace halvex
