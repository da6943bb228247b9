#include "ui/dlg_calibrate.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "launch/front_end_options.h"
#include "platform/text.h"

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

// A spin control whose buddy edit is read-only: the value changes only by the arrows.
QSpinBox* NewSpin(QWidget* parent, int low, int high, int maxChars) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setValue(0);
    spin->setAlignment(Qt::AlignCenter);
    if (auto* buddy = spin->findChild<QLineEdit*>()) {
        buddy->setReadOnly(true);
        buddy->setMaxLength(maxChars);
    }
    return spin;
}

QLineEdit* NewReadOnlyEdit(QWidget* parent, bool centred) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    if (centred) edit->setAlignment(Qt::AlignCenter);
    return edit;
}

QTextEdit* NewValuesBox(QWidget* parent) {
    auto* box = new QTextEdit(parent);
    box->setReadOnly(true);
    box->setAcceptRichText(false);
    box->setFixedHeight(44);
    box->setLineWrapMode(QTextEdit::NoWrap);
    return box;
}

}  // namespace

CDlgCalibrate::CDlgCalibrate(QWidget* parent) : CDlgCommon(kDialogId, parent) {}

CDlgCalibrate::~CDlgCalibrate() { StopWorker(); }

template <class W>
W* CDlgCalibrate::Add(W* widget, int id, const char* kind) {
    widget->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(id));
    m_controls[id] = widget;
    if (id >= kFirstOperationControl && id <= kLastOperationControl) m_ui.AddOperationControl(widget);
    return widget;
}

QWidget* CDlgCalibrate::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QPushButton* CDlgCalibrate::Button(int id) const { return qobject_cast<QPushButton*>(Control(id)); }
QSpinBox* CDlgCalibrate::Spin(int id) const { return qobject_cast<QSpinBox*>(Control(id)); }

void CDlgCalibrate::BuildControls() {
    auto button = [this](int id, const char* text) {
        auto* b = Add(new QPushButton(QString::fromLatin1(text), this), id, "button");
        connect(b, &QPushButton::clicked, this, [this, id] { OnButton(id); });
        return b;
    };
    auto label = [this](int id, const char* text) { return Add(new QLabel(QString::fromLatin1(text), this), id, "label"); };

    // Ribbon LED.
    auto* ledFrame = new QGroupBox(this);
    auto* ledLayout = new QHBoxLayout(ledFrame);
    QPushButton* ledButton = button(kRibbonLedButton, "Calibrate Ribbon LED");
    ledButton->setDefault(true);
    ledLayout->addWidget(ledButton);
    ledLayout->addWidget(Add(NewReadOnlyEdit(this, false), kRibbonLedValues, "edit"));

    // Print head renewal and voltage.
    auto* renew = Add(new QGroupBox(QStringLiteral("Renew Print Head"), this), kRenewGroup, "group");
    auto* renewLayout = new QGridLayout(renew);
    renewLayout->addWidget(label(kBarcodeLabel, "Print Head Barcode:"), 0, 0);
    m_pBarcode = Add(new QLineEdit(this), kBarcodeEdit, "edit");
    renewLayout->addWidget(m_pBarcode, 0, 1, 1, 3);
    renewLayout->addWidget(button(kRenewHeadButton, "Renew Print Head"), 0, 4);
    renewLayout->addWidget(label(kVoltageLabel, "Print Head Voltage Adjust:"), 1, 0);
    renewLayout->addWidget(button(kVoltageDownButton, "-"), 1, 1);
    auto* voltage = Add(new QLabel(this), kVoltageText, "static");
    voltage->setAlignment(Qt::AlignCenter);
    voltage->setMinimumWidth(70);
    renewLayout->addWidget(voltage, 1, 2);
    renewLayout->addWidget(button(kVoltageUpButton, "+"), 1, 3);
    Add(new QPushButton(QStringLiteral("0"), this), kVoltageZeroButton, "button")->hide();

    // Ribbon motors.
    auto* motors = Add(new QGroupBox(QStringLiteral("Ribbon Motor:"), this), kMotorGroup, "group");
    auto* motorLayout = new QGridLayout(motors);
    const std::pair<int, const char*> motorButtons[] = {
        {kReadMotorsButton, "Read Values"}, {kCalibrateMotorsButton, "Calibrate"}, {kFineAdjustButton, "Fine Adjust"}};
    const int motorTexts[] = {kReadMotorsText, kCalibrateMotorsText, kFineAdjustText};
    for (int i = 0; i < 3; ++i) {
        motorLayout->addWidget(button(motorButtons[i].first, motorButtons[i].second), i, 0);
        motorLayout->addWidget(Add(NewValuesBox(this), motorTexts[i], "edit"), i, 1, 1, 3);
    }
    auto slider = [this](int id) {
        auto* s = Add(new QSlider(Qt::Horizontal, this), id, "slider");
        s->setRange(kSliderMin, kSliderMax);
        s->setValue(0);
        s->setTickPosition(QSlider::TicksBelow);
        connect(s, &QSlider::valueChanged, this, [this] { OnSliderMoved(); });
        return s;
    };
    motorLayout->addWidget(label(kTakeLabel, "Take:"), 3, 0);
    m_pTakeSlider = slider(kTakeSlider);
    motorLayout->addWidget(m_pTakeSlider, 3, 1, 1, 2);
    m_pTakeAdjust = Add(NewReadOnlyEdit(this, true), kTakeAdjustEdit, "edit");
    m_pTakeAdjust->setText(QStringLiteral("0"));
    m_pTakeAdjust->setMaximumWidth(60);
    motorLayout->addWidget(m_pTakeAdjust, 3, 3);
    motorLayout->addWidget(label(kSupplyLabel, "Supply:"), 4, 0);
    m_pSupplySlider = slider(kSupplySlider);
    motorLayout->addWidget(m_pSupplySlider, 4, 1, 1, 2);
    m_pSupplyAdjust = Add(NewReadOnlyEdit(this, true), kSupplyAdjustEdit, "edit");
    m_pSupplyAdjust->setText(QStringLiteral("0"));
    m_pSupplyAdjust->setMaximumWidth(60);
    motorLayout->addWidget(m_pSupplyAdjust, 4, 3);

    // Print position: the card picture, L, T and S, and the three buttons.
    auto* position = Add(new QGroupBox(QStringLiteral("Print Position Calibration:"), this), kPositionGroup, "group");
    auto* positionLayout = new QGridLayout(position);
    positionLayout->addWidget(new CardPicture(this), 0, 0, 4, 1);
    const std::tuple<int, int, const char*> changes[] = {{kLSpin, kLEdit, "L:"}, {kTSpin, kTEdit, "T:"},
                                                         {kSSpin, kSEdit, "S:"}};
    int row = 0;
    for (const auto& [spinId, editId, text] : changes) {
        positionLayout->addWidget(new QLabel(QString::fromLatin1(text), this), row, 1);
        QSpinBox* spin = Add(NewSpin(this, kPositionChangeMin, kPositionChangeMax, 3), spinId, "spin");
        if (auto* buddy = spin->findChild<QLineEdit*>()) Add(buddy, editId, "edit");
        positionLayout->addWidget(spin, row++, 2);
    }
    auto* positionButtons = new QHBoxLayout;
    positionButtons->addWidget(button(kResetOffsetsButton, "Reset to factory default"));
    positionButtons->addWidget(button(kPrintChartButton, "Print Test Chart"));
    positionButtons->addWidget(button(kApplyOffsetsButton, "Apply New Value"));
    positionLayout->addLayout(positionButtons, 4, 0, 1, 3);
    Add(new QPushButton(QStringLiteral("Read Position Value"), this), kReadPositionButton, "button")->hide();

    // Contact station.
    auto* contact =
        Add(new QGroupBox(QStringLiteral("Contact Card Position Calibration:"), this), kContactGroup, "group");
    auto* contactLayout = new QGridLayout(contact);
    contactLayout->addWidget(label(kCardTypeLabel, "Select card type:"), 0, 0);
    m_pCardType = Add(new QComboBox(this), kCardTypeCombo, "combo");
    for (const wchar_t* name : kCardTypeNames) m_pCardType->addItem(QString::fromWCharArray(name));
    m_pCardType->setCurrentIndex(kCardCpu);
    contactLayout->addWidget(m_pCardType, 0, 1);
    contactLayout->addWidget(button(kContactCalibrateButton, "Calibrate"), 0, 2);
    auto* progress = Add(new QProgressBar(this), kProgressBar, "progress");
    progress->setRange(0, kScanEnd - kScanStart);
    progress->setValue(0);
    progress->setTextVisible(false);
    m_ui.SetProgressBar(progress);
    contactLayout->addWidget(progress, 1, 0, 1, 3);
    QSpinBox* contactSpin = Add(NewSpin(this, m_page.m_nContactLower, m_page.m_nContactUpper, 4), kContactSpin, "spin");
    if (auto* buddy = contactSpin->findChild<QLineEdit*>()) Add(buddy, kContactEdit, "edit");
    contactLayout->addWidget(contactSpin, 2, 1);
    contactLayout->addWidget(button(kContactWriteButton, "Adjust"), 2, 2);
    button(kContactReadButton, "Get Value")->hide();

    // Contactless station.
    auto* contactless =
        Add(new QGroupBox(QStringLiteral("Contactless Card Position Adjust:"), this), kContactlessGroup, "group");
    auto* contactlessLayout = new QHBoxLayout(contactless);
    QSpinBox* contactlessSpin = Add(NewSpin(this, kContactlessMin, kContactlessMax, 3), kContactlessSpin, "spin");
    if (auto* buddy = contactlessSpin->findChild<QLineEdit*>()) Add(buddy, kContactlessEdit, "edit");
    contactlessLayout->addStretch(1);
    contactlessLayout->addWidget(contactlessSpin);
    contactlessLayout->addWidget(button(kContactlessWriteButton, "Adjust"));
    button(kContactlessReadButton, "Get Value")->hide();

    // The result box is kept hidden on this page: its lines reach the service log only.
    auto* results = Add(new QTextEdit(this), kResultBox, "richedit");
    results->setReadOnly(true);
    results->hide();
    m_ui.SetResultBox(results);

    auto* left = new QVBoxLayout;
    left->addWidget(ledFrame);
    left->addWidget(renew);
    left->addWidget(motors);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(position);
    right->addWidget(contact);
    right->addWidget(contactless);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    // Fields the workflow writes.
    for (int id : {kRibbonLedValues, kReadMotorsText, kCalibrateMotorsText, kFineAdjustText, kVoltageText,
                   kTakeAdjustEdit, kSupplyAdjustEdit, kLSpin, kTSpin, kSSpin, kContactlessSpin, kContactSpin})
        m_ui.BindField(id, Control(id));
    m_ui.BindField(kBarcodeEdit, m_pBarcode);
}

void CDlgCalibrate::OnInitDialog() {
    BuildControls();
    CDlgCommon::OnInitDialog();
    // The page's logs go to the log folder under the program's stem.
    m_page.m_FactoryFn.SetAppInfo(ToWide(PrepareLogFolder({})), m_page.m_strLogStem);
}

void CDlgCalibrate::TakeData() {
    m_page.m_strBarcode = m_pBarcode->text().toStdWString();
    m_page.m_nL = Spin(kLSpin)->value();
    m_page.m_nT = Spin(kTSpin)->value();
    m_page.m_nS = Spin(kSSpin)->value();
    m_page.m_nTakeSlider = m_pTakeSlider->value();
    m_page.m_nSupplySlider = m_pSupplySlider->value();
    m_page.m_nTakeAdjust = m_pTakeAdjust->text().toInt();
    m_page.m_nSupplyAdjust = m_pSupplyAdjust->text().toInt();
    m_page.m_nCardType = m_pCardType->currentIndex();
    m_page.m_nContactlessValue = Spin(kContactlessSpin)->value();
    m_page.m_nContactValue = Spin(kContactSpin)->value();
}

void CDlgCalibrate::PutData() {
    Spin(kLSpin)->setValue(m_page.m_nL);
    Spin(kTSpin)->setValue(m_page.m_nT);
    Spin(kSSpin)->setValue(m_page.m_nS);
    m_pTakeAdjust->setText(QString::number(m_page.m_nTakeAdjust));
    m_pSupplyAdjust->setText(QString::number(m_page.m_nSupplyAdjust));
    Spin(kContactlessSpin)->setValue(m_page.m_nContactlessValue);
    Spin(kContactSpin)->setValue(m_page.m_nContactValue);
}

void CDlgCalibrate::OnButton(int id) {
    // While a worker runs, the workflow's own state belongs to it: a refused button leaves it alone.
    if (!m_page.IsWorkerRunning()) TakeData();
    const std::optional<CalibrateOutcome> outcome = m_page.OnCommand(id);
    if (outcome && !outcome->workerStarted && !m_page.IsWorkerRunning()) PutData();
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
