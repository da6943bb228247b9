#pragma once
// CPageTabCtrl: the main window's tab control. It owns the six pages, one per tab, and shows
// the page of the selected tab, whether the tab was chosen with the mouse or the keyboard.
#include <QStringList>
#include <QTabWidget>
#include <array>

namespace halvex {

class CDlgCommon;

class CPageTabCtrl : public QTabWidget {
    Q_OBJECT

public:
    static constexpr int kPageCount = 6;
    struct PageEntry {
        const wchar_t* label;  // the tab's language key
        int dialogId;
    };
    // The pages in tab order.
    static const std::array<PageEntry, kPageCount> kPages;

    explicit CPageTabCtrl(QWidget* parent = nullptr);

    // Creates the six pages (each initialises and loads its language) under the given
    // translated tab labels and shows page 0.
    void CreatePages(const QStringList& labels);

    CDlgCommon* Page(int index) const { return m_pPages.at(index); }
    int ShownPage() const { return m_nCurrentPage; }
    int PageCount() const { return m_nPageCount; }

private:
    void OnCurrentChanged(int index);

    std::array<CDlgCommon*, kPageCount> m_pPages{};
    int m_nCurrentPage = 0;
    int m_nPageCount = kPageCount;
};

}  // namespace halvex
