#pragma once
// SIGTERM, SIGHUP and Ctrl-C in the terminal the program was started from: the program's
// windows close as the window's close button closes it, which asks a running job to stop at
// its safe point and waits for its clean-up (CDlgCommon::StopWorker). A second one ends the
// program at once.
#include <QObject>

#include "platform/stop_signal_pipe.h"

class QSocketNotifier;

namespace halvex {

class StopSignalWatch : public QObject {
    Q_OBJECT

public:
    explicit StopSignalWatch(QObject* parent = nullptr);
    ~StopSignalWatch() override;

signals:
    // The windows are closing.
    void Closing();

private:
    void OnRequest();

    StopSignalPipe m_pipe;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace halvex
