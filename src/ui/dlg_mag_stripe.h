#pragma once
// CDlgMagStripe: the "Magnetic Stripe Card Module" page. In normal mode the technician chooses
// the coercivity, ticks tracks, types their data and encodes (write, read back, compare),
// reads or ejects the card; the "Batch test" check box switches to the batch test, which runs
// on a worker with only Stop usable.
#include <array>
#include <map>

#include "pages/mag_stripe.h"
#include "ui/dlg_common.h"

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTextEdit;

namespace halvex {

class CHexEdit;

class CDlgMagStripe : public CDlgCommon {
    Q_OBJECT

public:
    static constexpr int kDialogId = 134;

    explicit CDlgMagStripe(QWidget* parent = nullptr);
    // A running job is asked to stop (a batch ends after its card) and waited for.
    ~CDlgMagStripe() override;
    void OnInitDialog() override;
    PageBase& Base() override { return m_page; }
    MagStripePage& Page() { return m_page; }

    // The control of an id (5001 to 5018, 2032, 3043), null for another id.
    QWidget* Control(int id) const;

    // Handlers, as the buttons call them.
    void OnBtnEncodeTracks();
    void OnBtnReadTracks();
    void OnBtnEjectCard();
    void OnBtnStart();
    void OnBtnStop();
    void OnCheckBatchTest();

private:
    // The page's settings from the controls.
    void ReadDialog();
    void ApplyControlStates(bool enable);

    MagStripePage m_page{m_ui};
    std::map<int, QWidget*> m_controls;
    QComboBox* m_pCoercivity = nullptr;
    std::array<QCheckBox*, 3> m_pTrackCheck{};
    std::array<CHexEdit*, 3> m_pTrackEdit{};
    std::array<QTextEdit*, 3> m_pTrackRead{};
    QCheckBox* m_pBatchCheck = nullptr;
    QSpinBox* m_pCount = nullptr;
    QTextEdit* m_pResultBox = nullptr;
    QProgressBar* m_pProgress = nullptr;
};

}  // namespace halvex
