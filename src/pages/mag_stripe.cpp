#include "pages/mag_stripe.h"

#include <algorithm>
#include <mutex>

#include "localization/text_template.h"
#include "models/models.h"
#include "pages/history.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "protocol/mag_tracks.h"
#include "protocol/status_catalogue.h"
#include "protocol/status_codes.h"
#include "service/pending_work.h"

namespace halvex {

const std::array<MagTrackBox, 3> kMagTrackBoxes = {{
    {5001, 5002, 5003, {true, false, false, 76}},
    {5004, 5005, 5006, {false, true, true, 37}},
    {5007, 5008, 5009, {false, true, true, 104}},
}};

namespace {

constexpr uint32_t kEjectPollMs = 300;
constexpr const char kTrack1Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t kTestDataLength[3] = {76, 37, 104};

// The line of batch card k: "[07]". The page's own formats go through Format (no length
// limit); a translated text is only ever a value or a template (FillTemplate), never a format.
std::wstring CardLabel(int k) { return ToWide(Format("[%02d]", k)); }

// An index 0 to count - 1, every one equally likely (no modulo bias), from a generator whose
// output is the same on every platform.
uint32_t UniformIndex(std::mt19937& rng, uint32_t count) {
    const uint32_t limit = 0xFFFFFFFFu - 0xFFFFFFFFu % count;
    uint32_t v;
    do v = rng();
    while (v >= limit);
    return v % count;
}

// The figures of earlier batch runs, per printer serial, for as long as the program runs: a
// Lo-Co run followed by a Hi-Co run on the same printer reports both.
std::mutex g_keptMutex;
std::map<std::wstring, std::array<MagRunStats, 2>>& KeptStats() {
    static std::map<std::wstring, std::array<MagRunStats, 2>> kept;
    return kept;
}

const wchar_t* CoercivityName(int coercivity) { return coercivity == kMagHighCo ? L"Hi-Co" : L"Lo-Co"; }

// The arguments of an encode or read: the ticked tracks and the coercivity.
OutcomeValue::Record TrackArguments(const MagDialogData& data) {
    OutcomeValue::List tracks;
    for (int t = 0; t < 3; ++t)
        if (data.track[static_cast<size_t>(t)]) tracks.emplace_back(t + 1);
    return {{"tracks", std::move(tracks)}, {"coercivity", data.coercivity == kMagHighCo ? L"high" : L"low"}};
}
// Whether a track procedure's result shows that the printer answered it to its end, so that
// the tasks it opened are closed again: 0, a code of the printer's own, or a stop before a
// task. A broken link leaves that unknown.
bool TasksSettled(Result r) { return r == kOk || r == kErrCancelled || r >= kStatusBase; }

// The journal of a magnetic operation: each track write and read is a firmware task whose
// number only the printer knows, so it says that a task may be open from before the first
// one until the last has been answered to its end.
class MagTaskJournal {
public:
    MagTaskJournal(CFactoryFn& fn, const char* operation) : m_journal(fn, operation) {
        m_journal.Work().taskMayBeOpen = true;
        m_journal.Write();
    }
    void Settle(Result last) {
        if (TasksSettled(last)) m_journal.Finish();
    }

private:
    PendingJournal m_journal;
};

// One batch card as it was judged.
enum class CardGrade { kW1, kW2, kNG, kError };

const wchar_t* GradeName(CardGrade grade) {
    switch (grade) {
    case CardGrade::kW1: return L"W1";
    case CardGrade::kW2: return L"W2";
    case CardGrade::kNG: return L"NG";
    default: return L"error";
    }
}

struct BatchCard {
    int card = 0;
    Result result = kOk;
    CardGrade grade = CardGrade::kW1;
    std::wstring marks;  // the failure markers of its line

    OutcomeValue Row() const {
        return OutcomeValue::Record{{"card", card}, {"result", result}, {"grade", GradeName(grade)}, {"marks", marks}};
    }
};

}  // namespace

MagTestData GenerateMagTestData(std::mt19937& rng) {
    MagTestData data;
    for (size_t t = 0; t < 3; ++t) {
        const uint32_t alphabet = t == 0 ? 36 : 10;
        for (size_t i = 0; i < kTestDataLength[t]; ++i)
            data.track[t].push_back(kTrack1Alphabet[UniformIndex(rng, alphabet)]);
    }
    return data;
}

bool MagStripePage::TestsOneCard(int model) {
    return model == model::kQ51 || model == model::kQ51R || model == model::kQ56M;
}

std::wstring MagStripePage::FailureMarks(uint8_t failMask) {
    if (failMask == 0 || failMask == 0xFF) return {};
    std::wstring marks = L" =>";
    for (int t = 0; t < 3; ++t)
        if (failMask & kMagTrackBit[t]) marks += L" T" + std::to_wstring(t + 1) + L"(x)";
    return marks;
}

void MagStripePage::ForgetRunStats() {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    KeptStats().clear();
}

// --- Controls ---------------------------------------------------------------------------

std::map<int, MagControlState> MagStripePage::ControlStates(bool enable) const {
    std::map<int, MagControlState> states;
    for (int id = 5001; id <= 5018; ++id) states[id] = {enable, true};
    states[kMagResultBoxId] = {true, true};
    states[kMagProgressId] = {true, true};
    const bool batch = m_data.batchMode;
    // The batch controls show in batch mode, the track controls in normal mode.
    for (int id : {kMagStartId, kMagStopId, kMagCountId, kMagSpinId, kMagResultBoxId, kMagProgressId})
        states[id].visible = batch;
    for (int id = 5001; id <= 5009; ++id) states[id].visible = !batch;
    if (m_bBatchRunning) {
        states[kMagStopId].enabled = true;
        states[kMagCountId].enabled = states[kMagSpinId].enabled = false;
        return states;
    }
    if (batch) {
        for (int id : {kMagEncodeId, kMagReadId, kMagEjectId, kMagStopId}) states[id].enabled = false;
        for (int id : {kMagStartId, kMagCountId, kMagSpinId}) states[id].enabled = true;
    } else {
        for (int id : {kMagStartId, kMagStopId, kMagCountId, kMagSpinId}) states[id].enabled = false;
    }
    states[kMagCoercivityId].enabled = states[kMagBatchCheckId].enabled = true;
    return states;
}

void MagStripePage::OnCheckBatchTest() { m_ui.EnableControls(!m_data.batchMode); }

// --- Outcomes ------------------------------------------------------------------------------

bool MagStripePage::RefuseWhileTestRuns(PageOutcome& out) {
    if (!RefuseWhileWorkerRuns()) return false;
    out.refused = true;
    return true;
}

// A refusal of this page has always been a cancelled operation with the text of its box: the
// command line ends it with exit status 1, as a failure, not as refused input (2).
void MagStripePage::Refuse(PageOutcome& out, const wchar_t* textKey) { Refuse(out, Tr(textKey)); }

void MagStripePage::Refuse(PageOutcome& out, std::wstring text) {
    out.result = kErrCancelled;
    out.resultText = std::move(text);
    ShowText(out.resultText, L"Error", MsgButtons::kOk, MsgIcon::kError);
}

bool MagStripePage::CheckTrackData(const MagDialogData& data, std::array<std::wstring, 3>& texts, PageOutcome& out) {
    for (size_t t = 0; t < 3; ++t) {
        if (!data.track[t]) continue;
        const std::wstring track = TemplateNumber(static_cast<long long>(t + 1));
        if (data.text[t].empty()) {
            // An empty track has always been the page's own refusal, as the window's box said it.
            Refuse(out, FillTemplate(Tr(L"Please input track %d data."), {track}));
            return false;
        }
        const MagTrackRule& rule = kMagTrackBoxes[t].rule;
        MagTrackCheck check = CheckMagTrack(rule, data.text[t]);
        if (check.Ok()) {
            texts[t] = std::move(check.text);
            continue;
        }
        out.refused = true;
        out.result = kErrInvalidParameter;
        out.resultText = check.fault == MagTrackCheck::kTooLong
                             ? FillTemplate(Tr(L"Track %d: at most %d characters, %d given."),
                                            {track, TemplateNumber(static_cast<long long>(rule.maxChars)),
                                             TemplateNumber(static_cast<long long>(check.length))})
                             : FillTemplate(Tr(L"Track %d: character %d (\"%s\") is not allowed."),
                                            {track, TemplateNumber(static_cast<long long>(check.position)),
                                             ShownChar(check.character)});
        ShowText(out.resultText, L"Error", MsgButtons::kOk, MsgIcon::kError);
        return false;
    }
    return true;
}

// --- Encode, Read, Eject -------------------------------------------------------------------

void MagStripePage::ClearReadBack() {
    for (const MagTrackBox& box : kMagTrackBoxes) m_ui.SetFieldText(box.readId, L"");
}

bool MagStripePage::OpenFailed(PrinterScope& printer, PageOutcome& out) {
    if (!printer.Refuse(out)) return false;
    if (printer.Connected()) {
        // No link could be made at all: nothing to talk to.
        printer.Close();
        ShowText(m_FactoryFn.GetAlertText(out.result), L"Error", MsgButtons::kOk, MsgIcon::kError);
    }
    return true;
}

bool MagStripePage::RefuseBusy(PrinterScope& printer, PageOutcome& out) {
    if (!m_FactoryFn.IsPrinterBusy(1)) return false;
    printer.Close();
    Refuse(out, L"Printer is busy.");
    return true;
}

void MagStripePage::ShowReadBack(const MagDialogData& data, const MagTrackRecord& read, PageOutcome& out) {
    OutcomeValue::Record tracks;
    for (size_t t = 0; t < 3; ++t) {
        if (!data.track[t]) continue;
        std::wstring text = ToWide(std::string(MagTrackText(read, t)));
        m_ui.SetFieldText(kMagTrackBoxes[t].readId, text);
        tracks.emplace_back(std::to_string(t + 1), std::move(text));
    }
    if (!tracks.empty()) out.Set("tracks", std::move(tracks));
}

PageOutcome MagStripePage::OnBtnEncodeTracks() {
    PageOutcome out = BeginOutcome();
    NameOperation(out, "mag.encode", TrackArguments(m_data));
    if (RefuseWhileTestRuns(out)) return FinishOutcome(std::move(out));
    ClearReadBack();
    if (!m_data.track[0] && !m_data.track[1] && !m_data.track[2]) {
        Refuse(out, L"Please select tracks for encoding.");
        return FinishOutcome(std::move(out));
    }
    return RunOnWorker(std::move(out), [this, data = m_data](PageOutcome& o) { EncodeJob(data, o); });
}

void MagStripePage::EncodeJob(const MagDialogData& data, PageOutcome& out) {
    std::array<std::wstring, 3> texts;
    if (!CheckTrackData(data, texts, out)) return;
    MagTrackRecord written{};
    written.byCoercivity = data.coercivity == kMagHighCo ? kMagCoercivityHigh : 0;
    for (size_t t = 0; t < 3; ++t) {
        if (!data.track[t]) continue;
        // Within the rules every character is one byte and every track fits the record.
        const std::string text = ToNarrow(texts[t]);
        const size_t length = std::min(text.size(), kMagTrackMaxData);
        std::copy_n(text.begin(), length, written.byTrack[t]);
        written.byLength[t] = static_cast<uint8_t>(length);
        written.byFlag |= kMagTrackBit[t];
    }
    PrinterScope printer(*this);
    if (OpenFailed(printer, out)) return;
    m_ui.EnableControls(false);
    if (RefuseBusy(printer, out)) return;

    CHlxCmd& cmd = *m_FactoryFn.Cmd();
    MagTrackRecord read{};
    read.byFlag = written.byFlag;
    Result result = kErrCancelled;
    {
        MagTaskJournal journal(m_FactoryFn, "magnetic encode");
        // A stop before the write, or between the write and the read-back, finds every task
        // closed: the card stays in the printer, as after any encode.
        if (!StopRequested()) result = cmd.WriteTrack(&written);
        if (result == kOk) result = StopRequested() ? kErrCancelled : cmd.ReadTrack(&read, nullptr);
        journal.Settle(result);
    }
    printer.Close();

    ShowReadBack(data, read, out);
    if (result == kOk) {
        for (size_t t = 0; t < 3; ++t)
            if (data.track[t] && MagTrackText(written, t) != MagTrackText(read, t)) result = status::kMagEncodeFailed;
    }
    out.result = result;
    if (result == kOk) ShowMessage(L"Encode tracks successfully.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    else ShowText(m_FactoryFn.GetAlertText(result), L"Error", MsgButtons::kOk, MsgIcon::kError);
}

PageOutcome MagStripePage::OnBtnReadTracks() {
    PageOutcome out = BeginOutcome();
    NameOperation(out, "mag.read", TrackArguments(m_data));
    if (RefuseWhileTestRuns(out)) return FinishOutcome(std::move(out));
    ClearReadBack();
    if (!m_data.track[0] && !m_data.track[1] && !m_data.track[2]) {
        Refuse(out, L"Please select tracks for reading.");
        return FinishOutcome(std::move(out));
    }
    return RunOnWorker(std::move(out), [this, data = m_data](PageOutcome& o) { ReadJob(data, o); });
}

void MagStripePage::ReadJob(const MagDialogData& data, PageOutcome& out) {
    PrinterScope printer(*this);
    if (OpenFailed(printer, out) || RefuseBusy(printer, out)) return;
    MagTrackRecord read{};
    for (size_t t = 0; t < 3; ++t)
        if (data.track[t]) read.byFlag |= kMagTrackBit[t];
    {
        MagTaskJournal journal(m_FactoryFn, "magnetic read");
        out.result = StopRequested() ? kErrCancelled : m_FactoryFn.Cmd()->ReadTrack(&read, nullptr);
        journal.Settle(out.result);
    }
    ShowReadBack(data, read, out);
    printer.Close();
    if (out.result != kOk) ShowText(m_FactoryFn.GetAlertText(out.result), L"Error", MsgButtons::kOk, MsgIcon::kError);
}

PageOutcome MagStripePage::OnBtnEjectCard() {
    PageOutcome out = BeginOutcome();
    NameOperation(out, "mag.eject");
    if (RefuseWhileTestRuns(out)) return FinishOutcome(std::move(out));
    PrinterScope printer(*this);
    if (OpenFailed(printer, out) || RefuseBusy(printer, out)) return FinishOutcome(std::move(out));
    m_ui.EnableControls(false);
    CHlxCmd& cmd = *m_FactoryFn.Cmd();
    out.result = cmd.DoCommand(cmd::MoveCard(cmd::kCardEject));
    // The card takes a moment to leave; a printer that stays busy beyond the common limit
    // is left to the next operation rather than holding the page for ever.
    Clock& clock = CurrentClock();
    const uint64_t start = clock.Now();
    for (int poll = 1;; ++poll) {
        const bool busy = cmd.IsBusy(1);
        DebugPrint("OnBtnEncodeTracks(), IsBusy(%d),\n", poll);
        if (!busy || clock.Now() - start >= kBusyWaitLimitMs) break;
        clock.Sleep(kEjectPollMs);
    }
    printer.Close();
    m_ui.EnableControls(true);
    return FinishOutcome(std::move(out));
}

// --- Batch test ----------------------------------------------------------------------------

// A batch as it runs; its figures become the outcome's values at its end.
struct MagStripePage::BatchRun {
    int count = 0;         // cards asked for
    bool judged = false;   // ran to the summary
    int divisor = 0;       // cards the rates are divided by
    bool stopped = false;  // Stop ended the loop
    uint32_t seed = 0;
    MagRunStats stats;
    OutcomeValue::List cards;
    std::string serviceLogPath;

    void SetValues(PageOutcome& out) const {
        const std::wstring verdict = judged && stats.pass ? L"PASS" : L"FAIL";
        out.Set("verdict", verdict, ValueShow::kJsonOnly);
        out.Set("w1", stats.w1, ValueShow::kJsonOnly);
        out.Set("w2", stats.w2, ValueShow::kJsonOnly);
        out.Set("ng", stats.ng, ValueShow::kJsonOnly);
        out.Set("ok1", stats.ok1, ValueShow::kJsonOnly);
        out.Set("ok2", stats.ok2, ValueShow::kJsonOnly);
        out.Set("cards_counted", divisor, ValueShow::kJsonOnly);
        out.Set("stopped", stopped, ValueShow::kJsonOnly);
        out.Set("seed", seed, ValueShow::kJsonOnly);
        out.Set("cards", cards, ValueShow::kJsonOnly);
        out.Set("service_log", OutcomeValue::Utf8(serviceLogPath), ValueShow::kJsonOnly);
        // The lines the command line's text ends with, below the page's own result lines.
        out.Set("Verdict", verdict, ValueShow::kTextOnly);
        if (!serviceLogPath.empty()) out.Set("Service log", OutcomeValue::Utf8(serviceLogPath), ValueShow::kTextOnly);
        out.Set("Seed", seed, ValueShow::kTextOnly);
    }
};

PageOutcome MagStripePage::OnBtnStart() {
    PageOutcome out = BeginOutcome();
    if (RefuseWhileTestRuns(out)) return FinishOutcome(std::move(out));
    const int coercivity = m_data.coercivity == kMagLowCo ? kMagLowCo : kMagHighCo;
    const int count = std::clamp(m_data.batchCount, kMagBatchMin, kMagBatchMax);
    const uint32_t seed = m_nextSeed ? *m_nextSeed : std::random_device{}();
    NameOperation(out, "mag.batch",
                  {{"coercivity", coercivity == kMagHighCo ? L"high" : L"low"}, {"cards", count}, {"seed", seed}});
    m_nJobModel = 0;
    m_ResultBlock = {};
    {
        PrinterScope printer(*this);
        if (!printer.Connected()) {
            printer.Refuse(out);
            return FinishOutcome(std::move(out));
        }
        // A printer that is there but did not open still gets its card prompt: each card's
        // open asks Retry or Cancel.
        m_nJobModel = m_FactoryFn.m_nModelSN;
        // The serial the page read as it opened the printer (for the history) is not asked twice.
        m_ResultBlock.printerSerial = OpenedPrinter().serial;
        if (m_ResultBlock.printerSerial.empty()) m_FactoryFn.GetSerialNumber(m_ResultBlock.printerSerial);
    }
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        auto kept = KeptStats().find(m_ResultBlock.printerSerial);
        if (kept != KeptStats().end()) m_ResultBlock.mag = kept->second;
    }

    m_ui.SetFieldText(kMagResultBoxId, L"");
    m_bBatchRunning = true;
    m_ui.SetProgress(0, count);
    return RunOnWorker(std::move(out), [this, coercivity, count, seed](PageOutcome& o) {
        BatchJob(coercivity, count, seed, o);
        m_bBatchRunning = false;
    });
}

void MagStripePage::OnBtnStop() {
    m_bBatchRunning = false;
    RequestStop();
}

bool MagStripePage::OpenForCard(std::optional<PrinterScope>& printer) {
    for (;;) {
        printer.emplace(*this, nullptr);
        if (printer->Opened()) return true;
        std::wstring text = Tr(L"Printer is not connected!") + L"\n\n" + Tr(L"Please connect printer.");
        if (ShowText(text, L"Error", MsgButtons::kRetryCancel, MsgIcon::kError) != MsgAnswer::kRetry) return false;
    }
}

void MagStripePage::RecoverCard() {
    std::optional<PrinterScope> printer;
    if (!OpenForCard(printer)) return;
    int32_t position = 0;
    m_FactoryFn.GetCardPosition(&position);
    if (position != 0) m_FactoryFn.MoveCard(cmd::kCardEject);
    m_FactoryFn.ClearCardError();
}

void MagStripePage::BatchJob(int coercivity, int count, uint32_t seed, PageOutcome& out) {
    BatchRun run;
    run.count = count;
    run.seed = seed;
    const bool oneCard = TestsOneCard(m_nJobModel);
    const bool high = coercivity == kMagHighCo;

    std::wstring prompt = oneCard
                              ? Tr(high ? L"Please put one Hi-Co card." : L"Please put one Lo-Co card.")
                              : FillTemplate(Tr(high ? L"Please put %d Hi-Co cards." : L"Please put %d Lo-Co cards."),
                                             {TemplateNumber(count)});
    if (ShowText(prompt, L"Notice", MsgButtons::kOkCancel, MsgIcon::kInformation) != MsgAnswer::kOk) {
        out.result = kErrCancelled;
        run.SetValues(out);
        return;
    }
    AppendLogText(L"[" + Tr(CoercivityName(coercivity)) + L"] ++++++++++++++++++\n", LineStyle::kPlain);
    m_FactoryFn.OpenServiceLog(m_ResultBlock.printerSerial);
    // Only a service log that was written is named: its seed is what reruns a failing batch.
    if (!m_FactoryFn.ServiceLogFailure()) run.serviceLogPath = m_FactoryFn.ServiceLogPath();
    m_FactoryFn.WriteServiceLog(L"[%ls] {%ls} (%ls) ++++++++++++++++++\n", CoercivityName(coercivity), L"", L"");
    // The seed repeats this batch's data.
    AppendLogText(Tr(L"Test data seed:") + L" " + std::to_wstring(seed) + L"\n", LineStyle::kPlain);

    std::mt19937 rng(seed);
    MagRunStats& stats = run.stats;
    int n = count;
    int ngRun = 0;
    // From the first card's tasks to the last one's (see MagTaskJournal).
    std::optional<MagTaskJournal> journal;
    Result lastEncode = kOk;
    for (int k = 1; k <= count; ++k) {
        if (!m_bBatchRunning || StopRequested()) {
            n = k - 1;
            run.stopped = true;
            break;
        }
        const MagTestData data = GenerateMagTestData(rng);
        const uint8_t mask = kMagAllTracks;
        BatchCard card;
        card.card = k;
        std::optional<PrinterScope> printer;
        bool summaryNow = false;
        for (;;) {
            if (!OpenForCard(printer)) {
                summaryNow = true;
                break;
            }
            if (!journal) journal.emplace(m_FactoryFn, "magnetic batch");
            uint8_t r1 = 0, r2 = 0;
            Result result = m_FactoryFn.DoEncodeMagTrack(&mask, coercivity, data.track[0].c_str(),
                                                         data.track[1].c_str(), data.track[2].c_str(), &r1, &r2);
            lastEncode = result;
            if (result == kOk || result == status::kMagEncodeFailed) {
                card.marks = FailureMarks(r1);
                if (result == kOk) {
                    card.grade = CardGrade::kW1;
                } else {
                    result = m_FactoryFn.DoEncodeMagTrack(&mask, coercivity, data.track[0].c_str(),
                                                          data.track[1].c_str(), data.track[2].c_str(), &r1, &r2);
                    lastEncode = result;
                    if (result == kOk || result == status::kMagEncodeFailed) card.marks += FailureMarks(r2);
                    card.grade = result == kOk ? CardGrade::kW2 : CardGrade::kNG;
                }
                card.result = result;
                break;
            }
            // Another error: recover the printer, then the technician chooses.
            printer->Close();
            MsgAnswer answer =
                ShowText(m_FactoryFn.GetAlertText(result), L"Error", MsgButtons::kRetryCancel, MsgIcon::kError);
            RecoverCard();
            if (answer == MsgAnswer::kRetry) continue;
            const std::wstring label = CardLabel(k);
            OutputResult(label, result);
            m_FactoryFn.WriteServiceLog(L"%ls => %ls (Error = 0x%08X)\n", label.c_str(), L"X", result);
            m_FactoryFn.CloseServiceLog();
            if (journal) journal->Settle(lastEncode);
            card.result = result;
            card.grade = CardGrade::kError;
            run.cards.push_back(card.Row());
            out.result = result;
            run.SetValues(out);
            return;
        }
        if (summaryNow) break;

        const std::wstring label = CardLabel(k) + L" " + card.marks;
        OutputResult(label, card.result);
        m_FactoryFn.WriteServiceLog(L"%ls => %ls\n", label.c_str(), card.result == kOk ? L"O" : L"X");
        if (card.result != kOk && card.result != status::kMagEncodeFailed) m_FactoryFn.ClearCardError();
        printer->Close();
        if (!oneCard) MoveCardWithRetry(card.result == kOk ? kCardPositionEject : kCardPositionFallback);
        run.cards.push_back(card.Row());

        switch (card.grade) {
        case CardGrade::kW1:
            ++stats.w1;
            ngRun = 0;
            break;
        case CardGrade::kW2:
            ++stats.w2;
            ngRun = 0;
            break;
        default:
            ++stats.ng;
            ++ngRun;
            break;
        }
        m_ui.SetProgress(k, count);
        if (ngRun >= kMagNgRunLimit) break;
    }
    if (journal) journal->Settle(lastEncode);
    run.divisor = n;
    Summary(coercivity, run);
    // A stopped batch is judged over the cards done, and still did not run its course.
    out.result = run.stopped ? kErrCancelled : stats.pass ? kOk : status::kMagEncodeFailed;
    run.SetValues(out);
}

std::optional<MagRunStats> MagStripePage::LatestBatchInHistory(int coercivity) {
    if (!OutcomesRecorded() || m_ResultBlock.printerSerial.empty()) return std::nullopt;
    const std::wstring wanted = coercivity == kMagHighCo ? L"high" : L"low";
    const HistoryRead history = ReadPrinterHistory(m_ResultBlock.printerSerial);
    for (auto it = history.records.rbegin(); it != history.records.rend(); ++it) {
        const HistoryRecord& r = *it;
        // A batch cancelled before its first card was never judged.
        if (r.operation != "mag.batch" || r.Text("coercivity") != wanted || r.Number("cards_counted").value_or(0) <= 0)
            continue;
        MagRunStats s;
        s.w1 = static_cast<int32_t>(r.Number("w1").value_or(0));
        s.w2 = static_cast<int32_t>(r.Number("w2").value_or(0));
        s.ng = static_cast<int32_t>(r.Number("ng").value_or(0));
        s.ok1 = static_cast<float>(r.Number("ok1").value_or(0));
        s.ok2 = static_cast<float>(r.Number("ok2").value_or(0));
        s.pass = r.Text("verdict") == L"PASS";
        s.tested = true;
        return s;
    }
    return std::nullopt;
}

void MagStripePage::Summary(int coercivity, BatchRun& run) {
    if (TestsOneCard(m_nJobModel)) MoveCardWithRetry(kCardPositionEject);
    MagRunStats& stats = run.stats;
    const int n = run.divisor;
    if (n > 0) {
        stats.ok1 = static_cast<float>(stats.w1) / static_cast<float>(n);
        stats.ok2 = static_cast<float>(stats.w1 + stats.w2) / static_cast<float>(n);
    }
    // The stored 32-bit rates against the 64-bit limits: 19 of 20 is just below 0.95.
    stats.pass = n > 0 && stats.ok1 >= 0.95 && stats.ok2 >= 0.99;
    stats.tested = true;

    if (run.stopped)
        AppendLogText(FillTemplate(Tr(L"Batch test stopped after %d of %d cards."),
                                   {TemplateNumber(n), TemplateNumber(run.count)}) +
                          L"\n",
                      LineStyle::kPlain);
    AppendLogText(Tr(L"Test magnetic stripe card"), LineStyle::kPlain);
    AppendLogText(Tr(L" => "), LineStyle::kPlain);
    AppendLogText(stats.pass ? L"O" : L"X", stats.pass ? LineStyle::kPass : LineStyle::kFail);
    AppendLogText(ToWide(Format(" [W1 = %d, W2 = %d, NG = %d] [OK1 = %.1f%%, OK2 = %.1f%%]", stats.w1, stats.w2,
                                stats.ng, stats.ok1 * 100.0, stats.ok2 * 100.0)),
                  LineStyle::kPlain);

    m_ResultBlock.mag[coercivity] = stats;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        KeptStats()[m_ResultBlock.printerSerial] = m_ResultBlock.mag;
    }

    m_FactoryFn.WriteServiceLog(L"\n");
    if (coercivity == kMagHighCo) {
        for (int c : {kMagLowCo, kMagHighCo}) {
            // A coercivity not tested in this run: this printer's latest batch of it in the history.
            MagRunStats s = m_ResultBlock.mag[c];
            if (!s.tested) s = LatestBatchInHistory(c).value_or(s);
            m_FactoryFn.WriteServiceLog(L"[%ls] W1 = %d, W2 = %d, NG = %d. [OK1 = %.1f%%, OK2 = %.1f%%]\n",
                                        CoercivityName(c), s.w1, s.w2, s.ng, s.ok1 * 100.0, s.ok2 * 100.0);
            // Never tested is no failure: the customer reads "not tested", not "FAIL".
            m_FactoryFn.WriteServiceLog(L"[Result] %ls. Success rate = %.1f%%\n",
                                        !s.tested ? L"not tested"
                                        : s.pass  ? L"PASS"
                                                  : L"FAIL",
                                        s.ok2 * 100.0);
        }
    }
    m_FactoryFn.CloseServiceLog();
    run.judged = true;
}

}  // namespace halvex
