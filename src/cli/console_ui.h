#pragma once
// The page interface on a console: message boxes go to standard error and are answered
// without asking (a command-line run is not interactive), list cells are collected.
#include <map>
#include <string>
#include <utility>

#include "pages/page_ui.h"

namespace halvex {

class ConsoleUi : public PageUi {
public:
    MsgAnswer MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void AppendResult(const std::wstring& text, LineStyle style) override;
    void SetProgress(int value, int max) override;
    void EnableControls(bool) override {}
    void SetFieldText(int controlId, const std::wstring& text) override;
    void SetListCell(int row, int column, const std::wstring& text) override;

    std::map<std::pair<int, int>, std::wstring> m_cells;
    std::map<int, std::wstring> m_fields;
    std::wstring m_lastMessage;
};

}  // namespace halvex
