// The Printer Information page against the simulated printer: the list it builds, the read
// 200 ms after it is created, the read on each click, the not-connected box, and its labels in
// Chinese Traditional.
#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTimerEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "localization/language_choice.h"
#include "models/models.h"
#include "pages/printer_info.h"
#include "platform/clock.h"
#include "sim/device.h"
#include "ui/controls/edit_list_ctrl.h"
#include "ui/dlg_printer_info.h"
#include "ui/fix_tool_globals.h"
#include "ui_support.h"

namespace halvex {
namespace {

// Runs the page against a simulated printer and judges it from both ends: the texts in the list's
// cells and the command frames the printer logged. A test builds the page with MakePage, calls
// FireStartupTimer for the first read, and may then click the read button for another. The fixture
// holds printer and page as optionals, so a test can take the printer away before or after the
// page exists. Labels are read from column 0 and values from column 1, with the kRow constants as
// row numbers.
QStringList Column(const CEditListCtrl& list, int column) {
    QStringList texts;
    for (int row = 0; row < list.GetItemCount(); ++row) texts << list.GetItemText(row, column);
    return texts;
}

// Compares whole frames, so a logged "Dzs;12" would not count as "Dzs;1". Neither the order nor
// the number of frames matters here.
bool Received(const SimPrinter& printer, const std::string& command) {
    const auto frames = printer.FrameTexts();
    return std::find(frames.begin(), frames.end(), command) != frames.end();
}

// Members are destroyed in reverse order of declaration: the page goes before the printer it
// reads, and the ScopedClock before the clock it refers to. Keep that order when adding members.
class PrinterInfoPageTest : public ::testing::Test {
protected:
    // The language is a global that outlives a test, so it is set back here. A test that wants
    // another one assigns it before MakePage.
    void SetUp() override {
        g_wLanguage = kLanguageEnglish;
        printer_.emplace(model::kG250);
    }

    // A page as the tab control makes it: created, initialised, shown.
    void MakePage() {
        page_.emplace();
        page_->resize(700, 600);
        page_->OnInitDialog();
        page_->show();
    }

    // The start-up timer goes off.
    void FireStartupTimer() {
        // The event carries the page's current timer id, and sendEvent delivers it before
        // returning, so the cells can be checked on the next line without waiting 200 ms.
        QTimerEvent tick(page_->TimerId());
        QCoreApplication::sendEvent(&*page_, &tick);
    }

    // This accessor and ReadButton look inside page_, which is empty until MakePage has run.
    CEditListCtrl& List() { return *page_->Ui().ControlAs<CEditListCtrl>(kInfoListId); }
    QPushButton* ReadButton() { return page_->Ui().ControlAs<QPushButton>(kInfoReadButtonId); }

    VirtualClock clock_;
    ScopedClock scopedClock_{clock_};
    std::optional<SimEnvironment> printer_;
    std::optional<CDlgPrinterInfo> page_;
};

TEST_F(PrinterInfoPageTest, BuildsTheTwoColumnListAndReadsOnceWhenTheTimerGoesOff) {
    MakePage();
    ASSERT_EQ(List().columnCount(), 2);
    EXPECT_EQ(List().horizontalHeaderItem(0)->text(), "  ");
    EXPECT_EQ(List().horizontalHeaderItem(1)->text(), "  ");
    EXPECT_TRUE(List().showGrid());
    EXPECT_TRUE(List().HasLabelEditing());
    QStringList labels;
    for (const wchar_t* label : kInfoRowLabels) labels << QString::fromWCharArray(label);
    EXPECT_EQ(Column(List(), 0), labels);
    // One empty string per row: the value cells are there but blank until the first read.
    EXPECT_EQ(Column(List(), 1), QStringList(kInfoRows, QString()));
    EXPECT_NE(page_->TimerId(), 0);
    EXPECT_TRUE(printer_->Printer().FrameTexts().empty());  // nothing is read before the timer

    SimPrinter& printer = printer_->Printer();
    // Expected values come from the simulator's own state, so they follow the simulated model's
    // data instead of being copied here.
    const SimState state = printer.Snapshot();
    // Kept now because TimerId() is 0 after the first tick, and the late event below needs the old
    // id.
    const int timerId = page_->TimerId();
    FireStartupTimer();
    EXPECT_EQ(page_->TimerId(), 0);
    const QStringList values = Column(List(), 1);
    EXPECT_EQ(values[kRowModel], "G250");
    EXPECT_EQ(values[kRowFirmware].toStdString(), state.identity.firmware);
    EXPECT_EQ(values[kRowStatus], "Ready");
    EXPECT_EQ(values[kRowSerial].toStdString(), printer.Serial());
    EXPECT_EQ(values[kRowHeadSerial].toStdString(), state.identity.headSerial);
    EXPECT_EQ(values[kRowRibbonType], "YMCKO");
    EXPECT_EQ(values[kRowFilmCount], QString::number(state.film.remaining));  // G250 is a retransfer model
    EXPECT_EQ(values[kRowFilmUid].toStdString(), state.film.uid);
    for (const char* command : {"Ddm", "Dzs;1", "Dzs;6", "Dwz;f;1", "Dwz;u;3", "Dda;7"})
        EXPECT_TRUE(Received(printer, command)) << command;

    // The timer ran once: a late tick of its old id reads nothing.
    const size_t frames = printer.FrameTexts().size();
    QTimerEvent late(timerId);
    QCoreApplication::sendEvent(&*page_, &late);
    EXPECT_EQ(printer.FrameTexts().size(), frames);
}

TEST_F(PrinterInfoPageTest, EachClickReadsThePrinterAgain) {
    MakePage();
    FireStartupTimer();
    // The count starts at "0", so the "1234" below can come from nothing but the second read.
    EXPECT_EQ(List().GetItemText(kRowPrintCount, 1), "0");
    printer_->Printer().Edit([](SimState& s) { s.counters.prints = 1234; });
    // Without this, the "Dzs;1" logged by the start-up read would satisfy the last check even if
    // the click sent nothing.
    printer_->Printer().ClearLog();
    QTest::mouseClick(ReadButton(), Qt::LeftButton);
    EXPECT_EQ(List().GetItemText(kRowPrintCount, 1), "1234");
    EXPECT_TRUE(Received(printer_->Printer(), "Dzs;1"));
}

TEST_F(PrinterInfoPageTest, NotConnectedShowsTheBoxAndKeepsTheLastValues) {
    MakePage();
    FireStartupTimer();
    const QStringList before = Column(List(), 1);
    // Makes sure the first read filled the list; otherwise the final comparison could pass with
    // blank cells on both sides.
    ASSERT_EQ(before[kRowModel], "G250");

    printer_.reset();  // the printer is unplugged
    // Must exist before the click, since the message box opens during it and waits for an answer.
    test::BoxAnswerer answerer(QMessageBox::Ok);
    QTest::mouseClick(ReadButton(), Qt::LeftButton);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    const test::SeenBox& box = answerer.Seen()[0];
    EXPECT_EQ(box.text, "Printer is not connected!");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_TRUE(box.onTop);
    EXPECT_EQ(Column(List(), 1), before);
}

TEST_F(PrinterInfoPageTest, NoPrinterAtStartLeavesTheValuesEmpty) {
    // SetUp has already plugged a printer in, so it is removed before the page is made.
    printer_.reset();
    MakePage();
    test::BoxAnswerer answerer(QMessageBox::Ok);
    FireStartupTimer();
    // The start-up read reports a missing printer with a box too, just as a click does.
    EXPECT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(Column(List(), 1), QStringList(kInfoRows, QString()));
}

TEST_F(PrinterInfoPageTest, LabelsButtonAndValuesInChineseTraditional) {
    g_wLanguage = kLanguageChineseTraditional;
    MakePage();
    LanguageTable table;
    ASSERT_TRUE(LoadLanguageTable(table, kLanguageChineseTraditional));
    for (int row = 0; row < kInfoRows; ++row)
        EXPECT_EQ(List().GetItemText(row, 0), QString::fromWCharArray(table.Translate(kInfoRowLabels[row]))) << row;
    // The loop takes its expected texts from the language table itself, so a wrong table entry
    // would pass there; these literals pin two of them.
    EXPECT_EQ(List().GetItemText(kRowStatus, 0), QString::fromUtf8("印表機狀態"));
    EXPECT_EQ(ReadButton()->text(), QString::fromUtf8("讀取印表機資訊"));
    FireStartupTimer();
    EXPECT_EQ(List().GetItemText(kRowStatus, 1), QString::fromWCharArray(table.Translate(L"Ready")));
    // The check above would also hold if the table gave the key back; this one demands a real
    // translation.
    EXPECT_NE(List().GetItemText(kRowStatus, 1), "Ready");
}

TEST_F(PrinterInfoPageTest, ColumnsShareTheListWidth) {
    MakePage();
    // The frame takes its width on both sides. With 600 pixels left inside, the columns get 300
    // and 296, which leaves 4 free.
    const int width = List().width() - 2 * List().frameWidth();
    EXPECT_EQ(List().columnWidth(0), width / 2);
    EXPECT_EQ(List().columnWidth(1), width / 2 - 4);
}

}  // namespace
}  // namespace halvex
