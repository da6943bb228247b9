#pragma once
// CFixToolDlg: the main window. Its title, the six page tabs, the window menu with the About
// item and the three languages, and the "Printer settings" menu; a language choice stores it
// and closes the window so that the program builds a new one in that language.
#include <QDialog>
#include <QIcon>
#include <memory>

#include "localization/language_table.h"

class QAction;
class QMenu;

namespace halvex {

class CPageTabCtrl;
class CPrinterStatusBar;
class CSettingsMenu;

class CFixToolDlg : public QDialog {
    Q_OBJECT

public:
    // Window menu commands.
    static constexpr int kIdmAboutBox = 0x10;
    static constexpr int kIdmServiceReport = 0x20;
    static constexpr int kIdmEnglish = 251;
    static constexpr int kIdmChineseTraditional = 252;
    static constexpr int kIdmChineseSimplified = 253;

    explicit CFixToolDlg(QWidget* parent = nullptr);
    ~CFixToolDlg() override;

    void OnSysCommand(int id);

    CPageTabCtrl* TabCtrl() const { return m_pTabCtrl; }
    QMenu* SystemMenu() const { return m_pSysMenu; }
    // The window menu's item of a command, null when there is none.
    QAction* SystemMenuItem(int id) const;
    CSettingsMenu* SettingsMenu() const { return m_pSettingsMenu.get(); }
    CPrinterStatusBar* StatusBar() const { return m_pStatusBar; }

    LanguageTable m_LangTable;

private:
    void OnInitDialog();
    void BuildSystemMenu();
    void BuildStatusBar();

    CPageTabCtrl* m_pTabCtrl = nullptr;
    QMenu* m_pSysMenu = nullptr;
    QIcon m_hIcon;
    CPrinterStatusBar* m_pStatusBar = nullptr;
    // Goes before the window's widgets, so that a job it still runs ends while they exist.
    std::unique_ptr<CSettingsMenu> m_pSettingsMenu;
};

}  // namespace halvex
