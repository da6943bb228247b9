#pragma once
// The page interface on a console. A message box prints its caption and text on standard
// error; one with more than an OK button reads one answer line from standard input (r/retry,
// c/cancel, o/ok, y/yes, n/no), and end of input or an unknown answer is the cancelling answer,
// so a script never hangs on a prompt. Result lines go to standard output as they come (to
// the collected text only, for JSON output); the boxes shown are kept for JSON.
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pages/page_ui.h"

namespace halvex {

// The answer a console line gives to a box with those buttons: the cancelling answer (Cancel,
// or No for Yes/No) for an empty, unknown or missing line.
MsgAnswer ConsoleAnswer(const std::string& line, MsgButtons buttons);

class ConsoleUi : public PageUi {
public:
    struct Message {
        std::wstring caption, text;
    };

    explicit ConsoleUi(FILE* answers = stdin) : m_answers(answers) {}

    MsgAnswer MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void AppendResult(const std::wstring& text, LineStyle style) override;
    void SetProgress(int value, int max) override;
    void EnableControls(bool) override {}
    void SetFieldText(int controlId, const std::wstring& text) override;
    void SetListCell(int row, int column, const std::wstring& text) override;

    // JSON output: result lines are only collected, progress is not drawn.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    // A box whose text begins with notConnected (the page's "Printer is not connected!" as
    // translated) names the device path given on the command line after it.
    void NameDeviceWhenNotConnected(std::wstring notConnected, std::string device) {
        m_notConnected = std::move(notConnected);
        m_device = std::move(device);
    }

    std::map<std::pair<int, int>, std::wstring> m_cells;
    std::map<int, std::wstring> m_fields;
    std::vector<Message> m_messages;
    std::wstring m_resultText;

private:
    FILE* m_answers;
    bool m_quiet = false;
    bool m_progressShown = false;
    std::wstring m_notConnected;
    std::string m_device;
};

}  // namespace halvex
