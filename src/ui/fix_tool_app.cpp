#include "ui/fix_tool_app.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "launch/simulation.h"
#include "localization/language_choice.h"
#include "platform/text.h"
#include "ui/app_icon.h"
#include "ui/dlg_calibrate.h"
#include "ui/dlg_printer_info.h"
#include "ui/fix_tool_dlg.h"
#include "ui/fix_tool_globals.h"
#include "ui/language_setting.h"
#include "ui/page_tab_ctrl.h"
#include "ui/settings_menu.h"
#include "ui/version.h"

namespace halvex {

uint16_t g_wLanguage = 0;
bool g_bRestart = false;

bool CFixToolApp::InitInstance() {
    const uint32_t stored = m_options.language ? static_cast<uint32_t>(*m_options.language) : ReadLanguageSetting();
    g_wLanguage = static_cast<uint16_t>(stored);
    if (g_wLanguage == kLanguageDetect) g_wLanguage = static_cast<uint16_t>(ResolveStartLanguage(kLanguageDetect));

    for (;;) {
        int result = QDialog::Rejected;
        {
            CFixToolDlg dlg;
            if (m_windowHook) m_windowHook(dlg);
            result = dlg.exec();
        }
        // Only "Cancel" together with a language change runs another window.
        if (result != QDialog::Rejected || !g_bRestart) break;
    }
    return false;
}

void ScreenshotAfterFirstRead(CFixToolDlg& window, const QString& file, int tab) {
    OpenOnTab(window, tab);
    CPageTabCtrl* tabs = window.TabCtrl();
    auto save = [&window, file] {
        // Once the new values are painted.
        QTimer::singleShot(0, &window, [&window, file] {
            if (!window.grab().save(file, "PNG")) std::fprintf(stderr, "halvex-fixtool: cannot write %s\n", qPrintable(file));
            g_bRestart = false;
            window.accept();
        });
    };
    if (auto* calibrate = qobject_cast<CDlgCalibrate*>(tabs->Page(tabs->currentIndex())))
        QObject::connect(calibrate, &CDlgCalibrate::FirstReadsDone, &window, save, Qt::SingleShotConnection);
    else if (auto* info = qobject_cast<CDlgPrinterInfo*>(tabs->Page(0)))
        QObject::connect(info, &CDlgPrinterInfo::PrinterRead, &window, save, Qt::SingleShotConnection);
}

void CompareAtStart(CFixToolDlg& window, const QString& settingsFile, const QString& screenshot) {
    CSettingsMenu* menu = window.SettingsMenu();
    if (!screenshot.isEmpty()) {
        QObject::connect(
            menu, &CSettingsMenu::TableShown, &window,
            [screenshot](QDialog* table) {
                // Once the table is on the screen.
                QTimer::singleShot(0, table, [table, screenshot] {
                    if (!table->grab().save(screenshot, "PNG"))
                        std::fprintf(stderr, "halvex-fixtool: cannot write %s\n", qPrintable(screenshot));
                    table->reject();
                });
            },
            Qt::SingleShotConnection);
        QObject::connect(
            menu, &CSettingsMenu::OperationDone, &window,
            [&window] {
                g_bRestart = false;
                window.accept();
            },
            Qt::SingleShotConnection);
    }
    QTimer::singleShot(0, &window, [menu, settingsFile] { menu->CompareWith(settingsFile); });
}

std::unique_ptr<InstalledSmartCardReader> InstallWindowReader(const FixToolOptions& options) {
    return InstallFrontEndReader(options.simulate.has_value(), options.reader);
}

void OpenOnTab(CFixToolDlg& window, int tab) {
    static_assert(CPageTabCtrl::kPageCount == kFixToolTabs);
    window.TabCtrl()->setCurrentIndex(tab);
}

namespace {

// --help and --version print their text and end the program; nothing otherwise.
std::optional<int> AnswerWithoutWindow(const FixToolOptions& options) {
    if (options.help) {
        std::printf("%s", qPrintable(FixToolUsage()));
        return 0;
    }
    if (!options.version) return std::nullopt;
    std::wstring version;
    GetFileVersionText(&version, 4);
    std::printf("halvex-fixtool %s\n", WideToUtf8(version).c_str());
    return 0;
}

// The same before the application exists, so both work without a display. Arguments this
// parse refuses (Qt's own, such as -platform) wait for the parse after Qt has taken its own.
std::optional<int> AnswerBeforeApplication(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    FixToolOptions options;
    QString error;
    if (!ParseFixToolOptions(args, &options, &error)) return std::nullopt;
    return AnswerWithoutWindow(options);
}

}  // namespace

int RunFixTool(int argc, char** argv) {
    if (std::optional<int> status = AnswerBeforeApplication(argc, argv)) return *status;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvex"));
    QApplication::setApplicationName(QStringLiteral("HalvexFixTool"));
    QApplication::setWindowIcon(AppIcon());

    FixToolOptions options;
    QString error;
    QStringList args = QApplication::arguments();
    args.removeFirst();
    if (!ParseFixToolOptions(args, &options, &error)) {
        std::fprintf(stderr, "halvex-fixtool: %s\n%s", qPrintable(error), qPrintable(FixToolUsage()));
        return 2;
    }
    if (std::optional<int> status = AnswerWithoutWindow(options)) return *status;
    std::unique_ptr<Simulation> simulation;
    if (options.simulate) {
        std::string simError;
        simulation = StartSimulation(*options.simulate, options.scenario, &simError);
        if (!simulation) {
            std::fprintf(stderr, "halvex-fixtool: %s\n", simError.c_str());
            return 2;
        }
    }
    const std::unique_ptr<InstalledSmartCardReader> reader = InstallWindowReader(options);
    const QString screenshot = options.screenshot;
    const QString compare = options.compare;
    const int tab = options.tab;
    CFixToolApp fixTool(std::move(options));
    fixTool.SetWindowHook([screenshot, compare, tab](CFixToolDlg& window) {
        if (!compare.isEmpty()) {
            OpenOnTab(window, tab);
            CompareAtStart(window, compare, screenshot);
        } else if (screenshot.isEmpty()) {
            OpenOnTab(window, tab);
        } else {
            ScreenshotAfterFirstRead(window, screenshot, tab);
        }
    });
    fixTool.InitInstance();
    return 0;
}

}  // namespace halvex
