#pragma once
// CDlgCalibrate: the "Calibrate" page. Its buttons run the calibrate workflow; the test chart
// and the contact station calibration run on a worker thread with the page's operation
// controls disabled. When the page is first shown it reads both station offsets.
#include <map>

#include "pages/calibrate_page.h"
#include "ui/dlg_common.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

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

    // The control with this id (its object name is the kind and the id, as "button2003").
    QWidget* Control(int id) const;
    QPushButton* Button(int id) const;
    QSpinBox* Spin(int id) const;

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
    // The dialog's data: entries into the workflow, its values back into the controls.
    void TakeData();
    void PutData();
    void OnSliderMoved();
    template <class W>
    W* Add(W* widget, int id, const char* kind);

    CalibratePage m_page{m_ui};
    std::map<int, QWidget*> m_controls;
    QLineEdit* m_pBarcode = nullptr;
    QSlider* m_pTakeSlider = nullptr;
    QSlider* m_pSupplySlider = nullptr;
    QLineEdit* m_pTakeAdjust = nullptr;
    QLineEdit* m_pSupplyAdjust = nullptr;
    QComboBox* m_pCardType = nullptr;
};

}  // namespace halvex
