#pragma once
// What every page has in common, without a window: its own language table and service
// object, the language loading, translated message boxes, the result line writer, the print
// head barcode check, the prompts that bring the printer into a required state, the card
// move with a retry, and how a page runs a long job on a worker.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "localization/language_choice.h"
#include "localization/language_table.h"
#include "pages/page_outcome.h"
#include "pages/page_ui.h"
#include "protocol/commands.h"
#include "service/factory_fn.h"

namespace halvex {

// The figures of one magnetic-stripe batch run (one coercivity).
struct MagRunStats {
    int32_t w1 = 0;  // cards that passed at the first read
    int32_t w2 = 0;  // cards that passed at the second read
    int32_t ng = 0;  // cards that failed
    float ok1 = 0;   // first-pass rate, 0 to 1
    float ok2 = 0;   // overall rate, 0 to 1
    bool pass = false;
    bool tested = false;  // a batch of this coercivity ran to its summary
};

// Results an operation keeps between its steps; cleared at the start of some operations.
struct PageResultBlock {
    std::wstring printerSerial;      // the magnetic-stripe batch: the printer it runs on
    std::array<MagRunStats, 2> mag;  // per coercivity: 0 low, 1 high
};

// Ribbon types the ribbon prompt asks for.
enum RibbonPromptType { kRibbonYmcko = 0, kRibbonK = 1, kRibbonHalfYmcKOn = 9, kRibbonYmck = 100, kRibbonNone = 255 };
// Card kinds the card prompt asks for.
enum CardPromptKind {
    kCardWhite = 0,
    kCardClean = 1,
    kCardSmart = 2,
    kCardRf = 3,
    kCardMagnetic = 4,
    kCardRewrite = 5,
    kCardPrintedRewrite = 6
};
// Card positions MoveCardWithRetry offers a retry for.
constexpr int kCardPositionEject = 1;
constexpr int kCardPositionFallback = 7;  // falls back to eject when refused

// The front end's page interface as a page sees it: every call goes through unchanged, and the
// message boxes shown are kept in order for the outcomes of the operations that showed them.
class RecordingUi : public PageUi {
public:
    explicit RecordingUi(PageUi& frontEnd) : m_frontEnd(frontEnd) {}

    MsgAnswer MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void AppendResult(const std::wstring& text, LineStyle style) override { m_frontEnd.AppendResult(text, style); }
    void SetProgress(int value, int max) override { m_frontEnd.SetProgress(value, max); }
    void EnableControls(bool enable) override { m_frontEnd.EnableControls(enable); }
    void SetFieldText(int controlId, const std::wstring& text) override { m_frontEnd.SetFieldText(controlId, text); }
    void SetListCell(int row, int column, const std::wstring& text) override {
        m_frontEnd.SetListCell(row, column, text);
    }
    void FocusField(int controlId, bool selectAll) override { m_frontEnd.FocusField(controlId, selectAll); }
    void RunWorker(std::function<void()> job, std::function<void()> done) override {
        m_frontEnd.RunWorker(std::move(job), std::move(done));
    }

    // How many boxes have been shown, and those shown since a count.
    size_t MessageCount() const;
    std::vector<OutcomeMessage> MessagesSince(size_t first) const;

private:
    PageUi& m_frontEnd;
    mutable std::mutex m_mutex;  // a worker's boxes arrive from its thread
    std::vector<OutcomeMessage> m_messages;
};

class PageBase {
public:
    explicit PageBase(PageUi& ui);
    virtual ~PageBase() = default;

    // Every operation's outcome is made here: BeginOutcome when it starts (the boxes shown from
    // then on are its messages), FinishOutcome when it ends (its messages, the text of its
    // result, and the listener, which is where a recorder of results hooks in).
    PageOutcome BeginOutcome();
    PageOutcome FinishOutcome(PageOutcome outcome);
    void SetOutcomeListener(std::function<void(const PageOutcome&)> listener) {
        m_outcomeListener = std::move(listener);
    }
    // Whether something records the page's outcomes (a history is kept).
    bool OutcomesRecorded() const { return static_cast<bool>(m_outcomeListener); }
    // The outcome of a job the page ran on its worker; valid once the worker has ended.
    const PageOutcome& WorkerOutcome() const { return m_workerOutcome; }
    // Runs job as the page's worker on out, the operation's outcome so far (its boxes count
    // from where out began), and finishes it when the job ends. Gives the finished outcome
    // when the front end ran the job at once (a console, a test); while the window's worker
    // still runs, out as it stood.
    PageOutcome RunOnWorker(PageOutcome out, std::function<void(PageOutcome&)> job);
    // One printer command as a button sends it: opens the page's printer ("Printer is not
    // connected!" with the caption "Error", nothing sent), waits while it is busy, sends, closes.
    // operation and arguments name it for the history.
    PageOutcome SendDirect(const Command& command, std::string operation = {}, OutcomeValue::Record arguments = {});

    // A control id of a handler's range that no button has: 87, nothing sent.
    PageOutcome NoSuchButton();

    // Names the operation of out for the history, with its arguments. Until its outcome is
    // finished, a printer opened is asked its serial (once) where something records outcomes.
    void NameOperation(PageOutcome& out, std::string operation, OutcomeValue::Record arguments = {});
    // The page's printer has just been opened: notes its model, and where something records
    // the outcomes, its serial number (the one asked for, or read once per printer).
    void NotePrinterOpened();
    // The printer last opened, as NotePrinterOpened noted it.
    OutcomePrinter OpenedPrinter();

    // Loads the table of language (0 detects) and hands it to the service object. The window
    // translation itself is the front end's.
    void LoadPageLanguage(LanguageId language, const wchar_t* section = nullptr);
    std::wstring Tr(const wchar_t* key) { return m_LangTable.TranslateText(key); }

    // A message box with translated text and caption.
    MsgAnswer ShowMessage(const wchar_t* textKey, const wchar_t* captionKey, MsgButtons buttons, MsgIcon icon);
    // Told the English text and the answer of every box ShowMessage showed, once answered (on
    // the thread that showed it): where a simulated printer does what the technician said was
    // done (Retry after "Please take off ribbon!").
    void SetAnswerListener(std::function<void(const std::wstring& textKey, MsgAnswer answer)> listener) {
        m_answerListener = std::move(listener);
    }
    // An already translated (or formatted) text with a translated caption.
    MsgAnswer ShowText(const std::wstring& text, const wchar_t* captionKey, MsgButtons buttons, MsgIcon icon);
    // "Printer is not connected!" with the caption "Error".
    void ShowNotConnected();

    // A line "label => O" or "label => X (alert text) extra", also written to an open service log.
    void OutputResult(const std::wstring& label, Result code, const wchar_t* extra = nullptr);
    void AppendLogText(const std::wstring& text, LineStyle style);

    // Checks a print head barcode typed into field (at most 31 characters are read). On
    // success fills m_szTphCode and m_nTphResistance; on failure shows why and puts the focus
    // on the field with its text selected.
    bool CheckPrintHeadBarcode(const std::wstring& input, int fieldId = 0);

    // Prompts that loop with Retry/Cancel until the printer is in the required state. Each
    // opens and closes the service connection; false means the user cancelled (CheckDoor and
    // CheckCard also give false when the printer could not be opened).
    bool CheckRibbon(bool putIn, int ribbonType);
    bool CheckDoor(bool close);
    bool CheckCard(bool putIn, int cardKind);
    // Moves the card; for positions 3 and 4 a failure offers Retry (which clears the card
    // error first). True when the card moved.
    bool MoveCardWithRetry(int position);

    // The worker pattern: a handler makes its checks on the page's thread, saves what its
    // worker needs (m_nJobModel), then starts the job. The operation controls are disabled
    // until the job has ended; then OnWorkerDone closes the service connection and enables
    // them again. The job opens and closes the connection itself.
    void StartWorker(std::function<void()> job);
    bool IsWorkerRunning() const { return m_workerRunning.load(); }
    // Asks a running job to end at its next safe point (between cards, between steps, before a
    // firmware task opens). Safe from a signal handler. The request lasts until the job has
    // ended, so one made while the job was being started is not lost.
    void RequestStop() { m_stopRequested = true; }
    bool StopRequested() const { return m_stopRequested.load(); }
    // After an open of the printer: tells what finishing an interrupted run's work did (a box
    // saying so in one line), keeps it for the next outcome ("recovered"), and gives it.
    PendingReport TellPendingWork();
    // Refuses an operation that must not run beside a worker: tells the technician and
    // returns true when one is running.
    bool RefuseWhileWorkerRuns();
    // Opens the service connection to the page's printer (m_strSerial), without any message.
    Result OpenUsb() { return m_FactoryFn.OpenUsbConnection(m_strSerial.empty() ? nullptr : m_strSerial.c_str()); }

    LanguageTable m_LangTable;
    CFactoryFn m_FactoryFn;
    // The printer the page opens, its operations and prompts alike: empty (the window's way)
    // for the first one attached, or its serial number (the command line's --serial).
    std::wstring m_strSerial;
    int32_t m_nJobModel = 0;         // the model a handler saved for its worker
    std::wstring m_strBarcodeInput;  // last text read from the print head barcode box
    std::wstring m_strLogStem;       // program name stem handed to SetAppInfo
    std::wstring m_strLogStem2;      // the second stem, empty
    PageResultBlock m_ResultBlock;
    std::wstring m_szTphCode;      // validated print head code: serial, "-", resistance digits
    int32_t m_nTphResistance = 0;  // print head resistance from the barcode

protected:
    virtual void OnWorkerDone();
    // A worker job ends with its outcome.
    void FinishWorkerOutcome(PageOutcome outcome) { m_workerOutcome = FinishOutcome(std::move(outcome)); }

    RecordingUi m_recorder;
    PageUi& m_ui;

private:
    std::function<void(const PageOutcome&)> m_outcomeListener;
    std::function<void(const std::wstring&, MsgAnswer)> m_answerListener;
    // The printer last opened, and how many opens the page has made.
    std::mutex m_openedMutex;
    OutcomePrinter m_opened;
    uint64_t m_opens = 0;
    bool m_identityWanted = false;  // a named operation runs
    // Serial numbers read, by the printer interface's instance id: read once, not at every open.
    std::map<std::string, std::wstring> m_serialsRead;
    PageOutcome m_workerOutcome;
    std::mutex m_recoveredMutex;     // a worker's opens tell from its thread
    OutcomeValue::List m_recovered;  // told, not yet in an outcome
    std::atomic<bool> m_workerRunning{false};
    std::atomic<bool> m_stopRequested{false};
};

}  // namespace halvex
