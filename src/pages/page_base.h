#pragma once
// What every page has in common, without a window: its own language table and service
// object, the language loading, translated message boxes, the result line writer, the print
// head barcode check, the prompts that bring the printer into a required state, the card
// move with a retry, and how a page runs a long job on a worker.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "localization/language_choice.h"
#include "localization/language_table.h"
#include "pages/page_ui.h"
#include "service/factory_fn.h"

namespace halvex {

// The figures of one magnetic-stripe batch run (one coercivity).
struct MagRunStats {
    int32_t w1 = 0;   // cards that passed at the first read
    int32_t w2 = 0;   // cards that passed at the second read
    int32_t ng = 0;   // cards that failed
    float ok1 = 0;    // first-pass rate, 0 to 1
    float ok2 = 0;    // overall rate, 0 to 1
    bool pass = false;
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
    kCardWhite = 0, kCardClean = 1, kCardSmart = 2, kCardRf = 3, kCardMagnetic = 4, kCardRewrite = 5,
    kCardPrintedRewrite = 6
};
// Card positions MoveCardWithRetry offers a retry for.
constexpr int kCardPositionEject = 1;
constexpr int kCardPositionFallback = 7;  // falls back to eject when refused

class PageBase {
public:
    explicit PageBase(PageUi& ui) : m_ui(ui) {}
    virtual ~PageBase() = default;

    // Loads the table of language (0 detects) and hands it to the service object. The window
    // translation itself is the front end's.
    void LoadPageLanguage(LanguageId language, const wchar_t* section = nullptr);
    std::wstring Tr(const wchar_t* key) { return m_LangTable.TranslateText(key); }

    // A message box with translated text and caption.
    MsgAnswer ShowMessage(const wchar_t* textKey, const wchar_t* captionKey, MsgButtons buttons, MsgIcon icon);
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
    // Asks a running job to end at its next safe point (between cards, between steps).
    void RequestStop() { m_stopRequested = true; }
    bool StopRequested() const { return m_stopRequested.load(); }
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
    int32_t m_nJobModel = 0;           // the model a handler saved for its worker
    std::wstring m_strBarcodeInput;    // last text read from the print head barcode box
    std::wstring m_strLogStem;         // program name stem handed to SetAppInfo
    std::wstring m_strLogStem2;        // the second stem, empty
    PageResultBlock m_ResultBlock;
    std::wstring m_szTphCode;          // validated print head code: serial, "-", resistance digits
    int32_t m_nTphResistance = 0;      // print head resistance from the barcode

protected:
    virtual void OnWorkerDone();

    PageUi& m_ui;

private:
    std::atomic<bool> m_workerRunning{false};
    std::atomic<bool> m_stopRequested{false};
};

}  // namespace halvex
