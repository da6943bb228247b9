// mag: magnetic stripe encode and read.
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "protocol/mag_tracks.h"

namespace halvex {

namespace {

struct MagArgs {
    bool encode = false;
    bool high = true;
    std::optional<std::string> tracks[3];  // --t1 --t2 --t3 for encode
    std::string readTracks = "1,2,3";      // --tracks for read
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

int RunMagEncode(const CliOptions& options, CFactoryFn& fn, const MagArgs& mag) {
    uint8_t mask = 0;
    for (size_t t = 0; t < kMagTrackCount; ++t)
        if (mag.tracks[t]) mask |= kMagTrackBit[t];
    uint8_t failR1 = 0, failR2 = 0;
    auto text = [&](size_t t) { return mag.tracks[t] ? mag.tracks[t]->c_str() : nullptr; };
    Result result = fn.DoEncodeMagTrack(&mask, mag.high ? kMagCoercivityHigh : 0, text(0), text(1), text(2), &failR1,
                                        &failR2);
    fn.CloseUsbConnection();
    return ReportResult(options, fn, result, {{"fail_r1", failR1}, {"fail_r2", failR2}});
}

int RunMagRead(const CliOptions& options, CFactoryFn& fn, uint8_t mask) {
    MagTrackRecord record{};
    record.byFlag = mask;
    uint8_t failMask = 0;
    Result result = fn.Cmd()->ReadTrack(&record, &failMask);
    fn.CloseUsbConnection();
    json tracks = json::object();
    for (size_t t = 0; t < kMagTrackCount; ++t)
        if (mask & kMagTrackBit[t]) tracks[std::to_string(t + 1)] = std::string(MagTrackText(record, t));
    return ReportResult(options, fn, result, {{"fail_mask", failMask}, {"tracks", tracks}});
}

int RunMag(Session& session, const MagArgs& mag) {
    const CliOptions& options = session.Options();
    std::optional<uint8_t> readMask = TrackMaskFromList(mag.readTracks);
    if (!mag.encode && !readMask) return Usage("--tracks takes track numbers such as 1,2,3");
    if (mag.encode && !mag.tracks[0] && !mag.tracks[1] && !mag.tracks[2])
        return Usage("mag encode needs at least one of --t1, --t2, --t3");
    for (const auto& track : mag.tracks)
        if (track && track->size() > kMagTrackMaxData) return Usage("a track text holds at most 255 characters");
    ConsolePage console(session);
    if (IsNotConnected(console.open)) return NotConnected(options, console.open, console.page);
    CFactoryFn& fn = console.page.m_FactoryFn;
    if (console.open != kOk) {
        fn.CloseUsbConnection();
        return ReportResult(options, fn, console.open);
    }
    return mag.encode ? RunMagEncode(options, fn, mag) : RunMagRead(options, fn, *readMask);
}

}  // namespace

void AddMagCommands(CLI::App& app, CliContext& context) {
    auto mag = std::make_shared<MagArgs>();
    auto* group = app.add_subcommand("mag", "Magnetic stripe encode and read");
    group->require_subcommand(1);
    auto* encode = group->add_subcommand("encode", "Encode and verify the tracks given");
    auto* hi = encode->add_flag("--hi")->description("High coercivity (default)");
    auto* lo = encode->add_flag("--lo")->description("Low coercivity");
    hi->excludes(lo);
    encode->add_option("--t1", mag->tracks[0], "Track 1 text");
    encode->add_option("--t2", mag->tracks[1], "Track 2 text");
    encode->add_option("--t3", mag->tracks[2], "Track 3 text");
    auto* read = group->add_subcommand("read", "Read the tracks of the card inside");
    read->add_option("--tracks", mag->readTracks, "Tracks to read, such as 1,2,3");
    context.Add(group, [mag, encode, lo](Session& session) {
        mag->encode = encode->parsed();
        mag->high = !lo->count();
        return RunMag(session, *mag);
    });
}

}  // namespace halvex
