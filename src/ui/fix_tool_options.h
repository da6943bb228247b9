#pragma once
// The command line of halvex-fixtool:
//   halvex-fixtool [--simulate[=MODEL]] [--scenario FILE] [--reader NAME] [--lang en|zh-CN|zh-TW] [--tab N]
//                  [--screenshot FILE] [--compare SETTINGS_FILE] [--help] [--version]
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "localization/language_choice.h"

namespace halvex {

// The main window's tabs.
constexpr int kFixToolTabs = 6;

struct FixToolOptions {
    std::optional<std::string> simulate;  // model text, empty for the default model
    std::string scenario;
    std::string reader;                  // --reader: part of the smart-card reader's name
    std::optional<LanguageId> language;  // --lang: this run's language, not stored
    QString screenshot;                  // saves the window after the first read, then ends
    int tab = 0;                         // --tab: the tab the window opens on, 0 to 5
    QString compare;                     // --compare: a settings file compared with the printer at once
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name. False with *error for an unknown option, a
// missing value, an unknown language, a tab outside 0 to 5 or a --scenario without --simulate.
bool ParseFixToolOptions(const QStringList& args, FixToolOptions* options, QString* error);
QString FixToolUsage();

}  // namespace halvex
