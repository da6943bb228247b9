#pragma once
// The page interface on Qt widgets: message boxes on top of the page, result lines in the
// page's rich text box, its progress bar, its operation controls, its fields and its list.
// A call from a worker thread runs on the page's thread and waits there for its answer.
#include <QPointer>
#include <QString>
#include <map>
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

    // The page's widgets; any of them may be left out.
    void SetButtonTable(LanguageTable* table) { m_buttonTable = table; }
    void SetResultBox(QTextEdit* box);
    void SetProgressBar(QProgressBar* bar);
    void SetList(CEditListCtrl* list);
    void AddOperationControl(QWidget* control);
    void BindField(int controlId, QWidget* field);

    MsgAnswer MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void AppendResult(const std::wstring& text, LineStyle style) override;
    void SetProgress(int value, int max) override;
    void EnableControls(bool enable) override;
    void SetFieldText(int controlId, const std::wstring& text) override;
    void SetListCell(int row, int column, const std::wstring& text) override;

private:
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
};

}  // namespace halvex
