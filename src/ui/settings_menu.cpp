/*
 * Runs the save, compare and restore commands of the printer settings menu. OnItem asks for a
 * file, and Start hands the operation to the page's worker and keeps a follow-up in m_next; the
 * worker-done listener then calls that follow-up on the window's thread, where it reads
 * WorkerOutcome and LastReport and shows the result. Restore passes through this path twice: a dry
 * run whose plan the technician accepts, then the real write. One operation runs at a time, since
 * m_next holds a single follow-up.
 */
#include "ui/settings_menu.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>

#include "localization/text_template.h"
#include "platform/text.h"
#include "ui/dlg_common.h"
#include "ui/dlg_settings_table.h"
#include "ui/fix_tool_globals.h"
#include "ui/window_translation.h"

namespace halvex {

namespace {

using namespace settings_id;
using Operation = PrinterSettingsPage::Operation;

// text is the translation key for both the menu entry and the title of its file dialog; id is
// stored as the action's data and leads OnItem back to the entry.
const struct {
    int id;
    const wchar_t* text;
} kItems[] = {
    {kSaveItem, L"Save…"},
    {kCompareItem, L"Compare with file…"},
    {kRestoreItem, L"Restore from file…"},
};

QString QText(const std::wstring& text) { return QString::fromStdWString(text); }

// The names ("positions 1") of a list of rows of an outcome, or "-" for none.
std::wstring NamesOf(const PageOutcome& outcome, std::string_view key) {
    // Fields are taken by position: the first is the group, the second the item. Rows {positions,
    // 1} and {positions, 2} give "positions 1, positions 2"; a row with fewer than two fields, or
    // with one that is not a wide string, is left out.
    std::wstring names;
    const OutcomeValue* value = outcome.Find(key);
    const OutcomeValue::List* rows = value ? value->As<OutcomeValue::List>() : nullptr;
    for (const OutcomeValue& row : rows ? *rows : OutcomeValue::List{}) {
        const OutcomeValue::Record* record = row.As<OutcomeValue::Record>();
        if (!record || record->size() < 2) continue;
        const std::wstring* group = (*record)[0].second.As<std::wstring>();
        const std::wstring* item = (*record)[1].second.As<std::wstring>();
        if (group && item) names += (names.empty() ? L"" : L", ") + *group + L" " + *item;
    }
    return names.empty() ? L"-" : names;
}

bool HasRows(const PageOutcome& outcome, std::string_view key) {
    const OutcomeValue* value = outcome.Find(key);
    const OutcomeValue::List* rows = value ? value->As<OutcomeValue::List>() : nullptr;
    return rows && !rows->empty();
}

}  // namespace

CSettingsMenu::CSettingsMenu(QWidget* window, QMenuBar* bar, QWidget* busyWidget)
    : m_window(window), m_busyWidget(busyWidget), m_ui(window) {
    CDlgCommon::History().Attach(m_page);
    m_page.LoadPageLanguage(static_cast<LanguageId>(g_wLanguage));
    m_ui.SetButtonTable(&m_page.m_LangTable);
    m_menu = bar->addMenu(Tr(L"Printer settings"));
    for (const auto& item : kItems) m_menu->addAction(Tr(item.text))->setData(item.id);
    connect(m_menu, &QMenu::triggered, this, [this](QAction* action) { OnItem(action->data().toInt()); });
    // While a job runs, neither the menu nor the pages start another exchange with the printer.
    m_ui.SetControlsHandler([this](bool enable) {
        // The menu belongs to the bar and may be destroyed before this object; the QPointers turn
        // null then and the call is skipped.
        if (m_menu) m_menu->setEnabled(enable);
        if (m_busyWidget) m_busyWidget->setEnabled(enable);
    });
    m_ui.SetWorkerDoneListener([this] {
        // The follow-up is moved out before it runs, because AfterPlan can call Start and fill
        // m_next again; clearing afterwards would lose that new step. Busy is asked last, so an
        // accepted plan emits nothing yet and OperationDone comes once, after the restore itself.
        std::function<void()> next = std::move(m_next);
        m_next = nullptr;
        if (next) next();
        if (!Busy()) emit OperationDone();
    });
    m_chooseFile = [this](FileChoice choice, const QString& title) {
        const QString filter = Tr(L"Settings files (*.json)");
        return choice == FileChoice::kSave
                   ? QFileDialog::getSaveFileName(m_window, title, QStringLiteral("printer-settings.json"), filter)
                   : QFileDialog::getOpenFileName(m_window, title, QString(), filter);
    };
}

CSettingsMenu::~CSettingsMenu() {
    // A job still running ends before the page it runs on goes.
    m_page.RequestStop();
    // m_page is declared after m_ui and so destroyed first; waiting here, in the destructor's
    // body, keeps both alive until the job is over.
    m_ui.FinishWorker();
}

QAction* CSettingsMenu::Item(int id) const {
    for (QAction* action : m_menu->actions())
        if (action->data().toInt() == id) return action;
    return nullptr;
}

QString CSettingsMenu::Tr(const wchar_t* key) { return QText(m_page.Tr(key)); }

SettingsRequest CSettingsMenu::RequestFor(const QString& file) {
    SettingsRequest request;
    request.file = QFile::encodeName(file).toStdString();
    return request;
}

void CSettingsMenu::OnItem(int id) {
    // Disabled menu entries cannot be clicked, but OnItem is public and can be called directly, so
    // the check is repeated here.
    if (Busy()) return;
    for (const auto& item : kItems) {
        if (item.id != id) continue;
        const QString file = m_chooseFile(id == kSaveItem ? FileChoice::kSave : FileChoice::kOpen, Tr(item.text));
        // Giving up at the dialog starts no job, so OperationDone is not emitted in this case.
        if (file.isEmpty()) return;
        if (id == kSaveItem) SaveTo(file);
        if (id == kCompareItem) CompareWith(file);
        if (id == kRestoreItem) RestoreFrom(file);
    }
}

void CSettingsMenu::Start(Operation operation, SettingsRequest request, std::function<void()> next) {
    // The follow-up is in place before the worker starts, so the listener finds it however soon
    // the job ends.
    m_next = std::move(next);
    m_page.StartOperation(operation, std::move(request));
}

void CSettingsMenu::ShowMessage(const std::wstring& text, MsgIcon icon) {
    RunMessageBox(m_window, QText(text), Tr(L"Printer settings"), MsgButtons::kOk, icon, &m_page.m_LangTable);
}

// True tells the caller to stop, since the technician has already seen why. A refused operation
// gets the warning icon, another failure the error icon.
bool CSettingsMenu::ShowFailure(const PageOutcome& outcome) {
    if (!outcome.connected) return true;  // "Printer is not connected!" has been shown
    if (outcome.Succeeded()) return false;
    ShowMessage(outcome.resultText, outcome.refused ? MsgIcon::kWarning : MsgIcon::kError);
    return true;
}

// --- Save --------------------------------------------------------------------------------------

void CSettingsMenu::SaveTo(const QString& file) {
    SettingsRequest request = RequestFor(file);
    request.force = true;  // the file dialog has asked before replacing a file
    Start(Operation::kSave, std::move(request), [this] { AfterSave(); });
}

void CSettingsMenu::AfterSave() {
    const PageOutcome& outcome = m_page.WorkerOutcome();
    if (ShowFailure(outcome)) return;
    ShowMessage(FillTemplate(m_page.Tr(L"The printer's settings were saved to %s."), {outcome.Text("file")}),
                MsgIcon::kInformation);
}

// --- Compare and restore -------------------------------------------------------------------------

std::vector<SettingsTableRow> CSettingsMenu::TableRows(CSettingsTableDlg::Mode mode) {
    const bool plan = mode == CSettingsTableDlg::Mode::kPlan;
    std::vector<SettingsTableRow> rows;
    for (const SettingsRow& row : m_page.LastReport().rows) {
        // A value that differs but is not restored is marked in a comparison and absent from a
        // plan.
        if (plan && !row.restored) continue;
        // A comparison marks the values that differ; a plan those it writes.
        const bool marked = plan ? row.Planned() : row.state == SettingState::kDiffers;
        rows.push_back({QString::fromStdString(row.group), QString::fromStdString(row.item),
                        QText(m_page.ValueText(row.file)), QText(m_page.ValueText(row.printer)),
                        QText(m_page.StateText(row)), marked});
    }
    return rows;
}

bool CSettingsMenu::RunTable(CSettingsTableDlg::Mode mode, const QString& heading, const QString& note) {
    CSettingsTableDlg dialog(m_window, m_page.m_LangTable, mode, heading, note, TableRows(mode));
    // The signal goes out before exec, which blocks until the dialog closes. The dialog lives on
    // this stack frame, so a receiver must not keep the pointer past that.
    emit TableShown(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

void CSettingsMenu::CompareWith(const QString& file) {
    Start(Operation::kDiff, RequestFor(file), [this] { AfterCompare(); });
}

void CSettingsMenu::AfterCompare() {
    const PageOutcome& outcome = m_page.WorkerOutcome();
    if (!outcome.connected) return;
    // A comparison that found differences still shows its table.
    if (outcome.refused || !outcome.Find("values")) {
        // Differences alone make Succeeded false, and ShowFailure would report them as an error;
        // it is called only for a refusal or when no values were compared.
        ShowFailure(outcome);
        return;
    }
    const SettingsReport& report = m_page.LastReport();
    const QString heading =
        QText(FillTemplate(m_page.Tr(L"The settings file %s (printer %s, saved %s) against this printer (%s):"),
                           {outcome.Text("file"), Utf8ToWide(report.file.printerSerial), Utf8ToWide(report.file.time),
                            Utf8ToWide(report.printer.printerSerial)}));
    const std::wstring summary =
        outcome.Succeeded() ? m_page.Tr(L"What a restore writes matches the printer.") : outcome.resultText;
    RunTable(CSettingsTableDlg::Mode::kCompare, heading, QText(summary));
}

void CSettingsMenu::RestoreFrom(const QString& file) {
    SettingsRequest request = RequestFor(file);
    request.dryRun = true;  // the plan first; the technician decides on it
    // file is captured by value because the follow-up runs after RestoreFrom has returned and
    // needs the name for the second run.
    Start(Operation::kRestore, std::move(request), [this, file] { AfterPlan(file); });
}

void CSettingsMenu::AfterPlan(const QString& file) {
    const PageOutcome& outcome = m_page.WorkerOutcome();
    if (ShowFailure(outcome)) return;
    if (!HasRows(outcome, "plan")) {
        ShowMessage(outcome.resultText, MsgIcon::kInformation);
        return;
    }
    const SettingsReport& report = m_page.LastReport();
    const QString heading = QText(FillTemplate(
        m_page.Tr(L"The marked values of the settings file %s differ from the printer's and will be written:"),
        {outcome.Text("file")}));
    std::wstring note;
    if (report.otherPrinter)
        note = FillTemplate(m_page.Tr(L"The file was saved from the printer %s; this printer is %s."),
                            {Utf8ToWide(report.file.printerSerial), Utf8ToWide(report.printer.printerSerial)}) +
               L"\n";
    note += m_page.Tr(L"The printer's values are saved as an undo snapshot before the first write.");
    if (!RunTable(CSettingsTableDlg::Mode::kPlan, heading, QText(note))) return;
    // This request is built anew without setting dryRun, so the run now writes. Declining the
    // table returned above, before this second run.
    Start(Operation::kRestore, RequestFor(file), [this] { AfterRestore(); });
}

void CSettingsMenu::AfterRestore() {
    const PageOutcome& outcome = m_page.WorkerOutcome();
    if (!outcome.connected) return;
    const std::wstring undo = outcome.Text("undo");
    if (outcome.Succeeded()) {
        ShowMessage(undo.empty() ? outcome.resultText
                                 : FillTemplate(m_page.Tr(L"The settings were restored. Undo snapshot: %s"), {undo}),
                    MsgIcon::kInformation);
        return;
    }
    std::wstring text = outcome.resultText;
    if (!undo.empty()) {
        text += L"\n\n" + FillTemplate(m_page.Tr(L"Written: %s"), {NamesOf(outcome, "written")});
        text += L"\n" + FillTemplate(m_page.Tr(L"Not written: %s"), {NamesOf(outcome, "not_written")});
        text += L"\n" + FillTemplate(m_page.Tr(L"Undo snapshot: %s"), {undo});
    }
    ShowMessage(text, outcome.refused ? MsgIcon::kWarning : MsgIcon::kError);
}

}  // namespace halvex
