#include "ui/dlg_module_check.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace halvex {

namespace {

using namespace module_ids;

const QString kBack = QStringLiteral("<<"), kStop = QStringLiteral("||"), kForward = QStringLiteral(">>");

QString Text(const wchar_t* text) { return QString::fromWCharArray(text); }

}  // namespace

CDlgModuleCheck::CDlgModuleCheck(QWidget* parent) : CDlgCommon(kDialogId, parent) {
    connect(this, &CDlgCommon::WorkerDone, this, [this] {
        if (m_pStop) m_pStop->setEnabled(false);
    });
}

// A window that closes during the ADF test asks it to stop and waits for the card under way,
// so the worker never outlives the page; a box the test still asks for gets its Cancel.
CDlgModuleCheck::~CDlgModuleCheck() { StopWorker(); }

QWidget* CDlgModuleCheck::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QPushButton* CDlgModuleCheck::Button(int id) const { return qobject_cast<QPushButton*>(Control(id)); }

QPushButton* CDlgModuleCheck::AddButton(int id, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    m_controls[id] = button;
    if (id >= kFirstOperation && id <= kLastOperation) m_ui.AddOperationControl(button);
    if (id == kAdfTest)
        connect(button, &QPushButton::clicked, this, [this] { OnAdfTest(); });
    else
        connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
    return button;
}

QWidget* CDlgModuleCheck::SensorRow(int readId, int fieldId) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AddButton(readId, QStringLiteral("Read Sensor Values")));
    auto* field = new QLineEdit(row);
    field->setObjectName(QStringLiteral("edit%1").arg(fieldId));
    field->setReadOnly(true);
    m_controls[fieldId] = field;
    m_ui.BindField(fieldId, field);
    layout->addWidget(field, 1);
    return row;
}

QWidget* CDlgModuleCheck::MotorRowWidget(const MotorRow& motor, int labelId, const QString& label) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (labelId != 0) {
        auto* text = new QLabel(label, row);
        text->setObjectName(QStringLiteral("label%1").arg(labelId));
        layout->addWidget(text);
    }
    layout->addStretch(1);
    layout->addWidget(AddButton(motor.backId, kBack));
    layout->addWidget(AddButton(motor.stopId, kStop));
    layout->addWidget(AddButton(motor.forwardId, kForward));
    return row;
}

QGridLayout* CDlgModuleCheck::PositionGrid(int firstId, int lastId) {
    // Two columns: the buttons every printer has first, then the model's own, where a
    // retransfer printer's button takes the cell of the one it stands in for.
    auto inRange = [&](const PositionButton& p) { return p.id >= firstId && p.id <= lastId; };
    int common = 0;
    for (const PositionButton& p : PositionButtons())
        if (inRange(p) && p.shownOn == ButtonSet::kAll) ++common;
    int next[] = {0, common, common};  // the next cell of kAll, kRetransfer, kOther
    auto* grid = new QGridLayout;
    for (const PositionButton& p : PositionButtons()) {
        if (!inRange(p)) continue;
        int& cell = next[static_cast<int>(p.shownOn)];
        grid->addWidget(AddButton(p.id, Text(p.text)), cell / 2, cell % 2);
        ++cell;
    }
    return grid;
}

QGroupBox* CDlgModuleCheck::BuildAdfGroup() {
    auto* group = new QGroupBox(QStringLiteral("ADF Module:"), this);
    group->setObjectName(QStringLiteral("group3035"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(SensorRow(kReadAdf, kAdfField));
    auto* moves = new QHBoxLayout;
    moves->addWidget(AddButton(kAdfInitial, QStringLiteral("Initial position")));
    moves->addWidget(MotorRowWidget(MotorRows()[0], 0, {}), 1);
    layout->addLayout(moves);
    auto* test = new QHBoxLayout;
    test->addWidget(AddButton(kAdfTest, QStringLiteral("ADF Test")));
    m_pCount = new QSpinBox(group);
    m_pCount->setObjectName(QStringLiteral("edit%1").arg(kCount));
    m_pCount->setRange(kAdfMinCards, kAdfMaxCards);
    m_pCount->setValue(kAdfDefaultCards);
    m_controls[kCount] = m_pCount;
    m_ui.AddOperationControl(m_pCount);
    test->addWidget(m_pCount);
    // Stop is the one button that works while the test runs.
    m_pStop = new QPushButton(QStringLiteral("Stop"), group);
    m_pStop->setObjectName(QStringLiteral("buttonStop"));
    m_pStop->setEnabled(false);
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
    test->addWidget(m_pStop);
    test->addStretch(1);
    layout->addLayout(test);
    layout->addStretch(1);
    return group;
}

QGroupBox* CDlgModuleCheck::BuildRibbonGroup() {
    auto* group = new QGroupBox(QStringLiteral("Ribbon Module:"), this);
    group->setObjectName(QStringLiteral("group3039"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(SensorRow(kReadRibbon, kRibbonField));
    layout->addWidget(MotorRowWidget(MotorRows()[1], 2014, QStringLiteral("Take Motor:")));
    layout->addWidget(MotorRowWidget(MotorRows()[2], 2015, QStringLiteral("Supply Motor:")));
    layout->addStretch(1);
    return group;
}

QGroupBox* CDlgModuleCheck::BuildCamGroup() {
    auto* group = new QGroupBox(QStringLiteral("Cam Module:"), this);
    group->setObjectName(QStringLiteral("group3037"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(SensorRow(kReadCam, kCamField));
    layout->addLayout(PositionGrid(kFirstCam, kLastCam));
    layout->addStretch(1);
    return group;
}

QGroupBox* CDlgModuleCheck::BuildFlipperGroup() {
    auto* group = new QGroupBox(QStringLiteral("Flipper Module:"), this);
    group->setObjectName(QStringLiteral("group3041"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(SensorRow(kReadFlipper, kFlipperField));
    layout->addWidget(MotorRowWidget(MotorRows()[3], 3044, QStringLiteral("Feeder Motor:")));
    layout->addLayout(PositionGrid(kFirstFlipper, kLastFlipper));
    layout->addStretch(1);
    return group;
}

void CDlgModuleCheck::OnInitDialog() {
    auto* groups = new QGridLayout;
    groups->addWidget(BuildAdfGroup(), 0, 0);
    groups->addWidget(BuildRibbonGroup(), 0, 1);
    groups->addWidget(BuildCamGroup(), 1, 0);
    groups->addWidget(BuildFlipperGroup(), 1, 1);

    // The ADF test's lines: the outcome of the test, so they are shown.
    m_pResult = new QTextEdit(this);
    m_pResult->setObjectName(QStringLiteral("result%1").arg(module_ids::kResultBox));
    m_pResult->setReadOnly(true);
    m_pResult->setMinimumHeight(80);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("progress%1").arg(kProgress));
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(m_pResult, 1);
    layout->addWidget(m_pProgress);
    m_ui.SetResultBox(m_pResult);
    m_ui.SetProgressBar(m_pProgress);

    // Until a printer says otherwise, the buttons of the printers without retransfer.
    for (const ButtonVisibility& b : ButtonSetForModel(0)) Control(b.id)->setVisible(b.visible);
    CDlgCommon::OnInitDialog();
}

void CDlgModuleCheck::OnButton(int id) {
    if (m_page.RefuseWhileWorkerRuns()) return;
    if (FindSensorGroup(id))
        m_page.ReadSensorValues(id);
    else
        m_page.SendButtonCommand(id);
}

void CDlgModuleCheck::OnAdfTest() {
    m_pStop->setEnabled(true);
    if (!m_page.StartAdfTest(m_pCount->value()) && !m_page.IsWorkerRunning()) m_pStop->setEnabled(false);
}

void CDlgModuleCheck::OnStop() {
    m_page.RequestStop();
    m_pStop->setEnabled(false);
}

void CDlgModuleCheck::AdaptButtonsToModel() {
    if (!m_pStop) return;  // not initialised yet
    auto set = m_page.AdaptButtonsToModel();
    if (!set) return;
    for (const ButtonVisibility& b : *set)
        if (QWidget* control = Control(b.id)) control->setVisible(b.visible);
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
