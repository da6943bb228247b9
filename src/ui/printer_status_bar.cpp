/*
 * Keeps the list of attached printers and shows the working one with its status. Two timers and a
 * watch thread drive it: changes of the list go through Relist, readings through PollStatus, and
 * both end in Show. FindWorkingPrinter picks the working printer from m_printers and
 * m_chosenSerial, and m_workingKey remembers which one was last announced, so
 * WorkingPrinterChanged is emitted only when that key changes. Everything but the wait for device
 * changes runs on the window's thread, so the members need no lock.
 */
#include "ui/printer_status_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMetaObject>

#include "localization/language_table.h"
#include "pages/printer_roster.h"
#include "platform/device_watch.h"
#include "ui/dlg_common.h"
#include "ui/page_tab_ctrl.h"

namespace halvex {

namespace {

// The colour and English name of each state.
struct StateLook {
    LiveState state;
    const wchar_t* name;
    const char* colour;
};
constexpr StateLook kStateLooks[] = {
    {LiveState::kReady, L"Ready", "#1e8e3e"},
    {LiveState::kBusy, L"Busy", "#1a73e8"},
    {LiveState::kAttention, L"Needs attention", "#e8710a"},
    {LiveState::kNotConnected, L"Not connected", "#80868b"},
};

const StateLook& LookOf(LiveState state) {
    for (const StateLook& look : kStateLooks)
        if (look.state == state) return look;
    // The fallback counts on kNotConnected staying the fourth entry of the table.
    return kStateLooks[3];
}

QString PrinterText(const AttachedPrinter& p) { return QString::fromStdString(p.modelName + "  " + p.serial); }

}  // namespace

CPrinterStatusBar::CPrinterStatusBar(QWidget* parent, CPageTabCtrl* tabs, LanguageTable& table,
                                     std::function<bool()> busy)
    : QWidget(parent), m_tabs(tabs), m_table(table), m_busy(std::move(busy)), m_probe(&table) {
    setObjectName(QStringLiteral("statusBar"));
    m_printer = new QLabel(this);
    m_printer->setObjectName(QStringLiteral("statusPrinter"));
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("statusChoice"));
    m_choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_choice->hide();
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("statusState"));
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setMinimumWidth(120);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("statusText"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_printer);
    layout->addWidget(m_choice);
    layout->addSpacing(12);
    layout->addWidget(m_state);
    layout->addWidget(m_text, 1);

    // activated comes from the user's choice alone, so the refilling in FillChoice does not come
    // back here as a choice.
    connect(m_choice, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { ChoosePrinter(m_choice->itemData(index).toString().toStdWString()); });
    connect(&m_pollTimer, &QTimer::timeout, this, &CPrinterStatusBar::PollStatus);
    connect(&m_relistTimer, &QTimer::timeout, this, &CPrinterStatusBar::Relist);
    m_pollTimer.start(kStatusPollMs);
    m_relistTimer.start(static_cast<int>(kRosterRelistMs));

    m_printers = ListAttachedPrinters();
    // Set before the first Relist, so the printer found at start-up is not announced as a change.
    m_workingKey = WorkingKey();
    FillChoice();
    // The first reading as soon as the window runs (on its thread, so never inside another
    // page's start-up read).
    QTimer::singleShot(0, this, &CPrinterStatusBar::PollStatus);
    // The thread touches no widget: it queues Relist to the window's thread. It looks at
    // m_stopWatch between waits, so the destructor's join lasts no longer than the wait under way.
    m_watchThread = std::thread([this] {
        std::unique_ptr<DeviceWatch> watch = OpenDeviceWatch();
        while (!m_stopWatch)
            if (watch->WaitForChange(100) && !m_stopWatch)
                QMetaObject::invokeMethod(
                    this, [this] { Relist(); }, Qt::QueuedConnection);
    });
}

CPrinterStatusBar::~CPrinterStatusBar() {
    m_stopWatch = true;
    // Joined before the members go: the thread still reads m_stopWatch, and destroying a joinable
    // std::thread ends the program.
    if (m_watchThread.joinable()) m_watchThread.join();
}

QString CPrinterStatusBar::Text(const wchar_t* english) const {
    return QString::fromStdWString(m_table.TranslateText(english));
}

// Path and instance together, "path|instance": a printer that comes back under another path counts
// as a change even with the same serial.
std::string CPrinterStatusBar::WorkingKey() const {
    const AttachedPrinter* p = FindWorkingPrinter(m_printers, m_chosenSerial);
    return p ? p->devicePath + "|" + p->instanceId : std::string();
}

bool CPrinterStatusBar::OperationUnderWay() const {
    // A page's operation on the window's thread holds it until it ends, but for its boxes,
    // whose event loop would let a reading in between its commands.
    // (The main window itself runs modal.)
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window()) return true;
    if (m_busy && m_busy()) return true;
    // A page's worker leaves this thread's event loop running, so the timers go on firing and the
    // pages have to be asked.
    for (int i = 0; i < m_tabs->PageCount(); ++i)
        if (m_tabs->Page(i)->Base().IsWorkerRunning()) return true;
    return false;
}

void CPrinterStatusBar::Relist() {
    std::vector<AttachedPrinter> now = ListAttachedPrinters();
    if (now == m_printers) return;
    m_printers = std::move(now);
    // Refilled before the keys are compared: a second printer plugged in changes the drop-down
    // though the working printer stays the same.
    FillChoice();
    const std::string key = WorkingKey();
    if (key == m_workingKey) return;
    m_workingKey = key;
    if (key.empty()) {
        // Taken away: no need to ask anything.
        if (std::optional<LiveStatus> gone = m_probe.Probe(nullptr)) Show(*gone);
    } else {
        PollStatus();
    }
    emit WorkingPrinterChanged();
}

void CPrinterStatusBar::PollStatus() {
    if (OperationUnderWay()) return;
    const AttachedPrinter* working = FindWorkingPrinter(m_printers, m_chosenSerial);
    // When the probe gives nothing, the last status stays on show.
    if (std::optional<LiveStatus> status = m_probe.Probe(working)) Show(*status);
}

void CPrinterStatusBar::ChoosePrinter(const std::wstring& serial) {
    // A running operation keeps its printer: the choice waits until it has ended.
    if (OperationUnderWay()) {
        // The drop-down already stands on the refused entry; refilling puts it back on the working
        // printer.
        FillChoice();
        return;
    }
    m_chosenSerial = serial;
    // The pages hold their own copy of the serial, so all of them are set before
    // WorkingPrinterChanged is emitted.
    for (int i = 0; i < m_tabs->PageCount(); ++i) m_tabs->Page(i)->Base().m_strSerial = serial;
    FillChoice();
    const std::string key = WorkingKey();
    // Choosing the printer already in use ends here: its serial is now fixed, but there is nothing
    // to read or announce.
    if (key == m_workingKey) return;
    m_workingKey = key;
    PollStatus();
    emit WorkingPrinterChanged();
}

void CPrinterStatusBar::FillChoice() {
    const AttachedPrinter* working = FindWorkingPrinter(m_printers, m_chosenSerial);
    m_printer->setText(working ? PrinterText(*working) : Text(L"No printer"));
    // The drop-down stands in for the printer's name when there is a choice to make.
    const bool choice = m_printers.size() > 1;
    m_printer->setVisible(!choice);
    m_choice->setVisible(choice);
    m_choice->clear();
    for (const AttachedPrinter& p : m_printers) {
        m_choice->addItem(PrinterText(p), QString::fromStdString(p.serial));
        // The index is that of the entry just added: after the third addItem count() is 3 and the
        // index 2.
        if (working && p == *working) m_choice->setCurrentIndex(m_choice->count() - 1);
    }
}

void CPrinterStatusBar::Show(const LiveStatus& status) {
    const StateLook& look = LookOf(status.State());
    m_state->setText(Text(look.name));
    m_state->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; border-radius: 3px; padding: 1px 6px; }")
            .arg(QLatin1String(look.colour)));
    m_text->setText(QString::fromStdWString(status.text));
    // Stored before the signal, so a listener that calls Shown() gets this status.
    m_shown = status;
    emit StatusShown();
}

}  // namespace halvex
