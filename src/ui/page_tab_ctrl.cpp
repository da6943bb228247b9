#include "ui/page_tab_ctrl.h"

#include <QTabBar>

#include "ui/dlg_calibrate.h"
#include "ui/dlg_common.h"
#include "ui/dlg_module_check.h"
#include "ui/dlg_other_check.h"
#include "ui/dlg_mag_stripe.h"
#include "ui/dlg_printer_info.h"
#include "ui/dlg_retransfer.h"
#include "ui/dlg_unavailable.h"

namespace halvex {

const std::array<CPageTabCtrl::PageEntry, CPageTabCtrl::kPageCount> CPageTabCtrl::kPages = {{
    {L"Printer Information", CDlgPrinterInfo::kDialogId},
    {L"Calibrate", 131},
    {L"Module Checking", 132},
    {L"Other Checking", 133},
    {L"Magnetic Stripe Card Module", 134},
    {L"Retransfer", 135},
}};

namespace {

// The page of a dialog id; a page this program does not have yet says so.
CDlgCommon* NewPage(int dialogId) {
    switch (dialogId) {
    case CDlgPrinterInfo::kDialogId: return new CDlgPrinterInfo;
    case CDlgCalibrate::kDialogId: return new CDlgCalibrate;
    case CDlgModuleCheck::kDialogId: return new CDlgModuleCheck;
    case CDlgOtherCheck::kDialogId: return new CDlgOtherCheck;
    case CDlgRetransfer::kDialogId: return new CDlgRetransfer;
    case CDlgMagStripe::kDialogId: return new CDlgMagStripe;
    default: return new CDlgUnavailable(dialogId);
    }
}

// The first control of page in its tab order that takes the focus by Tab, or null.
QWidget* FirstFocusControl(QWidget* page) {
    for (QWidget* w = page->nextInFocusChain(); w && w != page && page->isAncestorOf(w); w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)) return w;
    }
    return nullptr;
}

}  // namespace

CPageTabCtrl::CPageTabCtrl(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("tab900"));
    setUsesScrollButtons(false);  // the window is as wide as the six tabs
    connect(this, &QTabWidget::currentChanged, this, &CPageTabCtrl::OnCurrentChanged);
}

void CPageTabCtrl::CreatePages(const QStringList& labels) {
    m_nCurrentPage = 0;
    for (int i = 0; i < m_nPageCount; ++i) {
        CDlgCommon* page = NewPage(kPages[i].dialogId);
        page->setObjectName(QStringLiteral("page%1").arg(kPages[i].dialogId));
        m_pPages[i] = page;
        // The page is a child of the tab control before its initialisation runs.
        addTab(page, labels.value(i));
        page->OnInitDialog();
    }
    setCurrentIndex(0);
}

void CPageTabCtrl::OnCurrentChanged(int index) {
    if (index < 0 || index >= m_nPageCount || index == m_nCurrentPage) return;
    m_nCurrentPage = index;
    // A tab chosen with the mouse hands the focus to its page; one chosen with the keyboard
    // keeps the focus on the tabs, so the next arrow key moves on.
    if (!tabBar()->hasFocus()) {
        if (QWidget* control = FirstFocusControl(m_pPages[index])) control->setFocus(Qt::TabFocusReason);
    }
}

}  // namespace halvex
