#pragma once
// The window's "Printer settings" menu: "Save…", "Compare with file…" and "Restore from
// file…". Each asks for a file, runs its operation on the page's worker (the window stays
// responsive, the menu and the pages are disabled meanwhile), then shows what it found: a
// message, or the table of the file against the printer, where a restore plan asks whether to
// write the rows that differ.
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "pages/printer_settings.h"
#include "ui/dlg_settings_table.h"
#include "ui/qt_page_ui.h"

class QAction;
class QDialog;
class QMenuBar;
class QWidget;

namespace halvex {

class CSettingsMenu : public QObject {
    Q_OBJECT

public:
    // The menu goes into bar; window is the owner of its boxes and dialogs; busyWidget is
    // disabled besides the menu while a job runs.
    CSettingsMenu(QWidget* window, QMenuBar* bar, QWidget* busyWidget);
    ~CSettingsMenu() override;

    QMenu* Menu() const { return m_menu; }
    // The menu's item of a command (settings_id), null when there is none.
    QAction* Item(int id) const;
    PrinterSettingsPage& Page() { return m_page; }
    bool Busy() const { return m_page.IsWorkerRunning(); }

    // How an item asks for its file: the file dialogs, or a test's answer. An empty name cancels.
    enum class FileChoice { kSave, kOpen };
    using FileChooser = std::function<QString(FileChoice choice, const QString& title)>;
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // An item as its click runs it.
    void OnItem(int id);
    // What an item does once its file is chosen.
    void SaveTo(const QString& file);
    void CompareWith(const QString& file);
    void RestoreFrom(const QString& file);

signals:
    // A table dialog is on the screen (before it runs).
    void TableShown(QDialog* dialog);
    // An item's work has ended and its result has been shown.
    void OperationDone();

private:
    // Runs an operation on the worker, then next on the window's thread.
    void Start(PrinterSettingsPage::Operation operation, SettingsRequest request, std::function<void()> next);
    // Shows the outcome's text when the operation failed; true when it did.
    bool ShowFailure(const PageOutcome& outcome);
    void ShowMessage(const std::wstring& text, MsgIcon icon);
    // A request for the file a technician chose.
    static SettingsRequest RequestFor(const QString& file);
    std::vector<SettingsTableRow> TableRows(CSettingsTableDlg::Mode mode);
    // Runs the table dialog; true when its plan was accepted.
    bool RunTable(CSettingsTableDlg::Mode mode, const QString& heading, const QString& note);
    void AfterSave();
    void AfterCompare();
    void AfterPlan(const QString& file);
    void AfterRestore();
    QString Tr(const wchar_t* key);

    QWidget* m_window;
    QPointer<QWidget> m_busyWidget;
    QPointer<QMenu> m_menu;
    QtPageUi m_ui;
    PrinterSettingsPage m_page{m_ui};
    FileChooser m_chooseFile;
    std::function<void()> m_next;
};

}  // namespace halvex
