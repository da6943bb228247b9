/*
 * Shows a page's boxes, results and progress on a terminal and turns typed lines into box answers.
 * MessageBox records and prints the box, then for a real choice passes one input line through
 * ReadLine and ConsoleAnswer. Progress and boxes share standard error, and m_progressShown tells a
 * box whether a half-drawn progress line must be ended first.
 */
#include "cli/console_ui.h"

#include <cctype>

#include "platform/text.h"

namespace halvex {

namespace {

// Keeps an answer word from yielding a button the box does not have.
bool Offers(MsgButtons buttons, MsgAnswer answer) {
    switch (buttons) {
    case MsgButtons::kOk: return answer == MsgAnswer::kOk;
    case MsgButtons::kOkCancel: return answer == MsgAnswer::kOk || answer == MsgAnswer::kCancel;
    case MsgButtons::kRetryCancel: return answer == MsgAnswer::kRetry || answer == MsgAnswer::kCancel;
    case MsgButtons::kYesNo: return answer == MsgAnswer::kYes || answer == MsgAnswer::kNo;
    }
    return false;
}

const char* Choices(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::kOkCancel: return "[o]k/[c]ancel";
    case MsgButtons::kRetryCancel: return "[r]etry/[c]ancel";
    case MsgButtons::kYesNo: return "[y]es/[n]o";
    default: return "";
    }
}

// Lower-cases as well as trims, so " Retry\r\n" becomes "retry"; a line of blanks only becomes
// empty.
std::string Trimmed(const std::string& line) {
    size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    size_t last = line.find_last_not_of(" \t\r\n");
    std::string out;
    for (size_t i = first; i <= last; ++i)
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))));
    return out;
}

// One line of input without its line end; false at the end of input.
bool ReadLine(FILE* in, std::string* line) {
    line->clear();
    if (!in) return false;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line->push_back(static_cast<char>(c));
    // A last line without a line end still counts: "y" followed by end of input is returned as
    // "y", and only the next call gives false.
    return c != EOF || !line->empty();
}

}  // namespace

MsgAnswer ConsoleAnswer(const std::string& line, MsgButtons buttons) {
    static const std::pair<const char*, MsgAnswer> kWords[] = {
        {"r", MsgAnswer::kRetry},       {"retry", MsgAnswer::kRetry}, {"c", MsgAnswer::kCancel},
        {"cancel", MsgAnswer::kCancel}, {"o", MsgAnswer::kOk},        {"ok", MsgAnswer::kOk},
        {"y", MsgAnswer::kYes},         {"yes", MsgAnswer::kYes},     {"n", MsgAnswer::kNo},
        {"no", MsgAnswer::kNo}};
    const std::string word = Trimmed(line);
    // The word must match and be on offer: "y" at a Retry/Cancel box matches kYes, fails Offers,
    // and ends as the cancelling answer.
    for (const auto& [text, answer] : kWords)
        if (word == text && Offers(buttons, answer)) return answer;
    return CancellingAnswer(buttons);
}

MsgAnswer ConsoleUi::MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons, MsgIcon) {
    m_messages.push_back({caption, text});
    // Progress leaves the cursor on its own line, so without this the box text would run on behind
    // the numbers.
    if (m_progressShown) std::fputc('\n', stderr);
    m_progressShown = false;
    std::string shown = ToNarrow(text);
    // rfind with position 0 tests only the start of the text. The device goes in right behind that
    // prefix, as in "Printer is not connected! (/dev/usb/lp0)", and any remaining text follows it.
    if (!m_device.empty() && !m_notConnected.empty() && text.rfind(m_notConnected, 0) == 0)
        shown.insert(ToNarrow(m_notConnected).size(), " (" + LogSafeText(m_device) + ")");
    // Some boxes have no caption ("Connect to reader fail."): the text alone then.
    if (caption.empty()) std::fprintf(stderr, "%s\n", shown.c_str());
    else std::fprintf(stderr, "%s: %s\n", ToNarrow(caption).c_str(), shown.c_str());
    if (buttons == MsgButtons::kOk) return MsgAnswer::kOk;
    std::fprintf(stderr, "%s? ", Choices(buttons));
    std::fflush(stderr);
    std::string line;
    MsgAnswer answer = ReadLine(m_answers, &line) ? ConsoleAnswer(line, buttons) : CancellingAnswer(buttons);
    // At end of input nobody pressed Enter, so the prompt's line is still open and is ended here.
    if (!m_answers || std::feof(m_answers)) std::fputc('\n', stderr);
    return answer;
}

void ConsoleUi::AppendResult(const std::wstring& text, LineStyle) {
    // Collected before the quiet test, so JSON output still has the text.
    m_resultText += text;
    if (m_quiet) return;
    std::fputs(ToNarrow(text).c_str(), stdout);
    std::fflush(stdout);
}

void ConsoleUi::SetProgress(int value, int max) {
    if (m_quiet) return;
    std::fprintf(stderr, "\r%d/%d", value, max);
    // 3/10 leaves the line open for the next "\r" to overwrite; 10/10 ends it at once, and a later
    // box adds no blank line.
    m_progressShown = value < max;
    if (!m_progressShown) std::fputc('\n', stderr);
}

void ConsoleUi::SetFieldText(int controlId, const std::wstring& text) { m_fields[controlId] = text; }

void ConsoleUi::SetListCell(int row, int column, const std::wstring& text) { m_cells[{row, column}] = text; }

}  // namespace halvex
