#include "cli/console_ui.h"

#include <cstdio>

#include "platform/text.h"

namespace halvex {

MsgAnswer ConsoleUi::MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                                MsgIcon) {
    m_lastMessage = text;
    std::fprintf(stderr, "%s: %s\n", ToNarrow(caption).c_str(), ToNarrow(text).c_str());
    switch (buttons) {
    case MsgButtons::kOk: return MsgAnswer::kOk;
    case MsgButtons::kYesNo: return MsgAnswer::kNo;
    default: return MsgAnswer::kCancel;  // never retry or go on unasked
    }
}

void ConsoleUi::AppendResult(const std::wstring& text, LineStyle) { std::fputs(ToNarrow(text).c_str(), stdout); }

void ConsoleUi::SetProgress(int value, int max) { std::fprintf(stderr, "\r%d/%d", value, max); }

void ConsoleUi::SetFieldText(int controlId, const std::wstring& text) { m_fields[controlId] = text; }

void ConsoleUi::SetListCell(int row, int column, const std::wstring& text) { m_cells[{row, column}] = text; }

}  // namespace halvex
