// calibrate: the Calibrate page's operations, one subcommand each.
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "launch/smartcard_reader.h"
#include "pages/calibrate_page.h"
#include "platform/text.h"

namespace halvex {

namespace {

// The values of all the calibrate subcommands in one place. One command runs per call, so fields
// that belong to the others keep their defaults.
struct CalibrateArgs {
    std::string barcode;
    std::string direction;  // voltage: "up" or "down"
    int take = 0, supply = 0;
    int l = 0, t = 0, s = 0;
    std::string card = "cpu";
    std::string reader;
    // Empty means read and a value means write. An optional is needed because 0 could not be told
    // from "not given" in a plain int.
    std::optional<int> offset;
};

// An adjustment of the ribbon motors: a multiple of 5 from -30 to 30.
const CLI::Validator kAdjustment(
    [](const std::string& text) -> std::string {
        try {
            size_t used = 0;
            int value = std::stoi(text, &used);
            // std::stoi stops at the first character that is no digit, so the length is compared
            // too: "10x" gives 10 with 2 of 3 characters used and is refused. "12" is refused
            // because it leaves 2 when divided by 5, while "-15" passes. Text without a number, or
            // with one too large for an int, throws and ends at the same message.
            if (used == text.size() && value >= calib::kAdjustMin && value <= calib::kAdjustMax &&
                value % calib::kAdjustStep == 0)
                return {};
        } catch (const std::exception&) {
        }
        // CLI11 takes an empty string from a validator as a pass and other text as the error to
        // show.
        return Format("must be a multiple of %d from %d to %d", calib::kAdjustStep, calib::kAdjustMin,
                      calib::kAdjustMax);
    },
    "MULTIPLE OF 5 IN [-30 - 30]");

// Any other text gives the CPU card. The --card option accepts only cpu, 4442 and 4428, so from
// the command line only "cpu" gets that far.
int CalibCardType(const std::string& card) {
    if (card == "4442") return calib::kCard4442;
    if (card == "4428") return calib::kCard4428;
    return calib::kCardCpu;
}

// Runs one button of the page on the console.
int RunCalibrate(Session& session, int button, const CalibrateArgs& args) {
    const CliOptions& options = session.Options();
    ConsoleWorkflow<CalibratePage> console(session);
    CalibratePage& page = console.page;
    // The inputs are copied whichever button is run; those the command did not set are empty or 0.
    page.m_strBarcode = Utf8ToWide(args.barcode);
    page.m_nTakeAdjust = args.take;
    page.m_nSupplyAdjust = args.supply;
    page.m_nL = args.l;
    page.m_nT = args.t;
    page.m_nS = args.s;
    page.m_nCardType = CalibCardType(args.card);
    // The contact and contactless commands share one offset argument, so both page values are set
    // and the button decides the station. Without an offset the page keeps its own values.
    if (args.offset) page.m_nContactValue = page.m_nContactlessValue = *args.offset;

    // The contact station is probed through the smart-card reader.
    std::unique_ptr<InstalledSmartCardReader> reader;
    // The pointer is declared outside this condition so that the reader stays installed until
    // OnCommand has returned. Other buttons run without one.
    if (button == calib::kContactCalibrateButton)
        reader = InstallFrontEndReader(options.simulate.has_value(), args.reader);
    // The result is dereferenced untested, so a button passed here must be one for which OnCommand
    // gives an outcome.
    return ReportOutcome(options, *page.OnCommand(button));
}

}  // namespace

void AddCalibrateCommands(CLI::App& app, CliContext& context) {
    // CLI11 writes into these fields while parsing and the callbacks read them afterwards, both
    // after this function has returned. The callbacks hold shared ownership to keep the fields
    // alive.
    auto args = std::make_shared<CalibrateArgs>();
    auto* group = app.add_subcommand("calibrate", "Calibrations of the Calibrate page");
    group->require_subcommand(1);
    // The button comes as a function that is called when the command runs, not when it is
    // registered: voltage and the two offset commands choose theirs from arguments that are not
    // parsed yet.
    auto add = [&](CLI::App* sub, std::function<int()> button) {
        // args and button are captured by copy because the stored callback outlives both this
        // helper and the enclosing function.
        context.Add(sub, [args, button](Session& session) { return RunCalibrate(session, button(), *args); });
    };
    // Wraps a button number known in advance in the function form that add expects.
    auto fixed = [](int button) { return [button] { return button; }; };

    add(group->add_subcommand("ribbon-led", "Calibrate the ribbon LED"), fixed(calib::kRibbonLedButton));

    auto* renew = group->add_subcommand("head-renew", "Store a new print head's serial number and voltage");
    renew->add_option("BARCODE", args->barcode, "The print head's barcode")->required();
    add(renew, fixed(calib::kRenewHeadButton));

    auto* voltage = group->add_subcommand("voltage", "Step the print head voltage down or up");
    voltage->add_option("DIRECTION", args->direction, "up or down")->required()->check(CLI::IsMember({"up", "down"}));
    // Anything but "up" steps the voltage down, so this relies on the IsMember check above to keep
    // other words out.
    add(voltage, [args] { return args->direction == "up" ? calib::kVoltageUpButton : calib::kVoltageDownButton; });

    auto* motors = group->add_subcommand("ribbon-motors", "Ribbon motor values");
    motors->require_subcommand(1);
    add(motors->add_subcommand("read", "Read the values"), fixed(calib::kReadMotorsButton));
    add(motors->add_subcommand("calibrate", "Calibrate, then read the values"), fixed(calib::kCalibrateMotorsButton));
    auto* fine = motors->add_subcommand("fine", "Fine adjust, then read the values");
    // Both adjustments are required, so a motor that was left out is not silently sent as 0.
    fine->add_option("--take", args->take, "Take adjustment")->required()->check(kAdjustment);
    fine->add_option("--supply", args->supply, "Supply adjustment")->required()->check(kAdjustment);
    add(fine, fixed(calib::kFineAdjustButton));

    auto* position = group->add_subcommand(
        "position", "Print position offsets 1, 2, 3 (L: the print's top edge, T: its bottom edge, S: across the card)");
    position->require_subcommand(1);
    auto* apply = position->add_subcommand(
        "apply", Format("Add L, T and S to the printer's current offsets: L moves offsets 1 and 2, T offset 2, "
                        "S offset 3 (each offset stays within %d to %d; all 0 changes nothing)",
                        calib::kStoredOffsetMin, calib::kStoredOffsetMax));
    // Bounds the change typed by the user, not the offset that results, which has the separate
    // limits named in the help text. An omitted option leaves its change at 0.
    const CLI::Range change(calib::kPositionChangeMin, calib::kPositionChangeMax);
    apply->add_option("--l", args->l, "L change, added to offsets 1 and 2")->check(change);
    apply->add_option("--t", args->t, "T change, added to offset 2")->check(change);
    apply->add_option("--s", args->s, "S change, added to offset 3")->check(change);
    add(apply, fixed(calib::kApplyOffsetsButton));
    add(position->add_subcommand("reset", "Offsets 1 to 3 back to 0"), fixed(calib::kResetOffsetsButton));
    add(position->add_subcommand("show", "Read the current offsets 1, 2, 3"), fixed(calib::kReadPositionButton));

    add(group->add_subcommand("chart", "Print the position test chart after the prompts"),
        fixed(calib::kPrintChartButton));

    auto* contact = group->add_subcommand("contact", "Calibrate the contact smart-card station");
    contact->add_option("--card", args->card, "Card type: cpu, 4442 or 4428")
        ->check(CLI::IsMember({"cpu", "4442", "4428"}));
    contact->add_option("--reader", args->reader, "Part of the smart-card reader's name (default: the first reader)");
    add(contact, fixed(calib::kContactCalibrateButton));

    // VALUE is not required, because its presence alone turns the read into a write.
    auto* contactOffset = group->add_subcommand("contact-offset", "Read, or write, the contact station offset");
    contactOffset->add_option("VALUE", args->offset, "The offset to write")
        ->check(CLI::Range(calib::kContactMin, calib::kContactMax));
    add(contactOffset, [args] { return args->offset ? calib::kContactWriteButton : calib::kContactReadButton; });

    // Fills the same field as contact-offset but is checked against the contactless range. The two
    // cannot clash, since the group accepts one subcommand per call.
    auto* contactless = group->add_subcommand("contactless-offset", "Read, or write, the contactless station offset");
    contactless->add_option("VALUE", args->offset, "The offset to write")
        ->check(CLI::Range(calib::kContactlessMin, calib::kContactlessMax));
    add(contactless, [args] { return args->offset ? calib::kContactlessWriteButton : calib::kContactlessReadButton; });
}

}  // namespace halvex
