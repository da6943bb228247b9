/*
 * Builds one tab of grouped controls and passes each click or slider step to m_page, which does
 * the printer work. Most controls are created through helpers that take m_ui and a numeric id.
 * OnInitDialog creates the notice first, then the groups, then registers the numbered controls for
 * greying out, and runs the base class step last. After that, each showing of the tab asks m_page
 * again and shows or hides the notice.
 */
#include "ui/dlg_retransfer.h"

#include <QGridLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/page_widgets.h"

namespace halvex {

namespace {

// The line on the tab while the page is greyed out.
constexpr const wchar_t* kNoticeText = L"This page needs a connected retransfer printer.";

}  // namespace

// Creates no widgets. Until OnInitDialog has run, Notice() and AdcList() return null.
CDlgRetransfer::CDlgRetransfer(QWidget* parent) : CDlgCommon(kDialogId, parent) {}

QGroupBox* CDlgRetransfer::BuildSensorGroup() {
    return MakeReadingGroup(m_ui, this, retransfer_id::kSensorGroup, L"Sensor:", kRetransferSensorButtons,
                            kRetransferSensorBoxOffset, [this](int id) { m_page.OnSensorButton(id); });
}

QGroupBox* CDlgRetransfer::BuildMotorGroup(const RetransferMotor& motor) {
    QGroupBox* box = MakeGroup(m_ui, this, motor.groupId, motor.title);
    auto* row = new QHBoxLayout(box);
    for (size_t d = 0; d < kMotorDirections.size(); ++d) {
        QPushButton* button = MakeButton(m_ui, box, motor.buttonIds[d], kMotorDirections[d].text);
        // The id is copied into the handler, because the click comes long after the loop's d is
        // gone.
        connect(button, &QPushButton::clicked, this, [this, id = motor.buttonIds[d]] { m_page.OnMotorButton(id); });
        row->addWidget(button);
    }
    return box;
}

// One handler serves the whole group, and OnPositionButton gets the id of the button that was
// clicked.
QGroupBox* CDlgRetransfer::BuildCamGroup(const ControlGroup& group) {
    return MakeButtonGroup<QVBoxLayout>(m_ui, this, group.id, group.title, InGroup(kRetransferPositions, group.id),
                                        [this](int id) { m_page.OnPositionButton(id); });
}

QGroupBox* CDlgRetransfer::BuildAdcGroup() {
    QGroupBox* box = MakeGroup(m_ui, this, retransfer_id::kAdcGroup, L"ADC Value:");
    auto* row = new QHBoxLayout(box);
    QPushButton* read = MakeButton(m_ui, box, retransfer_id::kAdcButton, L"Read ADC Value");
    m_pAdcList = PageControl(m_ui, "combo", retransfer_id::kAdcList, new QComboBox(box));
    // Items go in in the order of kAdcChannels, so a list index is also an index into that table;
    // keep the two in step.
    for (const AdcChannel& channel : kAdcChannels) m_pAdcList->addItem(QString::fromWCharArray(channel.item));
    m_pAdcList->setCurrentIndex(0);
    QLineEdit* value = MakeValueBox(m_ui, box, retransfer_id::kAdcBox, 80);
    connect(read, &QPushButton::clicked, this, [this] {
        // The choice reaches the page only here, just before the read. Changing the list alone
        // reads nothing and leaves m_nAdcIndex as it was.
        m_page.m_nAdcIndex = m_pAdcList->currentIndex();
        m_page.OnReadAdc();
    });
    row->addWidget(read);
    row->addWidget(m_pAdcList);
    row->addWidget(value);
    row->addStretch(1);
    return box;
}

QSlider* CDlgRetransfer::BuildSlider(QWidget* parent, int id) {
    auto* slider = PageControl(m_ui, "slider", id, new QSlider(Qt::Horizontal, parent));
    slider->setRange(kFilmSliderMin, kFilmSliderMax);
    slider->setValue(0);
    // A click beside the handle or a Page key moves one step, the same as an arrow key.
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    // Connected last, so that setting the range and the start value above does not reach the page
    // as a step.
    connect(slider, &QSlider::valueChanged, this, [this, id](int step) { m_page.OnSliderStep(id, step); });
    return slider;
}

QGroupBox* CDlgRetransfer::BuildFilmGroup() {
    QGroupBox* box = MakeGroup(m_ui, this, retransfer_id::kFilmGroup, L"Film Motor:");
    auto* grid = new QGridLayout(box);
    QPushButton* read = MakeButton(m_ui, box, retransfer_id::kReadValuesButton, L"Read Values");
    QTextEdit* values = MakeTextBox(m_ui, box, retransfer_id::kValuesBox);
    connect(read, &QPushButton::clicked, this, [this] { m_page.OnReadValues(); });
    grid->addWidget(read, 0, 0, 1, 3);
    grid->addWidget(values, 1, 0, 1, 3);

    const struct {
        int labelId;
        const wchar_t* text;
        int sliderId, boxId;
    } adjustments[] = {
        {retransfer_id::kPrintLabel, L"Print:", retransfer_id::kPrintSlider, retransfer_id::kPrintAdjustBox},
        {retransfer_id::kRetransferLabel, L"Retransfer:", retransfer_id::kRetransferSlider,
         retransfer_id::kRetransferAdjustBox},
    };
    // Rows 0 and 1 hold the read button and its text box. The two sliders take rows 2 and 3, so
    // row leaves the loop as 4: the adjust button goes to row 4 and its text box to row 5.
    int row = 2;
    for (const auto& a : adjustments) {
        grid->addWidget(MakeLabel(m_ui, box, a.labelId, a.text), row, 0);
        grid->addWidget(BuildSlider(box, a.sliderId), row, 1);
        QLineEdit* adjustment = MakeValueBox(m_ui, box, a.boxId, 56);
        // The slider already stands at 0 and reports only changes, so the matching text is set by
        // hand.
        adjustment->setText(QStringLiteral("0"));
        grid->addWidget(adjustment, row, 2);
        ++row;
    }
    QPushButton* adjust = MakeButton(m_ui, box, retransfer_id::kFineAdjustButton, L"Fine Adjust");
    QTextEdit* adjusted = MakeTextBox(m_ui, box, retransfer_id::kAdjustedValuesBox);
    connect(adjust, &QPushButton::clicked, this, [this] { m_page.OnFineAdjust(); });
    grid->addWidget(adjust, row, 0, 1, 3);
    grid->addWidget(adjusted, row + 1, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    return box;
}

void CDlgRetransfer::OnInitDialog() {
    m_pNotice = new QLabel(QString::fromWCharArray(kNoticeText), this);
    m_pNotice->setObjectName(QStringLiteral("notice"));
    m_pNotice->setAlignment(Qt::AlignCenter);
    m_pNotice->setVisible(false);

    // Sensors on the left; motors and cam positions in the middle; ADC and film motor on the
    // right.
    auto* grid = new QGridLayout;
    grid->addWidget(BuildSensorGroup(), 0, 0);
    auto* motors = new QVBoxLayout;
    for (const RetransferMotor& motor : kRetransferMotors) motors->addWidget(BuildMotorGroup(motor));
    for (const ControlGroup& cam : kRetransferCamGroups) motors->addWidget(BuildCamGroup(cam));
    // Takes up the spare height, so the motor and cam groups stay together at the top.
    motors->addStretch(1);
    grid->addLayout(motors, 0, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(BuildAdcGroup());
    right->addWidget(BuildFilmGroup(), 1);
    grid->addLayout(right, 0, 2);
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pNotice);
    layout->addLayout(grid, 1);

    // Every control of the page, group boxes included, greys out with the page.
    for (QWidget* control : findChildren<QWidget*>()) {
        // The search goes through all levels of children, so it must follow the building of every
        // group. A name that ends in a digit marks a control named by id; Qt's inner widgets, such
        // as a text box's viewport, have no such name and are left out.
        const QString name = control->objectName();
        if (control != m_pNotice && !name.isEmpty() && name.back().isDigit()) m_ui.AddOperationControl(control);
    }
    // Comes after all controls exist, because the language load in it translates the texts they
    // hold.
    CDlgCommon::OnInitDialog();
}

void CDlgRetransfer::showEvent(QShowEvent* event) {
    CDlgCommon::showEvent(event);
    // Needs OnInitDialog to have run, as the notice is used without a null check. The outcome is
    // taken anew at each showing, so the notice goes away once the page succeeds.
    const PageOutcome shown = m_page.OnShowPage();
    m_pNotice->setVisible(!shown.Succeeded());
}

}  // namespace halvex
