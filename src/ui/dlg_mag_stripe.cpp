/*
 * Builds the magnetic stripe page and passes its buttons on to the workflow in m_page. Every
 * handler except Stop first copies the controls into m_page.m_data through ReadDialog, so the
 * workflow works from that copy and not from the widgets. In the other direction,
 * ApplyControlStates asks the workflow which controls are enabled and visible and sets them so.
 * OnInitDialog must have run before any handler, because ReadDialog uses the controls without
 * checking that they exist.
 */
#include "ui/dlg_mag_stripe.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QSpinBox>

#include "launch/front_end_options.h"
#include "platform/text.h"
#include "ui/controls/hex_edit.h"
#include "ui/page_widgets.h"

namespace halvex {

CDlgMagStripe::CDlgMagStripe(QWidget* parent) : CDlgCommon(kDialogId, parent) {}

// Calls the workflow's OnBtnStop and not the page's own, which would also touch the Stop button.
// The wait in StopWorker has to happen in this body, since m_page is destroyed right after it and
// a worker still running would use a dead object.
CDlgMagStripe::~CDlgMagStripe() {
    m_page.OnBtnStop();
    StopWorker();
}

// The tracks: check box, data to write, data read back (a read-only box of two lines).
QLayout* CDlgMagStripe::BuildTracks() {
    auto* tracks = new QGridLayout;
    for (size_t t = 0; t < kMagTrackBoxes.size(); ++t) {
        const MagTrackBox& box = kMagTrackBoxes[t];
        auto* check =
            PageControl(m_ui, "check", box.checkId, new QCheckBox(QStringLiteral("Track %1:").arg(t + 1), this));
        check->setChecked(true);
        CHexEdit* edit = PageControl(m_ui, "edit", box.editId, new CHexEdit(this));
        // Assigns only the HexEditOptions part of the edit, so the track's own input rule applies
        // and the rest of the widget stays as it was built.
        static_cast<HexEditOptions&>(*edit) = box.rule.Options();
        edit->setMaxLength(static_cast<int>(box.rule.maxChars));
        edit->SetUpperCaseStyle(MagTrackRule::kUpperCase);
        edit->SetTranslator([this](const std::wstring& text) { return m_page.Tr(text.c_str()); });
        QTextEdit* read = MakeTextBox(m_ui, this, box.readId);
        // Two text lines, the frame above and below, and 8 pixels to spare: with a line spacing of
        // 16 and a frame of 1 that is 32 + 2 + 8 = 42 pixels.
        read->setFixedHeight(read->fontMetrics().lineSpacing() * 2 + 2 * read->frameWidth() + 8);
        // Each track takes two grid rows: for t = 1 the check box and the edit stand in row 2 and
        // the read-back box below the edit in row 3.
        const int row = static_cast<int>(t) * 2;
        tracks->addWidget(check, row, 0);
        tracks->addWidget(edit, row, 1);
        tracks->addWidget(read, row + 1, 1);
    }
    return tracks;
}

// The batch test's switch, Start, Stop and the card count.
QLayout* CDlgMagStripe::BuildBatchRow() {
    auto* batch = PageControl(m_ui, "check", kMagBatchCheckId, new QCheckBox(QStringLiteral("Batch test"), this));
    // The clicked signal comes from the user's click and not from setChecked, so code that sets
    // the box does not start the mode switch.
    connect(batch, &QCheckBox::clicked, this, &CDlgMagStripe::OnCheckBatchTest);
    QPushButton* start = MakeButton(m_ui, this, kMagStartId, L"Start");
    connect(start, &QPushButton::clicked, this, &CDlgMagStripe::OnBtnStart);
    QPushButton* stop = MakeButton(m_ui, this, kMagStopId, L"Stop");
    connect(stop, &QPushButton::clicked, this, &CDlgMagStripe::OnBtnStop);
    auto* count = PageControl(m_ui, "spin", kMagCountId, new QSpinBox(this));
    count->setRange(kMagBatchMin, kMagBatchMax);
    count->setValue(kMagBatchDefault);
    m_ui.RegisterControl(kMagSpinId, count);  // the number box and its up-down are one control here
    auto* row = new QHBoxLayout;
    row->addWidget(batch);
    row->addStretch(1);
    row->addWidget(count);
    row->addWidget(start);
    row->addWidget(stop);
    return row;
}

void CDlgMagStripe::OnInitDialog() {
    // Coercivity and the three operation buttons.
    auto* coercivityGroup = new QGroupBox(QStringLiteral("Coercivity:"), this);
    auto* coercivity = PageControl(m_ui, "combo", kMagCoercivityId, new QComboBox(coercivityGroup));
    coercivity->addItems({QStringLiteral("Low Co"), QStringLiteral("High Co")});
    // The constant serves as a list index here and in ReadDialog, so the order of the two items
    // above must agree with kMagLowCo and kMagHighCo.
    coercivity->setCurrentIndex(kMagHighCo);
    (new QVBoxLayout(coercivityGroup))->addWidget(coercivity);
    auto* top = new QHBoxLayout;
    top->addWidget(coercivityGroup);
    top->addStretch(1);
    const struct {
        int id;
        const wchar_t* text;
        void (CDlgMagStripe::*handler)();
    } operations[] = {{kMagEncodeId, L"Encode Tracks", &CDlgMagStripe::OnBtnEncodeTracks},
                      {kMagReadId, L"Read Tracks", &CDlgMagStripe::OnBtnReadTracks},
                      {kMagEjectId, L"Eject Card", &CDlgMagStripe::OnBtnEjectCard}};
    for (const auto& operation : operations) {
        QPushButton* button = MakeButton(m_ui, this, operation.id, operation.text);
        connect(button, &QPushButton::clicked, this, operation.handler);
        top->addWidget(button);
    }
    QLayout* tracks = BuildTracks();
    QLayout* batchRow = BuildBatchRow();

    // The batch test's result box and progress.
    auto* resultBox = PageControl(m_ui, "result", kMagResultBoxId, new QTextEdit(this));
    resultBox->setReadOnly(true);
    auto* progress = PageControl(m_ui, "progress", kMagProgressId, new QProgressBar(this));
    progress->setRange(0, kMagBatchDefault);
    progress->setValue(0);
    m_ui.SetResultBox(resultBox);
    m_ui.SetProgressBar(progress);
    m_ui.BindField(kMagResultBoxId, resultBox);
    // The workflow's enable and disable requests go through ApplyControlStates, because which
    // controls are usable depends on the page's state as well as on the flag.
    m_ui.SetControlsHandler([this](bool enable) { ApplyControlStates(enable); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(tracks);
    layout->addLayout(batchRow);
    layout->addWidget(resultBox, 1);
    layout->addWidget(progress);
    layout->addStretch(0);

    // Comes after all controls are built and registered, since the language load translates the
    // window as it stands.
    CDlgCommon::OnInitDialog();
    // Only the pages that write logs of their own name the log folder and stem: this one for
    // the batch test's service log (HalvexFixTool-<serial>.log).
    m_page.m_FactoryFn.SetAppInfo(ToWide(PrepareLogFolder(std::string())), L"HalvexFixTool");
    // Sets the first enabled and visible states; it needs the registered controls, so it stays at
    // the end.
    ApplyControlStates(true);
}

void CDlgMagStripe::ReadDialog() {
    MagDialogData& data = m_page.m_data;
    for (size_t t = 0; t < kMagTrackBoxes.size(); ++t) {
        data.track[t] = m_ui.ControlAs<QCheckBox>(kMagTrackBoxes[t].checkId)->isChecked();
        data.text[t] = m_ui.ControlAs<QLineEdit>(kMagTrackBoxes[t].editId)->text().toStdWString();
    }
    // Everything but the low entry counts as high coercivity, including the index -1 that a combo
    // box gives when nothing is selected.
    data.coercivity = m_ui.ControlAs<QComboBox>(kMagCoercivityId)->currentIndex() == kMagLowCo ? kMagLowCo : kMagHighCo;
    data.batchMode = m_ui.ControlAs<QCheckBox>(kMagBatchCheckId)->isChecked();
    data.batchCount = m_ui.ControlAs<QSpinBox>(kMagCountId)->value();
}

void CDlgMagStripe::ApplyControlStates(bool enable) {
    for (const auto& [id, state] : m_page.ControlStates(enable)) {
        // An id without a registered control is skipped, so the workflow's list may name more
        // controls than the page has.
        if (QWidget* control = m_ui.Control(id)) {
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

// Does not call ReadDialog, so the settings of a running batch stay as they were at Start. The
// button goes off after the first press, which keeps a second request from being made while the
// current card finishes; ApplyControlStates decides its state afterwards.
void CDlgMagStripe::OnBtnStop() {
    m_page.OnBtnStop();
    if (QWidget* stop = m_ui.Control(kMagStopId)) stop->setEnabled(false);
}

// The new check mark has to be in m_data.batchMode before the workflow reacts to the switch, hence
// the read first.
void CDlgMagStripe::OnCheckBatchTest() {
    ReadDialog();
    m_page.OnCheckBatchTest();
}

}  // namespace halvex
