#include "ui/dlg_mag_stripe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include "launch/front_end_options.h"
#include "platform/text.h"
#include "ui/controls/hex_edit.h"

namespace halvex {

namespace {

QPushButton* NewButton(QWidget* parent, const char* text, int id) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    return button;
}

// A read-only box of two lines for the data read back.
QTextEdit* NewReadBackBox(QWidget* parent, int id) {
    auto* box = new QTextEdit(parent);
    box->setObjectName(QStringLiteral("edit%1").arg(id));
    box->setReadOnly(true);
    box->setAcceptRichText(false);
    box->setFixedHeight(box->fontMetrics().lineSpacing() * 2 + 2 * box->frameWidth() + 8);
    return box;
}

}  // namespace

CDlgMagStripe::CDlgMagStripe(QWidget* parent) : CDlgCommon(kDialogId, parent) {}

CDlgMagStripe::~CDlgMagStripe() {
    m_page.OnBtnStop();
    StopWorker();
}

QWidget* CDlgMagStripe::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CDlgMagStripe::OnInitDialog() {
    // Coercivity and the three operation buttons.
    auto* coercivityGroup = new QGroupBox(QStringLiteral("Coercivity:"), this);
    m_pCoercivity = new QComboBox(coercivityGroup);
    m_pCoercivity->setObjectName(QStringLiteral("combo%1").arg(kMagCoercivityId));
    m_pCoercivity->addItems({QStringLiteral("Low Co"), QStringLiteral("High Co")});
    m_pCoercivity->setCurrentIndex(kMagHighCo);
    (new QVBoxLayout(coercivityGroup))->addWidget(m_pCoercivity);
    QPushButton* encode = NewButton(this, "Encode Tracks", kMagEncodeId);
    QPushButton* read = NewButton(this, "Read Tracks", kMagReadId);
    QPushButton* eject = NewButton(this, "Eject Card", kMagEjectId);
    m_controls = {{kMagCoercivityId, m_pCoercivity}, {kMagEncodeId, encode}, {kMagReadId, read},
                  {kMagEjectId, eject}};

    // The tracks: check box, data to write, data read back.
    auto* tracks = new QGridLayout;
    for (size_t t = 0; t < 3; ++t) {
        const MagTrackBox& box = kMagTrackBoxes[t];
        m_pTrackCheck[t] = new QCheckBox(QStringLiteral("Track %1:").arg(t + 1), this);
        m_pTrackCheck[t]->setObjectName(QStringLiteral("check%1").arg(box.checkId));
        m_pTrackCheck[t]->setChecked(true);
        CHexEdit* edit = new CHexEdit(this);
        edit->setObjectName(QStringLiteral("edit%1").arg(box.editId));
        edit->m_bTextMode = box.textMode;
        edit->m_bDecimal = box.decimal;
        edit->m_bAllowSeparators = box.allowSeparators;
        edit->setMaxLength(box.maxChars);
        edit->SetUpperCaseStyle(true);
        edit->SetTranslator([this](const std::wstring& text) { return m_page.Tr(text.c_str()); });
        m_pTrackEdit[t] = edit;
        m_pTrackRead[t] = NewReadBackBox(this, box.readId);
        const int row = static_cast<int>(t) * 2;
        tracks->addWidget(m_pTrackCheck[t], row, 0);
        tracks->addWidget(edit, row, 1);
        tracks->addWidget(m_pTrackRead[t], row + 1, 1);
        m_controls[box.checkId] = m_pTrackCheck[t];
        m_controls[box.editId] = edit;
        m_controls[box.readId] = m_pTrackRead[t];
        m_ui.BindField(box.readId, m_pTrackRead[t]);
    }

    // The batch test: its switch, Start, Stop, the card count, the result box and progress.
    m_pBatchCheck = new QCheckBox(QStringLiteral("Batch test"), this);
    m_pBatchCheck->setObjectName(QStringLiteral("check%1").arg(kMagBatchCheckId));
    QPushButton* start = NewButton(this, "Start", kMagStartId);
    QPushButton* stop = NewButton(this, "Stop", kMagStopId);
    m_pCount = new QSpinBox(this);
    m_pCount->setObjectName(QStringLiteral("spin%1").arg(kMagCountId));
    m_pCount->setRange(kMagBatchMin, kMagBatchMax);
    m_pCount->setValue(kMagBatchDefault);
    m_pResultBox = new QTextEdit(this);
    m_pResultBox->setObjectName(QStringLiteral("result%1").arg(kMagResultBoxId));
    m_pResultBox->setReadOnly(true);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("progress%1").arg(kMagProgressId));
    m_pProgress->setRange(0, kMagBatchDefault);
    m_pProgress->setValue(0);
    m_controls[kMagBatchCheckId] = m_pBatchCheck;
    m_controls[kMagStartId] = start;
    m_controls[kMagStopId] = stop;
    m_controls[kMagCountId] = m_pCount;  // the number box and its up-down are one control here
    m_controls[kMagSpinId] = m_pCount;
    m_controls[kMagResultBoxId] = m_pResultBox;
    m_controls[kMagProgressId] = m_pProgress;
    m_ui.SetResultBox(m_pResultBox);
    m_ui.SetProgressBar(m_pProgress);
    m_ui.BindField(kMagResultBoxId, m_pResultBox);
    m_ui.SetControlsHandler([this](bool enable) { ApplyControlStates(enable); });

    auto* top = new QHBoxLayout;
    top->addWidget(coercivityGroup);
    top->addStretch(1);
    top->addWidget(encode);
    top->addWidget(read);
    top->addWidget(eject);
    auto* batchRow = new QHBoxLayout;
    batchRow->addWidget(m_pBatchCheck);
    batchRow->addStretch(1);
    batchRow->addWidget(m_pCount);
    batchRow->addWidget(start);
    batchRow->addWidget(stop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(tracks);
    layout->addLayout(batchRow);
    layout->addWidget(m_pResultBox, 1);
    layout->addWidget(m_pProgress);
    layout->addStretch(0);

    connect(encode, &QPushButton::clicked, this, [this] { OnBtnEncodeTracks(); });
    connect(read, &QPushButton::clicked, this, [this] { OnBtnReadTracks(); });
    connect(eject, &QPushButton::clicked, this, [this] { OnBtnEjectCard(); });
    connect(start, &QPushButton::clicked, this, [this] { OnBtnStart(); });
    connect(stop, &QPushButton::clicked, this, [this] { OnBtnStop(); });
    connect(m_pBatchCheck, &QCheckBox::clicked, this, [this] { OnCheckBatchTest(); });

    CDlgCommon::OnInitDialog();
    m_page.m_FactoryFn.SetAppInfo(ToWide(PrepareLogFolder(std::string())), L"HalvexFixTool");
    ApplyControlStates(true);
}

void CDlgMagStripe::ReadDialog() {
    MagDialogData& data = m_page.m_data;
    for (size_t t = 0; t < 3; ++t) {
        data.track[t] = m_pTrackCheck[t]->isChecked();
        data.text[t] = m_pTrackEdit[t]->text().toStdWString();
    }
    data.coercivity = m_pCoercivity->currentIndex() == kMagLowCo ? kMagLowCo : kMagHighCo;
    data.batchMode = m_pBatchCheck->isChecked();
    data.batchCount = m_pCount->value();
}

void CDlgMagStripe::ApplyControlStates(bool enable) {
    for (const auto& [id, state] : m_page.ControlStates(enable)) {
        if (QWidget* control = Control(id)) {
            control->setEnabled(state.enabled);
            control->setVisible(state.visible);
        }
    }
}

void CDlgMagStripe::OnBtnEncodeTracks() {
    ReadDialog();
    m_page.OnBtnEncodeTracks();
}

void CDlgMagStripe::OnBtnReadTracks() {
    ReadDialog();
    m_page.OnBtnReadTracks();
}

void CDlgMagStripe::OnBtnEjectCard() {
    ReadDialog();
    m_page.OnBtnEjectCard();
}

void CDlgMagStripe::OnBtnStart() {
    ReadDialog();
    m_page.OnBtnStart();
}

void CDlgMagStripe::OnBtnStop() {
    m_page.OnBtnStop();
    if (QWidget* stop = Control(kMagStopId)) stop->setEnabled(false);
}

void CDlgMagStripe::OnCheckBatchTest() {
    ReadDialog();
    m_page.OnCheckBatchTest();
}

}  // namespace halvex
