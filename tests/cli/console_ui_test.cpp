// Message boxes on the console: one answer line each from the answer stream; an unknown
// answer or the end of input is the cancelling answer, so a script never hangs on a prompt.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/console_ui.h"

namespace halvex {
namespace {

// Checks how a typed line becomes a message box answer, first through ConsoleAnswer alone and then
// through ConsoleUi, which takes its lines from a FILE stream. The table feeds one line and one
// button set at a time. The later tests run boxes in sequence on one ConsoleUi, so the position in
// the answer stream carries over from box to box. They run quiet and look at what ConsoleUi has
// collected in m_messages and m_resultText.
struct AnswerCase {
    const char* line;
    MsgButtons buttons;
    MsgAnswer expected;
};

class ConsoleAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(ConsoleAnswerTest, LineGivesAnswer) {
    const AnswerCase& c = GetParam();
    EXPECT_EQ(ConsoleAnswer(c.line, c.buttons), c.expected) << "line \"" << c.line << "\"";
}

// " Retry \r" shows that case, outer blanks and a carriage return don't matter. A word counts only
// if its button is offered: "r" retries under kRetryCancel but cancels under kOkCancel. With kOk
// alone, even "c" gives kOk.
INSTANTIATE_TEST_SUITE_P(Lines, ConsoleAnswerTest,
                         testing::Values(AnswerCase{"r", MsgButtons::kRetryCancel, MsgAnswer::kRetry},
                                         AnswerCase{" Retry \r", MsgButtons::kRetryCancel, MsgAnswer::kRetry},
                                         AnswerCase{"c", MsgButtons::kRetryCancel, MsgAnswer::kCancel},
                                         AnswerCase{"", MsgButtons::kRetryCancel, MsgAnswer::kCancel},
                                         AnswerCase{"yes", MsgButtons::kRetryCancel,
                                                    MsgAnswer::kCancel},  // not offered
                                         AnswerCase{"o", MsgButtons::kOkCancel, MsgAnswer::kOk},
                                         AnswerCase{"OK", MsgButtons::kOkCancel, MsgAnswer::kOk},
                                         AnswerCase{"r", MsgButtons::kOkCancel, MsgAnswer::kCancel},
                                         AnswerCase{"Y", MsgButtons::kYesNo, MsgAnswer::kYes},
                                         AnswerCase{"no", MsgButtons::kYesNo, MsgAnswer::kNo},
                                         AnswerCase{"maybe", MsgButtons::kYesNo, MsgAnswer::kNo},
                                         AnswerCase{"c", MsgButtons::kOk, MsgAnswer::kOk}));

// A console whose answers come from text.
class ConsoleWithAnswers {
public:
    explicit ConsoleWithAnswers(std::string text) : m_text(std::move(text)) {
        // fmemopen reads the string's own buffer, so m_text must stay unchanged while the stream
        // is open. The destructor body closes the stream before m_text is destroyed.
        m_file = fmemopen(m_text.data(), m_text.size(), "r");
        if (m_text.empty()) m_file = std::fopen("/dev/null", "r");
    }
    ~ConsoleWithAnswers() {
        if (m_file) std::fclose(m_file);
    }
    FILE* File() { return m_file; }

private:
    std::string m_text;
    FILE* m_file = nullptr;
};

TEST(ConsoleUi, ReadsOneLinePerBoxAndCancelsAtTheEndOfInput) {
    // Two lines serve four boxes: "r" goes to the first, "ok" to the third, and the fourth finds
    // the stream at its end.
    ConsoleWithAnswers answers("r\nok\n");
    ConsoleUi ui(answers.File());
    ui.SetQuiet(true);
    EXPECT_EQ(ui.MessageBox(L"Please close door!", L"Error", MsgButtons::kRetryCancel, MsgIcon::kError),
              MsgAnswer::kRetry);
    // An OK box reads nothing: the next box still gets "ok".
    EXPECT_EQ(ui.MessageBox(L"Done.", L"Info", MsgButtons::kOk, MsgIcon::kInformation), MsgAnswer::kOk);
    EXPECT_EQ(ui.MessageBox(L"Put in 5 cards for ADF test.", L"Info", MsgButtons::kOkCancel, MsgIcon::kQuestion),
              MsgAnswer::kOk);
    EXPECT_EQ(ui.MessageBox(L"Please close door!", L"Error", MsgButtons::kRetryCancel, MsgIcon::kError),
              MsgAnswer::kCancel);
    // The OK box is recorded too although it read no line, so index 2 is the card prompt and index
    // 3 the last door box.
    ASSERT_EQ(ui.m_messages.size(), 4u);
    EXPECT_EQ(ui.m_messages[2].text, L"Put in 5 cards for ADF test.");
    EXPECT_EQ(ui.m_messages[3].caption, L"Error");
}

TEST(ConsoleUi, NoAnswerStreamIsTheCancellingAnswer) {
    ConsoleUi ui(nullptr);
    ui.SetQuiet(true);
    // Which answer cancels depends on the buttons: kNo for a yes/no pair, kCancel where Cancel is
    // offered.
    EXPECT_EQ(ui.MessageBox(L"Q", L"C", MsgButtons::kYesNo, MsgIcon::kQuestion), MsgAnswer::kNo);
    EXPECT_EQ(ui.MessageBox(L"Q", L"C", MsgButtons::kRetryCancel, MsgIcon::kError), MsgAnswer::kCancel);
}

TEST(ConsoleUi, QuietResultLinesAreCollected) {
    ConsoleUi ui(nullptr);
    ui.SetQuiet(true);
    // The pieces are joined as they come, with no separator or line break, and the style leaves no
    // trace in the text.
    ui.AppendResult(L"ADF test (1) => ", LineStyle::kPlain);
    ui.AppendResult(L"O", LineStyle::kPass);
    EXPECT_EQ(ui.m_resultText, L"ADF test (1) => O");
}

}  // namespace
}  // namespace halvex
