/*
 * Lays out the page of remaining sensors and actuators and ties each button to one call on m_page.
 * The sensor and command groups come from tables, with the button's id telling the workflow what
 * to do; the temperature and encoder groups are built by hand. The encoder buttons pass their
 * choice through m_page.m_nEncoderIndex. OnInitDialog places all groups in a grid and only then
 * lets the base class load the language.
 */
#include "ui/dlg_other_check.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "ui/page_widgets.h"

namespace halvex {

CDlgOtherCheck::CDlgOtherCheck(QWidget* parent) : CDlgCommon(kDialogId, parent) {}

// One handler serves the whole group: the id of the pressed button selects the sensor. All sensor
// groups share kSensorBoxOffset, so their button and box ids must keep the same distance.
QGroupBox* CDlgOtherCheck::BuildSensorGroup(const ControlGroup& group) {
    return MakeReadingGroup(m_ui, this, group.id, group.title, InGroup(kOtherSensorButtons, group.id), kSensorBoxOffset,
                            [this](int id) { m_page.OnSensorButton(id); });
}

QGroupBox* CDlgOtherCheck::BuildCommandGroup(const ControlGroup& group) {
    return MakeButtonGroup<QHBoxLayout>(m_ui, this, group.id, group.title, InGroup(kOtherCommandButtons, group.id),
                                        [this](int id) { m_page.OnCommandButton(id); });
}

QGroupBox* CDlgOtherCheck::BuildTemperatureGroup() {
    QGroupBox* box = MakeGroup(m_ui, this, other_id::kTemperatureGroup, L"Read Temperature:");
    auto* row = new QHBoxLayout(box);
    QPushButton* read = MakeButton(m_ui, box, other_id::kTemperatureButton, L"Read");
    QLineEdit* value = MakeValueBox(m_ui, box, other_id::kTemperatureBox, 96);
    connect(read, &QPushButton::clicked, this, [this] { m_page.OnReadTemperature(); });
    row->addWidget(read);
    row->addWidget(value);
    row->addStretch(1);
    return box;
}

QGroupBox* CDlgOtherCheck::BuildEncoderGroup() {
    QGroupBox* box = MakeGroup(m_ui, this, other_id::kEncoderGroup, L"Read Encoder Count:");
    auto* row = new QHBoxLayout(box);
    // Kept in a member because both click handlers below and EncoderList() need it; it is null
    // until this group is built.
    m_pEncoderList = PageControl(m_ui, "combo", other_id::kEncoderList, new QComboBox(box));
    for (const wchar_t* item : kOtherEncoderItems) m_pEncoderList->addItem(QString::fromWCharArray(item));
    m_pEncoderList->setCurrentIndex(0);
    QPushButton* set = MakeButton(m_ui, box, other_id::kEncoderSetButton, L"Set");
    QPushButton* read = MakeButton(m_ui, box, other_id::kEncoderReadButton, L"Read");
    QLineEdit* value = MakeValueBox(m_ui, box, other_id::kEncoderBox, 96);
    // Each button takes the list's choice at the moment it is pressed.
    connect(set, &QPushButton::clicked, this, [this] {
        // OnSelectEncoder takes no argument, so the index must be stored before the call. It is
        // the position in kOtherEncoderItems, so the order of that table decides which encoder is
        // meant.
        m_page.m_nEncoderIndex = m_pEncoderList->currentIndex();
        m_page.OnSelectEncoder();
    });
    connect(read, &QPushButton::clicked, this, [this] {
        m_page.m_nEncoderIndex = m_pEncoderList->currentIndex();
        m_page.OnReadEncoder();
    });
    row->addWidget(m_pEncoderList);
    row->addWidget(set);
    row->addWidget(read);
    row->addWidget(value);
    row->addStretch(1);
    return box;
}

void CDlgOtherCheck::OnInitDialog() {
    auto* grid = new QGridLayout(this);
    // Card path and card sensors on the left; reject box, buttons and cover in the middle;
    // extra sensors and the actuators on the right; temperature and encoder below.
    const auto& g = kOtherSensorGroups;
    // The groups are picked by position, so kOtherSensorGroups needs at least six entries, and
    // reordering it moves groups to other cells.
    grid->addWidget(BuildSensorGroup(g[0]), 0, 0);
    grid->addWidget(BuildSensorGroup(g[1]), 1, 0);
    grid->addWidget(BuildSensorGroup(g[2]), 0, 1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(BuildSensorGroup(g[3]));
    middle->addWidget(BuildSensorGroup(g[4]));
    grid->addLayout(middle, 1, 1);
    grid->addWidget(BuildSensorGroup(g[5]), 0, 2);
    auto* actuators = new QVBoxLayout;
    for (const ControlGroup& group : kOtherCommandGroups) actuators->addWidget(BuildCommandGroup(group));
    actuators->addStretch(1);
    grid->addLayout(actuators, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BuildTemperatureGroup());
    bottom->addWidget(BuildEncoderGroup(), 1);
    // Row 2, starting at column 0, one row high and three columns wide, so the bottom groups run
    // under all three columns.
    grid->addLayout(bottom, 2, 0, 1, 3);
    // Row 3 holds nothing; it takes the spare height, so the groups above do not stretch when the
    // window grows.
    grid->setRowStretch(3, 1);
    CDlgCommon::OnInitDialog();
}

}  // namespace halvex
