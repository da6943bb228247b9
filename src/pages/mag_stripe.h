#pragma once
// The Magnetic Stripe Card Module page: encode the ticked tracks (write, read back, compare),
// read them, eject the card, and the batch test that encodes generated data on many cards,
// counts first-pass, second-pass and failed cards, judges the encoder and writes the service
// log.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "pages/mag_track_rules.h"
#include "pages/printer_scope.h"

namespace halvex {

struct MagTrackRecord;

// The page's dialog and its controls.
constexpr int kMagDialogId = 134;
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

// One track's controls and the rule of its data box, which the page also checks the data
// against before encoding.
struct MagTrackBox {
    int checkId;  // "Track n:" check box
    int editId;   // data to write
    int readId;   // data read back (read-only)
    MagTrackRule rule;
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

    // Handlers. Each reads m_data as the front end left it. Encode and Read, and the batch
    // test (Start), run on the worker: their outcome is the job's (WorkerOutcome()), which
    // they also give when the front end ran the job at once (the console, tests); while the
    // window's worker still runs they give an empty outcome.
    // - Encode, Read: "tracks", the ticked tracks as read back ({"1": text, ...}).
    // - Start: "verdict" (PASS or FAIL), "w1", "w2", "ng", "ok1", "ok2" (rates, 0 to 1),
    //   "cards_counted" (the cards the rates are divided by), "stopped", "seed", "cards"
    //   (rows: card, result, grade W1/W2/NG/error, marks), "service_log" (its path); the
    //   command line's text shows "Verdict", "Service log" (when one was written) and "Seed".
    // The page's own refusals (nothing ticked, a ticked track empty, a busy printer) end with
    // 1223 and the text of their box; track data its box would not take (a character, the
    // length) is refused (87) with a box naming the track; a press while a test runs is
    // refused. Nothing is sent in either case.
    PageOutcome OnBtnEncodeTracks();
    PageOutcome OnBtnReadTracks();
    PageOutcome OnBtnEjectCard();
    PageOutcome OnBtnStart();
    void OnCheckBatchTest();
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

private:
    struct BatchRun;

    void EncodeJob(const MagDialogData& data, PageOutcome& out);
    void ReadJob(const MagDialogData& data, PageOutcome& out);
    void BatchJob(int coercivity, int count, uint32_t seed, PageOutcome& out);
    // A press while a test runs: told, and the outcome refused.
    bool RefuseWhileTestRuns(PageOutcome& out);
    // A refusal of the page: its box, and the outcome of a cancelled operation with its text.
    void Refuse(PageOutcome& out, const wchar_t* textKey);
    void Refuse(PageOutcome& out, std::wstring text);
    // Checks the ticked tracks' data against their boxes' rules: true with the texts as the
    // boxes hold them, or false with the first track's refusal told.
    bool CheckTrackData(const MagDialogData& data, std::array<std::wstring, 3>& texts, PageOutcome& out);
    // A single operation whose printer did not open (told why), or is busy (closed, told).
    bool OpenFailed(PrinterScope& printer, PageOutcome& out);
    bool RefuseBusy(PrinterScope& printer, PageOutcome& out);
    void ClearReadBack();
    void ShowReadBack(const MagDialogData& data, const MagTrackRecord& read, PageOutcome& out);
    // Opens the printer for a batch card, asking Retry or Cancel while it cannot; false on Cancel.
    bool OpenForCard(std::optional<PrinterScope>& printer);
    // After a card error: ejects a card still inside and clears the error.
    void RecoverCard();
    void Summary(int coercivity, BatchRun& run);
    // This printer's latest judged batch of a coercivity in the history; none without one (or
    // without a history).
    std::optional<MagRunStats> LatestBatchInHistory(int coercivity);

    std::atomic<bool> m_bBatchRunning{false};
};

}  // namespace halvex
