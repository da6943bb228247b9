/*
 * Turns the arguments after the program name into a FixToolOptions and holds the help text.
 * ParseFixToolOptions walks the list once and tries the known options in turn on each argument;
 * ValueOf reads those that need a value and moves the index past a separate one. The walk ends at
 * the first error with a message in *error, and what was read before it stays in *options. An
 * option given twice keeps its last value.
 */
#include "ui/fix_tool_options.h"

#include "launch/front_end_options.h"

namespace halvex {

namespace {

// "--name=value" or "--name value": the value of option name at args[*i], advancing *i past
// a separate value. Nothing when args[*i] is not that option; *missing when it lacks a value.
std::optional<QString> ValueOf(const QStringList& args, int* i, const QString& name, bool* missing) {
    const QString& arg = args[*i];
    // For "--tab=3" the name has 5 characters, so mid(6) gives "3". "--tab=" gives an empty value,
    // which does not count as missing.
    if (arg.startsWith(name + QLatin1Char('='))) return arg.mid(name.size() + 1);
    if (arg != name) return std::nullopt;
    if (*i + 1 >= args.size()) {
        *missing = true;
        // An empty string rather than nullopt: the caller's branch is still taken, and its check
        // of missing reports the option instead of calling it unknown.
        return QString();
    }
    // The next argument is taken whatever it looks like: "--reader --help" reads "--help" as the
    // reader's name.
    return args[++*i];
}

}  // namespace

bool ParseFixToolOptions(const QStringList& args, FixToolOptions* options, QString* error) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        bool missing = false;
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            options->help = true;
        } else if (arg == QLatin1String("--version")) {
            options->version = true;
        } else if (arg == QLatin1String("--simulate")) {
            // Empty but set, which is what the --scenario check below looks at. A model needs the
            // "=" form: in "--simulate G250" the G250 is an argument of its own and is refused as
            // unknown.
            options->simulate = std::string();
        } else if (arg.startsWith(QLatin1String("--simulate="))) {
            options->simulate = arg.mid(11).toStdString();
        } else if (auto scenario = ValueOf(args, &i, QStringLiteral("--scenario"), &missing)) {
            options->scenario = scenario->toStdString();
        } else if (auto reader = ValueOf(args, &i, QStringLiteral("--reader"), &missing)) {
            options->reader = reader->toStdString();
        } else if (auto lang = ValueOf(args, &i, QStringLiteral("--lang"), &missing)) {
            if (!missing) {
                options->language = LanguageFromOption(lang->toStdString());
                // An empty "--lang=" is refused whatever LanguageFromOption makes of it.
                if (lang->isEmpty() || !options->language) {
                    *error = QStringLiteral("unknown language \"%1\" (en, zh-CN, zh-TW)").arg(*lang);
                    return false;
                }
            }
        } else if (auto file = ValueOf(args, &i, QStringLiteral("--screenshot"), &missing)) {
            options->screenshot = *file;
        } else if (auto compare = ValueOf(args, &i, QStringLiteral("--compare"), &missing)) {
            options->compare = *compare;
        } else if (auto tab = ValueOf(args, &i, QStringLiteral("--tab"), &missing)) {
            bool number = false;
            const int index = tab->toInt(&number);
            // With six tabs, 5 is accepted and 6 refused. A missing value also fails toInt, so it
            // is left to the "needs a value" message below.
            if (!missing && (!number || index < 0 || index >= kFixToolTabs)) {
                *error =
                    QStringLiteral("--tab takes a tab number from 0 to %1, not \"%2\"").arg(kFixToolTabs - 1).arg(*tab);
                return false;
            }
            options->tab = index;
        } else {
            *error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return false;
        }
        if (missing) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return false;
        }
    }
    // Checked after the loop, so the two options may come in either order.
    if (!options->scenario.empty() && !options->simulate) {
        *error = QStringLiteral("--scenario needs --simulate");
        return false;
    }
    return true;
}

QString FixToolUsage() {
    // The tab range "0 to 5" is plain text here and does not follow kFixToolTabs.
    return QStringLiteral(
        "Usage: halvex-fixtool [--simulate[=MODEL]] [--scenario FILE] [--reader NAME] [--lang LANG] [--tab N] "
        "[--screenshot FILE] [--compare SETTINGS_FILE]\n"
        "\n"
        "Options:\n"
        "  --simulate[=MODEL]  use the simulated printer (a model number, a name such as G250, or a\n"
        "                      product ID such as 0x0302)\n"
        "  --scenario FILE     the simulated printer's scenario\n"
        "  --reader NAME       the smart-card reader of the contact station calibration: part of its\n"
        "                      name (default: the first reader)\n"
        "  --lang LANG         the language of this run: en, zh-CN or zh-TW (default: the stored choice)\n"
        "  --tab N             open the window on tab N (0 to 5, from the left)\n"
        "  --screenshot FILE   save the window as a PNG after the shown page's first printer read,\n"
        "                      then end (with --compare: the comparison's table)\n"
        "  --compare FILE      compare the printer's settings with a saved settings file at once\n"
        "  -h, --help          print this help and end\n"
        "  --version           print the version and end\n");
}

}  // namespace halvex
