#pragma once
// CDlgRetransfer: the "Retransfer" page. Sensors 29 to 39, the film, feeder and cam motors,
// the cams' named positions, the ADC channels and the film motor values with their fine
// adjustment. Each time the page is shown it asks the attached printer's model: for any
// printer but a retransfer printer every control is greyed out and one line says why.
#include "pages/retransfer.h"
#include "ui/dlg_common.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTextEdit;

namespace halvex {

class CDlgRetransfer : public CDlgCommon {
    Q_OBJECT

public:
    static constexpr int kDialogId = retransfer_id::kDialog;

    explicit CDlgRetransfer(QWidget* parent = nullptr);
    void OnInitDialog() override;
    PageBase& Base() override { return m_page; }
    RetransferPage& Page() { return m_page; }

    QComboBox* AdcList() const { return m_pAdcList; }
    // The line that says why the page is greyed out; hidden while it is usable.
    QLabel* Notice() const { return m_pNotice; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* BuildSensorGroup();
    QGroupBox* BuildMotorGroup(const RetransferMotor& motor);
    QGroupBox* BuildCamGroup(const ControlGroup& group);
    QGroupBox* BuildAdcGroup();
    QGroupBox* BuildFilmGroup();
    QSlider* BuildSlider(QWidget* parent, int id);

    RetransferPage m_page{m_ui};
    QLabel* m_pNotice = nullptr;
    QComboBox* m_pAdcList = nullptr;
};

}  // namespace halvex
