#pragma once
// CDlgModuleCheck: the "Module Checking" page. Four groups (ADF, ribbon, cam, flipper), each
// with its sensor reading, motor and position buttons; the ADF test over a number of cards on
// a worker, with progress, its result lines and a Stop button.
#include "pages/module_page.h"
#include "ui/dlg_common.h"

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPushButton;

namespace halvex {

class CDlgModuleCheck : public CDlgCommon {
    Q_OBJECT

public:
    static constexpr int kDialogId = module_ids::kDialog;

    explicit CDlgModuleCheck(QWidget* parent = nullptr);
    ~CDlgModuleCheck() override;
    void OnInitDialog() override;
    PageBase& Base() override { return m_page; }
    ModuleCheckPage& Page() { return m_page; }

    // The handlers of the page's buttons.
    void OnButton(int id);
    void OnAdfTest();
    void OnStop();
    // Shows the cam and flipper buttons of the connected printer's model.
    void AdaptButtonsToModel();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A button that is off while the ADF test runs; a click goes to OnButton.
    QPushButton* OperationButton(QWidget* parent, int id, const wchar_t* text);
    QGroupBox* BuildGroup(const ControlGroup& group);
    QHBoxLayout* SensorRow(QWidget* parent, const SensorGroup& sensors);
    QHBoxLayout* MotorRowLayout(QWidget* parent, const MotorRow& motor);
    QGridLayout* PositionGrid(QWidget* parent, int groupId);
    QHBoxLayout* AdfTestRow(QWidget* parent);

    ModuleCheckPage m_page{m_ui};
};

}  // namespace halvex
