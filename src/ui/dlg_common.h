#pragma once
// CDlgCommon: the window side of every page. The page's workflow (a PageBase) owns its
// language table and service object; this base gives it the Qt page interface, loads and
// applies its language, and ends a worker's run.
#include <QWidget>

#include "localization/language_choice.h"
#include "pages/history_recorder.h"
#include "pages/page_base.h"
#include "ui/qt_page_ui.h"

namespace halvex {

class CDlgCommon : public QWidget {
    Q_OBJECT

public:
    CDlgCommon(int dialogId, QWidget* parent = nullptr);
    ~CDlgCommon() override;

    int DialogId() const { return m_nDialogId; }
    // Builds the page's controls and loads its language; called once, after construction.
    virtual void OnInitDialog();

    // Loads the language table of language (0 detects) into the workflow, hands it to the
    // service object and translates the page's window.
    void LoadPageLanguage(LanguageId language, const wchar_t* section = nullptr);

    virtual PageBase& Base() = 0;
    // The window's service history recorder, which every page's workflow reports to.
    static HistoryRecorder& History();
    LanguageTable& LangTable() { return Base().m_LangTable; }
    QtPageUi& Ui() { return m_ui; }

    // A worker's end: may be called from any thread; the page closes its service connection
    // and enables its operation controls again on its own thread.
    void PostWorkerDone();
    // Asks a running job to stop and waits for it; a page that runs jobs calls it from its
    // destructor, while its workflow still exists.
    void StopWorker();

signals:
    void WorkerDone();

protected:
    virtual void OnWorkerDone();
    // Escape on a page closes the service connection and goes no further, so it never closes
    // the main window.
    void keyPressEvent(QKeyEvent* event) override;
    void OnCancel();

    QtPageUi m_ui{this};

private:
    int m_nDialogId;
};

}  // namespace halvex
