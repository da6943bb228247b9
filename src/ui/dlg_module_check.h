#pragma once
// CDlgModuleCheck: the "Module Checking" page. Four groups (ADF, ribbon, cam, flipper), each
// with its sensor reading, motor and position buttons; the ADF test over a number of cards on
// a worker, with progress, its result lines and a Stop button.
#include <map>

#include "pages/module_page.h"
#include "ui/dlg_common.h"

class QGridLayout;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTextEdit;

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

    // A control of the page by its id (buttons, the sensor fields, the count); null for
    // another id.
    QWidget* Control(int id) const;
    QPushButton* Button(int id) const;
    QSpinBox* CountSpin() const { return m_pCount; }
    QPushButton* StopButton() const { return m_pStop; }
    QProgressBar* Progress() const { return m_pProgress; }
    QTextEdit* ResultBox() const { return m_pResult; }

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
    QPushButton* AddButton(int id, const QString& text);
    QGridLayout* PositionGrid(int firstId, int lastId);
    QGroupBox* BuildAdfGroup();
    QGroupBox* BuildRibbonGroup();
    QGroupBox* BuildCamGroup();
    QGroupBox* BuildFlipperGroup();
    QWidget* SensorRow(int readId, int fieldId);
    QWidget* MotorRowWidget(const MotorRow& row, int labelId, const QString& label);

    ModuleCheckPage m_page{m_ui};
    std::map<int, QWidget*> m_controls;
    QSpinBox* m_pCount = nullptr;
    QPushButton* m_pStop = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QTextEdit* m_pResult = nullptr;
};

}  // namespace halvex
