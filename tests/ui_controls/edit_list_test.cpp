// The list with its read-only cell editor, driven by mouse clicks and keys on the offscreen
// platform.
#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>

#include "ui/controls/cell_edit.h"
#include "ui/controls/edit_list_ctrl.h"

namespace halvex {
namespace {

// Parallel arrays: entry i of both makes row i, so row 1 reads "Firmware version" and "1.9.2".
// SetUp's loop bound of 4 has to match their length.
const char* const kLabels[] = {"Model", "Firmware version", "Printer status", "Print count"};
const char* const kValues[] = {"KL41N", "1.9.2", "Ready", "1024"};

// A page holding the list, laid out like the printer information list: two columns, grid
// lines, label editing.
class InfoListTest : public ::testing::Test {
protected:
    void SetUp() override {
        page_.resize(420, 300);
        list_ = new CEditListCtrl(&page_);
        list_->setGeometry(0, 0, 400, 260);
        // The columns take 200 + 196 = 396 pixels, within the list's width of 400.
        list_->InsertColumn(0, "  ", Qt::AlignLeft, 200);
        list_->InsertColumn(1, "  ", Qt::AlignLeft, 196);
        for (int row = 0; row < 4; ++row) {
            list_->InsertItem(row, kLabels[row]);
            list_->SetItemText(row, 1, kValues[row]);
        }
        list_->SetLabelEditing(true);
        ok_ = new QPushButton("OK", &page_);
        ok_->setGeometry(0, 265, 80, 30);
        // As the default button, OK would be clicked by an Enter that got through to the dialog,
        // and would accept it. That is what lets the tests notice a leaked key.
        ok_->setDefault(true);
        QObject::connect(ok_, &QPushButton::clicked, &page_, &QDialog::accept);
        page_.show();
    }

    void Click(int row, int column) {
        // visualRect is in viewport coordinates, and item views take their mouse events on the
        // viewport, so the click is sent there and not to the list itself.
        const QPoint at = list_->visualRect(list_->model()->index(row, column)).center();
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Owns the list and the button through Qt parenting; the two raw pointers below must not be
    // deleted separately.
    QDialog page_;
    CEditListCtrl* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};

TEST_F(InfoListTest, ClickOnAValueOpensAReadOnlyEditorWithTheValueSelected) {
    Click(1, 1);
    CCellEdit* editor = list_->CellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Row(), 1);
    EXPECT_EQ(editor->Column(), 1);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "1.9.2");
    EXPECT_EQ(editor->selectedText(), "1.9.2");
    EXPECT_EQ(editor->parentWidget(), list_->viewport());
    // Inside the cell: 4 pixels from its left edge to 3 pixels before its right edge.
    const int left = list_->columnViewportPosition(1);
    // With the column 196 wide, the editor runs from left + 4 to left + 192. QRect::right() is the
    // last pixel inside the rectangle, and the cell's own last pixel is left + 195, which gives
    // the gap of 3.
    EXPECT_EQ(editor->geometry().left(), left + 4);
    EXPECT_EQ(editor->geometry().right(), left + list_->columnWidth(1) - 4);
    EXPECT_EQ(editor->geometry().top(), list_->rowViewportPosition(1));

    QTest::keyClick(editor, '5');  // read-only: a passing digit changes nothing
    EXPECT_EQ(editor->text(), "1.9.2");
}

TEST_F(InfoListTest, NoEditorOnTheLabelColumnOrWithoutLabelEditing) {
    Click(1, 0);
    EXPECT_EQ(list_->CellEditor(), nullptr);

    // The same click on column 1 opens an editor in the test above, so the null result here comes
    // from the switch.
    list_->SetLabelEditing(false);
    Click(1, 1);
    EXPECT_EQ(list_->CellEditor(), nullptr);
}

TEST_F(InfoListTest, TabOnATwoColumnListOpensNothingAndTheEditorStays) {
    Click(2, 1);
    // A QPointer becomes null if Tab destroys the editor, so the checks after the key press fail
    // cleanly instead of reading a dangling pointer.
    QPointer<CCellEdit> editor = list_->CellEditor();
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(list_->CellEditor(), editor.data());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Row(), 2);
    EXPECT_EQ(editor->Column(), 1);
    EXPECT_EQ(list_->GetItemText(2, 1), "Ready");
}

TEST_F(InfoListTest, EnterAndEscapeNeverReachThePage) {
    Click(0, 1);
    CCellEdit* editor = list_->CellEditor();
    ASSERT_NE(editor, nullptr);
    // Return and Enter are separate Qt keys, the main one and the keypad one, so both are tried.
    // The same editor must survive all three presses.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(editor, key);
        EXPECT_TRUE(page_.isVisible()) << key;
        // QDialog::Rejected is also 0, so this check catches an accepted page; a page rejected by
        // Escape shows up in the visibility check above.
        EXPECT_EQ(page_.result(), 0) << key;
        EXPECT_EQ(list_->CellEditor(), editor) << key;
    }
    // The same key on the list itself does close the page.
    QTest::keyClick(list_, Qt::Key_Escape);
    EXPECT_FALSE(page_.isVisible());
    EXPECT_EQ(page_.result(), QDialog::Rejected);
}

TEST_F(InfoListTest, APageShortcutOnEnterOrEscapeStaysQuiet) {
    // Shortcuts are matched before ordinary key handling, so keeping the key press from the parent
    // is not enough. This covers that earlier route, which the previous test does not have.
    int fired = 0;
    QAction shortcut(&page_);
    shortcut.setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return)});
    page_.addAction(&shortcut);
    QObject::connect(&shortcut, &QAction::triggered, [&fired] { ++fired; });
    // Window shortcuts fire in the active window only, so without activation a count of zero would
    // prove nothing.
    page_.activateWindow();
    if (!QTest::qWaitForWindowActive(&page_)) GTEST_SKIP() << "the platform gives no focus";

    Click(0, 1);
    CCellEdit* editor = list_->CellEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(list_->CellEditor(), editor);

    QTest::keyClick(list_, Qt::Key_Escape);  // elsewhere the shortcut works
    EXPECT_EQ(fired, 1);
}

TEST_F(InfoListTest, DeleteRemovesTheSelectedRow) {
    QTest::keyClick(list_, Qt::Key_Delete);  // nothing selected: nothing removed
    EXPECT_EQ(list_->GetItemCount(), 4);

    // Removing row 2 of 0 to 3 moves "Print count" up from row 3. Its value "1024" is checked too,
    // to show that the whole row moved and not just the label.
    list_->selectRow(2);
    QTest::keyClick(list_, Qt::Key_Delete);
    ASSERT_EQ(list_->GetItemCount(), 3);
    EXPECT_EQ(list_->GetItemText(0, 0), "Model");
    EXPECT_EQ(list_->GetItemText(1, 0), "Firmware version");
    EXPECT_EQ(list_->GetItemText(2, 0), "Print count");
    EXPECT_EQ(list_->GetItemText(2, 1), "1024");
}

TEST_F(InfoListTest, CtrlCCopiesTheSelectedValue) {
    // A known old value ensures that leftover clipboard contents cannot satisfy the check.
    QGuiApplication::clipboard()->setText("old");
    Click(3, 1);
    CCellEdit* editor = list_->CellEditor();
    ASSERT_NE(editor, nullptr);
    // No selecting is needed first: the editor opens with its whole text selected.
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1024");
}

TEST_F(InfoListTest, AClickInsideTheSelectionKeepsIt) {
    Click(1, 1);
    CCellEdit* editor = list_->CellEditor();
    ASSERT_NE(editor, nullptr);
    // The caret is placed here only to read its rectangle, which gives a pixel position that does
    // not depend on the font.
    editor->setCursorPosition(1);
    // Between the first two characters.
    const QPoint inside = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    // setCursorPosition dropped the selection, so it has to be made again before the click that
    // should keep it.
    editor->selectAll();
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(editor->selectedText(), "1.9.2");

    // Past the end of the text the click places the caret as usual.
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->width() - 6, editor->height() / 2));
    EXPECT_EQ(editor->selectedText(), "");
    // "1.9.2" has five characters, so position 5 is the end of the text.
    EXPECT_EQ(editor->cursorPosition(), 5);
}

// Both ways of closing leave no current editor; they differ in whether the cell is written. The
// second half starts from "KL42", so a cancelled "KL43" would be visible in the cell.
TEST_F(InfoListTest, TheEndOfEditWritesTheTextOrNothingWhenCancelled) {
    CCellEdit* editor = list_->EditSubLabel(0, 1);
    ASSERT_NE(editor, nullptr);
    editor->setText("KL42");
    editor->EndEdit();
    EXPECT_EQ(list_->GetItemText(0, 1), "KL42");
    EXPECT_EQ(list_->CellEditor(), nullptr);

    editor = list_->EditSubLabel(0, 1);
    ASSERT_NE(editor, nullptr);
    editor->setText("KL43");
    editor->Cancel();
    EXPECT_EQ(list_->GetItemText(0, 1), "KL42");
    EXPECT_EQ(list_->CellEditor(), nullptr);
}

TEST_F(InfoListTest, AnUnchangedEditorLeavesARefilledCellAlone) {
    CCellEdit* editor = list_->EditSubLabel(3, 1);
    ASSERT_NE(editor, nullptr);
    list_->SetItemText(3, 1, "2048");  // the page reads the printer again meanwhile
    // The editor still holds the "1024" it opened with. Writing that back would undo the newer
    // "2048", so an editor whose text was not changed must leave the cell as it is.
    editor->EndEdit();
    EXPECT_EQ(list_->GetItemText(3, 1), "2048");
}

TEST_F(InfoListTest, LosingTheFocusEndsTheEditor) {
    page_.activateWindow();
    if (!QTest::qWaitForWindowActive(&page_)) GTEST_SKIP() << "the platform gives no focus";
    Click(1, 1);
    QPointer<CCellEdit> editor = list_->CellEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->hasFocus());
    ok_->setFocus();
    // The list drops its pointer as soon as the focus moves, while the widget itself is still
    // waiting to be deleted.
    EXPECT_EQ(list_->CellEditor(), nullptr);
    // Deferred deletions are not carried out by a plain return to the test body, so they are
    // delivered explicitly before checking that the object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor);
    EXPECT_EQ(list_->GetItemText(1, 1), "1.9.2");
}

TEST_F(InfoListTest, ACellTooNarrowOrMissingOpensNothing) {
    // Pins the boundary: a column 4 pixels wide refuses an editor, one of 5 pixels accepts it.
    list_->setColumnWidth(1, 4);
    EXPECT_EQ(list_->EditSubLabel(1, 1), nullptr);
    list_->setColumnWidth(1, 5);
    EXPECT_NE(list_->EditSubLabel(1, 1), nullptr);
    CCellEdit* open = list_->CellEditor();
    // Row 4 and column 2 are each one past the end, as the list has rows 0 to 3 and columns 0 to
    // 1. A refused request must leave the editor that is already open alone.
    EXPECT_EQ(list_->EditSubLabel(4, 1), nullptr);
    EXPECT_EQ(list_->EditSubLabel(1, 2), nullptr);
    EXPECT_EQ(list_->CellEditor(), open);
}

// A grid of two-character cells, the editor's own home: column 0 labels, then values.
class GridTest : public ::testing::Test {
protected:
    // Call this before anything else in a test, since list_ is null until then. Cells hold row *
    // 16 + column as two hex digits: row 2, column 5 gives 37, or "25". The mask keeps the low
    // byte, so the texts repeat every 16 rows and row 16, column 1 reads "01" like row 0.
    void Build(int rows, int columns, int width) {
        list_ = new CEditListCtrl(&page_);
        list_->setGeometry(0, 0, 600, 300);
        for (int column = 0; column < columns; ++column) {
            list_->InsertColumn(column, QString::number(column), Qt::AlignLeft, width);
        }
        for (int row = 0; row < rows; ++row) {
            list_->InsertItem(row, QString::number(row));
            for (int column = 1; column < columns; ++column) {
                list_->SetItemText(row, column, QString::asprintf("%02X", (row * 16 + column) & 0xFF));
            }
        }
        list_->SetLabelEditing(true);
        page_.resize(600, 300);
        page_.show();
    }

    // Reports a failed opening but still returns null, so callers that go on to use the editor
    // need their own check.
    CCellEdit* Open(int row, int column) {
        CCellEdit* editor = list_->EditSubLabel(row, column);
        EXPECT_NE(editor, nullptr);
        return editor;
    }

    QWidget page_;
    CEditListCtrl* list_ = nullptr;
};

// One key press and the cell whose editor should be open afterwards. A target equal to the start
// means the key must not leave the cell.
struct MoveCase {
    const char* name;
    int row;
    int column;
    int caret;  // -1: the whole text stays selected, as the editor opens
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int toRow;
    int toColumn;
};

// Lets GoogleTest print a case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const MoveCase& c) { return os << c.name; }

class GridMoves : public GridTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(GridMoves, OpensTheEditorOnTheTargetCell) {
    const MoveCase& m = GetParam();
    Build(5, 4, 60);
    QPointer<CCellEdit> editor = Open(m.row, m.column);
    ASSERT_TRUE(editor);
    // Setting the caret also clears the opening selection, which is why -1 skips it.
    if (m.caret >= 0) editor->setCursorPosition(m.caret);
    QTest::keyClick(editor, m.key, m.modifiers);

    CCellEdit* now = list_->CellEditor();
    ASSERT_NE(now, nullptr) << m.name;
    EXPECT_EQ(now->Row(), m.toRow) << m.name;
    EXPECT_EQ(now->Column(), m.toColumn) << m.name;
    EXPECT_EQ(now->text(), list_->GetItemText(m.toRow, m.toColumn)) << m.name;
    const bool moved = m.row != m.toRow || m.column != m.toColumn;
    // A move must replace the editor and a refused move must keep it. The QPointer gives null once
    // the old editor is deleted, so a new one at the same address is not mistaken for it.
    EXPECT_EQ(now != editor.data(), moved) << m.name;
    if (moved) {
        EXPECT_EQ(now->selectedText(), now->text()) << m.name;
    }
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
// The grid has rows 0 to 4 and columns 0 to 3, with column 0 for labels, so column 1 is the
// leftmost that can be edited. With "22" fully selected, the selection starts at 0 and ends at 2,
// so both Left and Right leave the cell. A caret at 1 still has room to its right, and one at 2
// has room to its left, so those keys stay inside.
const MoveCase kMoveCases[] = {
    {"right with the selection ending at 2", 2, 2, -1, Qt::Key_Right, kNone, 2, 3},
    {"right with the caret inside stays", 2, 2, 1, Qt::Key_Right, kNone, 2, 2},
    {"right past the last column stays", 2, 3, -1, Qt::Key_Right, kNone, 2, 3},
    {"left at the start", 2, 2, -1, Qt::Key_Left, kNone, 2, 1},
    {"left with the caret inside stays", 2, 2, 2, Qt::Key_Left, kNone, 2, 2},
    {"left in column 1 stays", 2, 1, -1, Qt::Key_Left, kNone, 2, 1},
    {"up", 2, 2, -1, Qt::Key_Up, kNone, 1, 2},
    {"up from the first row stays", 0, 2, -1, Qt::Key_Up, kNone, 0, 2},
    {"down", 2, 2, -1, Qt::Key_Down, kNone, 3, 2},
    {"down from the last row stays", 4, 2, -1, Qt::Key_Down, kNone, 4, 2},
    {"ctrl+home to the first row", 3, 2, -1, Qt::Key_Home, Qt::ControlModifier, 0, 2},
    {"ctrl+end to the last row", 1, 3, -1, Qt::Key_End, Qt::ControlModifier, 4, 3},
    {"home alone moves the caret only", 3, 2, -1, Qt::Key_Home, kNone, 3, 2},
    {"end alone moves the caret only", 3, 2, -1, Qt::Key_End, kNone, 3, 2},
    {"tab to the next column", 2, 1, -1, Qt::Key_Tab, kNone, 2, 2},
    {"tab in the last column opens nothing", 2, 3, -1, Qt::Key_Tab, kNone, 2, 3},
};

INSTANTIATE_TEST_SUITE_P(Keys, GridMoves, ::testing::ValuesIn(kMoveCases));

TEST_F(GridTest, HomeAndEndAloneMoveTheCaret) {
    Build(5, 4, 60);
    CCellEdit* editor = Open(1, 2);
    QTest::keyClick(editor, Qt::Key_Home);
    EXPECT_EQ(editor->cursorPosition(), 0);
    EXPECT_FALSE(editor->hasSelectedText());
    QTest::keyClick(editor, Qt::Key_End);
    // Cell texts are two characters long, so the end is position 2.
    EXPECT_EQ(editor->cursorPosition(), 2);
}

TEST_F(GridTest, TabWalksSixteenColumnsThenWraps) {
    Build(20, 17, 20);
    // The 17 columns are one label and sixteen values. Tab in column 16 goes to column 1 of the
    // next row, as from row 3 to 4, but from row 15 it goes back to row 0 although row 16 exists;
    // from row 18 it goes on to 19. In the narrower grids above, Tab in the last column stays put.
    struct {
        int row, column, toRow, toColumn;
    } const cases[] = {{2, 5, 2, 6}, {3, 16, 4, 1}, {15, 16, 0, 1}, {18, 16, 19, 1}};
    for (const auto& c : cases) {
        CCellEdit* editor = Open(c.row, c.column);
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_Tab);
        CCellEdit* now = list_->CellEditor();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->Row(), c.toRow) << c.row << "," << c.column;
        EXPECT_EQ(now->Column(), c.toColumn) << c.row << "," << c.column;
    }
}

TEST_F(GridTest, PageKeysMoveOnePageOnReleaseInsideTheList) {
    Build(40, 3, 60);
    const int page = list_->GetCountPerPage();
    // These bounds keep the row numbers below valid: row page exists, page - 1 is not the first
    // row, and a page down from row 38 runs past the last row, 39.
    ASSERT_GT(page, 1);
    ASSERT_LT(page, 30);

    CCellEdit* editor = Open(0, 1);
    QTest::keyPress(editor, Qt::Key_PageDown);
    EXPECT_EQ(list_->CellEditor(), editor);  // nothing happens until the key comes up
    // Sent to the editor that received the press; the move then replaces it, so the list is asked
    // again for the current one.
    QTest::keyRelease(editor, Qt::Key_PageDown);
    ASSERT_NE(list_->CellEditor(), nullptr);
    EXPECT_EQ(list_->CellEditor()->Row(), page);

    QTest::keyClick(list_->CellEditor(), Qt::Key_PageUp);
    EXPECT_EQ(list_->CellEditor()->Row(), 0);

    // Both ends clamp: 38 + page is beyond 39 and lands on 39, and page - 1 minus a full page is
    // -1 and lands on 0. The column is kept.
    QTest::keyClick(Open(38, 2), Qt::Key_PageDown);
    EXPECT_EQ(list_->CellEditor()->Row(), 39);
    EXPECT_EQ(list_->CellEditor()->Column(), 2);
    QTest::keyClick(Open(page - 1, 2), Qt::Key_PageUp);
    EXPECT_EQ(list_->CellEditor()->Row(), 0);
}

TEST_F(GridTest, ScrollingByTheUserEndsTheEditor) {
    Build(40, 3, 60);
    ASSERT_NE(Open(0, 1), nullptr);
    // triggerAction emits actionTriggered as a user's step on the bar does, which a plain setValue
    // would not.
    list_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(list_->CellEditor(), nullptr);
    EXPECT_EQ(list_->GetItemText(0, 1), "01");
}

TEST_F(GridTest, RowsShiftingUnderAnEditorCancelIt) {
    Build(5, 3, 60);
    // Row 3 holds "31" and the editor opens on "21" in row 2. After row 0 is removed, "31" sits in
    // row 2, so an editor that wrote its text back by row number would overwrite it.
    const QString below = list_->GetItemText(3, 1);
    ASSERT_NE(Open(2, 1), nullptr);
    list_->removeRow(0);
    EXPECT_EQ(list_->CellEditor(), nullptr);
    // The editor's old text did not land in the row that moved up into its place.
    EXPECT_EQ(list_->GetItemText(2, 1), below);
}

TEST_F(GridTest, OpeningAnotherCellEndsTheFirstEditor) {
    Build(5, 3, 60);
    QPointer<CCellEdit> first = Open(1, 1);
    CCellEdit* second = Open(3, 2);
    EXPECT_EQ(list_->CellEditor(), second);
    // The replaced editor is deleted later through the event queue. Running those deletions first
    // makes the child count below see just the second editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(list_->viewport()->findChildren<CCellEdit*>().size(), 1);
}

}  // namespace
}  // namespace halvex
