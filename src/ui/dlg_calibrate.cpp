#include "ui/dlg_calibrate.h"

#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "launch/front_end_options.h"
#include "platform/text.h"
#include "ui/page_widgets.h"

namespace halvex {

using namespace calib;

namespace {

// The card in portrait position and the directions of L (its top edge), T (its bottom edge)
// and S (across it) that the L, T and S values move the print.
class CardPicture : public QWidget {
public:
    explicit CardPicture(QWidget* parent) : QWidget(parent) { setFixedSize(120, 150); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card(38, 22, 54, 86);
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(250, 250, 250));
        p.drawRoundedRect(card, 5, 5);
        QFont font = p.font();
        font.setPointSize(8);
        p.setFont(font);
        // L at the top edge: up "-", down "+".
        VerticalArrow(p, card.left() - 14, card.top(), QStringLiteral("-"), QStringLiteral("+"));
        p.drawText(QPointF(card.left() - 34, card.top() + 4), QStringLiteral("L"));
        // T at the bottom edge: up "+", down "-".
        VerticalArrow(p, card.left() - 14, card.bottom(), QStringLiteral("+"), QStringLiteral("-"));
        p.drawText(QPointF(card.left() - 34, card.bottom() + 4), QStringLiteral("T"));
        // S across the card: left "+", right "-".
        const qreal y = card.center().y();
        Arrow(p, QPointF(card.center().x(), y), QPointF(card.left() + 4, y));
        Arrow(p, QPointF(card.center().x(), y), QPointF(card.right() - 4, y));
        p.drawText(QPointF(card.left() - 12, y + 4), QStringLiteral("+"));
        p.drawText(QPointF(card.right() + 5, y + 4), QStringLiteral("-"));
        p.drawText(QPointF(card.center().x() - 3, y - 6), QStringLiteral("S"));
    }

private:
    static void Arrow(QPainter& p, QPointF from, QPointF to) {
        p.drawLine(from, to);
        const QPointF d = (to - from) / std::max(1.0, std::hypot(to.x() - from.x(), to.y() - from.y()));
        const QPointF n(-d.y(), d.x());
        QPainterPath head;
        head.moveTo(to);
        head.lineTo(to - d * 6 + n * 3);
        head.lineTo(to - d * 6 - n * 3);
        head.closeSubpath();
        p.fillPath(head, Qt::black);
    }
    // A double arrow through the edge at height y, the signs of up and down beside it.
    static void VerticalArrow(QPainter& p, qreal x, qreal y, const QString& up, const QString& down) {
        Arrow(p, QPointF(x, y), QPointF(x, y - 12));
        Arrow(p, QPointF(x, y), QPointF(x, y + 12));
        p.drawLine(QPointF(x - 4, y), QPointF(x + 18, y));
        p.drawText(QPointF(x + 4, y - 6), up);
        p.drawText(QPointF(x + 4, y + 13), down);
    }
};

// A spin control whose buddy edit (editId) is read-only: the value changes only by the arrows.
QSpinBox* ArrowSpin(QtPageUi& ui, QWidget* parent, int spinId, int editId, int low, int high, int maxChars) {
    auto* spin = PageControl(ui, "spin", spinId, new QSpinBox(parent));
    spin->setRange(low, high);
    spin->setValue(0);
    spin->setAlignment(Qt::AlignCenter);
    if (auto* buddy = spin->findChild<QLineEdit*>()) {
        PageControl(ui, "edit", editId, buddy);
        buddy->setReadOnly(true);
        buddy->setMaxLength(maxChars);
    }
    ui.BindField(spinId, spin);
    return spin;
}

}  // namespace

CDlgCalibrate::CDlgCalibrate(QWidget* parent) : CDlgCommon(kDialogId, parent) {}

CDlgCalibrate::~CDlgCalibrate() { StopWorker(); }

QPushButton* CDlgCalibrate::OperationButton(QWidget* parent, int id, const wchar_t* text) {
    QPushButton* button = MakeButton(m_ui, parent, id, text);
    // As the window has always had them: Enter on a focused button presses that button, not
    // the page's default one (Calibrate Ribbon LED).
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
    return button;
}

QGroupBox* CDlgCalibrate::BuildRibbonLed() {
    auto* frame = new QGroupBox(this);
    auto* layout = new QHBoxLayout(frame);
    QPushButton* calibrate = OperationButton(frame, kRibbonLedButton, L"Calibrate Ribbon LED");
    calibrate->setDefault(true);
    layout->addWidget(calibrate);
    auto* values = PageControl(m_ui, "edit", kRibbonLedValues, new QLineEdit(frame));
    values->setReadOnly(true);
    m_ui.BindField(kRibbonLedValues, values);
    layout->addWidget(values);
    return frame;
}

QGroupBox* CDlgCalibrate::BuildRenewGroup() {
    QGroupBox* renew = MakeGroup(m_ui, this, kRenewGroup, L"Renew Print Head");
    auto* grid = new QGridLayout(renew);
    grid->addWidget(MakeLabel(m_ui, renew, kBarcodeLabel, L"Print Head Barcode:"), 0, 0);
    auto* barcode = PageControl(m_ui, "edit", kBarcodeEdit, new QLineEdit(renew));
    m_ui.BindField(kBarcodeEdit, barcode);
    grid->addWidget(barcode, 0, 1, 1, 3);
    grid->addWidget(OperationButton(renew, kRenewHeadButton, L"Renew Print Head"), 0, 4);
    grid->addWidget(MakeLabel(m_ui, renew, kVoltageLabel, L"Print Head Voltage Adjust:"), 1, 0);
    grid->addWidget(OperationButton(renew, kVoltageDownButton, L"-"), 1, 1);
    QLabel* voltage = PageControl(m_ui, "static", kVoltageText, new QLabel(renew));
    voltage->setAlignment(Qt::AlignCenter);
    voltage->setMinimumWidth(70);
    m_ui.BindField(kVoltageText, voltage);
    grid->addWidget(voltage, 1, 2);
    grid->addWidget(OperationButton(renew, kVoltageUpButton, L"+"), 1, 3);
    // The voltage row's "0" button has no role and stays hidden; kept so that the page has
    // every control id the technician's tools and notes know it by (2049).
    MakeButton(m_ui, renew, kVoltageZeroButton, L"0")->hide();
    return renew;
}

QGroupBox* CDlgCalibrate::BuildMotorGroup() {
    QGroupBox* motors = MakeGroup(m_ui, this, kMotorGroup, L"Ribbon Motor:");
    auto* grid = new QGridLayout(motors);
    const struct {
        int button;
        const wchar_t* text;
        int values;
    } rows[] = {{kReadMotorsButton, L"Read Values", kReadMotorsText},
                {kCalibrateMotorsButton, L"Calibrate", kCalibrateMotorsText},
                {kFineAdjustButton, L"Fine Adjust", kFineAdjustText}};
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(OperationButton(motors, r.button, r.text), row, 0);
        QTextEdit* values = MakeTextBox(m_ui, motors, r.values);
        values->setFixedHeight(44);
        values->setLineWrapMode(QTextEdit::NoWrap);
        grid->addWidget(values, row++, 1, 1, 3);
    }
    const struct {
        int label;
        const wchar_t* text;
        int slider, adjustment;
    } adjustments[] = {{kTakeLabel, L"Take:", kTakeSlider, kTakeAdjustEdit},
                       {kSupplyLabel, L"Supply:", kSupplySlider, kSupplyAdjustEdit}};
    for (const auto& a : adjustments) {
        grid->addWidget(MakeLabel(m_ui, motors, a.label, a.text), row, 0);
        auto* slider = PageControl(m_ui, "slider", a.slider, new QSlider(Qt::Horizontal, motors));
        slider->setRange(kSliderMin, kSliderMax);
        slider->setValue(0);
        slider->setTickPosition(QSlider::TicksBelow);
        connect(slider, &QSlider::valueChanged, this, [this] { OnSliderMoved(); });
        grid->addWidget(slider, row, 1, 1, 2);
        QLineEdit* adjustment = MakeValueBox(m_ui, motors, a.adjustment, 60);
        adjustment->setText(QStringLiteral("0"));
        grid->addWidget(adjustment, row++, 3);
    }
    return motors;
}

QGroupBox* CDlgCalibrate::BuildPositionGroup() {
    QGroupBox* position = MakeGroup(m_ui, this, kPositionGroup, L"Print Position Calibration:");
    auto* grid = new QGridLayout(position);
    grid->addWidget(new CardPicture(position), 0, 0, 4, 1);
    const struct {
        int spin, edit;
        const char* text;
    } changes[] = {{kLSpin, kLEdit, "L:"}, {kTSpin, kTEdit, "T:"}, {kSSpin, kSEdit, "S:"}};
    int row = 0;
    for (const auto& c : changes) {
        grid->addWidget(new QLabel(QString::fromLatin1(c.text), position), row, 1);
        grid->addWidget(ArrowSpin(m_ui, position, c.spin, c.edit, kPositionChangeMin, kPositionChangeMax, 3), row++, 2);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OperationButton(position, kResetOffsetsButton, L"Reset to factory default"));
    buttons->addWidget(OperationButton(position, kPrintChartButton, L"Print Test Chart"));
    buttons->addWidget(OperationButton(position, kApplyOffsetsButton, L"Apply New Value"));
    grid->addLayout(buttons, 4, 0, 1, 3);
    // "Read Position Value" stays hidden, as the window has always had it; its operation reads
    // the offsets for the command line ("calibrate position show"). Kept so that the page has
    // every control id the technician's tools and notes know it by (2028).
    MakeButton(m_ui, position, kReadPositionButton, L"Read Position Value")->hide();
    return position;
}

QGroupBox* CDlgCalibrate::BuildContactGroup() {
    QGroupBox* contact = MakeGroup(m_ui, this, kContactGroup, L"Contact Card Position Calibration:");
    auto* grid = new QGridLayout(contact);
    grid->addWidget(MakeLabel(m_ui, contact, kCardTypeLabel, L"Select card type:"), 0, 0);
    auto* cardType = PageControl(m_ui, "combo", kCardTypeCombo, new QComboBox(contact));
    for (const wchar_t* name : kCardTypeNames) cardType->addItem(QString::fromWCharArray(name));
    cardType->setCurrentIndex(kCardCpu);
    grid->addWidget(cardType, 0, 1);
    grid->addWidget(OperationButton(contact, kContactCalibrateButton, L"Calibrate"), 0, 2);
    auto* progress = PageControl(m_ui, "progress", kProgressBar, new QProgressBar(contact));
    progress->setRange(0, kScanEnd - kScanStart);
    progress->setValue(0);
    progress->setTextVisible(false);
    m_ui.SetProgressBar(progress);
    grid->addWidget(progress, 1, 0, 1, 3);
    grid->addWidget(
        ArrowSpin(m_ui, contact, kContactSpin, kContactEdit, m_page.m_nContactLower, m_page.m_nContactUpper, 4), 2, 1);
    grid->addWidget(OperationButton(contact, kContactWriteButton, L"Adjust"), 2, 2);
    // Run by the page itself when it is first shown.
    OperationButton(contact, kContactReadButton, L"Get Value")->hide();
    return contact;
}

QGroupBox* CDlgCalibrate::BuildContactlessGroup() {
    QGroupBox* contactless = MakeGroup(m_ui, this, kContactlessGroup, L"Contactless Card Position Adjust:");
    auto* row = new QHBoxLayout(contactless);
    row->addStretch(1);
    row->addWidget(
        ArrowSpin(m_ui, contactless, kContactlessSpin, kContactlessEdit, kContactlessMin, kContactlessMax, 3));
    row->addWidget(OperationButton(contactless, kContactlessWriteButton, L"Adjust"));
    // Run by the page itself when it is first shown.
    OperationButton(contactless, kContactlessReadButton, L"Get Value")->hide();
    return contactless;
}

void CDlgCalibrate::BuildControls() {
    auto* left = new QVBoxLayout;
    left->addWidget(BuildRibbonLed());
    left->addWidget(BuildRenewGroup());
    left->addWidget(BuildMotorGroup());
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(BuildPositionGroup());
    right->addWidget(BuildContactGroup());
    right->addWidget(BuildContactlessGroup());
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    // The result box is kept hidden on this page: its lines reach the service log only.
    auto* results = PageControl(m_ui, "richedit", kResultBox, new QTextEdit(this));
    results->setReadOnly(true);
    results->hide();
    m_ui.SetResultBox(results);

    for (int id = kFirstOperationControl; id <= kLastOperationControl; ++id)
        if (QWidget* control = m_ui.Control(id)) m_ui.AddOperationControl(control);
}

void CDlgCalibrate::OnInitDialog() {
    BuildControls();
    CDlgCommon::OnInitDialog();
    // Only this page and the magnetic-stripe page name their link log after the program
    // ("HalvexFixTool_USB_<date>.log" in the log folder); the other pages keep its default name.
    m_page.m_FactoryFn.SetAppInfo(ToWide(PrepareLogFolder({})), m_page.m_strLogStem);
}

void CDlgCalibrate::TakeData() {
    auto spin = [this](int id) { return m_ui.ControlAs<QSpinBox>(id)->value(); };
    auto text = [this](int id) { return m_ui.ControlAs<QLineEdit>(id)->text(); };
    m_page.m_strBarcode = text(kBarcodeEdit).toStdWString();
    m_page.m_nL = spin(kLSpin);
    m_page.m_nT = spin(kTSpin);
    m_page.m_nS = spin(kSSpin);
    m_page.m_nTakeSlider = m_ui.ControlAs<QSlider>(kTakeSlider)->value();
    m_page.m_nSupplySlider = m_ui.ControlAs<QSlider>(kSupplySlider)->value();
    m_page.m_nTakeAdjust = text(kTakeAdjustEdit).toInt();
    m_page.m_nSupplyAdjust = text(kSupplyAdjustEdit).toInt();
    m_page.m_nCardType = m_ui.ControlAs<QComboBox>(kCardTypeCombo)->currentIndex();
    m_page.m_nContactlessValue = spin(kContactlessSpin);
    m_page.m_nContactValue = spin(kContactSpin);
}

void CDlgCalibrate::PutData() {
    const std::pair<int, int> spins[] = {{kLSpin, m_page.m_nL},
                                         {kTSpin, m_page.m_nT},
                                         {kSSpin, m_page.m_nS},
                                         {kContactlessSpin, m_page.m_nContactlessValue},
                                         {kContactSpin, m_page.m_nContactValue}};
    for (const auto& [id, value] : spins) m_ui.ControlAs<QSpinBox>(id)->setValue(value);
    m_ui.ControlAs<QLineEdit>(kTakeAdjustEdit)->setText(QString::number(m_page.m_nTakeAdjust));
    m_ui.ControlAs<QLineEdit>(kSupplyAdjustEdit)->setText(QString::number(m_page.m_nSupplyAdjust));
}

void CDlgCalibrate::OnButton(int id) {
    // While a worker runs, the workflow's own state belongs to it: a refused button leaves it alone.
    if (!m_page.IsWorkerRunning()) TakeData();
    if (m_page.OnCommand(id) && !m_page.IsWorkerRunning()) PutData();
}

void CDlgCalibrate::OnSliderMoved() {
    TakeData();
    m_page.OnSliderMoved();
    PutData();
}

void CDlgCalibrate::showEvent(QShowEvent* event) {
    CDlgCommon::showEvent(event);
    if (m_page.FirstShown()) return;
    // Read once the page is on the screen, as the hidden buttons' commands posted to it.
    QTimer::singleShot(0, this, [this] {
        if (m_page.FirstShown()) return;
        m_page.OnFirstShow();
        PutData();
        emit FirstReadsDone();
    });
}

}  // namespace halvex
