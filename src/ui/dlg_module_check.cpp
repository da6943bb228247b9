#include "ui/dlg_module_check.h"

#include <QProgressBar>
#include <QSpinBox>
#include <algorithm>

#include "ui/page_widgets.h"

namespace halvex {

CDlgModuleCheck::CDlgModuleCheck(QWidget* parent) : CDlgCommon(kDialogId, parent) {
    connect(this, &CDlgCommon::WorkerDone, this, [this] {
        if (auto* stop = m_ui.ControlAs<QPushButton>(module_ids::kStop)) stop->setEnabled(false);
    });
}

// A window that closes during the ADF test asks it to stop and waits for the card under way,
// so the worker never outlives the page; a box the test still asks for gets its Cancel.
CDlgModuleCheck::~CDlgModuleCheck() { StopWorker(); }

// The page's buttons keep Qt's own default in the window: Enter presses the one with the focus.
QPushButton* CDlgModuleCheck::OperationButton(QWidget* parent, int id, const wchar_t* text) {
    auto* button = PageControl(m_ui, "button", id, new QPushButton(QString::fromWCharArray(text), parent));
    m_ui.AddOperationControl(button);
    connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
    return button;
}

QHBoxLayout* CDlgModuleCheck::SensorRow(QWidget* parent, const SensorGroup& sensors) {
    auto* row = new QHBoxLayout;
    row->addWidget(OperationButton(parent, sensors.buttonId, L"Read Sensor Values"));
    auto* field = PageControl(m_ui, "edit", sensors.fieldId, new QLineEdit(parent));
    field->setReadOnly(true);
    m_ui.BindField(sensors.fieldId, field);
    row->addWidget(field, 1);
    return row;
}

QHBoxLayout* CDlgModuleCheck::MotorRowLayout(QWidget* parent, const MotorRow& motor) {
    auto* row = new QHBoxLayout;
    if (motor.labelId != 0) row->addWidget(MakeLabel(m_ui, parent, motor.labelId, motor.label));
    // The button of a mechanism with one position (the ADF's) stands where the other motors
    // have their label.
    const PositionMechanism* mechanism = FindPositionMechanism(motor.groupId);
    if (mechanism && !mechanism->numbered)
        for (const PositionButton& p : InGroup(kPositionButtons, motor.groupId))
            row->addWidget(OperationButton(parent, p.buttonId, p.text));
    row->addStretch(1);
    for (size_t d = 0; d < kMotorDirections.size(); ++d)
        row->addWidget(OperationButton(parent, motor.buttonIds[d], kMotorDirections[d].text));
    return row;
}

QGridLayout* CDlgModuleCheck::PositionGrid(QWidget* parent, int groupId) {
    // Two columns: the buttons every printer has first, then the model's own, where a
    // retransfer printer's button takes the cell of the one it stands in for.
    const std::vector<PositionButton> buttons = InGroup(kPositionButtons, groupId);
    auto everyPrinter = [](const PositionButton& p) { return p.shownOn == ButtonSet::kAll; };
    const int common = static_cast<int>(std::count_if(buttons.begin(), buttons.end(), everyPrinter));
    int next[] = {0, common, common};  // the next cell of kAll, kRetransfer, kOther
    auto* grid = new QGridLayout;
    for (const PositionButton& p : buttons) {
        int& cell = next[static_cast<int>(p.shownOn)];
        grid->addWidget(OperationButton(parent, p.buttonId, p.text), cell / 2, cell % 2);
        ++cell;
    }
    return grid;
}

QHBoxLayout* CDlgModuleCheck::AdfTestRow(QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(OperationButton(parent, module_ids::kAdfTest, L"ADF Test"));
    auto* count = PageControl(m_ui, "edit", module_ids::kCount, new QSpinBox(parent));
    count->setRange(kAdfMinCards, kAdfMaxCards);
    count->setValue(kAdfDefaultCards);
    m_ui.AddOperationControl(count);
    row->addWidget(count);
    // Stop is the one button that works while the test runs.
    auto* stop = PageControl(m_ui, "button", module_ids::kStop, new QPushButton(QStringLiteral("Stop"), parent));
    stop->setEnabled(false);
    connect(stop, &QPushButton::clicked, this, [this] { OnStop(); });
    row->addWidget(stop);
    row->addStretch(1);
    return row;
}

QGroupBox* CDlgModuleCheck::BuildGroup(const ControlGroup& group) {
    QGroupBox* box = MakeGroup(m_ui, this, group.id, group.title);
    auto* layout = new QVBoxLayout(box);
    for (const SensorGroup& sensors : InGroup(kSensorGroups, group.id)) layout->addLayout(SensorRow(box, sensors));
    for (const MotorRow& motor : InGroup(kMotorRows, group.id)) layout->addLayout(MotorRowLayout(box, motor));
    const PositionMechanism* mechanism = FindPositionMechanism(group.id);
    if (mechanism && mechanism->numbered) layout->addLayout(PositionGrid(box, group.id));
    if (group.id == module_ids::kAdfGroup) layout->addLayout(AdfTestRow(box));
    layout->addStretch(1);
    return box;
}

void CDlgModuleCheck::OnInitDialog() {
    auto* groups = new QGridLayout;
    for (size_t i = 0; i < kModuleGroups.size(); ++i)
        groups->addWidget(BuildGroup(kModuleGroups[i]), static_cast<int>(i / 2), static_cast<int>(i % 2));

    // The ADF test's lines: the outcome of the test, so they are shown.
    auto* result = PageControl(m_ui, "result", module_ids::kResultBox, new QTextEdit(this));
    result->setReadOnly(true);
    result->setMinimumHeight(80);
    auto* progress = PageControl(m_ui, "progress", module_ids::kProgress, new QProgressBar(this));
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(result, 1);
    layout->addWidget(progress);
    m_ui.SetResultBox(result);
    m_ui.SetProgressBar(progress);

    // Until a printer says otherwise, the buttons of the printers without retransfer.
    for (const ButtonVisibility& b : ButtonSetForModel(0)) m_ui.Control(b.id)->setVisible(b.visible);
    CDlgCommon::OnInitDialog();
}

void CDlgModuleCheck::OnButton(int id) {
    if (id == module_ids::kAdfTest) return OnAdfTest();
    if (m_page.RefuseWhileWorkerRuns()) return;
    if (FindSensorGroup(id)) m_page.ReadSensorValues(id);
    else m_page.SendButtonCommand(id);
}

void CDlgModuleCheck::OnAdfTest() {
    auto* stop = m_ui.ControlAs<QPushButton>(module_ids::kStop);
    stop->setEnabled(true);
    const int count = m_ui.ControlAs<QSpinBox>(module_ids::kCount)->value();
    if (!m_page.StartAdfTest(count).Succeeded() && !m_page.IsWorkerRunning()) stop->setEnabled(false);
}

void CDlgModuleCheck::OnStop() {
    m_page.RequestStop();
    m_ui.ControlAs<QPushButton>(module_ids::kStop)->setEnabled(false);
}

void CDlgModuleCheck::AdaptButtonsToModel() {
    if (!m_ui.Control(module_ids::kStop)) return;  // not initialised yet
    auto set = m_page.AdaptButtonsToModel();
    if (!set) return;
    for (const ButtonVisibility& b : *set)
        if (QWidget* control = m_ui.Control(b.id)) control->setVisible(b.visible);
}

void CDlgModuleCheck::showEvent(QShowEvent* event) {
    CDlgCommon::showEvent(event);
    AdaptButtonsToModel();
}

void CDlgModuleCheck::hideEvent(QHideEvent* event) {
    CDlgCommon::hideEvent(event);
    AdaptButtonsToModel();
}

}  // namespace halvex
