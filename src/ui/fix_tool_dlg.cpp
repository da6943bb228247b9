/*
 * Builds the main window entirely in its constructor and handles its menu commands. OnInitDialog
 * creates the tabs, then the menus that refer to them, then loads the language table, and only
 * then makes the title and pages whose texts need it. Every item of the window menu carries its
 * command id as data, and one connection passes that id to OnSysCommand. A language choice leaves
 * the window through g_wLanguage and g_bRestart, which the start loop reads after the window has
 * closed.
 */
#include "ui/fix_tool_dlg.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "localization/language_choice.h"
#include "ui/about_dlg.h"
#include "ui/app_icon.h"
#include "ui/fix_tool_globals.h"
#include "ui/language_setting.h"
#include "ui/page_tab_ctrl.h"
#include "ui/service_report_action.h"
#include "ui/settings_menu.h"
#include "ui/version.h"
#include "ui/window_translation.h"

namespace halvex {

namespace {

const QString kAboutItem = QStringLiteral("&About HalvexFixTool...");

// The language items in menu order, with the language each one chooses. Their texts are the
// same in every language.
const struct {
    // These ids must differ from one another, as OnSysCommand takes the first entry that matches.
    int id;
    const char* text;
    uint16_t language;
} kLanguageItems[] = {
    {CFixToolDlg::kIdmEnglish, "English", kLanguageEnglish},
    {CFixToolDlg::kIdmChineseSimplified, "Chinese Simplified", kLanguageChineseSimplified},
    {CFixToolDlg::kIdmChineseTraditional, "Chinese Traditional", kLanguageChineseTraditional},
};

// The check mark: English also stands for a language not chosen yet.
bool IsCurrentLanguage(uint16_t item, uint16_t current) {
    return item == current || (item == kLanguageEnglish && current == kLanguageDetect);
}

}  // namespace

CFixToolDlg::CFixToolDlg(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    OnInitDialog();
}

// Defined here, where CSettingsMenu is a complete type; the header only declares it, and its
// unique_ptr could not delete it there.
CFixToolDlg::~CFixToolDlg() = default;

// Needs m_pTabCtrl and the window's layout, so it runs after both are created.
void CFixToolDlg::BuildSystemMenu() {
    // There is no system menu to extend here: the window's own menu, named after the
    // program, carries the same items.
    auto* bar = new QMenuBar(this);
    m_pSysMenu = bar->addMenu(QStringLiteral("&HalvexFixTool"));
    m_pSysMenu->addAction(kAboutItem)->setData(kIdmAboutBox);
    m_pSysMenu->addAction(QStringLiteral("Service report…"))->setData(kIdmServiceReport);  // translated once loaded
    m_pSysMenu->addSeparator();
    for (const auto& item : kLanguageItems) {
        QAction* action = m_pSysMenu->addAction(QString::fromLatin1(item.text));
        action->setData(item.id);
        action->setCheckable(true);
        action->setChecked(IsCurrentLanguage(item.language, g_wLanguage));
    }
    // One connection serves the whole menu; an item added without data would arrive as command 0.
    connect(m_pSysMenu, &QMenu::triggered, this, [this](QAction* action) { OnSysCommand(action->data().toInt()); });
    m_pSettingsMenu = std::make_unique<CSettingsMenu>(this, bar, m_pTabCtrl);
    layout()->setMenuBar(bar);
}

void CFixToolDlg::OnInitDialog() {
    m_hIcon = AppIcon();
    setWindowIcon(m_hIcon);
    m_pTabCtrl = new CPageTabCtrl(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabCtrl);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // the window is not resizable
    BuildSystemMenu();

    // Clears the request that led to this window. If it stayed set, closing the window the
    // ordinary way would also end as rejected, and the start loop would open yet another one.
    g_bRestart = false;
    LoadLanguageTable(m_LangTable, static_cast<LanguageId>(g_wLanguage));
    ApplyToWindow(m_LangTable, this);
    // SystemMenuItem returns null for an unknown id, so this relies on BuildSystemMenu having
    // added the item.
    SystemMenuItem(kIdmServiceReport)->setText(QString::fromStdWString(m_LangTable.TranslateText(L"Service report…")));

    std::wstring version;
    GetFileVersionText(&version, 3);
    setWindowTitle(QStringLiteral("%1    v%2")
                       .arg(QString::fromStdWString(m_LangTable.TranslateText(L"Halvex Fix Tool")),
                            QString::fromStdWString(version)));

    // One label per entry of kPages, in the same order, since CreatePages receives only the texts.
    QStringList labels;
    for (const auto& page : CPageTabCtrl::kPages)
        labels << QString::fromStdWString(m_LangTable.TranslateText(page.label));
    m_pTabCtrl->CreatePages(labels);
}

QAction* CFixToolDlg::SystemMenuItem(int id) const {
    for (QAction* action : m_pSysMenu->actions()) {
        // A separator has no data and would read as 0, so it is skipped and cannot match an id of
        // 0.
        if (!action->isSeparator() && action->data().toInt() == id) return action;
    }
    return nullptr;
}

void CFixToolDlg::OnSysCommand(int id) {
    if (id == kIdmServiceReport) {
        WriteServiceReport(this, DesktopReportSteps(this));
        return;
    }
    // The low four bits are ignored: 0x10 to 0x1F all open the About box. The language ids do not
    // collide, as 251 is 0xFB and masks to 0xF0.
    if ((id & 0xFFF0) == kIdmAboutBox) {
        CAboutDlg about(this);
        about.exec();
        return;
    }
    // An id that matches no entry falls through and does nothing. Choosing the language already in
    // use still rebuilds the window.
    for (const auto& item : kLanguageItems) {
        if (item.id != id) continue;
        g_wLanguage = item.language;
        g_bRestart = true;
        // Stored before the window closes, so that a later start can read the choice back.
        WriteLanguageSetting(g_wLanguage);
        reject();  // closes with "Cancel": the start loop builds a new window
        return;
    }
}

}  // namespace halvex
