#pragma once
// The page interface on Qt widgets: message boxes on top of the page, result lines in the
// page's rich text box, its progress bar, its operation controls, its fields and its list.
// A call from a worker thread runs on the page's thread and waits there for its answer.
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "pages/page_ui.h"

class QProgressBar;
class QTextEdit;
class QWidget;

namespace halvex {

class CEditListCtrl;
class LanguageTable;

class QtPageUi : public PageUi {
public:
    explicit QtPageUi(QWidget* page) : m_page(page) {}
    ~QtPageUi() override;

    // The page's widgets; any of them may be left out.
    void SetButtonTable(LanguageTable* table) { m_buttonTable = table; }
    void SetResultBox(QTextEdit* box);
    void SetProgressBar(QProgressBar* bar);
    void SetList(CEditListCtrl* list);
    void AddOperationControl(QWidget* control);
    void BindField(int controlId, QWidget* field);
    // The page's named controls by control id: the one place a view and its tests find them.
    // Each id names one control of the page.
    void RegisterControl(int controlId, QWidget* control);
    QWidget* Control(int controlId) const;
    template <class W>
    W* ControlAs(int controlId) const {
        return qobject_cast<W*>(Control(controlId));
    }
    // A page whose controls change more than enabled/disabled on EnableControls (shown,
    // hidden, by mode) handles it itself; the handler runs on the page's thread.
    void SetControlsHandler(std::function<void(bool)> handler) { m_controlsHandler = std::move(handler); }

    MsgAnswer MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void AppendResult(const std::wstring& text, LineStyle style) override;
    void SetProgress(int value, int max) override;
    void EnableControls(bool enable) override;
    void SetFieldText(int controlId, const std::wstring& text) override;
    void SetListCell(int row, int column, const std::wstring& text) override;
    void FocusField(int controlId, bool selectAll) override;
    // Runs job on a thread of its own; when it has ended, done and then the listener run on
    // the page's thread.
    void RunWorker(std::function<void()> job, std::function<void()> done) override;
    void SetWorkerDoneListener(std::function<void()> listener) { m_workerDoneListener = std::move(listener); }
    // The page is closing: waits for a running job to end while the page keeps handling its
    // events; from now on every message box the job asks for gets its cancelling answer. A
    // page that runs jobs calls it (after asking its job to stop) before its workflow goes.
    void FinishWorker();

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> finished{false};
        std::function<void()> done;
        bool doneRan = false;
    };
    void RunDone(uint64_t generation);

    // Runs call on the page's thread: at once when already there, else queued there with the
    // caller waiting for it.
    template <class Call>
    void OnPageThread(Call call);

    QWidget* m_page;
    LanguageTable* m_buttonTable = nullptr;
    QPointer<QTextEdit> m_resultBox;
    QPointer<QProgressBar> m_progress;
    QPointer<CEditListCtrl> m_list;
    std::vector<QPointer<QWidget>> m_operationControls;
    std::map<int, QPointer<QWidget>> m_fields;
    std::map<int, QPointer<QWidget>> m_controls;
    std::unique_ptr<Worker> m_worker;
    uint64_t m_workerGeneration = 0;
    std::function<void()> m_workerDoneListener;
    std::atomic<bool> m_closing{false};
    std::function<void(bool)> m_controlsHandler;
};

}  // namespace halvex
