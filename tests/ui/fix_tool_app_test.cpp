// The program's start and restart loop: the language at start, the check marks, a language
// choice that stores itself and builds a new window, and the ways the loop ends.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "launch/simulation.h"
#include "localization/language_choice.h"
#include "pages/calibrate_page.h"
#include "models/models.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/enumerator.h"
#include "sim/device.h"
#include "ui/dlg_calibrate.h"
#include "ui/fix_tool_app.h"
#include "ui/fix_tool_dlg.h"
#include "ui/fix_tool_globals.h"
#include "ui/language_setting.h"
#include "ui/page_tab_ctrl.h"
#include "ui/version.h"
#include "ui_support.h"

namespace halvex {
namespace {

using Action = std::function<void(CFixToolDlg&)>;

// What one main window showed when it came up.
struct WindowSeen {
    uint16_t language = 0;
    QString title;
    QString firstTab;
    std::map<int, bool> checks;       // language item id -> checked
    std::wstring printerInformation;  // the window's translation of "Printer Information"
};

constexpr int kLanguageIds[] = {CFixToolDlg::kIdmEnglish, CFixToolDlg::kIdmChineseSimplified,
                                CFixToolDlg::kIdmChineseTraditional};

Action Close() {
    return [](CFixToolDlg& dlg) { dlg.reject(); };
}
Action Choose(int id) {
    return [id](CFixToolDlg& dlg) { dlg.SystemMenuItem(id)->trigger(); };
}

QSettings Settings() { return QSettings(QStringLiteral("Halvex"), QStringLiteral("HalvexFixTool")); }

class FixToolAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings().clear();
        g_bRestart = false;
    }
    void TearDown() override { Settings().clear(); }

    void Store(const QVariant& value) { Settings().setValue(QStringLiteral("Language"), value); }

    // Runs the program; window n is recorded once it runs and then gets actions[n] (a window
    // beyond the actions is closed and fails the test).
    std::vector<WindowSeen> Run(std::vector<Action> actions, FixToolOptions options = {}) {
        std::vector<WindowSeen> seen;
        CFixToolApp app(std::move(options));
        app.SetWindowHook([&](CFixToolDlg& dlg) {
            WindowSeen shown;
            shown.language = g_wLanguage;
            shown.firstTab = dlg.TabCtrl()->tabText(0);
            shown.printerInformation = dlg.m_LangTable.Translate(L"Printer Information");
            for (int id : kLanguageIds) shown.checks[id] = dlg.SystemMenuItem(id)->isChecked();
            const size_t n = seen.size();
            seen.push_back(shown);
            CFixToolDlg* window = &dlg;
            QTimer::singleShot(0, window, [&seen, &actions, n, window] {
                seen[n].title = window->windowTitle();
                if (n < actions.size()) {
                    actions[n](*window);
                } else {
                    ADD_FAILURE() << "window " << n << " was not expected";
                    window->reject();
                }
            });
        });
        EXPECT_FALSE(app.InitInstance());
        return seen;
    }

    VirtualClock clock_;
    ScopedClock scopedClock_{clock_};
    SimEnvironment printer_{model::kQ56M};  // so the first page's own read finds a printer
};

std::map<int, bool> Checked(int id) {
    std::map<int, bool> checks;
    for (int item : kLanguageIds) checks[item] = item == id;
    return checks;
}

struct StartCase {
    const char* name;
    std::optional<QVariant> stored;
    const char* locale;
    uint16_t language;
    std::map<int, bool> checks;
};

TEST_F(FixToolAppTest, ChoosesTheStartLanguageAndMarksIt) {
    const StartCase cases[] = {
        {"nothing stored, Taiwan", std::nullopt, "zh_TW.UTF-8", 3, Checked(CFixToolDlg::kIdmChineseTraditional)},
        {"0 stored, Taiwan", QVariant(0), "zh_TW.UTF-8", 3, Checked(CFixToolDlg::kIdmChineseTraditional)},
        {"0 stored, Hong Kong", QVariant(0), "zh_HK", 3, Checked(CFixToolDlg::kIdmChineseTraditional)},
        {"0 stored, China", QVariant(0), "zh_CN.UTF-8", 2, Checked(CFixToolDlg::kIdmChineseSimplified)},
        {"0 stored, Germany", QVariant(0), "de_DE.UTF-8", 1, Checked(CFixToolDlg::kIdmEnglish)},
        {"not a number, Taiwan", QVariant(QStringLiteral("zh")), "zh_TW", 3,
         Checked(CFixToolDlg::kIdmChineseTraditional)},
        {"2 stored, Taiwan", QVariant(2), "zh_TW.UTF-8", 2, Checked(CFixToolDlg::kIdmChineseSimplified)},
        {"1 stored, China", QVariant(1), "zh_CN.UTF-8", 1, Checked(CFixToolDlg::kIdmEnglish)},
        {"4 stored", QVariant(4), "zh_TW.UTF-8", 4, Checked(0)},
        {"9 stored", QVariant(9), "de_DE", 9, Checked(0)},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv language("LANGUAGE", std::string(c.locale));
        Settings().clear();
        if (c.stored) Store(*c.stored);
        const auto seen = Run({Close()});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].language, c.language);
        EXPECT_EQ(seen[0].checks, c.checks);
        // English for everything but 2 and 3: table 201 gives the keys back.
        LanguageTable expected;
        ASSERT_TRUE(LoadLanguageTable(expected, c.language == 2 || c.language == 3 ? c.language : 1));
        EXPECT_EQ(seen[0].printerInformation, expected.Translate(L"Printer Information"));
        EXPECT_EQ(seen[0].firstTab.toStdWString(), expected.Translate(L"Printer Information"));
        EXPECT_EQ(seen[0].language == 2 || seen[0].language == 3, seen[0].printerInformation != L"Printer Information");
    }
}

TEST_F(FixToolAppTest, LanguageOptionOverridesTheStoredChoiceWithoutStoringIt) {
    Store(2);
    FixToolOptions options;
    options.language = kLanguageChineseTraditional;
    const auto seen = Run({Close()}, options);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].language, 3);
    EXPECT_EQ(ReadLanguageSetting(), 2u);
}

TEST_F(FixToolAppTest, ALanguageChoiceStoresItAndBuildsANewWindowInThatLanguage) {
    Store(1);
    const auto seen = Run({Choose(CFixToolDlg::kIdmChineseSimplified), Close()});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].checks, Checked(CFixToolDlg::kIdmEnglish));
    EXPECT_EQ(seen[1].language, 2);
    EXPECT_EQ(seen[1].checks, Checked(CFixToolDlg::kIdmChineseSimplified));
    EXPECT_EQ(ReadLanguageSetting(), 2u);
    EXPECT_EQ(ReadLanguageValue(), 2u);  // the command-line tool reads the same choice

    LanguageTable simplified;
    ASSERT_TRUE(LoadLanguageTable(simplified, kLanguageChineseSimplified));
    std::wstring version;
    ASSERT_EQ(GetFileVersionText(&version, 3), kOk);
    const QString title =
        QString::fromWCharArray(simplified.Translate(L"Halvex Fix Tool")) + "    v" + QString::fromStdWString(version);
    EXPECT_EQ(seen[1].title, title);
    EXPECT_NE(seen[1].title, seen[0].title);
}

TEST_F(FixToolAppTest, TheCheckedLanguageChosenAgainIsStoredAndRebuilt) {
    Store(3);
    const auto seen = Run({[](CFixToolDlg& dlg) {
                               Settings().clear();
                               Choose(CFixToolDlg::kIdmChineseTraditional)(dlg);
                           },
                           Choose(CFixToolDlg::kIdmEnglish), Close()});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].language, 3);
    EXPECT_EQ(seen[2].language, 1);
    EXPECT_EQ(seen[2].checks, Checked(CFixToolDlg::kIdmEnglish));
    EXPECT_EQ(ReadLanguageSetting(), 1u);
}

TEST_F(FixToolAppTest, OnlyCancelWithARestartRunsAnotherWindow) {
    // "OK" ends the program even while a restart is flagged.
    Store(1);
    auto seen = Run({[](CFixToolDlg& dlg) {
        g_bRestart = true;
        dlg.accept();
    }});
    EXPECT_EQ(seen.size(), 1u);
    // Closing the window ends it too, and leaves the stored language alone.
    seen = Run({Close()});
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(ReadLanguageSetting(), 1u);
}

// Every message box as it opened: its text, and (once drawn) where it was over the window
// and what it looked like.
class BoxWatcher : public QObject {
public:
    struct Box {
        QString text;
        QPoint offset;  // from the window's top left
        QImage image;
    };
    BoxWatcher() { qApp->installEventFilter(this); }
    std::vector<Box> boxes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = event->type() == QEvent::Show ? qobject_cast<QMessageBox*>(watched) : nullptr;
        if (!box) return false;
        const size_t n = boxes.size();
        boxes.push_back({box->text(), {}, {}});
        QTimer::singleShot(0, box, [this, box, n] {
            QWidget* window = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            if (window) boxes[n].offset = box->geometry().topLeft() - window->geometry().topLeft();
            boxes[n].image = box->grab().toImage();
        });
        return false;
    }
};

// Without a printer, --screenshot saves the window with the "Printer is not connected!" box
// over it and ends, never waiting for an answer: on the first tab (one read) and on the
// Calibrate tab (two reads, two boxes).
TEST(Screenshot, WithoutAPrinterSavesTheBoxAndEnds) {
    VirtualClock clock;
    ScopedClock scopedClock(clock);
    FixedEnumerator none;
    DeviceEnumerator* previous = SetCurrentEnumerator(&none);
    g_bRestart = false;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        const QString file = folder.filePath(QStringLiteral("shot%1.png").arg(tab));
        BoxWatcher watcher;
        // Should a box wait after all, the test closes everything and fails instead of hanging.
        bool rescued = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&rescued] {
            rescued = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
        });
        guard.start(20000);
        FixToolOptions options;
        options.language = kLanguageEnglish;
        CFixToolApp app(options);
        app.SetWindowHook([&](CFixToolDlg& dlg) { ScreenshotAfterFirstRead(dlg, file, tab); });
        EXPECT_FALSE(app.InitInstance());
        EXPECT_FALSE(rescued) << "a box waited for an answer";
        ASSERT_FALSE(watcher.boxes.empty());
        for (const BoxWatcher::Box& box : watcher.boxes) EXPECT_EQ(box.text, "Printer is not connected!");

        // The first box is in the picture, where it was over the window.
        const QImage picture = QImage(file).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull());
        const BoxWatcher::Box& first = watcher.boxes.front();
        ASSERT_FALSE(first.image.isNull());
        const QRect inPicture = QRect(first.offset, first.image.size()).intersected(picture.rect());
        ASSERT_GT(inPicture.width() * inPicture.height(), 2000);
        EXPECT_EQ(picture.copy(inPicture),
                  first.image.convertToFormat(QImage::Format_RGB32).copy(inPicture.translated(-first.offset)));
    }
    SetCurrentEnumerator(previous);
}

// With --simulate, Retry at "Please take off ribbon!" takes the simulated ribbon out, as the
// technician at a real printer would have: the ribbon LED calibration then runs.
TEST(SimulatedPrinter, RetryAtAPromptDoesWhatItAsked) {
    VirtualClock clock;
    ScopedClock scopedClock(clock);
    std::string error;
    std::unique_ptr<Simulation> simulation = StartSimulation("Q56", "", &error);
    ASSERT_NE(simulation, nullptr) << error;
    g_bRestart = false;
    FixToolOptions options;
    options.language = kLanguageEnglish;
    CFixToolApp app(options);
    std::vector<QString> boxes;
    QString values;
    app.SetWindowHook([&](CFixToolDlg& dlg) {
        AnswerPromptsOnSimulation(dlg, *simulation);
        OpenOnTab(dlg, 1);
        auto* page = qobject_cast<CDlgCalibrate*>(dlg.TabCtrl()->Page(1));
        ASSERT_NE(page, nullptr);
        QObject::connect(page, &CDlgCalibrate::FirstReadsDone, page, [&, page, window = &dlg] {
            test::ModalHandler handler([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box) return;  // the window itself
                boxes.push_back(box->text());
                // Retry once; a prompt that comes back is cancelled (the printer did nothing).
                const bool retry = boxes.size() == 1 && box->button(QMessageBox::Retry);
                box->button(retry                              ? QMessageBox::Retry
                            : box->button(QMessageBox::Cancel) ? QMessageBox::Cancel
                                                               : QMessageBox::Ok)
                    ->click();
            });
            QSignalSpy done(page, &CDlgCommon::WorkerDone);
            page->OnButton(calib::kRibbonLedButton);
            if (done.count() == 0) done.wait(10000);
            values = page->Ui().ControlAs<QLineEdit>(calib::kRibbonLedValues)->text();
            window->reject();
        });
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("Please take off ribbon!")});
    EXPECT_EQ(values, "198, 203");
}

TEST(FileVersion, FormatsTwoThreeOrFourParts) {
    const QStringList parts = QStringLiteral(HALVEX_TEST_VERSION).split('.');
    ASSERT_EQ(parts.size(), 4);
    const struct {
        int count;
        QString text;
    } cases[] = {
        {2, parts.mid(0, 2).join('.')}, {3, parts.mid(0, 3).join('.')}, {4, parts.join('.')},
        {0, parts.join('.')},           {7, parts.join('.')},
    };
    for (const auto& c : cases) {
        std::wstring text = L"old";
        EXPECT_EQ(GetFileVersionText(&text, c.count), kOk);
        EXPECT_EQ(QString::fromStdWString(text), c.text) << c.count;
    }
}

}  // namespace
}  // namespace halvex
