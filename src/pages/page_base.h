#pragma once
// What every page has in common, without a window: its own language table and service
// object, the language loading, translated message boxes and the result line writer.
#include <string>

#include "localization/language_choice.h"
#include "localization/language_table.h"
#include "pages/page_ui.h"
#include "service/factory_fn.h"

namespace halvex {

class PageBase {
public:
    explicit PageBase(PageUi& ui) : m_ui(ui) {}
    virtual ~PageBase() = default;

    // Loads the table of language (0 detects) and hands it to the service object. The window
    // translation itself is the front end's.
    void LoadPageLanguage(LanguageId language, const wchar_t* section = nullptr);
    std::wstring Tr(const wchar_t* key) { return m_LangTable.Translate(key); }

    // A message box with translated text and caption.
    MsgAnswer ShowMessage(const wchar_t* textKey, const wchar_t* captionKey, MsgButtons buttons, MsgIcon icon);
    // "Printer is not connected!" with the caption "Error".
    void ShowNotConnected();

    // A line "label => O" or "label => X (alert text) extra", also written to an open service log.
    void OutputResult(const std::wstring& label, Result code, const wchar_t* extra = nullptr);
    void AppendLogText(const std::wstring& text, LineStyle style);

    LanguageTable m_LangTable;
    CFactoryFn m_FactoryFn;

protected:
    PageUi& m_ui;
};

}  // namespace halvex
