#pragma once
// The table of a settings file against the printer: one row per value (group, item, the
// file's value, the printer's, how they compare), the rows that differ marked. Under a
// comparison it only closes; under a restore plan it asks whether to write the marked rows.
#include <QDialog>
#include <QString>
#include <vector>

#include "ui/qt_page_ui.h"

class QTableWidget;

namespace halvex {

class LanguageTable;

struct SettingsTableRow {
    QString group, item, file, printer, state;
    bool marked = false;  // differs: a plan writes it
};

class CSettingsTableDlg : public QDialog {
    Q_OBJECT

public:
    enum class Mode { kCompare, kPlan };

    // Texts arrive translated, but for the dialog's own (titles, headers, buttons), which are
    // translated through table.
    CSettingsTableDlg(QWidget* parent, LanguageTable& table, Mode mode, const QString& heading, const QString& note,
                      const std::vector<SettingsTableRow>& rows);

    // The dialog's controls by id (settings_id), for its tests.
    QtPageUi& Ui() { return m_ui; }
    // The background of a marked row.
    static QColor MarkedColour();

private:
    void FillTable(QTableWidget* table, const std::vector<SettingsTableRow>& rows);

    QtPageUi m_ui{this};
};

}  // namespace halvex
