// The hexadecimal edit box driven through real key events, menu actions and the clipboard.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "ui/controls/hex_edit.h"

namespace halvex {
namespace {

// Drives a CHexEdit with key clicks, menu commands and clipboard text, then checks its text,
// enabled menu entries and colours. Key cases and menu states are table rows that pass through
// ApplyOptions, SetClipboard and Place before the step under test. Menu commands mostly run
// through Choose, which builds a new menu, finds the entry by its command number and triggers it.
// The clipboard is the one state that outlives a box, so a test whose result depends on it sets it
// first.
enum Option : unsigned {
    kSpace = 1 << 0,
    kMinus = 1 << 1,
    kDecimal = 1 << 2,
    kColon = 1 << 3,
    kText = 1 << 4,
    kSeparators = 1 << 5,
    kSentinels = 1 << 6,
    kLetters = 1 << 7,
};

// Assigns all eight flags, so a bit missing from options clears its flag whatever the box started
// with. For example kDecimal | kSeparators is 4 + 32 = 36, which turns on m_bDecimal and
// m_bAllowSeparators and leaves the other six off.
void ApplyOptions(CHexEdit& edit, unsigned options) {
    edit.m_bAllowSpace = options & kSpace;
    edit.m_bAllowMinus = options & kMinus;
    edit.m_bDecimal = options & kDecimal;
    edit.m_bAllowColon = options & kColon;
    edit.m_bTextMode = options & kText;
    edit.m_bAllowSeparators = options & kSeparators;
    edit.m_bAllowSentinels = options & kSentinels;
    edit.m_bAllowLetters = options & kLetters;
}

// Text and selection as the user would leave them before the next key.
void Place(CHexEdit& edit, const QString& text, int start, int end) {
    // The text has to go in first: setText drops the selection, moves the cursor to the end and
    // clears the undo history. That is also why a box prepared here has nothing to undo until a
    // key is clicked.
    edit.setText(text);
    if (start == end) {
        edit.setCursorPosition(start);
    } else {
        // setSelection takes a length and not an end, so the range 2 to 4 of "0x1F" becomes start
        // 2, length 2 and selects "1F".
        edit.setSelection(start, end - start);
    }
}

// A null text empties the clipboard, so that nothing left by an earlier test can enable or feed a
// paste.
void SetClipboard(const char* text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text) {
        clipboard->setText(QString::fromLatin1(text));
    } else {
        clipboard->clear();
    }
}

QString Clipboard() { return QGuiApplication::clipboard()->text(); }

// The cut and paste keys are a different route from the menu's kCmdCut and kCmdPaste. Ctrl+V
// inserts the clipboard as it stands, so "2a" after "0x1F" gives "0x1F2a", while the menu's paste
// first rewrites the clipboard in the box's own letter case.
enum class Act { kType, kBackspace, kDelete, kCutKey, kPasteKey };

// keyClick delivers the press and the release before it returns, so the caller can compare the
// text at once. c matters for kType alone; the other rows pass 0.
void Perform(CHexEdit& edit, Act act, char c) {
    switch (act) {
    case Act::kType: QTest::keyClick(&edit, c); break;
    case Act::kBackspace: QTest::keyClick(&edit, Qt::Key_Backspace); break;
    case Act::kDelete: QTest::keyClick(&edit, Qt::Key_Delete); break;
    case Act::kCutKey: QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier); break;
    case Act::kPasteKey: QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier); break;
    }
}

// One row of the key table. start and end are character offsets with end exclusive, and equal
// offsets mean a bare cursor. expect is the whole text afterwards, so a refused key is written by
// repeating text.
struct KeyCase {
    const char* name;
    unsigned options;
    const char* text;
    int start;
    int end;
    Act act;
    char c;            // the typed character for kType
    const char* clip;  // clipboard text for kPasteKey
    const char* expect;
};

// googletest prints the parameter with this when a row fails; without it the struct would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.name; }

class HexEditKeys : public ::testing::TestWithParam<KeyCase> {};

// Each row gets a new box, so no flag, text or undo step carries over from the row before. The
// clipboard does carry over, which is why it is set even for rows that never paste.
TEST_P(HexEditKeys, LeavesTheExpectedText) {
    const KeyCase& k = GetParam();
    CHexEdit edit;
    ApplyOptions(edit, k.options);
    SetClipboard(k.clip);
    Place(edit, QString::fromLatin1(k.text), k.start, k.end);
    Perform(edit, k.act, k.c);
    // toStdString makes this a comparison by content, as a std::string against the row's
    // characters, and not one of pointers.
    EXPECT_EQ(edit.text().toStdString(), k.expect) << k.name;
}

constexpr Act T = Act::kType;
// The rows fix where an edit may touch a leading "0x" or "0X". On "0x1F" a typed 5 is refused at
// offsets 0 and 1 and over the range 0 to 2, as each would break the prefix. At offset 2 it gives
// "0x51F", and over 0 to 4 the prefix goes as a whole, leaving "5". Backspace is judged by the
// character it would remove: at 1 that is the 0, so it is refused; at 4 it is the F, so it works.
// Without a prefix, as in "01", the 0 is an ordinary digit.
const KeyCase kKeyCases[] = {
    // Hexadecimal mode and the protected "0x".
    {"lower-case a at the end is upper-cased", 0, "0x1F", 4, 4, T, 'a', nullptr, "0x1FA"},
    {"digit between 0 and x is refused", 0, "0x1F", 1, 1, T, '5', nullptr, "0x1F"},
    {"digit before the prefix is refused", 0, "0x1F", 0, 0, T, '5', nullptr, "0x1F"},
    {"digit over the selected prefix is refused", 0, "0x1F", 0, 2, T, '5', nullptr, "0x1F"},
    {"digit right after the prefix", 0, "0x1F", 2, 2, T, '5', nullptr, "0x51F"},
    {"digit over the whole text replaces it", 0, "0x1F", 0, 4, T, '5', nullptr, "5"},
    {"prefix with capital X is protected too", 0, "0X1F", 1, 1, T, '5', nullptr, "0X1F"},
    {"backspace right after the 0 is refused", 0, "0x1F", 1, 1, Act::kBackspace, 0, nullptr, "0x1F"},
    {"backspace over the selected 0 is refused", 0, "0x1F", 0, 1, Act::kBackspace, 0, nullptr, "0x1F"},
    {"backspace at the end", 0, "0x1F", 4, 4, Act::kBackspace, 0, nullptr, "0x1"},
    {"backspace without a prefix", 0, "01", 1, 1, Act::kBackspace, 0, nullptr, "1"},
    {"delete key before the 0 is refused", 0, "0x1F", 0, 0, Act::kDelete, 0, nullptr, "0x1F"},
    {"delete key on the selected 0 is refused", 0, "0x1F", 0, 1, Act::kDelete, 0, nullptr, "0x1F"},
    {"delete key after the prefix", 0, "0x1F", 2, 2, Act::kDelete, 0, nullptr, "0xF"},
    {"delete key without a prefix", 0, "01", 0, 0, Act::kDelete, 0, nullptr, "1"},
    {"ctrl+x of the selected 0 is refused", 0, "0x1F", 0, 1, Act::kCutKey, 0, nullptr, "0x1F"},
    {"ctrl+x of the digits", 0, "0x1F", 2, 4, Act::kCutKey, 0, nullptr, "0x"},
    {"x right after a leading 0", 0, "0", 1, 1, T, 'x', nullptr, "0x"},
    {"X right after a leading 0 becomes x", 0, "05", 1, 1, T, 'X', nullptr, "0x5"},
    {"x anywhere else is refused", 0, "10", 1, 1, T, 'x', nullptr, "10"},
    {"x in an empty box is refused", 0, "", 0, 0, T, 'x', nullptr, ""},
    {"g is refused", 0, "1", 1, 1, T, 'g', nullptr, "1"},
    {"space is refused", 0, "1", 1, 1, T, ' ', nullptr, "1"},
    {"space with m_bAllowSpace", kSpace, "1", 1, 1, T, ' ', nullptr, "1 "},
    {"minus is refused", 0, "", 0, 0, T, '-', nullptr, ""},
    {"minus in an empty box with m_bAllowMinus", kMinus, "", 0, 0, T, '-', nullptr, "-"},
    {"minus after text with m_bAllowMinus", kMinus, "1", 1, 1, T, '-', nullptr, "1"},
    {"colon in an empty box with m_bAllowColon", kColon, "", 0, 0, T, ':', nullptr, ":"},
    {"colon after text with m_bAllowColon", kColon, "1", 1, 1, T, ':', nullptr, "1"},
    {"any letter with m_bAllowLetters", kLetters, "1", 1, 1, T, 'g', nullptr, "1g"},
    {"letters stay as typed with m_bAllowLetters", kLetters, "1", 1, 1, T, 'a', nullptr, "1a"},
    // Decimal mode (track 2 and 3 boxes carry the separators).
    {"decimal digit", kDecimal, "1", 1, 1, T, '7', nullptr, "17"},
    {"decimal refuses A", kDecimal, "1", 1, 1, T, 'A', nullptr, "1"},
    {"decimal refuses =", kDecimal, "1", 1, 1, T, '=', nullptr, "1"},
    {"decimal with separators accepts =", kDecimal | kSeparators, "1", 1, 1, T, '=', nullptr, "1="},
    {"decimal with separators accepts <", kDecimal | kSeparators, "1", 1, 1, T, '<', nullptr, "1<"},
    {"decimal with separators refuses ;", kDecimal | kSeparators, "1", 1, 1, T, ';', nullptr, "1"},
    {"decimal with sentinels accepts ;", kDecimal | kSentinels, "", 0, 0, T, ';', nullptr, ";"},
    {"decimal with sentinels accepts ?", kDecimal | kSentinels, "1", 1, 1, T, '?', nullptr, "1?"},
    {"decimal minus in an empty box", kDecimal | kMinus, "", 0, 0, T, '-', nullptr, "-"},
    // Free-text mode (track 1 box).
    {"text mode accepts capitals", kText, "A", 1, 1, T, 'Q', nullptr, "AQ"},
    {"text mode accepts ^", kText, "A", 1, 1, T, '^', nullptr, "A^"},
    {"text mode accepts lower case", kText, "A", 1, 1, T, 'q', nullptr, "Aq"},
    {"text mode refuses %", kText, "A", 1, 1, T, '%', nullptr, "A"},
    {"text mode refuses ?", kText, "A", 1, 1, T, '?', nullptr, "A"},
    {"text mode refuses {", kText, "A", 1, 1, T, '{', nullptr, "A"},
    {"text mode with sentinels accepts %", kText | kSentinels, "", 0, 0, T, '%', nullptr, "%"},
    {"text mode with sentinels accepts ?", kText | kSentinels, "A", 1, 1, T, '?', nullptr, "A?"},
    {"text mode keeps the prefix whole", kText, "0x1", 1, 1, T, 'A', nullptr, "0x1"},
    // Ctrl+V and the paste check.
    {"paste digits after the prefix", 0, "0x1F", 4, 4, Act::kPasteKey, 0, "2a", "0x1F2a"},
    {"paste a second prefix is refused", 0, "0x1F", 4, 4, Act::kPasteKey, 0, "0x2A", "0x1F"},
    {"paste a prefix over the box's prefix", 0, "0x1F", 0, 4, Act::kPasteKey, 0, "0X2A", "0X2A"},
    {"paste into the prefix is refused", 0, "0x1F", 1, 1, Act::kPasteKey, 0, "2", "0x1F"},
    {"paste digits over the prefix is refused", 0, "0x1F", 0, 2, Act::kPasteKey, 0, "2", "0x1F"},
    {"paste a prefix at the start", 0, "12", 0, 0, Act::kPasteKey, 0, "0x3", "0x312"},
    {"paste a prefix inside is refused", 0, "12", 1, 1, Act::kPasteKey, 0, "0x3", "12"},
    {"paste x after a leading 0", 0, "0", 1, 1, Act::kPasteKey, 0, "x3", "0x3"},
    {"paste x after another digit is refused", 0, "5", 1, 1, Act::kPasteKey, 0, "x3", "5"},
    {"paste with a space is refused", 0, "", 0, 0, Act::kPasteKey, 0, "12 34", ""},
    {"paste non-hex is refused", 0, "", 0, 0, Act::kPasteKey, 0, "zz", ""},
    {"decimal box takes pasted hex digits", kDecimal, "", 0, 0, Act::kPasteKey, 0, "AB", "AB"},
    {"decimal box refuses pasted separators", kDecimal, "", 0, 0, Act::kPasteKey, 0, "1=2", ""},
    {"separators box pastes unchecked", kDecimal | kSeparators, "1", 1, 1, Act::kPasteKey, 0, "%B?", "1%B?"},
    {"text box pastes unchecked", kText, "", 0, 0, Act::kPasteKey, 0, "hello", "hello"},
};

// Each row becomes a separate test numbered from 0 in table order, so a row inserted in the middle
// renumbers the ones after it. The name printed on failure is the steadier way to find a row.
INSTANTIATE_TEST_SUITE_P(Filter, HexEditKeys, ::testing::ValuesIn(kKeyCases));

// The menu entries, top to bottom; an empty text is a separator.
std::vector<std::string> MenuTexts(QMenu& menu) {
    std::vector<std::string> texts;
    // actions() lists the entries in menu order, so comparing the whole list checks the order and
    // the place of the separators as well as the words.
    for (QAction* action : menu.actions()) texts.push_back(action->text().toStdString());
    return texts;
}

// Finds an entry by the command number kept in its data, so it works whatever language the texts
// are in. Returns null when no entry carries the number.
QAction* FindCommand(QMenu& menu, int command) {
    for (QAction* action : menu.actions()) {
        // Separators are passed over first, because an action without data reads as 0 and could be
        // taken for a command with that number.
        if (!action->isSeparator() && action->data().toInt() == command) return action;
    }
    return nullptr;
}

// Runs a command the way the user does: through the menu's action.
void Choose(CHexEdit& edit, int command) {
    // The menu is built anew for each choice, so its enabled entries reflect the text, selection
    // and clipboard of this moment. It must live until trigger() has returned, since the action
    // found belongs to its list.
    std::unique_ptr<QMenu> menu = edit.CreateContextMenu();
    QAction* action = FindCommand(*menu, command);
    // A failed ASSERT returns from Choose alone, and the calling test carries on with its own
    // checks. The macro also requires this function to return void.
    ASSERT_NE(action, nullptr);
    // A user cannot pick a greyed entry, so a test that tries to fails here with the command
    // number.
    ASSERT_TRUE(action->isEnabled()) << command;
    action->trigger();
}

// The "&" marks are part of the expected texts, because the translator receives the English text
// with the mark still in it.
TEST(HexEditMenu, ItemsInOrderThroughTheTranslator) {
    CHexEdit edit;
    std::unique_ptr<QMenu> plain = edit.CreateContextMenu();
    EXPECT_EQ(MenuTexts(*plain), (std::vector<std::string>{"&Undo", "", "Cu&t", "&Copy", "&Paste", "&Delete", "",
                                                           "Select &All", "", "Con&vert"}));

    // The brackets show which texts went through the translator: each command comes back wrapped,
    // while the separators stay empty. The translator applies to the menu created after this call.
    edit.SetTranslator([](const std::wstring& english) { return L"<" + english + L">"; });
    std::unique_ptr<QMenu> translated = edit.CreateContextMenu();
    EXPECT_EQ(MenuTexts(*translated), (std::vector<std::string>{"<&Undo>", "", "<Cu&t>", "<&Copy>", "<&Paste>",
                                                                "<&Delete>", "", "<Select &All>", "", "<Con&vert>"}));
}

// One row of the menu table: the box is prepared from these fields, then the state of all seven
// commands is compared at once.
struct MenuCase {
    const char* name;
    unsigned options;
    const char* text;
    int start;
    int end;
    bool readOnly;
    const char* clip;
    // Enabled: undo, cut, copy, paste, delete, select all, convert.
    std::vector<bool> enabled;
};

std::ostream& operator<<(std::ostream& os, const MenuCase& c) { return os << c.name; }

class HexEditMenuStates : public ::testing::TestWithParam<MenuCase> {};

// Only builds the menu and reads its entries; nothing is triggered, so each row shows the greying
// by itself.
TEST_P(HexEditMenuStates, DisablesTheRightItems) {
    const MenuCase& m = GetParam();
    CHexEdit edit;
    ApplyOptions(edit, m.options);
    SetClipboard(m.clip);
    Place(edit, QString::fromLatin1(m.text), m.start, m.end);
    edit.setReadOnly(m.readOnly);

    // This order must match the enabled lists of the table, because the two are compared position
    // by position. A new command needs an entry here and a value in each row; vectors of different
    // length compare unequal.
    const int commands[] = {CHexEdit::kCmdUndo,  CHexEdit::kCmdCut,       CHexEdit::kCmdCopy,   CHexEdit::kCmdPaste,
                            CHexEdit::kCmdClear, CHexEdit::kCmdSelectAll, CHexEdit::kCmdConvert};
    std::unique_ptr<QMenu> menu = edit.CreateContextMenu();
    std::vector<bool> shown;
    for (int command : commands) shown.push_back(FindCommand(*menu, command)->isEnabled());
    EXPECT_EQ(shown, m.enabled) << m.name;
}

// Undo is off in every row, since Place leaves no history. With the 0 of "0x1F" selected, cut,
// paste and delete are off because they would break the prefix, while copy changes nothing and
// stays on. With everything selected, "AB" may not be pasted but "0xAB" may, as it brings a prefix
// of its own. Select all is off when the box is empty or already fully selected, and convert is
// off for an empty box and a bare "0x". The last row differs from Ctrl+V, which pastes unchecked
// in text mode.
const MenuCase kMenuCases[] = {
    {"empty box, empty clipboard", 0, "", 0, 0, false, nullptr, {false, false, false, false, false, false, false}},
    {"empty box, hex on the clipboard", 0, "", 0, 0, false, "1F", {false, false, false, true, false, false, false}},
    {"just the prefix", 0, "0x", 2, 2, false, nullptr, {false, false, false, false, false, true, false}},
    {"the 0 of the prefix selected", 0, "0x1F", 0, 1, false, "AB", {false, false, true, false, false, true, true}},
    {"digits selected", 0, "0x1F", 2, 4, false, "AB", {false, true, true, true, true, true, true}},
    {"all selected, digits on the clipboard",
     0,
     "0x1F",
     0,
     4,
     false,
     "AB",
     {false, true, true, false, true, false, true}},
    {"all selected, a prefix on the clipboard",
     0,
     "0x1F",
     0,
     4,
     false,
     "0xAB",
     {false, true, true, true, true, false, true}},
    {"read-only box", 0, "0x1F", 2, 4, true, "AB", {false, false, true, false, false, true, true}},
    {"paste check greys in text mode too",
     kText,
     "HELLO",
     5,
     5,
     false,
     "zz",
     {false, false, false, false, false, true, true}},
};

INSTANTIATE_TEST_SUITE_P(Menu, HexEditMenuStates, ::testing::ValuesIn(kMenuCases));

// The digit is typed and not set, because a key click leaves an undo step and setText does not.
// The step is still there once the box is read-only, so the second check shows that read-only
// alone turns the command off.
TEST(HexEditMenu, UndoFollowsTheEditAndTheReadOnlyState) {
    CHexEdit edit;
    SetClipboard(nullptr);
    QTest::keyClick(&edit, '1');
    EXPECT_TRUE(edit.IsCommandEnabled(CHexEdit::kCmdUndo));
    edit.setReadOnly(true);
    EXPECT_FALSE(edit.IsCommandEnabled(CHexEdit::kCmdUndo));
}

// A text before and after one run of the convert command. The direction isn't stored, because the
// box picks it from the look of the text.
struct ConvertCase {
    const char* from;
    const char* to;
};

std::ostream& operator<<(std::ostream& os, const ConvertCase& c) { return os << c.from << " -> " << c.to; }

class HexEditConvert : public ::testing::TestWithParam<ConvertCase> {};

// A text with a "0x" prefix or an upper-case hex letter is read as hexadecimal and comes out as an
// unsigned 32-bit decimal. "12AB" gives 4096 + 512 + 160 + 11 = 4779. A minus wraps round, so
// "-1F" is 4294967296 - 31 = 4294967265. Values too large for 32 bits stop at 4294967295, with or
// without a minus.
TEST_P(HexEditConvert, SwitchesBetweenHexadecimalAndDecimal) {
    CHexEdit edit;
    edit.setText(QString::fromLatin1(GetParam().from));
    Choose(edit, CHexEdit::kCmdConvert);
    EXPECT_EQ(edit.text().toStdString(), GetParam().to) << GetParam().from;
}

// Texts without a hex look are read as signed decimals and written as "0x" with upper-case digits.
// Reading skips leading spaces and stops at the first character that is no digit: "12abc" is 12,
// so "0xC", and "abc" is 0. Negative numbers appear as 32-bit two's complement, "-1" as
// "0xFFFFFFFF". Out-of-range values stop at the signed limits: 4294967296 becomes 0x7FFFFFFF and
// -4294967296 becomes 0x80000000.
INSTANTIATE_TEST_SUITE_P(Menu, HexEditConvert,
                         ::testing::Values(ConvertCase{"255", "0xFF"}, ConvertCase{"0xFF", "255"},
                                           ConvertCase{"12AB", "4779"},  // hex look, no prefix
                                           ConvertCase{"0x0", "0"}, ConvertCase{"-1", "0xFFFFFFFF"},
                                           ConvertCase{"12abc", "0xC"},  // lower case: decimal
                                           ConvertCase{"abc", "0x0"}, ConvertCase{" 42", "0x2A"},
                                           ConvertCase{"FFFFFFFFF", "4294967295"},
                                           ConvertCase{"0x1FFFFFFFF", "4294967295"}, ConvertCase{"-1F", "4294967265"},
                                           ConvertCase{"-1FFFFFFFF", "4294967295"},
                                           ConvertCase{"4294967296", "0x7FFFFFFF"},
                                           ConvertCase{"-4294967296", "0x80000000"}));

// 255 survives the trip because it fits both directions. A negative number does not: "-1" becomes
// "0xFFFFFFFF", which reads back as the unsigned 4294967295.
TEST(HexEditMenu, ConvertTwiceComesBack) {
    CHexEdit edit;
    edit.setText("255");
    Choose(edit, CHexEdit::kCmdConvert);
    Choose(edit, CHexEdit::kCmdConvert);
    EXPECT_EQ(edit.text(), "255");
}

// The command normalises the clipboard itself and pastes the result, so the box and the clipboard
// end up with the same "0x1F": a small x and capital digits. Other programs would see the changed
// clipboard too.
TEST(HexEditMenu, PasteRewritesTheClipboardFirst) {
    CHexEdit edit;
    SetClipboard("0X1f");
    Choose(edit, CHexEdit::kCmdPaste);
    EXPECT_EQ(edit.text(), "0x1F");
    EXPECT_EQ(Clipboard(), "0x1F");
}

// The rewriting is not tied to pasting: undo never uses the clipboard's text, yet the text
// changes. The X becomes small and "ab" becomes "AB", while the minus and the Q, which aren't hex
// digits, stay.
TEST(HexEditMenu, UndoRewritesTheClipboardToo) {
    CHexEdit edit;
    // A real key click, as undo would be greyed after setText.
    QTest::keyClick(&edit, '1');
    SetClipboard("0Xab-Q");
    Choose(edit, CHexEdit::kCmdUndo);
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(Clipboard(), "0xAB-Q");
}

TEST(HexEditMenu, CutCopyDeleteAndSelectAll) {
    CHexEdit edit;
    // Any text other than "1F" will do here; it lets the copy be seen to replace it.
    SetClipboard("ab");
    Place(edit, "0x1F2", 2, 4);
    Choose(edit, CHexEdit::kCmdCopy);
    EXPECT_EQ(Clipboard(), "1F");
    EXPECT_EQ(edit.text(), "0x1F2");

    // Copying leaves the selection in place, so the cut works on the same "1F" without another
    // Place and leaves "0x2".
    Choose(edit, CHexEdit::kCmdCut);
    EXPECT_EQ(edit.text(), "0x2");
    EXPECT_EQ(Clipboard(), "1F");

    Place(edit, "0x1F2", 4, 5);
    Choose(edit, CHexEdit::kCmdClear);
    EXPECT_EQ(edit.text(), "0x1F");

    // Deleting the 2 left nothing selected, so select all is enabled again; with the whole text
    // selected Choose would stop at its check.
    Choose(edit, CHexEdit::kCmdSelectAll);
    EXPECT_EQ(edit.selectedText(), "0x1F");
}

// OnMenuCommand is called directly, past the menu and its greyed entries, so the command itself
// has to check whether it is allowed. With the 0 selected, a cut would leave "x1F" and put "0" on
// the clipboard, and a paste would leave "77x1F".
TEST(HexEditMenu, ADisabledCommandChangesNothing) {
    CHexEdit edit;
    SetClipboard("77");
    Place(edit, "0x1F", 0, 1);
    edit.OnMenuCommand(CHexEdit::kCmdCut);
    edit.OnMenuCommand(CHexEdit::kCmdClear);
    edit.OnMenuCommand(CHexEdit::kCmdPaste);
    EXPECT_EQ(edit.text(), "0x1F");
    EXPECT_EQ(Clipboard(), "77");
}

TEST(HexEditLook, ColoursFollowTheContent) {
    CHexEdit edit;
    // The colours of a box nobody has touched: an empty text doesn't look hexadecimal, so these
    // are the defaults for the other look.
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(200, 255, 255));

    edit.SetHexLookColors(Qt::blue, Qt::yellow);
    edit.SetOtherLookColors(Qt::darkGreen, Qt::white);
    // Only a prefix or a capital hex letter counts as a hex look. "12A" has one, "12a" does not,
    // and "123" could be either and is taken as decimal.
    struct {
        const char* text;
        bool hex;
    } const cases[] = {{"0x12", true}, {"12A", true}, {"12a", false}, {"123", false}, {"", false}};
    for (const auto& c : cases) {
        // The same box goes through all the texts, so the colours have to change in both
        // directions, to the hex pair and back again.
        edit.setText(c.text);
        EXPECT_EQ(edit.IsHexLook(), c.hex) << c.text;
        EXPECT_EQ(edit.palette().color(QPalette::Text), c.hex ? QColor(Qt::blue) : QColor(Qt::darkGreen)) << c.text;
        EXPECT_EQ(edit.palette().color(QPalette::Base), c.hex ? QColor(Qt::yellow) : QColor(Qt::white)) << c.text;
    }

    // Typing changes the look as well.
    edit.setText("12");
    edit.setCursorPosition(2);
    // The typed b is upper-cased by the filter, and that is what turns "12" into a hex look; "12b"
    // would have stayed decimal.
    QTest::keyClick(&edit, 'b');
    EXPECT_EQ(edit.text(), "12B");
    EXPECT_TRUE(edit.IsHexLook());
}

// Text mode keeps the case of typed letters, so the capital Q comes from the style alone. The "%"
// is still judged by the filter. Ctrl+V in text mode is not filtered, yet the style raises "ab" to
// "AB" all the same.
TEST(HexEditStyle, UpperCaseStyleAppliesAfterTheFilter) {
    CHexEdit edit;
    edit.m_bTextMode = true;
    edit.SetUpperCaseStyle(true);
    QTest::keyClick(&edit, 'q');
    QTest::keyClick(&edit, '%');  // still refused
    SetClipboard("ab");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "QAB");
}

// The fourth digit is dropped at the limit; it neither replaces the last one nor pushes the first
// one out.
TEST(HexEditStyle, LengthLimitHolds) {
    CHexEdit edit;
    edit.setMaxLength(3);
    for (char c : {'1', '2', '3', '4'}) QTest::keyClick(&edit, c);
    EXPECT_EQ(edit.text(), "123");
}

}  // namespace
}  // namespace halvex
