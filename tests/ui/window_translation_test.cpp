// Translating a window in place, and the translated message box.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "localization/language_choice.h"
#include "localization/language_table.h"
#include "ui/window_translation.h"
#include "ui_support.h"

namespace halvex {
namespace {

// Loads the Simplified Chinese table afresh for each test. A failed load is fatal in SetUp, so the
// test body does not run against an empty table.
class WindowTranslationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadLanguageTable(table_, kLanguageChineseSimplified)); }

    // The table's translation of key; the test only uses keys the table translates.
    QString Zh(const char* key) {
        // The wide string made from key lives until the end of this statement, and fromWCharArray
        // copies the characters, so text stays valid whatever buffer Translate returned.
        const QString text = QString::fromWCharArray(table_.Translate(QString::fromLatin1(key).toStdWString().c_str()));
        // Guards the comparisons that use this helper: if a key came back unchanged, they would
        // pass even when nothing had been translated. It is EXPECT because the ASSERT macros
        // cannot be used in a function that returns a value.
        EXPECT_NE(text, QString::fromLatin1(key)) << key << " has no translation";
        return text;
    }

    LanguageTable table_;
};

TEST_F(WindowTranslationTest, TranslatesTitleControlsItemsAndCellsInPlace) {
    // Parent of the widgets below, which it deletes at the end of the test. It is never shown, so
    // the translation must also reach hidden widgets.
    QWidget window;
    window.setWindowTitle("Error");
    auto* label = new QLabel("Calibrate", &window);
    auto* button = new QPushButton("Cancel", &window);
    auto* edit = new QLineEdit("Ready", &window);
    auto* untranslated = new QLabel("no such key", &window);
    auto* group = new QGroupBox("Notice", &window);
    auto* check = new QCheckBox("Retransfer", group);
    // A plain widget inside the group box puts innerLabel three levels below the window, so
    // translating direct children alone would not be enough.
    auto* inner = new QWidget(group);
    auto* innerLabel = new QLabel("Module Checking", inner);

    auto* combo = new QComboBox(&window);
    // The data values 10, 20 and 30 and the selected index 2 reveal whether the items are renamed
    // in place: clearing and refilling the combo box would lose them.
    combo->addItem("OK", 10);
    combo->addItem("Cancel", 20);
    combo->addItem("Retry", 30);
    combo->setCurrentIndex(2);

    auto* list = new QListWidget(&window);
    list->addItems({"Yes", "No"});
    list->setCurrentRow(1);

    auto* table = new QTableWidget(2, 2, &window);
    table->setHorizontalHeaderLabels({"Model", "Printer status"});
    // Two of the four cells get an item. The other two have none, and item() returns null for
    // them.
    table->setItem(0, 0, new QTableWidgetItem("Ready"));
    table->setItem(1, 1, new QTableWidgetItem("Error"));

    auto* tree = new QTreeWidget(&window);
    tree->setHeaderLabels({"Ribbon type", "Film count"});
    auto* top = new QTreeWidgetItem(tree, QStringList{"Calibrate", "Retransfer"});
    new QTreeWidgetItem(top, QStringList{"Notice"});

    auto* tabs = new QTabWidget(&window);
    // Created without a parent; addTab takes ownership of it. tabLabel therefore sits under the
    // tab widget's internal structure and not directly under the window.
    auto* tabPage = new QWidget;
    auto* tabLabel = new QLabel("Other Checking", tabPage);
    tabs->addTab(tabPage, "Calibrate");

    // Another window has its own table: it is left alone.
    auto* other = new QDialog(&window);
    other->setWindowTitle("Error");
    auto* otherLabel = new QLabel("Calibrate", other);

    ApplyToWindow(table_, &window);

    EXPECT_EQ(window.windowTitle(), Zh("Error"));
    EXPECT_EQ(label->text(), Zh("Calibrate"));
    EXPECT_EQ(button->text(), Zh("Cancel"));
    EXPECT_EQ(edit->text(), Zh("Ready"));
    EXPECT_EQ(untranslated->text(), "no such key");
    EXPECT_EQ(group->title(), Zh("Notice"));
    EXPECT_EQ(check->text(), Zh("Retransfer"));
    EXPECT_EQ(innerLabel->text(), Zh("Module Checking"));

    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), Zh("OK"));
    EXPECT_EQ(combo->itemText(2), Zh("Retry"));
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(combo->itemData(0).toInt(), 10);
    EXPECT_EQ(combo->itemData(2).toInt(), 30);

    EXPECT_EQ(list->item(0)->text(), Zh("Yes"));
    EXPECT_EQ(list->item(1)->text(), Zh("No"));
    // As with the combo box, the selection made before translating has to survive it.
    EXPECT_EQ(list->currentRow(), 1);

    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), Zh("Model"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), Zh("Printer status"));
    EXPECT_EQ(table->item(0, 0)->text(), Zh("Ready"));
    EXPECT_EQ(table->item(1, 1)->text(), Zh("Error"));
    EXPECT_EQ(table->item(0, 1), nullptr);  // an empty cell stays empty

    EXPECT_EQ(tree->headerItem()->text(0), Zh("Ribbon type"));
    EXPECT_EQ(tree->headerItem()->text(1), Zh("Film count"));
    EXPECT_EQ(top->text(1), Zh("Retransfer"));
    EXPECT_EQ(top->child(0)->text(0), Zh("Notice"));

    EXPECT_EQ(tabs->tabText(0), Zh("Calibrate"));
    EXPECT_EQ(tabLabel->text(), Zh("Other Checking"));

    EXPECT_EQ(other->windowTitle(), "Error");
    EXPECT_EQ(otherLabel->text(), "Calibrate");
}

// Uses its own table in place of the fixture's Chinese one. The keys are the English texts
// themselves, so the title, an item and a label must read the same afterwards.
TEST_F(WindowTranslationTest, EnglishLeavesEveryTextAsItIs) {
    LanguageTable english;
    ASSERT_TRUE(LoadLanguageTable(english, kLanguageEnglish));
    QWidget window;
    window.setWindowTitle("Error");
    auto* combo = new QComboBox(&window);
    combo->addItems({"OK", "Cancel"});
    auto* label = new QLabel("Calibrate", &window);
    ApplyToWindow(english, &window);
    EXPECT_EQ(window.windowTitle(), "Error");
    EXPECT_EQ(combo->itemText(1), "Cancel");
    EXPECT_EQ(label->text(), "Calibrate");
}

TEST_F(WindowTranslationTest, MessageBoxShowsTranslatedTextCaptionAndButtonsOnTop) {
    // One row per box: what is asked for, how it is answered, and what must be shown and returned.
    // NoButton in click means Escape, and labels holds untranslated keys in the expected button
    // order. The retry and escape rows open the same box and differ in the answer alone: clicking
    // Retry gives kRetry, while Escape gives kCancel.
    const struct {
        const char* name;
        MsgButtons buttons;
        MsgIcon icon;
        QMessageBox::StandardButton click;
        QMessageBox::Icon expectedIcon;
        std::vector<const char*> labels;
        MsgAnswer answer;
    } cases[] = {
        {"retry",
         MsgButtons::kRetryCancel,
         MsgIcon::kError,
         QMessageBox::Retry,
         QMessageBox::Critical,
         {"Retry", "Cancel"},
         MsgAnswer::kRetry},
        {"escape",
         MsgButtons::kRetryCancel,
         MsgIcon::kError,
         QMessageBox::NoButton,
         QMessageBox::Critical,
         {"Retry", "Cancel"},
         MsgAnswer::kCancel},
        {"no",
         MsgButtons::kYesNo,
         MsgIcon::kQuestion,
         QMessageBox::No,
         QMessageBox::Question,
         {"Yes", "No"},
         MsgAnswer::kNo},
        {"ok", MsgButtons::kOk, MsgIcon::kWarning, QMessageBox::Ok, QMessageBox::Warning, {"OK"}, MsgAnswer::kOk},
        {"ok cancel",
         MsgButtons::kOkCancel,
         MsgIcon::kInformation,
         QMessageBox::Cancel,
         QMessageBox::Information,
         {"OK", "Cancel"},
         MsgAnswer::kCancel},
    };
    QWidget owner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to exist before ShowMessageBox, which does not return until the box is closed; the
        // answerer's timer fires inside that wait. A new one per case starts with an empty record,
        // hence the expected size of 1.
        test::BoxAnswerer answerer(c.click);
        const MsgAnswer answer =
            ShowMessageBox(table_, &owner, "Printer is not connected!", "Error", c.buttons, c.icon);
        EXPECT_EQ(answer, c.answer);
        // Fatal because the next line takes element 0. It ends the whole test, so later cases are
        // not run after a failure here.
        ASSERT_EQ(answerer.Seen().size(), 1u);
        const test::SeenBox& box = answerer.Seen()[0];
        EXPECT_EQ(box.text, Zh("Printer is not connected!"));
        EXPECT_EQ(box.caption, Zh("Error"));
        EXPECT_EQ(box.icon, c.expectedIcon);
        EXPECT_TRUE(box.onTop);
        QStringList labels;
        for (const char* key : c.labels) labels << Zh(key);
        // Comparing the lists checks the number and order of the buttons as well as their texts.
        EXPECT_EQ(box.buttons, labels);
    }
}

}  // namespace
}  // namespace halvex
