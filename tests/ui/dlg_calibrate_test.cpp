// The Calibrate page against the simulated printer: its controls, the first read of both
// station offsets, a click through the dialog's data, and the contact calibration on its
// worker thread with the controls disabled and the buttons outside them refused meanwhile.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "localization/language_choice.h"
#include "pages/calibrate_page.h"
#include "platform/clock.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "sim/smartcard_sim.h"
#include "ui/dlg_calibrate.h"
#include "ui/fix_tool_app.h"
#include "ui/fix_tool_dlg.h"
#include "ui/fix_tool_globals.h"
#include "ui/page_tab_ctrl.h"
#include "ui_support.h"

namespace halvex {
namespace {

using namespace calib;

// A point a worker stops at until the test opens it; the test sees when the worker got there.
class Gate {
public:
    void Pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting = true;
        m_cv.wait(lock, [&] { return m_open; });
    }
    bool Waiting() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    bool m_waiting = false;
};

// The simulated reader whose first open waits until the test lets it go on, so the worker is
// seen while it runs.
class GatedReader : public SimSmartCardReader {
public:
    using SimSmartCardReader::SimSmartCardReader;
    SmartCardHandle Init(int port, uint32_t baud) override {
        m_gate.Pass();
        return SimSmartCardReader::Init(port, baud);
    }
    bool Waiting() { return m_gate.Waiting(); }
    void Open() { m_gate.Open(); }

private:
    Gate m_gate;
};

// Holds the printer's answer to one command until the test lets it go on, so the operation is
// seen while it runs on its worker.
class FrameGate {
public:
    FrameGate(SimPrinter& printer, std::string command) : m_printer(printer), m_command(std::move(command)) {
        printer.SetListeners(
            [this](const SimFrameRecord& frame) {
                if (frame.text == m_command) m_gate.Pass();
            },
            nullptr, nullptr);
    }
    ~FrameGate() {
        m_gate.Open();
        m_printer.SetListeners(nullptr, nullptr, nullptr);
    }
    bool Waiting() { return m_gate.Waiting(); }
    void Open() { m_gate.Open(); }

private:
    SimPrinter& m_printer;
    std::string m_command;
    Gate m_gate;
};

using test::ProcessUntil;

class CalibratePageUiTest : public ::testing::Test {
protected:
    void SetUp() override { g_wLanguage = kLanguageEnglish; }
    void TearDown() override {
        page_.reset();
        SetCurrentSmartCardReader(previousReader_);
        reader_.reset();
        sim_.reset();
    }

    void Install(const std::string& json) {
        SimScenario scenario;
        std::string error;
        ASSERT_TRUE(ParseSimScenario(json, &scenario, &error)) << error;
        sim_.emplace();
        printer_ = &sim_->Add(scenario);
        reader_.emplace(*printer_);
        previousReader_ = SetCurrentSmartCardReader(&*reader_);
    }

    // A page as the tab control makes it: created, initialised, shown; its first reads done.
    void MakePage() {
        page_.emplace();
        page_->resize(900, 600);
        page_->OnInitDialog();
        QSignalSpy firstReads(&*page_, &CDlgCalibrate::FirstReadsDone);
        page_->show();
        ASSERT_TRUE(ProcessUntil([&] { return firstReads.count() == 1; }));
    }

    QWidget* Control(int id) { return page_->Ui().Control(id); }
    QPushButton* Button(int id) { return page_->Ui().ControlAs<QPushButton>(id); }
    QSpinBox* Spin(int id) { return page_->Ui().ControlAs<QSpinBox>(id); }

    VirtualClock clock_;
    ScopedClock scopedClock_{clock_};
    std::optional<SimEnvironment> sim_;
    SimPrinter* printer_ = nullptr;
    std::optional<GatedReader> reader_;
    SmartCardReader* previousReader_ = nullptr;
    std::optional<CDlgCalibrate> page_;
};

TEST_F(CalibratePageUiTest, HasTheControlsOfTheDialog) {
    Install(R"({"model": "Q56"})");
    reader_->Open();
    MakePage();
    EXPECT_EQ(Button(kRibbonLedButton)->text(), "Calibrate Ribbon LED");
    EXPECT_TRUE(Button(kRibbonLedButton)->isDefault());
    EXPECT_EQ(Button(kVoltageDownButton)->text(), "-");
    EXPECT_EQ(Button(kVoltageUpButton)->text(), "+");
    for (int hidden : {kVoltageZeroButton, kReadPositionButton, kContactReadButton, kContactlessReadButton, kResultBox})
        EXPECT_FALSE(Control(hidden)->isVisible()) << hidden;
    auto* combo = qobject_cast<QComboBox*>(Control(kCardTypeCombo));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "CPU");
    EXPECT_EQ(combo->itemText(1), "4442");
    EXPECT_EQ(combo->itemText(2), "4428");
    EXPECT_EQ(combo->currentIndex(), 0);
    for (int id : {kTakeSlider, kSupplySlider}) {
        auto* slider = qobject_cast<QSlider*>(Control(id));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minimum(), -6);
        EXPECT_EQ(slider->maximum(), 6);
    }
    const std::tuple<int, int, int, int> spins[] = {{kLSpin, kLEdit, -15, 15},
                                                    {kTSpin, kTEdit, -15, 15},
                                                    {kSSpin, kSEdit, -15, 15},
                                                    {kContactlessSpin, kContactlessEdit, -20, 20},
                                                    {kContactSpin, kContactEdit, -200, 200}};
    for (const auto& [spinId, editId, low, high] : spins) {
        QSpinBox* spin = Spin(spinId);
        ASSERT_NE(spin, nullptr) << spinId;
        EXPECT_EQ(spin->minimum(), low);
        EXPECT_EQ(spin->maximum(), high);
        auto* buddy = qobject_cast<QLineEdit*>(Control(editId));
        ASSERT_NE(buddy, nullptr) << editId;
        EXPECT_TRUE(buddy->isReadOnly());  // only the arrows change the value
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        EXPECT_EQ(spin->value(), 1);
        QTest::keyClick(buddy, Qt::Key_5);
        EXPECT_EQ(spin->value(), 1);
        spin->setValue(0);
    }
    EXPECT_EQ(page_->findChild<QProgressBar*>("progress3043")->maximum(), 100);
}

// In the window (a dialog) Enter on a focused button presses that button, never the page's
// default one, which would start the ribbon LED calibration instead.
TEST_F(CalibratePageUiTest, EnterOnAFocusedButtonPressesThatButton) {
    Install(R"({"model": "Q56"})");
    reader_->Open();
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    page_.emplace(&window);
    struct PageFirst {  // the page goes before the window that holds it
        std::optional<CDlgCalibrate>& page;
        ~PageFirst() { page.reset(); }
    } pageFirst{page_};
    layout->addWidget(&*page_);
    page_->OnInitDialog();
    QSignalSpy firstReads(&*page_, &CDlgCalibrate::FirstReadsDone);
    window.show();
    ASSERT_TRUE(ProcessUntil([&] { return firstReads.count() == 1; }));
    ASSERT_TRUE(Button(kRibbonLedButton)->isDefault());
    Spin(kSSpin)->setValue(1);  // something to apply: all 0 would send nothing
    printer_->ClearLog();
    test::BoxAnswerer answerer(QMessageBox::Ok);
    QTest::keyClick(Button(kApplyOffsetsButton), Qt::Key_Return);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Apply OK.");
    for (const std::string& frame : printer_->FrameTexts()) EXPECT_NE(frame.rfind("Ts", 0), 0u) << frame;
}

TEST_F(CalibratePageUiTest, FirstShowReadsBothStationOffsets) {
    Install(R"({"model": "Q56", "calibration": {"optionWord": "0x81", "userOffsets": [0, 0, 0, 73, 12]}})");
    reader_->Open();
    MakePage();
    EXPECT_EQ(printer_->FrameTexts(), (std::vector<std::string>{"Dwz;u;5", "Dwz;u;4", "Dsd"}));
    EXPECT_EQ(Spin(kContactlessSpin)->value(), 12);
    EXPECT_EQ(Spin(kContactSpin)->value(), 200);
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(kContactEdit))->text(), "200");
    // Shown again, the page does not read again.
    page_->hide();
    page_->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(printer_->FrameTexts().size(), 3u);
}

TEST_F(CalibratePageUiTest, SlidersAndSpinsReachTheWorkflow) {
    Install(R"({"model": "Q56", "calibration": {"userOffsets": [1, 1, 1, 0, 0]}})");
    reader_->Open();
    MakePage();
    qobject_cast<QSlider*>(Control(kTakeSlider))->setValue(-6);
    qobject_cast<QSlider*>(Control(kSupplySlider))->setValue(2);
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(kTakeAdjustEdit))->text(), "-30");
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(kSupplyAdjustEdit))->text(), "10");

    Spin(kLSpin)->setValue(2);
    Spin(kSSpin)->setValue(-4);
    printer_->ClearLog();
    test::BoxAnswerer answerer(QMessageBox::Ok);
    Button(kApplyOffsetsButton)->click();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Apply OK.");
    EXPECT_EQ(answerer.Seen()[0].caption, "Notice");
    std::vector<std::string> writes;
    for (const std::string& f : printer_->FrameTexts())
        if (f.rfind("Swz", 0) == 0) writes.push_back(f);
    EXPECT_EQ(writes, (std::vector<std::string>{"Swz;u;1;3", "Swz;u;2;3", "Swz;u;3;-3"}));
    EXPECT_EQ(Spin(kLSpin)->value(), 0);
    EXPECT_EQ(Spin(kSSpin)->value(), 0);
}

TEST_F(CalibratePageUiTest, ContactCalibrationDisablesTheControlsAndRefusesTheOthers) {
    Install(R"({"model": "Q56", "calibration": {"factoryOffsets": [0, 0, 0, 4, 0]}})");
    MakePage();
    test::BoxAnswerer answerer(QMessageBox::Ok);
    QSignalSpy workerDone(&*page_, &CDlgCommon::WorkerDone);
    Button(kContactCalibrateButton)->click();
    ASSERT_TRUE(ProcessUntil([&] { return reader_->Waiting(); }));  // the worker is at its first probe

    // Every control from 2003 to 2032 is disabled; those outside stay enabled.
    int operationControls = 0;
    for (int id = kFirstOperationControl; id <= kLastOperationControl; ++id) {
        if (QWidget* control = Control(id)) {
            ++operationControls;
            EXPECT_FALSE(control->isEnabled()) << id;
        }
    }
    EXPECT_GE(operationControls, 25);
    for (int id : {kVoltageDownButton, kVoltageUpButton, kContactWriteButton, kContactlessWriteButton})
        EXPECT_TRUE(Button(id)->isEnabled()) << id;

    // Those buttons say the test must finish first, and send nothing.
    printer_->ClearLog();
    for (int id : {kVoltageDownButton, kVoltageUpButton, kContactWriteButton, kContactlessWriteButton})
        Button(id)->click();
    page_->OnButton(kContactReadButton);
    page_->OnButton(kContactlessReadButton);
    ASSERT_EQ(answerer.Seen().size(), 6u);
    for (const test::SeenBox& box : answerer.Seen())
        EXPECT_EQ(box.text, "Please wait until the running test has finished.");
    EXPECT_TRUE(printer_->FrameTexts().empty());
    EXPECT_TRUE(page_->Page().IsWorkerRunning());

    reader_->Open();
    ASSERT_TRUE(ProcessUntil([&] { return workerDone.count() == 1; }));
    for (int id = kFirstOperationControl; id <= kLastOperationControl; ++id) {
        if (QWidget* control = Control(id)) {
            EXPECT_TRUE(control->isEnabled()) << id;
        }
    }
    EXPECT_FALSE(page_->Page().IsWorkerRunning());
    ASSERT_EQ(answerer.Seen().size(), 7u);
    EXPECT_EQ(answerer.Seen().back().text, "Calibrate OK.");
    EXPECT_EQ(*page_->Page().WorkerOutcome().Find(key::kAnswers), OutcomeValue::ListOf(std::vector<int>{-10, -5, 0}));
    EXPECT_EQ(page_->findChild<QProgressBar*>("progress3043")->value(), 100);
    EXPECT_EQ(static_cast<int8_t>(printer_->Snapshot().calibration.factoryOffset[4]), -1);
}

// The ribbon LED calibration runs on the page's worker: while the printer works the window
// answers clicks at once (a button outside the disabled ones says to wait), the page's
// controls are disabled and its cursor shows that it works; the readings come when it ends.
TEST_F(CalibratePageUiTest, RibbonLedCalibrationLeavesTheWindowResponsive) {
    Install(R"({"model": "G250"})");
    reader_->Open();
    MakePage();
    FrameGate gate(*printer_, "Ts;0;0");  // the calibration's own command
    test::BoxAnswerer answerer(QMessageBox::Ok);
    QSignalSpy workerDone(&*page_, &CDlgCommon::WorkerDone);
    Button(kRibbonLedButton)->click();
    ASSERT_TRUE(ProcessUntil([&] { return gate.Waiting(); }));

    EXPECT_TRUE(page_->Page().IsWorkerRunning());
    EXPECT_FALSE(Button(kRibbonLedButton)->isEnabled());
    EXPECT_FALSE(Button(kReadMotorsButton)->isEnabled());
    EXPECT_EQ(page_->cursor().shape(), Qt::BusyCursor);
    // A click is handled now, not once the calibration is over.
    Button(kVoltageUpButton)->click();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Please wait until the running test has finished.");
    EXPECT_TRUE(qobject_cast<QLineEdit*>(Control(kRibbonLedValues))->text().isEmpty());

    gate.Open();
    ASSERT_TRUE(ProcessUntil([&] { return workerDone.count() == 1; }));
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(kRibbonLedValues))->text(), "198, 203");
    EXPECT_EQ(*page_->Page().WorkerOutcome().Find(key::kLedValues), OutcomeValue::ListOf(std::vector<int>{198, 203}));
    EXPECT_TRUE(Button(kRibbonLedButton)->isEnabled());
    EXPECT_EQ(page_->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(answerer.Seen().size(), 1u);  // the calibration itself shows no box
}

// After a calibration that found the chip, the contact offset box shows the offset the printer
// now holds: the user offset is 0 again (the centre went into the factory offset), whatever
// the box showed before.
TEST_F(CalibratePageUiTest, ContactCalibrationRefreshesTheOffsetBox) {
    Install(R"({"model": "Q56", "calibration": {"optionWord": "0x81", "userOffsets": [0, 0, 0, 73, 0]},
                "chipWindow": {"center": -3, "width": 15}})");
    reader_->Open();
    MakePage();
    ASSERT_EQ(Spin(kContactSpin)->value(), 200);
    test::BoxAnswerer answerer(QMessageBox::Ok);
    QSignalSpy workerDone(&*page_, &CDlgCommon::WorkerDone);
    Button(kContactCalibrateButton)->click();
    ASSERT_TRUE(ProcessUntil([&] { return workerDone.count() == 1; }));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Calibrate OK.");
    EXPECT_EQ(Spin(kContactSpin)->value(), 0);
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(kContactEdit))->text(), "0");
    EXPECT_EQ(page_->Page().m_nContactValue, 0);
    EXPECT_EQ(printer_->Snapshot().calibration.userOffset[4], 0);
    // The box's value is the printer's: Adjust from here writes what it shows.
    printer_->ClearLog();
    Button(kContactWriteButton)->click();
    EXPECT_EQ(printer_->FrameTexts(), (std::vector<std::string>{"Dsd", "Swz;u;4;0"}));
}

// Apply New Value adds to the printer's offsets and refuses a sum beyond the stored byte,
// writing nothing; all 0 sends nothing.
TEST_F(CalibratePageUiTest, ApplyNewValueRefusesAnOffsetOutOfRangeAndAnEmptyChange) {
    Install(R"({"model": "Q56", "calibration": {"userOffsets": [120, 0, 0, 0, 0]}})");
    reader_->Open();
    MakePage();
    test::BoxAnswerer answerer(QMessageBox::Ok);
    printer_->ClearLog();
    Button(kApplyOffsetsButton)->click();
    Spin(kLSpin)->setValue(15);
    Button(kApplyOffsetsButton)->click();
    ASSERT_EQ(answerer.Seen().size(), 2u);
    EXPECT_EQ(answerer.Seen()[0].text, "L, T and S are all 0: nothing to apply.");
    EXPECT_EQ(answerer.Seen()[1].text,
              "Offset 1 would become 135, outside its range -128 to 127. Nothing was written.");
    EXPECT_EQ(answerer.Seen()[1].caption, "Error");
    // Nothing for all 0 but the serial the history asks once; for L = 15 the busy query and the
    // reads, no write.
    EXPECT_EQ(printer_->FrameTexts(), (std::vector<std::string>{"Dxl;p", "Dzt", "Dwz;u;1", "Dwz;u;2", "Dwz;u;3"}));
    EXPECT_EQ(Spin(kLSpin)->value(), 15);  // kept for the technician to correct
    EXPECT_EQ(printer_->Snapshot().calibration.userOffset[1], 120);
}

TEST_F(CalibratePageUiTest, ClosingThePageStopsTheCalibrationAndLeavesTheOffset) {
    Install(R"({"model": "Q56", "calibration": {"optionWord": "0x81", "userOffsets": [0, 0, 0, 73, 0]}})");
    MakePage();
    Button(kContactCalibrateButton)->click();
    ASSERT_TRUE(ProcessUntil([&] { return reader_->Waiting(); }));
    // The page goes while its worker waits at the reader; the reader lets it go on meanwhile.
    QTimer::singleShot(50, [this] { reader_->Open(); });
    page_.reset();
    const SimState state = printer_->Snapshot();
    EXPECT_EQ(state.calibration.userOffset[4], 73);
    EXPECT_EQ(state.calibration.optionWord, 0x81u);
}

// The end of the program asked for closes the window as its close button does: the running
// calibration stops at its safe point and puts the station's offset and option word back.
class TerminationTest : public CalibratePageUiTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationTest, ClosesTheWindowAndStopsTheCalibration) {
    Install(R"({"model": "Q56", "calibration": {"optionWord": "0x81", "userOffsets": [0, 0, 0, 73, 0]}})");
    FixToolOptions options;
    options.language = kLanguageEnglish;
    CFixToolApp app(options);
    int windows = 0;
    bool started = false;
    app.SetWindowHook([&](CFixToolDlg& dlg) {
        ++windows;
        OpenOnTab(dlg, 1);
        auto* page = qobject_cast<CDlgCalibrate*>(dlg.TabCtrl()->Page(1));
        ASSERT_NE(page, nullptr);
        QObject::connect(
            page, &CDlgCalibrate::FirstReadsDone, page,
            [&, page] {
                page->OnButton(kContactCalibrateButton);
                started = ProcessUntil([&] { return reader_->Waiting(); });
                // The worker waits at the reader while the window closes; then it goes on.
                QTimer::singleShot(50, [this] { reader_->Open(); });
                ::raise(GetParam());
            },
            Qt::SingleShotConnection);
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(started);
    EXPECT_EQ(windows, 1);
    const SimState state = printer_->Snapshot();
    EXPECT_EQ(state.calibration.userOffset[4], 73);
    EXPECT_EQ(state.calibration.optionWord, 0x81u);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(CalibratePageUiTest, WindowOpensOnTheCalibrateTabAndItsPictureFollowsTheFirstReads) {
    Install(R"({"model": "Q56", "calibration": {"userOffsets": [0, 0, 0, 5, -3]}})");
    reader_->Open();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("calibrate.png"));
    FixToolOptions options;
    options.language = kLanguageEnglish;
    CFixToolApp app(options);
    int tabWhenRead = -1;
    QString contactless;
    app.SetWindowHook([&](CFixToolDlg& dlg) {
        ScreenshotAfterFirstRead(dlg, file, 1);
        auto* page = qobject_cast<CDlgCalibrate*>(dlg.TabCtrl()->Page(1));
        ASSERT_NE(page, nullptr);
        QObject::connect(page, &CDlgCalibrate::FirstReadsDone, page, [&, page, tabs = dlg.TabCtrl()] {
            tabWhenRead = tabs->currentIndex();
            contactless = page->Ui().ControlAs<QSpinBox>(kContactlessSpin)->text();
        });
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(tabWhenRead, 1);
    EXPECT_EQ(contactless, "-3");
    const QImage picture(file);
    EXPECT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 600);
}

}  // namespace
}  // namespace halvex
