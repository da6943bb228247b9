#pragma once
// CDlgMagStripe: the "Magnetic Stripe Card Module" page. In normal mode the technician chooses
// the coercivity, ticks tracks, types their data and encodes (write, read back, compare),
// reads or ejects the card; the "Batch test" check box switches to the batch test, which runs
// on a worker with only Stop usable.
#include "pages/mag_stripe.h"
#include "ui/dlg_common.h"

namespace halvex {

class CDlgMagStripe : public CDlgCommon {
    Q_OBJECT

public:
    static constexpr int kDialogId = kMagDialogId;

    explicit CDlgMagStripe(QWidget* parent = nullptr);
    // A running job is asked to stop (a batch ends after its card) and waited for.
    ~CDlgMagStripe() override;
    void OnInitDialog() override;
    PageBase& Base() override { return m_page; }
    MagStripePage& Page() { return m_page; }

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
    QLayout* BuildTracks();
    QLayout* BuildBatchRow();

    MagStripePage m_page{m_ui};
};

}  // namespace halvex
