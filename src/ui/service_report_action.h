#pragma once
// The window's "Service report…": reads the connected printer (a visit's reading, kept in the
// history), writes the report of its history to the file the technician chooses and opens it
// in the desktop's browser.
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace halvex {

struct ServiceReportSteps {
    // The file to write, chosen from a proposed name; empty to give up.
    std::function<QString(const QString& proposed)> chooseFile;
    // Shows the written report.
    std::function<void(const QUrl& file)> open;
};
// The file dialog and the desktop's browser.
ServiceReportSteps DesktopReportSteps(QWidget* parent);

// Returns the path written, empty when nothing was (no printer, no file chosen, a write that
// failed and was told).
QString WriteServiceReport(QWidget* parent, const ServiceReportSteps& steps);

}  // namespace halvex
