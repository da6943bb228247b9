#pragma once
// CFixToolApp: the program's start. Chooses the language, then runs main windows one after
// another: a language choice closes the window and a new one is built in that language;
// closing the window ends the program.
#include <functional>
#include <memory>

#include "launch/smartcard_reader.h"
#include "ui/fix_tool_options.h"

namespace halvex {

class CFixToolDlg;
class Simulation;

class CFixToolApp {
public:
    explicit CFixToolApp(FixToolOptions options = {}) : m_options(std::move(options)) {}

    // Runs the whole program; returns false when it is over (there is nothing else to run).
    bool InitInstance();

    // Called with each new main window just before it runs.
    void SetWindowHook(std::function<void(CFixToolDlg&)> hook) { m_windowHook = std::move(hook); }

private:
    FixToolOptions m_options;
    std::function<void(CFixToolDlg&)> m_windowHook;
};

// Shows tab (0 to 5) of the window.
void OpenOnTab(CFixToolDlg& window, int tab);
// Shows tab of window and saves the window as a PNG file once that page's first printer reads
// are done (the Calibrate page reads its station offsets when first shown; any other picture
// follows the Printer Information page's first read, which runs whichever tab is shown), then
// closes the window without a restart. A box that opens over the window before that (the
// printer is not connected) is in the picture, and is closed with the window: the picture
// never waits for an answer.
void ScreenshotAfterFirstRead(CFixToolDlg& window, const QString& file, int tab = 0);
// Compares the printer's settings with a settings file as soon as the window runs. With a
// screenshot file, saves the comparison's table as a PNG once it shows, then closes the window
// without a restart.
void CompareAtStart(CFixToolDlg& window, const QString& settingsFile, const QString& screenshot = {});

// Retry at a prompt of a page of window makes the simulated printer do what the prompt asked
// (Simulation::DoAsPrompted), as the technician at a real printer would have done.
void AnswerPromptsOnSimulation(CFixToolDlg& window, Simulation& simulation);

// The smart-card reader of the window's contact station calibration, installed until the
// returned object goes: the PC/SC reader --reader picks (the first one without it). Nothing
// when the printer is simulated: the simulation installs its own reader.
std::unique_ptr<InstalledSmartCardReader> InstallWindowReader(const FixToolOptions& options);

// main(): the options, the simulated printer when asked for, and the program.
int RunFixTool(int argc, char** argv);

}  // namespace halvex
