/*
 * Runs the program from its command line to the end of its last window. RunFixTool answers help
 * and version, starts a simulation if asked, installs the card reader and gives CFixToolApp a hook
 * that prepares each new window. InitInstance then builds and runs windows in a loop, which goes
 * on only while a window ends as rejected with g_bRestart set. The automatic modes queue their
 * work on the event loop or wait for signals, because the hook runs before the window's own loop
 * starts.
 */
#include "ui/fix_tool_app.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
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
#include "ui/stop_signal_watch.h"

namespace halvex {

// Shared with the main window: a language choice writes it, and the next window loads its texts by
// it.
uint16_t g_wLanguage = 0;
// Set by a language choice, cleared by each new window while it is built, and read by the start
// loop once the window has closed.
bool g_bRestart = false;

bool CFixToolApp::InitInstance() {
    // A language given in the options wins, and the stored setting is then not read at all.
    const uint32_t stored = m_options.language ? static_cast<uint32_t>(*m_options.language) : ReadLanguageSetting();
    g_wLanguage = static_cast<uint16_t>(stored);
    if (g_wLanguage == kLanguageDetect) g_wLanguage = static_cast<uint16_t>(ResolveStartLanguage(kLanguageDetect));

    // The end of the program asked for (SIGTERM, SIGHUP, Ctrl-C) closes the window.
    const StopSignalWatch stopSignals;
    for (;;) {
        int result = QDialog::Rejected;
        {
            // The inner scope destroys the old window before the next one is built. The hook gets
            // a window whose tabs already exist, since the constructor creates them.
            CFixToolDlg dlg;
            if (m_windowHook) m_windowHook(dlg);
            result = dlg.exec();
        }
        // Only "Cancel" together with a language change runs another window.
        if (result != QDialog::Rejected || !g_bRestart) break;
    }
    return false;
}

namespace {

// The picture of --screenshot: taken once, when the first reads are done, or as soon as a box
// opens over the window (a printer that is not connected): then with the box on top of the
// window, and the box is closed, so the program never waits for anyone to answer it.
class WindowPicture : public QObject {
public:
    // The window is the parent, so this object goes with it and its event filter ends too. The
    // filter sits on the application because a box may be opened by any code, not just by the
    // window.
    WindowPicture(CFixToolDlg& window, QString file) : QObject(&window), m_window(window), m_file(std::move(file)) {
        qApp->installEventFilter(this);
    }

    // May run more than once. Only the first call takes the picture, but each call closes its box
    // and asks the window to close, so a second box cannot hold up the end.
    void TakeAndClose(QDialog* box = nullptr) {
        if (!m_taken) {
            m_taken = true;
            QPixmap picture = m_window.grab();
            if (box) {
                QPainter painter(&picture);
                // Both positions are screen coordinates without the frame, so their difference is
                // the box's place in the picture: a box at (300, 200) over a window at (100, 50)
                // is drawn at (200, 150).
                painter.drawPixmap(box->geometry().topLeft() - m_window.geometry().topLeft(), box->grab());
            }
            if (!picture.save(m_file, "PNG"))
                std::fprintf(stderr, "halvex-fixtool: cannot write %s\n", qPrintable(m_file));
        }
        if (box) box->reject();
        // Once the box's own loop has ended.
        QTimer::singleShot(0, &m_window, [window = &m_window] {
            // Accepting is enough to leave the start loop; clearing the flag also drops any
            // restart still asked for.
            g_bRestart = false;
            window->accept();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = event->type() == QEvent::Show ? qobject_cast<QDialog*>(watched) : nullptr;
        // The main window is modal as well while exec() runs it, so it must be excluded or its own
        // showing would trigger the picture.
        if (box && box != &m_window && box->isModal())
            QTimer::singleShot(0, box, [this, box] { TakeAndClose(box); });  // once it is drawn
        // The event is only watched and still goes to its receiver.
        return false;
    }

private:
    CFixToolDlg& m_window;
    QString m_file;
    bool m_taken = false;
};

}  // namespace

void ScreenshotAfterFirstRead(CFixToolDlg& window, const QString& file, int tab) {
    // The tab must be chosen first, because the current page decides below which signal to wait
    // for.
    OpenOnTab(window, tab);
    CPageTabCtrl* tabs = window.TabCtrl();
    auto* picture = new WindowPicture(window, file);
    // Once the new values are painted.
    auto save = [picture] { QTimer::singleShot(0, picture, [picture] { picture->TakeAndClose(); }); };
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
                    // Closes the table, so that the comparison waiting on it can go on to its end.
                    table->reject();
                });
            },
            Qt::SingleShotConnection);
        // Connected apart from the table's signal, so the window also closes when the operation
        // ends without having shown a table.
        QObject::connect(
            menu, &CSettingsMenu::OperationDone, &window,
            [&window] {
                g_bRestart = false;
                window.accept();
            },
            Qt::SingleShotConnection);
    }
    // Waits for the window's event loop, which starts only after the hook returns. The file name
    // is copied, because the caller's string may be gone by then.
    QTimer::singleShot(0, &window, [menu, settingsFile] { menu->CompareWith(settingsFile); });
}

void AnswerPromptsOnSimulation(CFixToolDlg& window, Simulation& simulation) {
    // Each page gets its own listener. They hold a reference to the simulation, which must
    // therefore outlive the window. Answers other than Retry change nothing in it.
    for (int i = 0; i < CPageTabCtrl::kPageCount; ++i)
        window.TabCtrl()->Page(i)->Base().SetAnswerListener([&simulation](const std::wstring& key, MsgAnswer answer) {
            if (answer == MsgAnswer::kRetry) simulation.DoAsPrompted(key);
        });
}

std::unique_ptr<InstalledSmartCardReader> InstallWindowReader(const FixToolOptions& options) {
    return InstallFrontEndReader(options.simulate.has_value(), options.reader);
}

void OpenOnTab(CFixToolDlg& window, int tab) {
    // The build stops if the two page counts drift apart.
    static_assert(CPageTabCtrl::kPageCount == kFixToolTabs);
    window.TabCtrl()->setCurrentIndex(tab);
}

namespace {

// --help and --version print their text and end the program; nothing otherwise.
std::optional<int> AnswerWithoutWindow(const FixToolOptions& options) {
    // Help comes first, so with both options given only the usage is printed.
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

// Returns 0 after a normal run, help or version, and 2 when the options are refused or the
// simulation cannot start.
int RunFixTool(int argc, char** argv) {
    if (std::optional<int> status = AnswerBeforeApplication(argc, argv)) return *status;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvex"));
    QApplication::setApplicationName(QStringLiteral("HalvexFixTool"));
    QApplication::setWindowIcon(AppIcon());

    FixToolOptions options;
    QString error;
    QStringList args = QApplication::arguments();
    // Drops the program name, which the parser does not expect.
    args.removeFirst();
    if (!ParseFixToolOptions(args, &options, &error)) {
        std::fprintf(stderr, "halvex-fixtool: %s\n%s", qPrintable(error), qPrintable(FixToolUsage()));
        return 2;
    }
    // Needed a second time: with "-platform offscreen --version" the early parse refuses the first
    // argument, and only after Qt has removed its own options is the version request seen.
    if (std::optional<int> status = AnswerWithoutWindow(options)) return *status;
    // Declared before the reader and fixTool, so it is destroyed after them, and the raw pointer
    // in the hook stays valid for every window.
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
    // These are copied out because options is moved into fixTool below.
    const QString screenshot = options.screenshot;
    const QString compare = options.compare;
    const int tab = options.tab;
    CFixToolApp fixTool(std::move(options));
    // Runs for each window, so one built after a language change opens on the same tab and repeats
    // the comparison or picture asked for.
    fixTool.SetWindowHook([screenshot, compare, tab, sim = simulation.get()](CFixToolDlg& window) {
        if (sim) AnswerPromptsOnSimulation(window, *sim);
        // A comparison takes precedence: with a screenshot file as well, the picture shows its
        // table and not the page.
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
