#include "ui/fix_tool_app.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "launch/simulation.h"
#include "localization/language_choice.h"
#include "ui/app_icon.h"
#include "ui/dlg_calibrate.h"
#include "ui/dlg_printer_info.h"
#include "ui/fix_tool_dlg.h"
#include "ui/fix_tool_globals.h"
#include "ui/language_setting.h"
#include "ui/page_tab_ctrl.h"
#include "ui/stop_signal_watch.h"

namespace halvex {

uint16_t g_wLanguage = 0;
bool g_bRestart = false;

bool CFixToolApp::InitInstance() {
    const uint32_t stored = m_options.language ? static_cast<uint32_t>(*m_options.language) : ReadLanguageSetting();
    g_wLanguage = static_cast<uint16_t>(stored);
    if (g_wLanguage == kLanguageDetect) g_wLanguage = static_cast<uint16_t>(ResolveStartLanguage(kLanguageDetect));

    // The end of the program asked for (SIGTERM, SIGHUP, Ctrl-C) closes the window.
    const StopSignalWatch stopSignals;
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

std::unique_ptr<InstalledSmartCardReader> InstallWindowReader(const FixToolOptions& options) {
    return InstallFrontEndReader(options.simulate.has_value(), options.reader);
}

void OpenOnTab(CFixToolDlg& window, int tab) {
    static_assert(CPageTabCtrl::kPageCount == kFixToolTabs);
    window.TabCtrl()->setCurrentIndex(tab);
}

int RunFixTool(int argc, char** argv) {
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
    if (options.help) {
        std::printf("%s", qPrintable(FixToolUsage()));
        return 0;
    }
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
    const int tab = options.tab;
    CFixToolApp fixTool(std::move(options));
    fixTool.SetWindowHook([screenshot, tab](CFixToolDlg& window) {
        if (screenshot.isEmpty())
            OpenOnTab(window, tab);
        else
            ScreenshotAfterFirstRead(window, screenshot, tab);
    });
    fixTool.InitInstance();
    return 0;
}

}  // namespace halvex
