#pragma once
// CDlgOtherCheck: the "Other Checking" page. A button per remaining sensor with a small box
// for its reading, the card roller motor, the print head fan, the ribbon lamp, the temperature
// and the encoder counts; each button does one thing on the page's thread.
#include "pages/other_check.h"
#include "ui/dlg_common.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace halvex {

class CDlgOtherCheck : public CDlgCommon {
    Q_OBJECT

public:
    static constexpr int kDialogId = other_id::kDialog;

    explicit CDlgOtherCheck(QWidget* parent = nullptr);
    void OnInitDialog() override;
    PageBase& Base() override { return m_page; }
    OtherCheckPage& Page() { return m_page; }

    QComboBox* EncoderList() const { return m_pEncoderList; }

private:
    QGroupBox* BuildSensorGroup(const ControlGroup& group);
    QGroupBox* BuildCommandGroup(const ControlGroup& group);
    QGroupBox* BuildTemperatureGroup();
    QGroupBox* BuildEncoderGroup();

    OtherCheckPage m_page{m_ui};
    QComboBox* m_pEncoderList = nullptr;
};

}  // namespace halvex
