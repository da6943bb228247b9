#pragma once
// The tab of a page that this program does not have yet: it says so, translated, and does
// nothing else.
#include "ui/dlg_common.h"

class QLabel;

namespace halvex {

class CDlgUnavailable : public CDlgCommon {
    Q_OBJECT

public:
    CDlgUnavailable(int dialogId, QWidget* parent = nullptr);
    void OnInitDialog() override;
    PageBase& Base() override { return m_page; }
    QLabel* Notice() const { return m_pNotice; }

private:
    PageBase m_page{m_ui};
    QLabel* m_pNotice = nullptr;
};

}  // namespace halvex
