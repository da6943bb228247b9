// The simulated smart-card reader: the chip answers only from the contact station, inside
// the chip window.
#include <gtest/gtest.h>

#include <vector>

#include "sim/smartcard_sim.h"
#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;

// Probes a CPU card the way the contact calibration does: open, select the slot, reset, close.
bool CpuAnswers(SmartCardReader& reader) {
    // An Init result of 0 means the reader did not open, so there is no handle to close and the
    // probe counts as no answer.
    SmartCardHandle h = reader.Init(100, 115200);
    if (!h) return false;
    uint8_t length = 0;
    uint8_t answer[kCpuResetAnswerSize] = {};
    // The slot has to be chosen before the reset: without a valid selection CpuReset reports
    // kBadSlot, as ReaderNotConnectedAndWrongCalls shows.
    reader.SetCpu(h, kContactCpuSlot);
    int16_t r = reader.CpuReset(h, &length, answer);
    // Closed before the result is judged, so a silent card leaves no open handle behind and a scan
    // can probe again and again.
    reader.Exit(h);
    if (r == 0) {
        EXPECT_EQ(answer[0], 0x3B);
    }
    return r == 0 && length > 0;
}

// Stores the user offset first and then moves the card, because a new offset has no effect on a
// card already in place. Returns void since ASSERT_EQ needs that.
void MoveInAt(SimRig& rig, int userOffset) {
    std::string value = std::to_string(userOffset);
    ASSERT_EQ(rig.Do("Swz", "u", "4", value.c_str()), kOk);
    ASSERT_EQ(rig.Do("DKd", "3"), kOk);
}

TEST(SimSmartCard, WindowScanFindsTheStationCentre) {
    SimScenario s;
    // The fourth entry belongs to the station that MoveInAt adjusts with "4". The chip sees the
    // sum of both offsets: p = 0 gives 4, the last position inside the window, p = 5 gives 9 and
    // is out, p = -10 gives -6 and is in, p = -15 gives -11 and is out.
    s.factoryOffsets = std::array<int, 5>{0, 0, 0, 4, 0};
    SimRig rig(s);  // the default window: 15 positions around -3, that is -10 to 4
    SimSmartCardReader reader(rig.printer);
    std::vector<int> answered;
    for (int p = -50; p <= 50; p += 5) {
        MoveInAt(rig, p);
        if (CpuAnswers(reader)) answered.push_back(p);
    }
    EXPECT_EQ(answered, (std::vector<int>{-10, -5, 0}));  // factory 4 + p in -10..4
}

TEST(SimSmartCard, ChipAnswersOnlyAtTheContactStation) {
    SimRig rig;
    SimSmartCardReader reader(rig.printer);
    EXPECT_FALSE(CpuAnswers(reader));  // no card inside
    MoveInAt(rig, 0);
    EXPECT_TRUE(CpuAnswers(reader));
    ASSERT_EQ(rig.Do("Swz", "u", "4", "40"), kOk);  // changing the offset does not move the card
    EXPECT_TRUE(CpuAnswers(reader));
    // Unlike the offset change above, these moves take the card away from the contacts, so the
    // chip falls silent.
    ASSERT_EQ(rig.Do("DKd", "4"), kOk);
    EXPECT_FALSE(CpuAnswers(reader));
    ASSERT_EQ(rig.Do("DKd", "1"), kOk);
    EXPECT_FALSE(CpuAnswers(reader));
}

TEST(SimSmartCard, MemoryCardChecksAnswerForTheirChipOnly) {
    SimScenario s;
    s.chip = SimChip::Sle4442;
    SimRig rig(s);
    SimSmartCardReader reader(rig.printer);
    MoveInAt(rig, 0);
    SmartCardHandle h = reader.Init(100, 115200);
    ASSERT_NE(h, 0);
    EXPECT_EQ(reader.Check4442(h), 0);
    EXPECT_EQ(reader.Check4428(h), SimSmartCardReader::kNoCard);
    // Selecting the slot succeeds whatever chip is inside; the mismatch shows up at the reset, as
    // kNoCard.
    EXPECT_EQ(reader.SetCpu(h, kContactCpuSlot), 0);
    uint8_t length = 0;
    uint8_t answer[kCpuResetAnswerSize];
    EXPECT_EQ(reader.CpuReset(h, &length, answer), SimSmartCardReader::kNoCard);
    EXPECT_EQ(reader.Exit(h), 0);
    // The first Exit ended the handle, so a second one is refused.
    EXPECT_EQ(reader.Exit(h), SimSmartCardReader::kBadHandle);
}

TEST(SimSmartCard, ReaderNotConnectedAndWrongCalls) {
    SimScenario s;
    s.readerConnected = false;
    SimRig rig(s);
    SimSmartCardReader reader(rig.printer);
    EXPECT_EQ(reader.Init(100, 115200), 0);
    // The same reader object can be plugged in later; the scenario just sets its initial state.
    reader.SetConnected(true);
    SmartCardHandle h = reader.Init(100, 115200);
    ASSERT_NE(h, 0);
    EXPECT_EQ(reader.SetCpu(h, 3), SimSmartCardReader::kBadSlot);
    // Preset to 9 so that the zero below proves CpuReset clears the length even when it fails. It
    // fails here because the refused slot 3 left nothing selected.
    uint8_t length = 9;
    uint8_t answer[kCpuResetAnswerSize];
    EXPECT_EQ(reader.CpuReset(h, &length, answer), SimSmartCardReader::kBadSlot);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(reader.Check4442(h + 100), SimSmartCardReader::kBadHandle);
    // The call log keeps failed calls too, oldest first, each with its result.
    EXPECT_EQ(reader.Calls().front(), "Init(100,115200)=0");
}

TEST(SimSmartCard, TheSeamDefaultsToAReaderThatNeverOpens) {
    EXPECT_EQ(CurrentSmartCardReader().Init(100, 115200), 0);
    SimRig rig;
    SimSmartCardReader reader(rig.printer);
    SmartCardReader* previous = SetCurrentSmartCardReader(&reader);
    EXPECT_NE(CurrentSmartCardReader().Init(100, 115200), 0);
    // The current reader is shared by the whole process and this one is a local, so the previous
    // reader must be put back before the test ends. The check in between is an EXPECT, which
    // cannot skip this step.
    SetCurrentSmartCardReader(previous);
    EXPECT_EQ(CurrentSmartCardReader().Init(100, 115200), 0);
}

}  // namespace
}  // namespace halvex
