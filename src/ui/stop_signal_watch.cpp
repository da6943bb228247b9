#include "ui/stop_signal_watch.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>

#include "ui/fix_tool_globals.h"

namespace halvex {

StopSignalWatch::StopSignalWatch(QObject* parent) : QObject(parent) {
    if (m_pipe.ReadFd() < 0) return;
    m_notifier = new QSocketNotifier(m_pipe.ReadFd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignalWatch::OnRequest);
}

StopSignalWatch::~StopSignalWatch() = default;

void StopSignalWatch::OnRequest() {
    m_pipe.Drain();
    emit Closing();
    // As the close button: the window goes for good (no new window in another language), and
    // a box a job is waiting on closes with its cancelling answer.
    g_bRestart = false;
    QList<QPointer<QDialog>> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) open.append(dialog);
    for (const QPointer<QDialog>& dialog : open)
        if (dialog) dialog->reject();
}

}  // namespace halvex
