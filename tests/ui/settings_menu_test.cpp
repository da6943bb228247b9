// The window's "Printer settings" menu against the simulated printer: its items in the window's
// language, a save and a comparison on the page's worker with the menu and the pages disabled
// meanwhile, and the restore plan's table, which lists the rows that differ and sends nothing
// when cancelled.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "localization/language_choice.h"
#include "models/models.h"
#include "pages/history.h"
#include "pages/printer_settings.h"
#include "platform/clock.h"
#include "sim/device.h"
#include "ui/dlg_settings_table.h"
#include "ui/fix_tool_app.h"
#include "ui/fix_tool_dlg.h"
#include "ui/fix_tool_options.h"
#include "ui/fix_tool_globals.h"
#include "ui/page_tab_ctrl.h"
#include "ui/settings_menu.h"
#include "ui_support.h"

namespace halvex {
namespace {

using namespace settings_id;

// Runs the items of the settings menu in a whole window on a simulated G250 and checks what the
// technician saw, which frames reached the printer and which files were left. A test saves the
// settings, changes the printer's state directly with Edit(), then compares or restores, so the
// differences are known beforehand. A Technician answers the modal windows and keeps what they
// showed; it has to exist while such an item runs. RunItem() sets the file to be chosen, starts
// the item and waits for OperationDone, after which the tables and boxes can be examined.
const std::set<std::string> kWriteMnemonics = {"Swz", "Ssd", "Tda", "Xnvr", "Xxl"};

// A row of the table dialog as the technician sees it.
struct SeenRow {
    std::string name;  // "group item"
    std::string state;
    // Read from the background colour of the state cell, not from its text.
    bool marked;
};

// What the table dialogs and the message boxes showed, answered as a technician would: the
// table with its Restore or its Close/Cancel button, every box with OK.
class Technician {
public:
    // With restore set, a table's Restore button is pressed where it has one; otherwise, and in a
    // table without it, the Close/Cancel button is.
    explicit Technician(bool restore) : m_restore(restore) {}

    // Tables, headings and notes grow together, one entry for each dialog, so the same index in
    // all three belongs to the same dialog.
    std::vector<std::vector<SeenRow>> tables;
    std::vector<QString> headings, notes, boxes;
    std::function<void()> beforeAnswer;  // runs while the table is on the screen

private:
    // Copies all the texts before pressing a button, because the dialog may be gone after the
    // click. A modal window of another kind is left alone.
    void Handle(QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back(box->text());
            // A box without an OK button is rejected instead, so that it does not stay open and
            // hold up the test.
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
            return;
        }
        auto* dialog = qobject_cast<CSettingsTableDlg*>(modal);
        if (!dialog) return;
        auto* grid = dialog->Ui().ControlAs<QTableWidget>(kTable);
        std::vector<SeenRow> rows;
        for (int r = 0; r < grid->rowCount(); ++r)
            rows.push_back(
                {(grid->item(r, kColumnGroup)->text() + " " + grid->item(r, kColumnItem)->text()).toStdString(),
                 grid->item(r, kColumnState)->text().toStdString(),
                 grid->item(r, kColumnState)->background().color() == CSettingsTableDlg::MarkedColour()});
        tables.push_back(rows);
        headings.push_back(dialog->Ui().ControlAs<QLabel>(kHeading)->text());
        notes.push_back(dialog->Ui().ControlAs<QLabel>(kNote)->text());
        // The rows are already recorded and no button has been pressed yet, so the hook sees the
        // state just before the answer.
        if (beforeAnswer) beforeAnswer();
        auto* restore = dialog->Ui().ControlAs<QPushButton>(kRestoreButton);
        (m_restore && restore ? restore : dialog->Ui().ControlAs<QPushButton>(kCloseButton))->click();
    }

    bool m_restore;
    // Declared last, so the members that Handle() fills exist before the handler does and outlive
    // it. The lambda holds this, so a Technician must stay where it was built.
    test::ModalHandler m_handler{[this](QWidget* modal) { Handle(modal); }};
};

std::vector<std::string> Marked(const std::vector<SeenRow>& rows) {
    std::vector<std::string> names;
    for (const SeenRow& row : rows)
        if (row.marked) names.push_back(row.name);
    return names;
}

class SettingsMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_wLanguage = kLanguageEnglish;
        window_ = std::make_unique<CFixToolDlg>();
        menu_ = window_->SettingsMenu();
        ASSERT_NE(menu_, nullptr);
        // Puts the undo snapshots into the temporary folder, where a test can also check that none
        // was made.
        menu_->Page().m_strSettingsFolder = Path("settings");
        // Takes the place of the file dialog. chosen_ is read when the menu asks, so it has to be
        // set before the item is started.
        menu_->SetFileChooser([this](CSettingsMenu::FileChoice, const QString&) { return chosen_; });
    }

    // Runs a menu item with the file chosen, until its work has ended and been shown.
    void RunItem(int id, const std::string& file) {
        chosen_ = QString::fromStdString(file);
        QSignalSpy done(menu_, &CSettingsMenu::OperationDone);
        menu_->OnItem(id);
        ASSERT_TRUE(done.wait(5000));
    }
    // Picks out the frames that change the printer by the part before the first semicolon:
    // "Swz;u;2;0" gives "Swz". A frame without a semicolon is compared whole.
    std::vector<std::string> Writes() {
        std::vector<std::string> writes;
        for (const std::string& frame : Printer().FrameTexts())
            if (kWriteMnemonics.count(frame.substr(0, frame.find(';')))) writes.push_back(frame);
        return writes;
    }
    SimPrinter& Printer() { return printer_.Printer(); }

    VirtualClock clock_;
    ScopedClock scopedClock_{clock_};
    SimEnvironment printer_{model::kG250};
    QTemporaryDir folder_;
    std::string Path(const char* name) { return folder_.filePath(QString::fromLatin1(name)).toStdString(); }
    // Needs folder_ to be initialised already, as does stateHome_ below, so both must stay after
    // it.
    std::string file_ = Path("saved.json");
    test::ScopedEnv stateHome_{"XDG_STATE_HOME", Path("state")};
    // Declared after the simulated printer and the clock, so the window is destroyed while they
    // still exist.
    std::unique_ptr<CFixToolDlg> window_;
    CSettingsMenu* menu_ = nullptr;
    QString chosen_;
};

TEST_F(SettingsMenuTest, TheMenuAndItsItemsInTheWindowsLanguage) {
    const struct {
        LanguageId language;
        std::vector<QString> texts;  // the menu, then its items
    } cases[] = {
        {kLanguageEnglish, {"Printer settings", "Save…", "Compare with file…", "Restore from file…"}},
        {kLanguageChineseSimplified, {"打印机设置", "保存…", "与文件比较…", "从文件恢复…"}},
        {kLanguageChineseTraditional, {"印表機設定", "儲存…", "與檔案比較…", "從檔案恢復…"}},
    };
    for (const auto& c : cases) {
        g_wLanguage = c.language;
        // A new window for each language, built after the language has been set.
        CFixToolDlg window;
        CSettingsMenu* menu = window.SettingsMenu();
        std::vector<QString> texts = {menu->Menu()->title()};
        for (int id : {kSaveItem, kCompareItem, kRestoreItem}) texts.push_back(menu->Item(id)->text());
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(SettingsMenuTest, SaveAndCompareRunOnTheWorkerAndMarkTheRowsThatDiffer) {
    Technician technician(false);
    chosen_ = QString::fromStdString(file_);
    QSignalSpy done(menu_, &CSettingsMenu::OperationDone);
    menu_->OnItem(kSaveItem);
    // The job runs on the worker: the menu and the pages wait for it.
    EXPECT_TRUE(menu_->Busy());
    EXPECT_FALSE(menu_->Menu()->isEnabled());
    EXPECT_FALSE(window_->TabCtrl()->isEnabled());
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(menu_->Menu()->isEnabled());
    EXPECT_TRUE(window_->TabCtrl()->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(file_));
    ASSERT_EQ(technician.boxes.size(), 1u);
    EXPECT_EQ(technician.boxes[0], QString::fromStdString("The printer's settings were saved to " + file_ + "."));

    Printer().Edit([](SimState& s) {
        s.calibration.userOffset[1] = 5;
        s.calibration.factoryOffset[2] = 0xFE;  // -2
        s.calibration.dac[7] = 99;
    });
    RunItem(kCompareItem, file_);
    ASSERT_EQ(technician.tables.size(), 1u);
    const std::vector<SeenRow>& rows = technician.tables[0];
    EXPECT_EQ(Marked(rows), (std::vector<std::string>{"positions 1", "factory-positions 2", "head dac"}));
    // userOffset[1] was 0 when the file was saved and is 5 now; its row, "positions 1", is the
    // first of the table.
    EXPECT_EQ(rows[0].state, "differs: file 0, printer 5");
    EXPECT_EQ(rows[1].state, "same");
    EXPECT_GT(rows.size(), 30u);  // the recorded values are shown too
    EXPECT_TRUE(technician.headings[0].contains(QString::fromStdString(file_)));
    EXPECT_EQ(technician.notes[0], "The printer's settings differ from the file.");
    // The log was not cleared in this test, so this covers the save as well as the comparison.
    EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingsMenuTest, TheRestorePlanListsTheRowsThatDifferAndCancelSendsNothing) {
    {
        // The inner scope ends this Technician before the next one is built, so that two never
        // answer the same window.
        Technician saver(false);
        RunItem(kSaveItem, file_);
    }
    Printer().Edit([](SimState& s) {
        s.calibration.userOffset[2] = 4;
        // 0x80 is bit 7, which the plan shows as its own row, "flags bit7".
        s.calibration.optionWord |= 0x80;
        s.calibration.factoryOffset[1] = 3;  // not written by default: not in the plan
    });
    Printer().ClearLog();

    {
        Technician canceller(false);
        size_t framesWhileShown = 0;
        // By now the reading for the plan is done. The same count after the cancel proves that no
        // frame at all followed, not even a read.
        canceller.beforeAnswer = [&] { framesWhileShown = Printer().FrameTexts().size(); };
        RunItem(kRestoreItem, file_);
        ASSERT_EQ(canceller.tables.size(), 1u);
        const std::vector<SeenRow>& plan = canceller.tables[0];
        EXPECT_EQ(Marked(plan), (std::vector<std::string>{"positions 2", "flags bit7"}));
        for (const SeenRow& row : plan) {
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the name does not begin with the group.
            EXPECT_EQ(row.name.rfind("factory-positions", 0), std::string::npos) << row.name;
            EXPECT_EQ(row.name.rfind("recorded", 0), std::string::npos) << row.name;
        }
        EXPECT_TRUE(canceller.notes[0].contains("undo snapshot"));
        EXPECT_TRUE(canceller.boxes.empty());
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(Printer().FrameTexts().size(), framesWhileShown);  // nothing after the cancel
        // Not even the folder exists: the undo snapshot is not written while the plan is merely
        // shown.
        EXPECT_FALSE(std::filesystem::exists(Path("settings")));
    }

    // The cancelled run changed nothing, so the printer still differs in the same two rows and
    // needs no new edit.
    Technician restorer(true);
    RunItem(kRestoreItem, file_);
    // The log has run since before the cancelled plan, so these are the writes of both runs. The
    // second frame puts userOffset[2] back from 4 to the file's 0; the factory offset of 3 gets no
    // frame.
    EXPECT_EQ(Writes(), (std::vector<std::string>{"Ssd;1", "Swz;u;2;0"}));
    ASSERT_EQ(restorer.boxes.size(), 1u);
    const QString prefix = "The settings were restored. Undo snapshot: ";
    ASSERT_TRUE(restorer.boxes[0].startsWith(prefix)) << restorer.boxes[0].toStdString();
    // The message ends with the path, so whatever follows the prefix is the file name.
    EXPECT_TRUE(std::filesystem::exists(restorer.boxes[0].mid(prefix.size()).toStdString()));

    // The window's restore is in the printer's history (the plan shown and cancelled is not).
    std::vector<HistoryRecord> restores;
    // Goes through the whole folder, so the test does not depend on how a history file is named.
    for (const auto& entry : std::filesystem::directory_iterator(Path("state") + "/Halvex/history"))
        for (HistoryRecord& record : ReadHistoryFile(entry.path().string()).records)
            if (record.operation == "settings.restore") restores.push_back(std::move(record));
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(restores[0].frontEnd, "window");
    EXPECT_EQ(restores[0].result, kOk);
    ASSERT_NE(restores[0].Figure("written"), nullptr);
    ASSERT_NE(restores[0].Figure("plan"), nullptr);
}

TEST_F(SettingsMenuTest, AFileThatCannotBeRestoredIsToldAndNothingIsSent) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the restore reads it.
    std::ofstream(file_) << "{\"format_version\": 7}";
    Printer().ClearLog();
    Technician technician(true);
    RunItem(kRestoreItem, file_);
    EXPECT_TRUE(technician.tables.empty());
    ASSERT_EQ(technician.boxes.size(), 1u);
    EXPECT_EQ(technician.boxes[0].toStdString(),
              "The settings file " + file_ + " has format version 7; this tool reads version 1.");
    // Not even a read was sent: the file is rejected before the printer is asked for its settings.
    EXPECT_TRUE(Printer().FrameTexts().empty());
}

// halvex-fixtool --compare FILE --screenshot PNG: the comparison's table as a picture, then the
// window ends.
TEST_F(SettingsMenuTest, ThePictureOfTheComparisonAtStart) {
    FixToolOptions options;
    QString error;
    // Checks the parsing alone; these two names are never opened, and the comparison below gets
    // its own paths.
    ASSERT_TRUE(
        ParseFixToolOptions({"--simulate=G250", "--compare", "saved.json", "--screenshot", "c.png"}, &options, &error));
    EXPECT_EQ(options.compare, "saved.json");
    {
        Technician saver(false);
        RunItem(kSaveItem, file_);
    }
    Printer().Edit([](SimState& s) { s.calibration.userOffset[3] = 7; });
    const std::string picture = Path("compare.png");
    // No Technician exists here, so the table has to close without a click, and exec() below has
    // to return by itself.
    CompareAtStart(*window_, QString::fromStdString(file_), QString::fromStdString(picture));
    // Set beforehand, so that the false after exec() shows it was cleared on the way and had not
    // simply been false from the start.
    g_bRestart = true;
    EXPECT_EQ(window_->exec(), QDialog::Accepted);
    EXPECT_FALSE(g_bRestart);
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 400);
}

}  // namespace
}  // namespace halvex
