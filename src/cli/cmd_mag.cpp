// mag: the Magnetic Stripe page on the console: encode, read, eject, and the batch test.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "pages/mag_stripe.h"
#include "platform/text.h"
#include "protocol/mag_tracks.h"

namespace halvex {

namespace {

enum class MagAction { kEncode, kRead, kEject, kBatch };

struct MagArgs {
    MagAction action = MagAction::kEncode;
    bool high = true;
    std::optional<std::string> tracks[3];  // --t1 --t2 --t3 for encode
    std::string readTracks = "1,2,3";      // --tracks for read
    int count = kMagBatchDefault;          // --count for batch
    std::optional<uint32_t> seed;          // --seed for batch
};

// "1,3" gives the mask of tracks 1 and 3: track numbers 1 to 3 separated by single commas;
// nothing for another text.
std::optional<uint8_t> TrackMaskFromList(const std::string& list) {
    uint8_t mask = 0;
    for (size_t i = 0; i < list.size(); i += 2) {
        char c = list[i];
        if (c < '1' || c > '3') return std::nullopt;
        if (i + 1 < list.size() && list[i + 1] != ',') return std::nullopt;
        mask |= kMagTrackBit[c - '1'];
    }
    if (mask == 0 || list.back() == ',') return std::nullopt;
    return mask;
}

// What a track's option takes, from the rule of its box in the window.
std::string TrackHelp(size_t track) {
    const MagTrackRule& rule = kMagTrackBoxes[track].rule;
    std::string text = "Track " + std::to_string(track + 1) + " text: up to " + std::to_string(rule.maxChars);
    if (rule.textMode)
        text += MagTrackRule::kUpperCase
                    ? " characters from space to \"_\" but % and ?, or letters (written in upper case)"
                    : " characters from space to \"_\" but % and ?, or letters";
    else text += rule.allowSeparators ? " digits and the separators : < = >" : " digits";
    return text;
}

struct MagConsole : ConsoleWorkflow<MagStripePage> {
    MagConsole(Session& session, bool high, const char* stopNote = kStopNote) : ConsoleWorkflow(session, stopNote) {
        page.m_data.coercivity = high ? kMagHighCo : kMagLowCo;
    }
};

int RunTracks(Session& session, const MagArgs& mag) {
    std::optional<uint8_t> readMask = TrackMaskFromList(mag.readTracks);
    if (mag.action == MagAction::kRead && !readMask) return Usage("--tracks takes track numbers such as 1,2,3");
    // The tracks' data is checked by the page, by the rules of the window's track boxes.
    if (mag.action == MagAction::kEncode && !mag.tracks[0] && !mag.tracks[1] && !mag.tracks[2])
        return Usage("mag encode needs at least one of --t1, --t2, --t3");
    MagConsole console(session, mag.high);
    MagStripePage& page = console.page;
    PageOutcome out;
    switch (mag.action) {
    case MagAction::kEncode:
        for (size_t t = 0; t < kMagTrackCount; ++t) {
            page.m_data.track[t] = mag.tracks[t].has_value();
            page.m_data.text[t] = mag.tracks[t] ? Utf8ToWide(*mag.tracks[t]) : std::wstring();
        }
        out = page.OnBtnEncodeTracks();
        break;
    case MagAction::kRead:
        for (size_t t = 0; t < kMagTrackCount; ++t) page.m_data.track[t] = (*readMask & kMagTrackBit[t]) != 0;
        out = page.OnBtnReadTracks();
        break;
    default: out = page.OnBtnEjectCard(); break;
    }
    // A refusal of the page (1223, or track data refused) prints no result line: its box on
    // standard error said why.
    const bool told = out.result == kErrCancelled || out.refused;
    return ReportOutcome(session.Options(), out, told ? ResultLine::kNever : ResultLine::kAlways);
}

// Ctrl-C during a batch is the page's Stop: the batch ends after the card in the printer.
constexpr char kBatchStopNote[] = "\nStopping after the current card (Ctrl+C again to quit at once).\n";

int RunBatch(Session& session, const MagArgs& mag) {
    const CliOptions& options = session.Options();
    if (mag.count < kMagBatchMin || mag.count > kMagBatchMax) return Usage("--count takes 1 to 1000 cards");
    MagConsole console(session, mag.high, kBatchStopNote);
    MagStripePage& page = console.page;
    page.m_data.batchMode = true;
    page.m_data.batchCount = mag.count;
    page.m_nextSeed = mag.seed;
    const PageOutcome out = page.OnBtnStart();
    // The summary line of the result box ends without a line feed; the console ends it before
    // the verdict.
    const std::wstring& shown = console.ui.m_resultText;
    if (!options.json && !shown.empty() && shown.back() != L'\n') std::fputs("\n", stdout);
    return ReportOutcome(options, out, ResultLine::kNever);
}

}  // namespace

void AddMagCommands(CLI::App& app, CliContext& context) {
    auto mag = std::make_shared<MagArgs>();
    auto* group = app.add_subcommand("mag", "Magnetic stripe encode, read, eject and batch test");
    group->require_subcommand(1);
    auto coercivity = [mag](CLI::App* sub) {
        auto* hi = sub->add_flag("--hi")->description("High coercivity (default)");
        auto* lo = sub->add_flag_callback(
            "--lo", [mag] { mag->high = false; }, "Low coercivity");
        hi->excludes(lo);
    };

    auto* encode = group->add_subcommand("encode", "Encode the tracks given, read them back and compare");
    coercivity(encode);
    for (size_t t = 0; t < kMagTrackCount; ++t)
        encode->add_option("--t" + std::to_string(t + 1), mag->tracks[t], TrackHelp(t));
    context.Add(encode, [mag](Session& session) {
        mag->action = MagAction::kEncode;
        return RunTracks(session, *mag);
    });

    auto* read = group->add_subcommand("read", "Read the tracks of the card inside");
    read->add_option("--tracks", mag->readTracks, "Tracks to read, such as 1,2,3");
    context.Add(read, [mag](Session& session) {
        mag->action = MagAction::kRead;
        return RunTracks(session, *mag);
    });

    auto* eject = group->add_subcommand("eject", "Eject the card");
    context.Add(eject, [mag](Session& session) {
        mag->action = MagAction::kEject;
        return RunTracks(session, *mag);
    });

    auto* batch = group->add_subcommand("batch", "Encode generated data on many cards and judge the encoder");
    coercivity(batch);
    batch->add_option("--count", mag->count, "Number of cards, 1 to 1000 (default 50)");
    batch->add_option("--seed", mag->seed, "Seed of the test data, to repeat a batch");
    context.Add(batch, [mag](Session& session) {
        mag->action = MagAction::kBatch;
        return RunBatch(session, *mag);
    });
}

}  // namespace halvex
