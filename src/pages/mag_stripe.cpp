#include "pages/mag_stripe.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <mutex>

#include "models/models.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "protocol/mag_tracks.h"
#include "protocol/status_catalogue.h"

namespace halvex {

const std::array<MagTrackBox, 3> kMagTrackBoxes = {{
    {5001, 5002, 5003, true, false, false, 76},
    {5004, 5005, 5006, false, true, true, 37},
    {5007, 5008, 5009, false, true, true, 104},
}};

namespace {

constexpr uint32_t kEjectPollMs = 300;
constexpr const char kTrack1Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t kTestDataLength[3] = {76, 37, 104};

std::wstring WFormat(const wchar_t* format, ...) {
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer, std::size(buffer), format, args);
    va_end(args);
    if (n < 0) buffer[std::size(buffer) - 1] = L'\0';
    return buffer;
}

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

}  // namespace

MagTestData GenerateMagTestData(std::mt19937& rng) {
    MagTestData data;
    for (size_t t = 0; t < 3; ++t) {
        const uint32_t alphabet = t == 0 ? 36 : 10;
        for (size_t i = 0; i < kTestDataLength[t]; ++i) data.track[t].push_back(kTrack1Alphabet[UniformIndex(rng, alphabet)]);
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
        if (failMask & kMagTrackBit[t]) marks += WFormat(L" T%d(x)", t + 1);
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

// --- Encode, Read, Eject -------------------------------------------------------------------

void MagStripePage::ClearReadBack() {
    for (const MagTrackBox& box : kMagTrackBoxes) m_ui.SetFieldText(box.readId, L"");
}

bool MagStripePage::OpenForOperation(MagTrackOutcome& outcome) {
    Result open = OpenUsb();
    if (open == kOk) return true;
    outcome.result = open;
    if (IsNotConnected(open)) {
        ShowNotConnected();
    } else {
        // No link could be made at all: nothing to talk to.
        m_FactoryFn.CloseUsbConnection();
        ShowText(m_FactoryFn.GetAlertText(open), L"Error", MsgButtons::kOk, MsgIcon::kError);
    }
    return false;
}

bool MagStripePage::RefuseBusy(MagTrackOutcome& outcome) {
    if (!m_FactoryFn.IsPrinterBusy(1)) return false;
    m_FactoryFn.CloseUsbConnection();
    outcome.refusal = L"Printer is busy.";
    ShowMessage(outcome.refusal, L"Error", MsgButtons::kOk, MsgIcon::kError);
    return true;
}

void MagStripePage::ShowReadBack(const MagDialogData& data, const std::array<std::string, 3>& read,
                                 MagTrackOutcome& outcome) {
    for (size_t t = 0; t < 3; ++t) {
        if (!data.track[t]) continue;
        outcome.readBack[t] = ToWide(read[t]);
        m_ui.SetFieldText(kMagTrackBoxes[t].readId, *outcome.readBack[t]);
    }
}

void MagStripePage::OnBtnEncodeTracks() {
    if (RefuseWhileWorkerRuns()) return;
    ClearReadBack();
    m_lastTracks = {};
    if (!m_data.track[0] && !m_data.track[1] && !m_data.track[2]) {
        m_lastTracks.refusal = L"Please select tracks for encoding.";
        ShowMessage(m_lastTracks.refusal, L"Error", MsgButtons::kOk, MsgIcon::kError);
        return;
    }
    MagDialogData data = m_data;
    StartWorker([this, data] { EncodeJob(data); });
}

void MagStripePage::EncodeJob(const MagDialogData& data) {
    MagTrackOutcome& outcome = m_lastTracks;
    MagTrackRecord written{};
    written.byCoercivity = data.coercivity == kMagHighCo ? kMagCoercivityHigh : 0;
    bool empty = false, tooLong = false;
    for (size_t t = 0; t < 3; ++t) {
        if (!data.track[t]) continue;
        std::string text = ToNarrow(data.text[t].substr(0, 256));
        empty = empty || text.empty();
        // The length field is one byte: a longer text would be uploaded cut.
        tooLong = tooLong || text.size() > kMagTrackMaxData;
        std::copy_n(text.begin(), std::min(text.size(), kMagTrackMaxData), written.byTrack[t]);
        written.byLength[t] = static_cast<uint8_t>(std::min(text.size(), kMagTrackMaxData));
        written.byFlag |= kMagTrackBit[t];
    }
    if (empty) {
        outcome.refusal = L"Please input track data.";
        ShowMessage(outcome.refusal, L"Error", MsgButtons::kOk, MsgIcon::kError);
        return;
    }
    if (tooLong) {
        outcome.result = kErrInvalidParameter;
        ShowText(m_FactoryFn.GetAlertText(kErrInvalidParameter), L"Error", MsgButtons::kOk, MsgIcon::kError);
        return;
    }
    if (!OpenForOperation(outcome)) return;
    m_ui.EnableControls(false);
    if (RefuseBusy(outcome)) return;
    outcome.ran = true;

    CHlxCmd& cmd = *m_FactoryFn.Cmd();
    MagTrackRecord read{};
    read.byFlag = written.byFlag;
    Result result = cmd.WriteTrack(&written);
    if (result == kOk) result = cmd.ReadTrack(&read, nullptr);
    m_FactoryFn.CloseUsbConnection();

    std::array<std::string, 3> readTexts;
    for (size_t t = 0; t < 3; ++t) readTexts[t] = std::string(MagTrackText(read, t));
    ShowReadBack(data, readTexts, outcome);
    if (result == kOk) {
        for (size_t t = 0; t < 3; ++t)
            if (data.track[t] && MagTrackText(written, t) != MagTrackText(read, t)) result = status::kMagEncodeFailed;
    }
    outcome.result = result;
    if (result == kOk)
        ShowMessage(L"Encode tracks successfully.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    else
        ShowText(m_FactoryFn.GetAlertText(result), L"Error", MsgButtons::kOk, MsgIcon::kError);
}

void MagStripePage::OnBtnReadTracks() {
    if (RefuseWhileWorkerRuns()) return;
    ClearReadBack();
    m_lastTracks = {};
    if (!m_data.track[0] && !m_data.track[1] && !m_data.track[2]) {
        m_lastTracks.refusal = L"Please select tracks for reading.";
        ShowMessage(m_lastTracks.refusal, L"Error", MsgButtons::kOk, MsgIcon::kError);
        return;
    }
    MagDialogData data = m_data;
    StartWorker([this, data] { ReadJob(data); });
}

void MagStripePage::ReadJob(const MagDialogData& data) {
    MagTrackOutcome& outcome = m_lastTracks;
    if (!OpenForOperation(outcome)) return;
    if (RefuseBusy(outcome)) return;
    outcome.ran = true;
    MagTrackRecord read{};
    for (size_t t = 0; t < 3; ++t)
        if (data.track[t]) read.byFlag |= kMagTrackBit[t];
    Result result = m_FactoryFn.Cmd()->ReadTrack(&read, nullptr);
    std::array<std::string, 3> readTexts;
    for (size_t t = 0; t < 3; ++t) readTexts[t] = std::string(MagTrackText(read, t));
    ShowReadBack(data, readTexts, outcome);
    m_FactoryFn.CloseUsbConnection();
    outcome.result = result;
    if (result != kOk) ShowText(m_FactoryFn.GetAlertText(result), L"Error", MsgButtons::kOk, MsgIcon::kError);
}

void MagStripePage::OnBtnEjectCard() {
    if (RefuseWhileWorkerRuns()) return;
    m_lastTracks = {};
    MagTrackOutcome& outcome = m_lastTracks;
    if (!OpenForOperation(outcome)) return;
    if (RefuseBusy(outcome)) return;
    outcome.ran = true;
    m_ui.EnableControls(false);
    CHlxCmd& cmd = *m_FactoryFn.Cmd();
    outcome.result = cmd.DoCommand(cmd::MoveCard(cmd::kCardEject));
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
    m_FactoryFn.CloseUsbConnection();
    m_ui.EnableControls(true);
}

// --- Batch test ----------------------------------------------------------------------------

void MagStripePage::OnBtnStart() {
    if (RefuseWhileWorkerRuns()) return;
    m_lastBatch = {};
    m_nJobModel = 0;
    m_ResultBlock = {};
    Result open = OpenUsb();
    if (IsNotConnected(open)) {
        ShowNotConnected();
        return;
    }
    m_nJobModel = m_FactoryFn.m_nModelSN;
    m_FactoryFn.GetSerialNumber(m_ResultBlock.printerSerial);
    m_FactoryFn.CloseUsbConnection();
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        auto kept = KeptStats().find(m_ResultBlock.printerSerial);
        if (kept != KeptStats().end()) m_ResultBlock.mag = kept->second;
    }

    const int coercivity = m_data.coercivity == kMagLowCo ? kMagLowCo : kMagHighCo;
    const int count = std::clamp(m_data.batchCount, kMagBatchMin, kMagBatchMax);
    const uint32_t seed = m_nextSeed ? *m_nextSeed : std::random_device{}();
    m_ui.SetFieldText(kMagResultBoxId, L"");
    m_bBatchRunning = true;
    m_ui.SetProgress(0, count);
    StartWorker([this, coercivity, count, seed] {
        BatchJob(coercivity, count, seed);
        m_bBatchRunning = false;
    });
}

void MagStripePage::OnBtnStop() {
    m_bBatchRunning = false;
    RequestStop();
}

bool MagStripePage::OpenForCard() {
    while (OpenUsb() != kOk) {
        std::wstring text = Tr(L"Printer is not connected!") + L"\n\n" + Tr(L"Please connect printer.");
        if (ShowText(text, L"Error", MsgButtons::kRetryCancel, MsgIcon::kError) != MsgAnswer::kRetry) return false;
    }
    return true;
}

void MagStripePage::RecoverCard() {
    if (!OpenForCard()) return;
    int32_t position = 0;
    m_FactoryFn.GetCardPosition(&position);
    if (position != 0) m_FactoryFn.MoveCard(cmd::kCardEject);
    m_FactoryFn.ClearCardError();
    m_FactoryFn.CloseUsbConnection();
}

void MagStripePage::BatchJob(int coercivity, int count, uint32_t seed) {
    MagBatchOutcome& outcome = m_lastBatch;
    outcome.coercivity = coercivity;
    outcome.count = count;
    outcome.seed = seed;
    const bool oneCard = TestsOneCard(m_nJobModel);
    const bool high = coercivity == kMagHighCo;

    std::wstring prompt = oneCard ? Tr(high ? L"Please put one Hi-Co card." : L"Please put one Lo-Co card.")
                                  : WFormat(Tr(high ? L"Please put %d Hi-Co cards." : L"Please put %d Lo-Co cards.").c_str(),
                                            count);
    if (ShowText(prompt, L"Notice", MsgButtons::kOkCancel, MsgIcon::kInformation) != MsgAnswer::kOk) {
        outcome.end = MagBatchOutcome::End::kCancelled;
        return;
    }
    AppendLogText(WFormat(L"[%ls] ++++++++++++++++++\n", Tr(CoercivityName(coercivity)).c_str()), LineStyle::kPlain);
    m_FactoryFn.OpenServiceLog(m_ResultBlock.printerSerial);
    outcome.serviceLogPath = m_FactoryFn.ServiceLogPath();
    m_FactoryFn.WriteServiceLog(L"[%ls] {%ls} (%ls) ++++++++++++++++++\n", CoercivityName(coercivity), L"", L"");
    // The seed repeats this batch's data.
    AppendLogText(WFormat(L"%ls %u\n", Tr(L"Test data seed:").c_str(), seed), LineStyle::kPlain);

    std::mt19937 rng(seed);
    MagRunStats& stats = outcome.stats;
    int n = count;
    int ngRun = 0;
    for (int k = 1; k <= count; ++k) {
        if (!m_bBatchRunning || StopRequested()) {
            n = k - 1;
            outcome.stopped = true;
            break;
        }
        const MagTestData data = GenerateMagTestData(rng);
        const uint8_t mask = kMagAllTracks;
        MagBatchCard card;
        card.card = k;
        bool summaryNow = false;
        for (;;) {
            if (!OpenForCard()) {
                summaryNow = true;
                break;
            }
            uint8_t r1 = 0, r2 = 0;
            Result result = m_FactoryFn.DoEncodeMagTrack(&mask, coercivity, data.track[0].c_str(),
                                                         data.track[1].c_str(), data.track[2].c_str(), &r1, &r2);
            if (result == kOk || result == status::kMagEncodeFailed) {
                card.marks = FailureMarks(r1);
                if (result == kOk) {
                    card.grade = MagCardGrade::kW1;
                } else {
                    result = m_FactoryFn.DoEncodeMagTrack(&mask, coercivity, data.track[0].c_str(),
                                                          data.track[1].c_str(), data.track[2].c_str(), &r1, &r2);
                    if (result == kOk || result == status::kMagEncodeFailed) card.marks += FailureMarks(r2);
                    card.grade = result == kOk ? MagCardGrade::kW2 : MagCardGrade::kNG;
                }
                card.result = result;
                break;
            }
            // Another error: recover the printer, then the technician chooses.
            m_FactoryFn.CloseUsbConnection();
            MsgAnswer answer = ShowText(m_FactoryFn.GetAlertText(result), L"Error", MsgButtons::kRetryCancel,
                                        MsgIcon::kError);
            RecoverCard();
            if (answer == MsgAnswer::kRetry) continue;
            std::wstring label = WFormat(L"[%02d]", k);
            OutputResult(label, result);
            m_FactoryFn.WriteServiceLog(L"%ls => %ls (Error = 0x%08X)\n", label.c_str(), L"X", result);
            m_FactoryFn.CloseServiceLog();
            card.result = result;
            card.grade = MagCardGrade::kError;
            outcome.cards.push_back(card);
            outcome.error = result;
            outcome.end = MagBatchOutcome::End::kAborted;
            return;
        }
        if (summaryNow) break;

        std::wstring label = WFormat(L"[%02d] %ls", k, card.marks.c_str());
        OutputResult(label, card.result);
        m_FactoryFn.WriteServiceLog(L"%ls => %ls\n", label.c_str(), card.result == kOk ? L"O" : L"X");
        if (card.result != kOk && card.result != status::kMagEncodeFailed) m_FactoryFn.ClearCardError();
        m_FactoryFn.CloseUsbConnection();
        if (!oneCard) MoveCardWithRetry(card.result == kOk ? kCardPositionEject : kCardPositionFallback);
        outcome.cards.push_back(card);

        switch (card.grade) {
        case MagCardGrade::kW1: ++stats.w1; ngRun = 0; break;
        case MagCardGrade::kW2: ++stats.w2; ngRun = 0; break;
        default: ++stats.ng; ++ngRun; break;
        }
        m_ui.SetProgress(k, count);
        if (ngRun >= kMagNgRunLimit) break;
    }
    Summary(coercivity, n, outcome);
}

void MagStripePage::Summary(int coercivity, int n, MagBatchOutcome& outcome) {
    if (TestsOneCard(m_nJobModel)) MoveCardWithRetry(kCardPositionEject);
    MagRunStats& stats = outcome.stats;
    outcome.divisor = n;
    if (n > 0) {
        stats.ok1 = static_cast<float>(stats.w1) / static_cast<float>(n);
        stats.ok2 = static_cast<float>(stats.w1 + stats.w2) / static_cast<float>(n);
    }
    // The stored 32-bit rates against the 64-bit limits: 19 of 20 is just below 0.95.
    stats.pass = n > 0 && stats.ok1 >= 0.95 && stats.ok2 >= 0.99;

    AppendLogText(Tr(L"Test magnetic stripe card"), LineStyle::kPlain);
    AppendLogText(Tr(L" => "), LineStyle::kPlain);
    AppendLogText(stats.pass ? L"O" : L"X", stats.pass ? LineStyle::kPass : LineStyle::kFail);
    AppendLogText(WFormat(L" [W1 = %d, W2 = %d, NG = %d] [OK1 = %.1f%%, OK2 = %.1f%%]", stats.w1, stats.w2, stats.ng,
                          stats.ok1 * 100.0, stats.ok2 * 100.0),
                  LineStyle::kPlain);

    m_ResultBlock.mag[coercivity] = stats;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        KeptStats()[m_ResultBlock.printerSerial] = m_ResultBlock.mag;
    }

    m_FactoryFn.WriteServiceLog(L"\n");
    if (coercivity == kMagHighCo) {
        for (int c : {kMagLowCo, kMagHighCo}) {
            const MagRunStats& s = m_ResultBlock.mag[c];
            m_FactoryFn.WriteServiceLog(L"[%ls] W1 = %d, W2 = %d, NG = %d. [OK1 = %.1f%%, OK2 = %.1f%%]\n",
                                        CoercivityName(c), s.w1, s.w2, s.ng, s.ok1 * 100.0, s.ok2 * 100.0);
            m_FactoryFn.WriteServiceLog(L"[Result] %ls. Success rate = %.1f%%\n", s.pass ? L"PASS" : L"FAIL",
                                        s.ok2 * 100.0);
        }
    }
    m_FactoryFn.CloseServiceLog();
    outcome.end = MagBatchOutcome::End::kSummary;
}

}  // namespace halvex
