// Card input, feeding from the hopper, moves, jams and their recovery.
#include <gtest/gtest.h>

#include "models/models.h"
#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;

// Expects the query itself to succeed and returns the printer's status apart from it, where 0
// means that nothing is reported.
uint32_t Status(SimRig& rig, uint8_t all = 0) {
    uint32_t status = 0;
    EXPECT_EQ(rig.cmd.CheckDeviceStatus(&status, all), kOk);
    return status;
}

// Returns the printer's own number without turning values below 3 into 0, so the tests compare
// with "greater than 2" where only the presence of a card matters.
int32_t CardPosition(SimRig& rig) {
    EXPECT_EQ(rig.Do("Dkw"), kOk);
    return rig.Value();
}

TEST(SimCards, FeedingEmptiesTheHopperThenReportsCardOut) {
    SimScenario s;
    s.hopperCount = 2;
    SimRig rig(s);
    for (int card = 1; card <= 2; ++card) {
        ASSERT_EQ(rig.Do("DKjc", "0", "1"), kOk);
        EXPECT_EQ(rig.cmd.WaitBusy(500, 0), 0u) << card;
    }
    EXPECT_EQ(rig.printer.Snapshot().output.size(), 2u);
    EXPECT_EQ(Status(rig), 0u);  // an empty hopper alone is no error yet
    ASSERT_EQ(rig.Do("Ddm"), kOk);
    // The character '_' is 0x5F, the same code that appears as 0x1005F once a feed has found the
    // hopper empty.
    EXPECT_EQ(rig.Reply()[6], '_');

    ASSERT_EQ(rig.Do("DKjc", "0", "1"), kOk);
    EXPECT_EQ(rig.cmd.WaitBusy(500, 0), 0x1005Fu);
    rig.printer.LoadCards(3);  // the technician refills the hopper
    // Refilling alone clears the card out status; no recovery command is needed.
    EXPECT_EQ(Status(rig), 0u);
}

// The G150 accepts only mode 2 here and the default printer only mode 0. A count of 0 cards is
// refused as well.
TEST(SimCards, FeedModeArgumentFollowsTheModel) {
    SimRig film(SimScenario::ForModel(model::kG150));
    EXPECT_EQ(film.Do("DKjc", "0", "1"), kErrParaErr);
    EXPECT_EQ(film.Do("DKjc", "2", "1"), kOk);
    SimRig direct;
    EXPECT_EQ(direct.Do("DKjc", "2", "1"), kErrParaErr);
    EXPECT_EQ(direct.Do("DKjc", "0", "0"), kErrParaErr);
}

// Card 1 passes and card 2 jams. The eject is accepted with kOk and still moves nothing, so
// success has to be judged by the position. Recovery clears the status and the fault bit in byte
// 17 but leaves the card inside at position 3, and a further eject brings it out.
TEST(SimCards, JamAtCardKStaysUntilRecovered) {
    SimScenario s;
    SimFault jam;
    jam.type = SimFaultType::CardJam;
    jam.card = 2;
    jam.status = 0x12;
    s.faults.push_back(jam);
    SimRig rig(s);
    ASSERT_EQ(rig.Do("DKjc", "0", "1"), kOk);
    EXPECT_EQ(Status(rig), 0u);
    ASSERT_EQ(rig.Do("DKjc", "0", "1"), kOk);
    EXPECT_EQ(Status(rig), 0x10012u);
    ASSERT_EQ(rig.Do("Dzt"), kOk);
    EXPECT_EQ(rig.Reply()[17] & 0x40, 0x40);
    EXPECT_GT(CardPosition(rig), 2);
    ASSERT_EQ(rig.Do("DKd", "1"), kOk);  // a jammed card does not eject
    EXPECT_GT(CardPosition(rig), 2);

    ASSERT_EQ(rig.Do("Kcz", "k"), kOk);
    ASSERT_EQ(rig.Do("Rjx", "c"), kOk);
    EXPECT_EQ(Status(rig), 0u);
    ASSERT_EQ(rig.Do("Dzt"), kOk);
    EXPECT_EQ(rig.Reply()[17], 0);
    EXPECT_EQ(CardPosition(rig), 3);
    ASSERT_EQ(rig.Do("DKd", "1"), kOk);
    EXPECT_EQ(CardPosition(rig), 0);
    SimState st = rig.printer.Snapshot();
    ASSERT_EQ(st.output.size(), 2u);
    // The jammed card keeps its number 2, so it was not replaced by a fresh one from the hopper.
    EXPECT_EQ(st.output[1].number, 2);
}

// Unlike a jam, a misfeed brings no card inside, so the position stays 0. The hopper's only card
// is still there after "Rjx", and the repeated feed delivers it.
TEST(SimCards, FeedErrorLeavesTheCardInTheHopper) {
    SimScenario s;
    s.hopperCount = 1;
    SimFault misfeed;
    misfeed.type = SimFaultType::FeedError;
    misfeed.card = 1;
    misfeed.status = 0x53;
    s.faults.push_back(misfeed);
    SimRig rig(s);
    ASSERT_EQ(rig.Do("DKjc", "0", "1"), kOk);
    EXPECT_EQ(Status(rig), 0x10053u);
    EXPECT_EQ(CardPosition(rig), 0);
    ASSERT_EQ(rig.Do("Rjx", "c"), kOk);
    ASSERT_EQ(rig.Do("DKjc", "0", "1"), kOk);
    EXPECT_EQ(Status(rig), 0u);
    EXPECT_EQ(rig.printer.Snapshot().output.size(), 1u);
}

TEST(SimCards, MovesToStationsAndTheRejectBox) {
    SimRig rig;  // a Q56 has a reject box
    ASSERT_EQ(rig.Do("DKd", "3"), kOk);
    // The position reported is not the station number in the command: station 3 reads as 4 and
    // station 4 as 5.
    EXPECT_EQ(CardPosition(rig), 4);
    ASSERT_EQ(rig.Do("DKd", "4"), kOk);
    EXPECT_EQ(CardPosition(rig), 5);
    ASSERT_EQ(rig.Do("DKd", "7"), kOk);
    EXPECT_EQ(CardPosition(rig), 0);
    SimState st = rig.printer.Snapshot();
    EXPECT_EQ(st.rejected.size(), 1u);
    // Each station visited counts the card once, even though it ends in the reject box.
    EXPECT_EQ(st.counters.contact, 1);
    EXPECT_EQ(st.counters.contactless, 1);
    EXPECT_EQ(rig.Do("DKd", "9"), kErrParaErr);

    SimRig noBox(SimScenario::ForModel(model::kQ53));
    // A station that does not exist is a parameter error, but a reject box the model lacks is a
    // command error.
    EXPECT_EQ(noBox.Do("DKd", "7"), kErrCmdErr);
}

// The first printer has the default input, "f1"; a scenario can set another and the reply repeats
// it unchanged.
TEST(SimCards, CardInputSource) {
    SimRig feeder;
    ASSERT_EQ(feeder.Do("Djk"), kOk);
    EXPECT_EQ(feeder.Text(), "f1");
    SimScenario s;
    s.cardInput = "m1";
    SimRig manual(s);
    ASSERT_EQ(manual.Do("Djk"), kOk);
    EXPECT_EQ(manual.Text(), "m1");
}

}  // namespace
}  // namespace halvex
