#pragma once
// The Calibrate page's workflow: the ribbon LED calibration, the renewal of a print head from
// its barcode, the head voltage steps, the ribbon motor values, the print position offsets
// L, T and S with the test chart, and the positions of the contact and contactless
// smart-card stations. One operation per button; the test chart and the contact station
// calibration run as the page's worker.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pages/page_base.h"

namespace halvex {

struct Command;

// Control ids of the page.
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
constexpr int kReadPositionButton = 2028;  // hidden, no role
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
constexpr int kVoltageZeroButton = 2049;  // hidden, no role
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
constexpr int kContactlessMin = -20, kContactlessMax = 20;
constexpr int kContactMin = -200, kContactMax = 200;
// The contact calibration scans the station from start to end in steps.
constexpr int kScanStart = -50, kScanEnd = 50, kScanStep = 5;
// The items of the card type drop-down.
enum CardType { kCardCpu = 0, kCard4442 = 1, kCard4428 = 2 };
inline constexpr const wchar_t* kCardTypeNames[] = {L"CPU", L"4442", L"4428"};
}  // namespace calib

// What an operation did, for the front ends that print it.
struct CalibrateOutcome {
    // 0, the failure (open, status, command), or kErrCancelled when a prompt was cancelled.
    Result result = kOk;
    // When set, the text that tells the failure instead of the result's alert text.
    std::wstring resultText;
    bool notConnected = false;   // "Printer is not connected!": nothing was sent
    bool refused = false;        // not run (a worker runs, or the input was refused): nothing sent
    bool workerStarted = false;  // the rest runs as the page's worker (see WorkerOutcome)
    std::optional<std::array<int32_t, 2>> ledValues;  // sensors 7 and 8
    std::optional<int32_t> dac;                       // the DAC written by a voltage step
    std::wstring voltage;                             // "%.3fv"
    std::wstring motorText;                           // the ribbon motor values as shown
    std::optional<int> value;                         // a station offset read or written
    std::vector<int> answers;                         // contact positions at which the card answered
    std::optional<int> centre;                        // the centre the contact calibration wrote
};

// A smart-card station whose user offset the page reads and writes.
struct StationOffsetRow {
    int readButton, writeButton;
    int spinId;
    int channel;     // position channel of "Dwz"/"Swz"
    int low, high;   // range of the spin
    bool extended;   // the contact station's offset reaches beyond one byte (option word bit 7)
};

class CalibratePage : public PageBase {
public:
    explicit CalibratePage(PageUi& ui);

    // Runs the operation of a button (a control id of calib); false for an id without one.
    // A worker operation returns once its worker has been started (a console runs it to the
    // end first); its own outcome is WorkerOutcome() once the worker has ended.
    std::optional<CalibrateOutcome> OnCommand(int controlId);

    // The operations, one per button.
    CalibrateOutcome CalibrateRibbonLed();                   // 2003
    CalibrateOutcome RenewPrintHead();                       // 2007, barcode from m_strBarcode
    CalibrateOutcome StepHeadVoltage(int buttonId);          // 2048 lower, 2050 raise
    CalibrateOutcome RunRibbonMotors(int buttonId);          // 2008 read, 2010 calibrate, 2012 fine adjust
    CalibrateOutcome ApplyPositionOffsets();                 // 2027
    CalibrateOutcome ResetPositionOffsets();                 // 2030
    CalibrateOutcome PrintTestChart();                       // 2020, worker
    CalibrateOutcome CalibrateContactStation();              // 2029, worker
    CalibrateOutcome ReadStationOffset(int readButtonId);    // 2040 contactless, 2047 contact
    CalibrateOutcome WriteStationOffset(int writeButtonId);  // 2039 contactless, 2046 contact

    // A slider moved: the take and supply adjustments follow the sliders' positions.
    void OnSliderMoved();
    // The page is shown for the first time: reads both station offsets (2040, then 2047).
    void OnFirstShow();
    bool FirstShown() const { return m_bFirstShown; }

    // What the last worker did; valid once it has ended.
    const CalibrateOutcome& WorkerOutcome() const { return m_workerOutcome; }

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
    // The common start of a handler: opens any printer. False, after "Printer is not
    // connected!", when none is attached; any other open result lets the handler go on.
    bool Open(Result* openResult, CalibrateOutcome* outcome = nullptr);
    // One command on the open connection; ReadValue gives its integer reply (0 when it failed).
    Result Send(const Command& command);
    int32_t ReadValue(const Command& command, Result* result = nullptr);
    int8_t ReadOffsetByte(bool factory, int channel, Result* result = nullptr);
    void WaitWhileBusyEvery(uint32_t pollMs);
    // "Error" box with a value outside low to high.
    void RefuseValue(int low, int high);
    void ShowStationValue(const StationOffsetRow& station, int value);
    CalibrateOutcome UserOffsetsChanged(bool reset);
    std::wstring MotorValuesText(const RibbonMotorValues& v);

    // The workers.
    void PrintPositionChart();
    void CalibrateContactPosition();
    // Moves the card into the contact station at offset p; false when the printer is not
    // connected (the scan stops).
    bool MoveToContactPosition(int p);
    // Asks the reader whether the chip of the card type answers; writes the reader's result lines.
    bool ProbeContactCard(int cardType);

    bool m_bFirstShown = false;
    CalibrateOutcome m_workerOutcome;
};

}  // namespace halvex
