/*
 * Builds the service report for the connected printer and hands it to the technician.
 * WriteServiceReport reads the printer, then its history and its settings, renders HTML, asks
 * steps.chooseFile for a path, writes the file and only then calls steps.open. Choosing and
 * opening come in as callbacks, so a caller can replace the desktop versions that
 * DesktopReportSteps supplies. Each early exit returns an empty path.
 */
#include "ui/service_report_action.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "localization/text_template.h"
#include "pages/printer_settings.h"
#include "pages/history.h"
#include "pages/printer_info.h"
#include "platform/atomic_file.h"
#include "platform/state_files.h"
#include "platform/text.h"
#include "report/service_report.h"
#include "ui/dlg_common.h"
#include "ui/fix_tool_globals.h"
#include "ui/qt_page_ui.h"

namespace halvex {

// The chooser keeps the bare parent pointer, so parent has to outlive the returned steps. The
// language is read when the dialog opens, not here.
ServiceReportSteps DesktopReportSteps(QWidget* parent) {
    return {[parent](const QString& proposed) {
                LanguageTable table;
                LoadLanguageTable(table, static_cast<LanguageId>(g_wLanguage));
                return QFileDialog::getSaveFileName(
                    parent, QString::fromStdWString(table.TranslateText(L"Save the service report")),
                    QDir::home().filePath(proposed),
                    QString::fromStdWString(table.TranslateText(L"HTML files (*.html)")));
            },
            [](const QUrl& file) { QDesktopServices::openUrl(file); }};
}

QString WriteServiceReport(QWidget* parent, const ServiceReportSteps& steps) {
    // A page workflow of its own reads the printer, so the information tab keeps its rows; the
    // read is recorded like the tab's.
    QtPageUi ui(parent);
    PrinterInfoPage page(ui);
    page.LoadPageLanguage(static_cast<LanguageId>(g_wLanguage));
    CDlgCommon::History().Attach(page);
    const PageOutcome read = page.ReadPrinter();
    if (!read.connected) return {};  // "Printer is not connected!" has been shown
    const std::wstring serial = page.OpenedPrinter().serial;
    ServiceReport report = MakeServiceReport(serial, &read, ReadPrinterHistory(serial));
    PrinterSettingsPage settingsPage(ui);
    settingsPage.LoadPageLanguage(static_cast<LanguageId>(g_wLanguage));
    SettingsSnapshot settings;
    // Settings are optional: when this second read finds no printer, the report goes out without
    // them instead of being dropped.
    if (settingsPage.ReadCurrent(&settings).connected) report.settings = std::move(settings);
    const std::string html = ServiceReportHtml(report, page.m_LangTable, static_cast<LanguageId>(g_wLanguage));
    const QString path = steps.chooseFile(QString::fromStdString(ReportFileName(report)));
    // A cancelled dialog leaves no file, though the printer has been read by then.
    if (path.isEmpty()) return {};
    std::string error;
    if (!WriteFileAtomically(path.toStdString(), html, &error)) {
        page.ShowText(FillTemplate(page.Tr(L"The report could not be written: %s"), {Utf8ToWide(error)}), L"Error",
                      MsgButtons::kOk, MsgIcon::kError);
        return {};
    }
    steps.open(QUrl::fromLocalFile(path));
    return path;
}

}  // namespace halvex
