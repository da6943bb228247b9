// Tasks and uploads that go wrong on the printer's side, as the simulated printer records
// them: a garbled answer to a track upload puts no command line on a card, and a task start
// answered too late leaves no task open for the next one to trip over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "protocol/mag_tracks.h"
#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;

SimFault FrameFault(SimFaultType type, const char* mnemonic) {
    SimFault f;
    f.type = type;
    f.mnemonic = mnemonic;
    return f;
}

SimScenario With(const SimFault& fault) {
    SimScenario s;
    s.faults = {fault};
    return s;
}

MagTrackRecord Tracks(const char* t1, const char* t2, const char* t3) {
    MagTrackRecord record{};
    const char* texts[3] = {t1, t2, t3};
    for (size_t t = 0; t < 3; ++t) {
        size_t n = std::strlen(texts[t]);
        std::memcpy(record.byTrack[t], texts[t], n);
        record.byLength[t] = static_cast<uint8_t>(n);
        record.byFlag |= kMagTrackBit[t];
    }
    return record;
}

size_t Count(const std::vector<std::string>& frames, const std::string& text) {
    return static_cast<size_t>(std::count(frames.begin(), frames.end(), text));
}

// The printer acts on the upload but its answer comes garbled. The line is not sent again, so
// nothing of a command line becomes track data; the printer gives the unfinished data phase
// up while the tool stays quiet, and the task is closed as usual.
TEST(InterruptedTask, GarbledUploadAnswerPutsNoCommandLineOnTheCard) {
    SimRig rig(With(FrameFault(SimFaultType::Garbage, "Xci")));
    MagTrackRecord record = Tracks("MATRIX1", "12345", "67890");
    rig.cmd.WriteTrack(&record);

    const std::vector<std::string> frames = rig.printer.FrameTexts();
    EXPECT_EQ(Count(frames, "Xci;7;1"), 1u) << "the garbled upload was sent again";
    for (const SimFrameRecord& f : rig.printer.Frames()) {
        if (f.text == "Xci;7;1") {
            EXPECT_EQ(f.dataLength, -1) << "data went into the garbled upload";
        }
    }
    for (const SimViolation& v : rig.printer.Violations())
        EXPECT_NE(v.kind, SimViolationKind::Interleaved) << "a frame went where data was due: " << v.detail;

    const SimState state = rig.printer.Snapshot();
    ASSERT_TRUE(state.cardInside);
    const SimCard& card = *state.cardInside;
    EXPECT_FALSE(card.written[0]);
    EXPECT_EQ(card.tracks[1], "12345");
    EXPECT_EQ(card.tracks[2], "67890");
    for (const std::string& track : card.tracks) {
        EXPECT_EQ(track.find('\x1B'), std::string::npos) << track;
        EXPECT_EQ(track.find("Xci"), std::string::npos) << track;
    }
    EXPECT_EQ(Count(frames, "Rj;1"), 1u);
    EXPECT_FALSE(state.openTask && !state.tasks.at(*state.openTask).ended) << "the task was left open";

    // The next encode on the same connection writes what it is given.
    rig.printer.Edit([](SimState& s) { s.cardInside.reset(); });
    EXPECT_EQ(rig.cmd.WriteTrack(&record), kOk);
    EXPECT_EQ(rig.printer.Snapshot().cardInside->tracks[0], "MATRIX1");
}

// The task start is answered after the read gave up on it. The late answer names the task the
// printer opened: it is closed before the failure goes up, and the next task starts at once.
TEST(InterruptedTask, LateTaskStartLeavesNoTaskOpen) {
    SimFault late = FrameFault(SimFaultType::Late, "Rk");
    late.delay = 7000;  // after the read time-out, within the wait for a late answer
    SimRig rig(With(late));
    MagTrackRecord record = Tracks("LATE1", "2", "3");
    EXPECT_EQ(rig.cmd.WriteTrack(&record), kErrIoIncomplete);
    const std::vector<std::string> first = rig.TakeFrames();
    EXPECT_EQ(Count(first, "Rj;1"), 1u);
    EXPECT_EQ(Count(first, "Xci;5;1"), 0u) << "nothing of the job goes into a task never confirmed";

    const uint64_t before = rig.clock.Now();
    EXPECT_EQ(rig.cmd.WriteTrack(&record), kOk);
    EXPECT_EQ(Count(rig.TakeFrames(), "Rk"), 1u) << "the next task start met an open task";
    EXPECT_LT(rig.clock.Now() - before, 10000u);
    EXPECT_EQ(rig.printer.Snapshot().cardInside->tracks[0], "LATE1");
}

}  // namespace
}  // namespace halvex
