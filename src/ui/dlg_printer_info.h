#pragma once
// CDlgPrinterInfo: the "Printer Information" page. One button reads the printer into a
// two-column list; the page also reads once by itself 200 ms after it is created. Its controls
// are found by id through Ui(): the button kInfoReadButtonId, the list kInfoListId.
#include "pages/printer_info.h"
#include "ui/dlg_common.h"

namespace halvex {

class CDlgPrinterInfo : public CDlgCommon {
    Q_OBJECT

public:
    static constexpr int kDialogId = kInfoDialogId;
    static constexpr int kStartupTimerMs = 200;

    explicit CDlgPrinterInfo(QWidget* parent = nullptr);
    void OnInitDialog() override;
    PageBase& Base() override { return m_page; }

    // The start-up timer's id, 0 when none runs.
    int TimerId() const { return m_nTimerId; }

    // Reads the printer and fills the list; "Printer is not connected!" keeps the old values.
    void OnBtnGetPrinterInfo();
    // Reads the printer again (the working printer changed), unless the page's own first read
    // is still to come.
    void ReadWhenStarted() {
        if (m_nTimerId == 0) OnBtnGetPrinterInfo();
    }

signals:
    // After each read; read is false when the printer was not connected.
    void PrinterRead(bool read);

protected:
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildList();

    PrinterInfoPage m_page{m_ui};
    int m_nTimerId = 0;
};

}  // namespace halvex
