#pragma once
// CPrinterStatusBar: the strip at the foot of the main window that shows the printer the pages
// work with (model and serial), its status text and a coloured state, and offers a drop-down
// of the printers when more than one is attached. It lists the printers again as soon as the
// device watch sees a change (and once a second all the same), and reads the working printer's
// status every two seconds while no page operation runs: never between an operation's
// commands, never waiting for a printer lock another exchange holds.
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pages/live_status.h"

class QComboBox;

namespace halvex {

class CPageTabCtrl;
class LanguageTable;

class CPrinterStatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kStatusPollMs = 2000;

    // Works for the pages of tabs; busy() tells of another operation of the window that is
    // under way (the settings menu's job).
    CPrinterStatusBar(QWidget* parent, CPageTabCtrl* tabs, LanguageTable& table, std::function<bool()> busy);
    ~CPrinterStatusBar() override;

    // Lists the printers now and, when the working printer changed or the status is due,
    // reads its status.
    void Relist();
    // Reads the working printer's status now, unless an operation runs or the printer lock is
    // held (then the round is skipped).
    void PollStatus();
    // Makes the printer of serial the one every page works with (as --serial does); refused
    // while an operation runs.
    void ChoosePrinter(const std::wstring& serial);

    const std::vector<AttachedPrinter>& Printers() const { return m_printers; }
    const std::wstring& ChosenSerial() const { return m_chosenSerial; }
    bool HasWorkingPrinter() const { return !m_workingKey.empty(); }
    // The state shown, nothing before the first reading.
    const std::optional<LiveStatus>& Shown() const { return m_shown; }
    // Whether a page operation runs (or a box of one is open): no status is read then.
    bool OperationUnderWay() const;

signals:
    // The working printer changed (another one chosen, plugged in or taken away).
    void WorkingPrinterChanged();
    // A status was shown.
    void StatusShown();

private:
    void Show(const LiveStatus& status);
    void FillChoice();
    QString Text(const wchar_t* english) const;
    // The identity of the working printer now ("" when none is attached).
    std::string WorkingKey() const;

    CPageTabCtrl* m_tabs;
    LanguageTable& m_table;
    std::function<bool()> m_busy;
    LiveStatusProbe m_probe;
    QLabel* m_printer = nullptr;
    QComboBox* m_choice = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_text = nullptr;
    QTimer m_pollTimer;
    QTimer m_relistTimer;
    std::vector<AttachedPrinter> m_printers;
    std::wstring m_chosenSerial;
    std::string m_workingKey;
    std::optional<LiveStatus> m_shown;
    // The device watch runs on a thread of its own and only asks the window to list again.
    std::atomic<bool> m_stopWatch{false};
    std::thread m_watchThread;
};

}  // namespace halvex
