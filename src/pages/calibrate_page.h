#pragma once
// The Calibrate page's workflow: the ribbon LED calibration, the renewal of a print head from
// its barcode, the head voltage steps, the ribbon motor values, the print position offsets
// L, T and S with the test chart, and the positions of the contact and contactless
// smart-card stations. One operation per button; those that keep the printer busy for more
// than a moment (the ribbon LED calibration after its prompts, the print head renewal, the
// ribbon motors, the test chart, the contact station calibration) run as the page's worker.
#include <functional>
#include <optional>
#include <string>

#include "pages/page_base.h"

namespace halvex {

// The dialog id and the control ids of the page.
namespace calib {
constexpr int kDialogId = 131;
constexpr int kRibbonLedButton = 2003;
constexpr int kRibbonLedValues = 2004;
constexpr int kBarcodeLabel = 2005;
constexpr int kBarcodeEdit = 2006;
constexpr int kRenewHeadButton = 2007;
constexpr int kReadMotorsButton = 2008;
constexpr int kReadMotorsText = 2009;
constexpr int kCalibrateMotorsButton = 2010;
constexpr int kCalibrateMotorsText = 2011;
constexpr int kFineAdjustButton = 2012;
constexpr int kFineAdjustText = 2013;
constexpr int kTakeLabel = 2014;
constexpr int kSupplyLabel = 2015;
constexpr int kTakeSlider = 2016;
constexpr int kSupplySlider = 2017;
constexpr int kTakeAdjustEdit = 2018;
constexpr int kSupplyAdjustEdit = 2019;
constexpr int kPrintChartButton = 2020;
constexpr int kLEdit = 2021;
constexpr int kLSpin = 2022;
constexpr int kTEdit = 2023;
constexpr int kTSpin = 2024;
constexpr int kSEdit = 2025;
constexpr int kSSpin = 2026;
constexpr int kApplyOffsetsButton = 2027;
constexpr int kReadPositionButton = 2028;  // hidden in the window; reads the user offsets 1 to 3
constexpr int kContactCalibrateButton = 2029;
constexpr int kResetOffsetsButton = 2030;
constexpr int kCardTypeCombo = 2031;
constexpr int kResultBox = 2032;
constexpr int kMotorGroup = 2001;
constexpr int kPositionGroup = 2002;
constexpr int kContactGroup = 2033;
constexpr int kCardTypeLabel = 2034;
constexpr int kVoltageLabel = 2035;
constexpr int kContactlessGroup = 2036;
constexpr int kContactlessEdit = 2037;
constexpr int kContactlessSpin = 2038;
constexpr int kContactlessWriteButton = 2039;
constexpr int kContactlessReadButton = 2040;  // hidden, run by the page itself
constexpr int kContactEdit = 2044;
constexpr int kContactSpin = 2045;
constexpr int kContactWriteButton = 2046;
constexpr int kContactReadButton = 2047;  // hidden, run by the page itself
constexpr int kVoltageDownButton = 2048;
constexpr int kVoltageZeroButton = 2049;  // hidden, no role (kept: see the view)
constexpr int kVoltageUpButton = 2050;
constexpr int kVoltageText = 2051;
constexpr int kRenewGroup = 4015;
constexpr int kProgressBar = 3043;
// EnableControls covers the ids from the first to the last, both included.
constexpr int kFirstOperationControl = 2003;
constexpr int kLastOperationControl = 2032;

// Ranges of the page's inputs.
constexpr int kSliderMin = -6, kSliderMax = 6;
constexpr int kAdjustStep = 5;  // an adjustment is a slider position times this
constexpr int kAdjustMin = kSliderMin * kAdjustStep, kAdjustMax = kSliderMax * kAdjustStep;
constexpr int kPositionChangeMin = -15, kPositionChangeMax = 15;  // L, T, S
// The printer keeps each print position offset (user offsets 1 to 3) as one signed byte.
constexpr int kStoredOffsetMin = -128, kStoredOffsetMax = 127;
constexpr int kContactlessMin = -20, kContactlessMax = 20;
constexpr int kContactMin = -200, kContactMax = 200;
// The contact calibration scans the station from start to end in steps.
constexpr int kScanStart = -50, kScanEnd = 50, kScanStep = 5;
// The items of the card type drop-down.
enum CardType { kCardCpu = 0, kCard4442 = 1, kCard4428 = 2 };
inline constexpr const wchar_t* kCardTypeNames[] = {L"CPU", L"4442", L"4428"};

// The keys of the values the operations give; the command line prints them under these keys.
namespace key {
inline constexpr char kLedValues[] = "values";  // the ribbon LED's sensors 7 and 8
inline constexpr char kDac[] = "dac";           // the DAC a renewal or a voltage step wrote
inline constexpr char kVoltage[] = "voltage";   // the head voltage of that DAC, "%.3fv"
inline constexpr char kMotorText[] = "text";    // the ribbon motor values as shown
inline constexpr char kOffset[] = "value";      // a station offset read or written
inline constexpr char kAnswers[] = "answers";   // contact offsets at which the card answered
inline constexpr char kCentre[] = "centre";     // the centre the contact calibration wrote
inline constexpr char kOffsets[] = "offsets";   // the print position offsets 1, 2, 3 read or written
}  // namespace key
}  // namespace calib

// A smart-card station whose user offset the page reads and writes.
struct StationOffsetRow {
    int readButton, writeButton;
    int spinId;
    int channel;    // position channel of "Dwz"/"Swz"
    int low, high;  // range of the spin
    bool extended;  // the contact station's offset reaches beyond one byte (option word bit 7)
};

class CalibratePage : public PageBase {
public:
    explicit CalibratePage(PageUi& ui);

    // Runs the operation of a button (a control id of calib); nullopt for an id without one.
    // The long operations run as the page's worker. When the front end
    // has run the worker to its end before this returns (a console, a test), the outcome is
    // the worker's. Otherwise the worker still runs: the outcome only says that it started
    // (result 0, nothing shown), and the worker's own is WorkerOutcome() once it has ended.
    std::optional<PageOutcome> OnCommand(int controlId);

    // A slider moved: the take and supply adjustments follow the sliders' positions.
    void OnSliderMoved();
    // The page is shown for the first time: reads both station offsets (2040, then 2047).
    void OnFirstShow();
    bool FirstShown() const { return m_bFirstShown; }

    // The station of a read or write button; nullptr for another id.
    static const StationOffsetRow* StationFor(int buttonId);

    // Page state, bound to the controls: the front end puts the technician's entries here
    // before an operation and shows them again afterwards.
    int m_nScanStart = calib::kScanStart, m_nScanEnd = calib::kScanEnd;
    int m_nContactLower = calib::kContactMin, m_nContactUpper = calib::kContactMax;
    bool m_bCardAnswered = false;
    std::wstring m_strBarcode;
    int m_nL = 0, m_nT = 0, m_nS = 0;
    int m_nTakeAdjust = 0, m_nSupplyAdjust = 0;
    int m_nTakeSlider = 0, m_nSupplySlider = 0;
    int m_nCardType = calib::kCardCpu;
    int m_nContactlessValue = 0;
    int m_nContactValue = 0;
    // The LED DAC channels 5 and 6 the last passing ribbon LED calibration read.
    int32_t m_nLedDac5 = 0, m_nLedDac6 = 0;

private:
    // The operations, one per button (or per group of like buttons); out is the button's outcome.
    void CalibrateRibbonLed(int buttonId, PageOutcome& out);  // 2003
    void RenewPrintHead(int buttonId, PageOutcome& out);      // 2007, barcode from m_strBarcode
    void StepHeadVoltage(int buttonId, PageOutcome& out);     // 2048 lower, 2050 raise
    void RunRibbonMotors(int buttonId, PageOutcome& out);     // 2008 read, 2010 calibrate, 2012 fine adjust
    // 2027 adds L to offsets 1 and 2, T to offset 2 and S to offset 3 (refused, with nothing
    // written, when a sum would leave the stored range; nothing to do when all are 0);
    // 2030 sets the three offsets back to 0.
    void ChangeUserOffsets(int buttonId, PageOutcome& out);
    void ReadUserOffsets(int buttonId, PageOutcome& out);          // 2028
    void PrintTestChart(int buttonId, PageOutcome& out);           // 2020, worker
    void CalibrateContactStation(int buttonId, PageOutcome& out);  // 2029, worker
    void ReadStationOffset(int buttonId, PageOutcome& out);        // 2040 contactless, 2047 contact
    void WriteStationOffset(int buttonId, PageOutcome& out);       // 2039 contactless, 2046 contact

    // "Error" box with a value outside low to high.
    void RefuseValue(int low, int high);
    void ShowStationValue(const StationOffsetRow& station, int value);
    std::wstring MotorValuesText(const RibbonMotorValues& v);

    // Runs job as the page's worker; its outcome becomes WorkerOutcome().
    void StartJob(const PageOutcome& button, std::function<void(PageOutcome& out)> job);
    // Before a job starts: true when no printer is attached (told, nothing started).
    bool PrinterAbsent(PageOutcome& out);
    // The workers: whatever talks to the printer for more than a moment.
    void RibbonLedJob(PageOutcome& out);
    void RenewPrintHeadJob(PageOutcome& out);
    void RibbonMotorsJob(int buttonId, PageOutcome& out);
    void PrintPositionChart(PageOutcome& out);
    void CalibrateContactPosition(PageOutcome& out);
    // Moves the card into the contact station at offset p; false when the printer is not
    // connected (the scan stops).
    bool MoveToContactPosition(int p);
    // Asks the reader whether the chip of the card type answers; writes the reader's result lines.
    bool ProbeContactCard(int cardType);

    bool m_bFirstShown = false;
    bool m_bJobStarted = false;
    // The station offsets as last read from the printer or written (contactless, contact).
    std::optional<int> m_stationRead[2];  // the operation running now started a worker
};

}  // namespace halvex
