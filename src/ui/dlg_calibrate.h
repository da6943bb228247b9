#pragma once
// CDlgCalibrate: the "Calibrate" page. Its buttons run the calibrate workflow; the test chart
// and the contact station calibration run on a worker thread with the page's operation
// controls disabled. When the page is first shown it reads both station offsets.
#include "pages/calibrate_page.h"
#include "ui/dlg_common.h"

class QGroupBox;
class QPushButton;

namespace halvex {

class CDlgCalibrate : public CDlgCommon {
    Q_OBJECT

public:
    static constexpr int kDialogId = calib::kDialogId;

    explicit CDlgCalibrate(QWidget* parent = nullptr);
    ~CDlgCalibrate() override;
    void OnInitDialog() override;
    PageBase& Base() override { return m_page; }
    CalibratePage& Page() { return m_page; }

    // Runs the button's operation as a click does: the page's entries go to the workflow
    // first, and its values come back afterwards.
    void OnButton(int id);

signals:
    // The station offsets have been read after the first show.
    void FirstReadsDone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    QGroupBox* BuildRibbonLed();
    QGroupBox* BuildRenewGroup();
    QGroupBox* BuildMotorGroup();
    QGroupBox* BuildPositionGroup();
    QGroupBox* BuildContactGroup();
    QGroupBox* BuildContactlessGroup();
    // A button of the page whose click runs its operation.
    QPushButton* OperationButton(QWidget* parent, int id, const wchar_t* text);
    // The dialog's data: entries into the workflow, its values back into the controls.
    void TakeData();
    void PutData();
    void OnSliderMoved();

    CalibratePage m_page{m_ui};
};

}  // namespace halvex
