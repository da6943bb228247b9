// The main window: its title, tabs and pages, its window menu and About box, and switching
// pages with the mouse and with the keyboard.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "localization/language_choice.h"
#include "models/models.h"
#include "platform/clock.h"
#include "sim/device.h"
#include "ui/about_dlg.h"
#include "ui/dlg_calibrate.h"
#include "ui/dlg_mag_stripe.h"
#include "ui/dlg_module_check.h"
#include "ui/dlg_other_check.h"
#include "ui/dlg_printer_info.h"
#include "ui/dlg_retransfer.h"
#include "ui/fix_tool_dlg.h"
#include "ui/fix_tool_globals.h"
#include "ui/page_tab_ctrl.h"
#include "ui/version.h"
#include "ui_support.h"

namespace halvex {
namespace {

// Builds the real main window over a simulated printer and checks its texts, its menu and which
// page is visible. The first tests construct the window themselves, because the language must be
// set before the constructor runs. The tab tests get a window already shown from their own
// fixture, then move by mouse or key and compare the result with ExpectShown. The keys below stand
// in tab order, so an index into them is also a tab and page index.
const wchar_t* const kTabKeys[] = {L"Printer Information",         L"Calibrate", L"Module Checking", L"Other Checking",
                                   L"Magnetic Stripe Card Module", L"Retransfer"};

QString Tr(LanguageTable& table, const wchar_t* key) { return QString::fromWCharArray(table.Translate(key)); }

// Builds no window, so a test can still change g_wLanguage before it makes one. A window local to
// a test is destroyed before the printer and clock held here.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { g_wLanguage = kLanguageEnglish; }

    VirtualClock clock_;
    ScopedClock scopedClock_{clock_};
    SimEnvironment printer_{model::kQ56M};  // so the first page's own read finds a printer
};

TEST_F(MainWindowTest, TitleTabsAndPagesInChineseTraditional) {
    g_wLanguage = kLanguageChineseTraditional;
    // Raised first, so that finding it false afterwards proves the constructor lowered it.
    g_bRestart = true;
    CFixToolDlg dlg;
    EXPECT_FALSE(g_bRestart);  // a new window clears the restart flag

    LanguageTable table;
    ASSERT_TRUE(LoadLanguageTable(table, kLanguageChineseTraditional));
    std::wstring version;
    ASSERT_EQ(GetFileVersionText(&version, 3), kOk);
    EXPECT_EQ(dlg.windowTitle(), Tr(table, L"Halvex Fix Tool") + "    v" + QString::fromStdWString(version));

    CPageTabCtrl* tabs = dlg.TabCtrl();
    // Stops the test on a wrong count, because the loop and the casts below use indexes 0 to 5.
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tabs->tabText(i), Tr(table, kTabKeys[i]));
        // The comparison above would also pass if the table returned the key unchanged; this rules
        // that out.
        EXPECT_NE(tabs->tabText(i), QString::fromWCharArray(kTabKeys[i]));
        EXPECT_EQ(tabs->widget(i), tabs->Page(i));
    }
    // Every tab holds its page; none is the placeholder of a page still to come.
    EXPECT_NE(qobject_cast<CDlgPrinterInfo*>(tabs->Page(0)), nullptr);
    EXPECT_NE(qobject_cast<CDlgCalibrate*>(tabs->Page(1)), nullptr);
    EXPECT_NE(qobject_cast<CDlgModuleCheck*>(tabs->Page(2)), nullptr);
    EXPECT_NE(qobject_cast<CDlgOtherCheck*>(tabs->Page(3)), nullptr);
    EXPECT_NE(qobject_cast<CDlgMagStripe*>(tabs->Page(4)), nullptr);
    EXPECT_NE(qobject_cast<CDlgRetransfer*>(tabs->Page(5)), nullptr);
    EXPECT_EQ(tabs->ShownPage(), 0);
    EXPECT_FALSE(dlg.windowIcon().isNull());
}

TEST_F(MainWindowTest, WindowMenuHasAboutAndTheLanguagesUntranslated) {
    // A Chinese window is used so that English item texts can't be the result of translation.
    g_wLanguage = kLanguageChineseSimplified;
    CFixToolDlg dlg;
    QStringList items;
    // Separators are written as "-", so their position is compared along with the texts.
    for (QAction* action : dlg.SystemMenu()->actions()) items << (action->isSeparator() ? "-" : action->text());
    // "Service report…" is the one translated item.
    EXPECT_EQ(items, (QStringList{"&About HalvexFixTool...", QString::fromUtf8("服务报告…"), "-", "English",
                                  "Chinese Simplified", "Chinese Traditional"}));
    // The list above checks items by position; these lookups check that the ids lead to the
    // matching items.
    EXPECT_EQ(dlg.SystemMenuItem(CFixToolDlg::kIdmChineseTraditional)->text(), "Chinese Traditional");
    EXPECT_EQ(dlg.SystemMenuItem(CFixToolDlg::kIdmChineseSimplified)->text(), "Chinese Simplified");
}

TEST_F(MainWindowTest, AboutBoxShowsTheVersionAndTheRightsHolder) {
    CFixToolDlg dlg;
    QString title;
    QStringList lines;
    int icons = 0;
    // Set up before the trigger, which does not return until the box is closed. The handler copies
    // what it needs while the box is open, and the checks follow afterwards.
    test::ModalHandler handler([&](QWidget* modal) {
        auto* about = qobject_cast<CAboutDlg*>(modal);
        ASSERT_NE(about, nullptr);
        title = about->windowTitle();
        for (QLabel* label : about->findChildren<QLabel*>()) {
            // A label may carry text or a picture, so the two are counted apart: one icon and
            // three lines of text are expected.
            if (!label->text().isEmpty()) lines << label->text();
            if (!label->pixmap().isNull()) ++icons;
        }
        QTest::keyClick(about, Qt::Key_Return);  // the default button "OK"
    });
    dlg.SystemMenuItem(CFixToolDlg::kIdmAboutBox)->trigger();
    EXPECT_EQ(handler.Handled(), 1);
    EXPECT_EQ(title, "About HalvexFixTool");
    EXPECT_EQ(icons, 1);
    std::wstring version;
    ASSERT_EQ(GetFileVersionText(&version, 3), kOk);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "HalvexFixTool Version " + QString::fromStdWString(version));
    EXPECT_TRUE(lines[1].contains("HalvexFixTool contributors"));
    EXPECT_TRUE(lines[2].contains("HalvexFixTool contributors"));
    EXPECT_FALSE(g_bRestart);
}

// The window is made after the base SetUp has chosen the language, and it is shown because a page
// inside a hidden window never counts as visible. As a member of the derived class, dlg_ is
// destroyed before the printer and clock of the base.
class TabSwitchTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        dlg_.emplace();
        dlg_->show();
        tabs_ = dlg_->TabCtrl();
    }

    // Exactly the page of index is shown, and it is the one the tab control says.
    void ExpectShown(int index) {
        // Qt's current index, the control's own record and the real visibility of the pages could
        // drift apart, so the three are compared with the same index.
        EXPECT_EQ(tabs_->currentIndex(), index);
        EXPECT_EQ(tabs_->ShownPage(), index);
        for (int i = 0; i < tabs_->PageCount(); ++i) EXPECT_EQ(tabs_->Page(i)->isVisible(), i == index) << "page " << i;
    }

    // tabRect is in the tab bar's coordinates, so the click goes to the bar and not to the tab
    // control around it.
    void ClickTab(int index) {
        QTabBar* bar = tabs_->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    }

    std::optional<CFixToolDlg> dlg_;
    // Points into dlg_, which owns it.
    CPageTabCtrl* tabs_ = nullptr;
};

TEST_F(TabSwitchTest, MouseShowsThePageOfTheClickedTabAndFocusesIt) {
    ExpectShown(0);
    ClickTab(4);
    ExpectShown(4);
    ClickTab(0);
    ExpectShown(0);
    auto* info = qobject_cast<CDlgPrinterInfo*>(tabs_->Page(0));
    // Asks the window, not the application, for its focus widget, so the answer does not depend on
    // the window being active.
    EXPECT_EQ(dlg_->focusWidget(), info->Ui().Control(kInfoReadButtonId));
    ClickTab(0);  // the tab already shown changes nothing
    ExpectShown(0);
}

TEST_F(TabSwitchTest, KeyboardShowsThePageOfTheSelectedTab) {
    QTabBar* bar = tabs_->tabBar();
    // Arrow keys move the selection from the tab bar. The steps below go from 0 to 1, 2, back to
    // 1, then with Ctrl+Tab to 2 and with Ctrl+Shift+Tab to 1.
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    ExpectShown(1);
    QTest::keyClick(bar, Qt::Key_Right);
    ExpectShown(2);
    QTest::keyClick(bar, Qt::Key_Left);
    ExpectShown(1);
    QTest::keyClick(tabs_, Qt::Key_Tab, Qt::ControlModifier);
    ExpectShown(2);
    // Qt reports Tab with Shift held as Key_Backtab.
    QTest::keyClick(tabs_, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    ExpectShown(1);
    // The keyboard keeps the focus on the tabs, so the next key moves on from there.
    EXPECT_EQ(dlg_->focusWidget(), bar);
}

}  // namespace
}  // namespace halvex
