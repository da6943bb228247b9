#pragma once
// The Magnetic Stripe Card Module page: encode the ticked tracks (write, read back, compare),
// read them, eject the card, and the batch test that encodes generated data on many cards,
// counts first-pass, second-pass and failed cards, judges the encoder and writes the service
// log.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pages/page_base.h"

namespace halvex {

// Controls of the page.
constexpr int kMagCoercivityId = 5010;
constexpr int kMagEncodeId = 5011;
constexpr int kMagReadId = 5012;
constexpr int kMagEjectId = 5013;
constexpr int kMagStartId = 5014;
constexpr int kMagStopId = 5015;
constexpr int kMagBatchCheckId = 5016;
constexpr int kMagCountId = 5017;
constexpr int kMagSpinId = 5018;
constexpr int kMagResultBoxId = 2032;
constexpr int kMagProgressId = 3043;

// One track's controls and the options of its data box.
struct MagTrackBox {
    int checkId;     // "Track n:" check box
    int editId;      // data to write
    int readId;      // data read back (read-only)
    bool textMode;   // free text (track 1)
    bool decimal;    // digits (tracks 2 and 3)
    bool allowSeparators;
    int maxChars;
};
extern const std::array<MagTrackBox, 3> kMagTrackBoxes;

// Coercivity list indexes.
constexpr int kMagLowCo = 0;
constexpr int kMagHighCo = 1;

// The batch card count: 50 at start, 1 to 1000.
constexpr int kMagBatchDefault = 50;
constexpr int kMagBatchMin = 1;
constexpr int kMagBatchMax = 1000;
// Five failed cards in a row end a batch.
constexpr int kMagNgRunLimit = 5;

// What the technician set on the page; the front end fills it before each operation.
struct MagDialogData {
    std::array<bool, 3> track{true, true, true};
    std::array<std::wstring, 3> text;
    int coercivity = kMagHighCo;
    bool batchMode = false;
    int batchCount = kMagBatchDefault;
};

// The outcome of the last Encode, Read or Eject.
struct MagTrackOutcome {
    bool ran = false;       // the printer was reached and the operation ran
    Result result = kOk;    // the printer's or the comparison's result (0: success)
    const wchar_t* refusal = nullptr;  // the message key when the page refused to go on
    std::array<std::optional<std::wstring>, 3> readBack;  // per ticked track
};

// One batch card as it was judged.
enum class MagCardGrade { kW1, kW2, kNG, kError };
struct MagBatchCard {
    int card = 0;
    Result result = kOk;
    MagCardGrade grade = MagCardGrade::kW1;
    std::wstring marks;  // the failure markers of its line
};

// The outcome of the last batch test.
struct MagBatchOutcome {
    enum class End {
        kNotStarted,   // printer not connected, or a worker ran
        kCancelled,    // the technician cancelled the card prompt
        kAborted,      // cancelled after a card error (no summary)
        kSummary,      // ran to the summary
    };
    End end = End::kNotStarted;
    int coercivity = kMagHighCo;
    int count = 0;          // cards asked for
    int divisor = 0;        // cards the rates are divided by
    bool stopped = false;   // Stop ended the loop
    uint32_t seed = 0;
    Result error = kOk;     // the card error that aborted the test
    MagRunStats stats;
    std::vector<MagBatchCard> cards;
    std::string serviceLogPath;
};

// Three tracks of generated test data: 76 characters of "0-9A-Z" and 37 and 104 digits.
struct MagTestData {
    std::array<std::string, 3> track;
};
MagTestData GenerateMagTestData(std::mt19937& rng);

// How a control looks for a state of the page.
struct MagControlState {
    bool enabled = true;
    bool visible = true;
};

class MagStripePage : public PageBase {
public:
    explicit MagStripePage(PageUi& ui) : PageBase(ui) {}

    // The page's controls as EnableControls leaves them (operation controls and the batch
    // controls, by id).
    std::map<int, MagControlState> ControlStates(bool enable) const;

    // Handlers. Each reads m_data as the front end left it.
    void OnBtnEncodeTracks();
    void OnBtnReadTracks();
    void OnBtnEjectCard();
    void OnCheckBatchTest();
    void OnBtnStart();
    // Ends the batch test after the current card. Safe from a signal handler.
    void OnBtnStop();
    bool BatchRunning() const { return m_bBatchRunning.load(); }

    // The batch card prompt names one card on the models that test the same card over and over.
    static bool TestsOneCard(int model);
    // " => T1(x) T3(x)" for a fail mask; nothing for 0 or a mask no comparison set.
    static std::wstring FailureMarks(uint8_t failMask);
    // Forgets the figures kept per printer serial (a new program run).
    static void ForgetRunStats();

    MagDialogData m_data;
    // The seed of the next batch's test data; a fresh random one when empty.
    std::optional<uint32_t> m_nextSeed;
    MagTrackOutcome m_lastTracks;
    MagBatchOutcome m_lastBatch;

private:
    void EncodeJob(const MagDialogData& data);
    void ReadJob(const MagDialogData& data);
    void BatchJob(int coercivity, int count, uint32_t seed);
    // Opens the printer for a single operation; false (after telling why) when it cannot go on.
    bool OpenForOperation(MagTrackOutcome& outcome);
    // The busy refusal of the single operations: closes and tells when the printer is busy.
    bool RefuseBusy(MagTrackOutcome& outcome);
    void ClearReadBack();
    void ShowReadBack(const MagDialogData& data, const std::array<std::string, 3>& read, MagTrackOutcome& outcome);
    // Opens the printer for a batch card, asking Retry or Cancel while it cannot; false on Cancel.
    bool OpenForCard();
    // After a card error: ejects a card still inside and clears the error.
    void RecoverCard();
    void Summary(int coercivity, int divisor, MagBatchOutcome& outcome);

    std::atomic<bool> m_bBatchRunning{false};
};

}  // namespace halvex
