// The Other Checking and Retransfer tabs against the simulated printer: their controls, a few
// clicks through to the printer, and the Retransfer tab greying out for other models each
// time it is shown.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "localization/language_choice.h"
#include "models/models.h"
#include "platform/clock.h"
#include "sim/device.h"
#include "ui/dlg_other_check.h"
#include "ui/dlg_retransfer.h"
#include "ui/fix_tool_dlg.h"
#include "ui/fix_tool_globals.h"
#include "ui/page_tab_ctrl.h"
#include "ui_support.h"

namespace halvex {
namespace {

// The page's controls, found by their ids as the view registered them.
QPushButton* Button(CDlgCommon& page, int id) { return page.Ui().ControlAs<QPushButton>(id); }
QLineEdit* Box(CDlgCommon& page, int id) { return page.Ui().ControlAs<QLineEdit>(id); }
QTextEdit* ValuesBox(CDlgCommon& page, int id) { return page.Ui().ControlAs<QTextEdit>(id); }
QSlider* Slider(CDlgCommon& page, int id) { return page.Ui().ControlAs<QSlider>(id); }

std::vector<std::string> Commands(const SimPrinter& printer) {
    std::vector<std::string> out;
    for (const std::string& f : printer.FrameTexts())
        if (f != "Dzt" && f != "Ddm") out.push_back(f);
    return out;
}

class CheckingTabsTest : public ::testing::Test {
protected:
    void SetUp() override { g_wLanguage = kLanguageEnglish; }

    // A page as the tab control makes it: created and initialised (shown by the test).
    template <class Dlg>
    void Init(Dlg& page) {
        page.resize(1000, 700);
        page.OnInitDialog();
    }
    void Plug(int model) {
        printer_.reset();
        printer_.emplace(model);
    }
    SimPrinter& Printer() { return printer_->Printer(); }

    VirtualClock clock_;
    ScopedClock scopedClock_{clock_};
    std::optional<SimEnvironment> printer_;
};

TEST_F(CheckingTabsTest, MainWindowHasBothPages) {
    Plug(model::kQ56M);
    CFixToolDlg dlg;
    EXPECT_NE(qobject_cast<CDlgOtherCheck*>(dlg.TabCtrl()->Page(3)), nullptr);
    EXPECT_NE(qobject_cast<CDlgRetransfer*>(dlg.TabCtrl()->Page(5)), nullptr);
}

TEST_F(CheckingTabsTest, OtherCheckingControlsAndClicks) {
    Plug(model::kQ56);
    CDlgOtherCheck page;
    Init(page);
    page.show();
    // A button and a small centred read-only box per sensor, the box 100 above the button.
    for (const OtherSensorButton& sensor : kOtherSensorButtons) {
        SCOPED_TRACE(sensor.buttonId);
        QPushButton* button = Button(page, sensor.buttonId);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromWCharArray(sensor.text));
        QLineEdit* box = Box(page, sensor.buttonId + 100);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_EQ(box->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        EXPECT_EQ(qobject_cast<QGroupBox*>(button->parentWidget())->objectName(),
                  QStringLiteral("group%1").arg(sensor.groupId));
    }
    EXPECT_EQ(Button(page, 4006)->text(), "||");
    EXPECT_EQ(page.EncoderList()->count(), 3);
    EXPECT_EQ(page.EncoderList()->currentIndex(), 0);

    Printer().ClearLog();
    QTest::mouseClick(Button(page, 4127), Qt::LeftButton);  // "extra sensor 2"
    // The first operation the history keeps asks the printer's serial first, once for the page.
    EXPECT_EQ(Commands(Printer()), (std::vector<std::string>{"Dxl;p", "Dg;42"}));
    EXPECT_EQ(Box(page, 4227)->text(), "0");

    Printer().ClearLog();
    page.EncoderList()->setCurrentIndex(2);  // "3: film supply"
    QTest::mouseClick(Button(page, 4020), Qt::LeftButton);
    QTest::mouseClick(Button(page, 4019), Qt::LeftButton);
    EXPECT_EQ(Commands(Printer()), (std::vector<std::string>{"Dbq;s;3", "Dbq;d;3"}));
    EXPECT_EQ(Box(page, 7001)->text(), "0");

    QTest::mouseClick(Button(page, 4017), Qt::LeftButton);
    EXPECT_EQ(Box(page, 7000)->text(), "31.5");
}

TEST_F(CheckingTabsTest, OtherCheckingSensorWithoutAPrinterSaysSoWithItsCaption) {
    printer_.reset();
    CDlgOtherCheck page;
    Init(page);
    page.show();
    test::BoxAnswerer answerer(QMessageBox::Ok);
    QTest::mouseClick(Button(page, 4101), Qt::LeftButton);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Printer is not connected!");
    EXPECT_EQ(answerer.Seen()[0].caption, "OnBtnReadSensorValue");
    EXPECT_EQ(Box(page, 4201)->text(), "");
}

// Every control from 6011 to 6068 exists; a G250 enables them all when the page is shown, a
// Q56 shown next time greys them all out and the line on the tab says why.
TEST_F(CheckingTabsTest, RetransferTabFollowsTheModelAtEachShow) {
    Plug(model::kG250);
    CDlgRetransfer page;
    Init(page);
    auto expectAll = [&](bool enabled) {
        for (int id = retransfer_id::kFirstControl; id <= retransfer_id::kLastControl; ++id) {
            QWidget* control = page.Ui().Control(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_EQ(control->isEnabled(), enabled) << id;
        }
        EXPECT_EQ(page.Notice()->isVisibleTo(&page), !enabled);
    };

    page.show();
    expectAll(true);

    page.hide();
    Plug(model::kQ56);
    page.show();
    expectAll(false);
    EXPECT_EQ(page.Notice()->text(), "This page needs a connected retransfer printer.");
    for (int group : {6001, 6002, 6007, 6009}) EXPECT_FALSE(page.Ui().Control(group)->isEnabled()) << group;

    page.hide();
    Plug(model::kG150);
    page.show();
    expectAll(true);

    page.hide();
    printer_.reset();
    page.show();
    expectAll(false);
}

TEST_F(CheckingTabsTest, RetransferSliderAndFineAdjust) {
    Plug(model::kG250);
    CDlgRetransfer page;
    Init(page);
    page.show();
    QSlider* print = Slider(page, retransfer_id::kPrintSlider);
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->minimum(), -6);
    EXPECT_EQ(print->maximum(), 6);
    EXPECT_EQ(print->value(), 0);
    EXPECT_EQ(Box(page, retransfer_id::kPrintAdjustBox)->text(), "0");

    print->setValue(-3);
    EXPECT_EQ(Box(page, retransfer_id::kPrintAdjustBox)->text(), "-15");
    EXPECT_EQ(Box(page, retransfer_id::kRetransferAdjustBox)->text(), "0");

    Printer().ClearLog();
    QTest::mouseClick(Button(page, retransfer_id::kFineAdjustButton), Qt::LeftButton);
    const std::vector<std::string> sent = Commands(Printer());
    ASSERT_FALSE(sent.empty());
    // The first operation the history keeps asks the printer's serial first, once for the page.
    EXPECT_EQ(sent.front(), "Dxl;p");
    EXPECT_EQ(sent.at(1), "Sgms;l;0;15");
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& f) { return f.rfind("Sgms", 0) == 0; }), 1);
    EXPECT_EQ(sent.back(), "Dmms;s;8");
    EXPECT_TRUE(ValuesBox(page, retransfer_id::kAdjustedValuesBox)->toPlainText().startsWith("Take : "));
    EXPECT_EQ(ValuesBox(page, retransfer_id::kAdjustedValuesBox)->toPlainText().count('\n'), 1);
    EXPECT_FALSE(ValuesBox(page, retransfer_id::kAdjustedValuesBox)->toPlainText().contains('\r'));
    EXPECT_TRUE(Button(page, retransfer_id::kFineAdjustButton)->isEnabled());
}

TEST_F(CheckingTabsTest, RetransferButtonsReachThePrinter) {
    Plug(model::kG250);
    CDlgRetransfer page;
    Init(page);
    page.show();
    Printer().ClearLog();
    QTest::mouseClick(Button(page, 6054), Qt::LeftButton);  // "Free to Initial position"
    QTest::mouseClick(Button(page, 6049), Qt::LeftButton);  // "Initial to Heat position"
    QTest::mouseClick(Button(page, 6018), Qt::LeftButton);  // "heater cam sensor 2"
    QTest::mouseClick(Button(page, 6042), Qt::LeftButton);  // flat cam motor stop
    page.AdcList()->setCurrentIndex(9);                     // "#7-1"
    QTest::mouseClick(Button(page, retransfer_id::kAdcButton), Qt::LeftButton);
    EXPECT_EQ(Commands(Printer()),
              (std::vector<std::string>{"Dxl;p", "Mztd;5", "Mjtd;2", "Dg;36", "Mzt;t", "Dad;7;1"}));
    EXPECT_EQ(Box(page, 6029)->text(), "255");  // the heat cam is in the heat position now
    EXPECT_EQ(Box(page, retransfer_id::kAdcBox)->text(), "757");
}

TEST_F(CheckingTabsTest, RetransferTabInChineseTraditional) {
    g_wLanguage = kLanguageChineseTraditional;
    Plug(model::kQ56);
    CDlgRetransfer page;
    Init(page);
    page.show();
    LanguageTable table;
    ASSERT_TRUE(LoadLanguageTable(table, kLanguageChineseTraditional));
    EXPECT_EQ(page.Notice()->text(),
              QString::fromWCharArray(table.Translate(L"This page needs a connected retransfer printer.")));
    EXPECT_EQ(Button(page, 6059)->text(), QString::fromWCharArray(table.Translate(L"Read Values")));
    EXPECT_TRUE(page.Notice()->isVisibleTo(&page));
}

}  // namespace
}  // namespace halvex
