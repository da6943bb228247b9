// Sensor, motor and module procedures against a simulated printer.
#include <gtest/gtest.h>

#include <algorithm>

#include "models/models.h"
#include "platform/text.h"
#include "service_fixture.h"

namespace halvex::test {
namespace {

using Frames = std::vector<std::string>;

// Builds a fault for one command that stays in force without a limit on how often it strikes. The
// choice of type looks at whether a value is present, not at the value itself, so
// ReplyFault("Dkw", 0) still makes the printer answer with the number 0. Only std::nullopt turns
// the reply into an error word, whose text, such as "CMD ERR", then decides the result the caller
// gets.
SimFault ReplyFault(const std::string& mnemonic, std::optional<uint32_t> value, std::string text = {}) {
    SimFault f;
    f.type = value ? SimFaultType::Reply : SimFaultType::ErrorWord;
    f.mnemonic = mnemonic;
    f.value = value;
    f.text = std::move(text);
    f.count = -1;
    return f;
}

using SensorTest = ServiceTest;

// FrameTexts keeps the polls that Sent would drop, so comparing it with a single frame also proves
// that the read asks for neither status nor busy state. OpenPrinter has already emptied the log of
// the frames sent while connecting.
TEST_F(SensorTest, SensorValueIsTheIntegerReply) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    int32_t value = 0;
    EXPECT_EQ(fn.ReadSensorValue(12, &value), kOk);  // cards in the hopper
    EXPECT_EQ(value, 255);
    EXPECT_EQ(printer.FrameTexts(), Frames{"Dg;12"});
}

// A sensor the printer does not have: the refusal comes back unchanged and the value is 0.
TEST_F(SensorTest, SensorThePrinterLacksIsRefusedWithValueZero) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    // Starting from -1 shows that the 0 was written by the call and not left over from the caller.
    int32_t value = -1;
    EXPECT_EQ(fn.ReadSensorValue(27, &value), kErrParaErr);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(printer.FrameTexts(), Frames{"Dg;27"});
}

// The values 0, 1 and 2 all come back as 0, while 3 is the first one passed on. There is no upper
// limit, so 200 comes back as 200.
TEST_F(SensorTest, CardPositionBelowThreeMeansNoCard) {
    for (uint32_t reported : {0u, 1u, 2u, 3u, 5u, 200u}) {
        SCOPED_TRACE(reported);
        SimScenario s = SimScenario::ForModel(model::kQ56);
        // Each pass has its own serial and opens by it, so the connection goes to the printer just
        // added and not to one from an earlier pass.
        s.serial = "POS" + std::to_string(reported);
        s.faults = {ReplyFault("Dkw", reported)};
        SimPrinter& printer = env.Add(s);
        ASSERT_EQ(fn.OpenUsbConnection(ToWide(s.serial).c_str()), kOk);
        // Connecting sends frames of its own; they must go before the exact comparison below.
        printer.ClearLog();
        int32_t position = -1;
        EXPECT_EQ(fn.GetCardPosition(&position), kOk);
        EXPECT_EQ(position, reported >= 3 ? static_cast<int32_t>(reported) : 0);
        EXPECT_EQ(printer.FrameTexts(), Frames{"Dkw"});
        fn.CloseUsbConnection();
    }
}

// Here the simulator's own card state gives the reply instead of a scripted fault. It answers 3,
// the lowest value that counts as a card, so the threshold must not be raised.
TEST_F(SensorTest, CardPositionOfAPrinterWithACardInside) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.cardInside = true;
    OpenPrinter(s);
    int32_t position = 0;
    EXPECT_EQ(fn.GetCardPosition(&position), kOk);
    EXPECT_EQ(position, 3);
}

TEST_F(SensorTest, FilmMotorValuesAreReadInOrder) {
    SimPrinter& printer = OpenPrinter(model::kG250);
    FilmMotorValues v;
    EXPECT_EQ(fn.ReadFilmMotorValues(&v), kOk);
    EXPECT_EQ(Sent(printer), (Frames{"Dmms;t;1", "Dmms;s;1", "Dmms;s;2", "Dmms;s;3", "Dmms;s;4", "Dmms;s;5", "Dmms;s;6",
                                     "Dmms;s;7", "Dmms;s;8"}));
    // The array is indexed by the number in the field's name, so entry 2 belongs to nSupply2. The
    // two double fields are scaled by 0.05, the integer fields are taken as they are.
    const SimCalibration c = printer.Snapshot().calibration;
    EXPECT_DOUBLE_EQ(v.dTake, 15.0);    // 300 x 0.05
    EXPECT_DOUBLE_EQ(v.dSupply, 16.0);  // 320 x 0.05
    EXPECT_EQ(v.nSupply2, c.filmSupply[2]);
    EXPECT_EQ(v.nSupply6, c.filmSupply[6]);
    EXPECT_EQ(v.nSupply8, c.filmSupply[8]);
}

// A printer without film refuses every read: every field stays 0, the sequence runs through.
TEST_F(SensorTest, FilmMotorValuesOfAPrinterWithoutFilm) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    FilmMotorValues v;
    // A leftover value in the caller's struct has to be overwritten even though its read is
    // refused.
    v.nSupply4 = 7;
    EXPECT_EQ(fn.ReadFilmMotorValues(&v), kErrCmdErr);
    // One "t" read and eight "s" reads: the refusal of the first does not cut the sequence short,
    // although it makes the call fail.
    EXPECT_EQ(Sent(printer).size(), 9u);
    EXPECT_EQ(v.nSupply4, 0);
    EXPECT_EQ(v.dTake, 0.0);
}

// A busy printer is waited for (narrow busy only) before the first read.
TEST_F(SensorTest, FilmMotorValuesWaitWhileThePrinterIsBusy) {
    SimPrinter& printer = OpenPrinter(model::kG250);
    // The state's time is brought up to the virtual clock before the busy period is set, so that
    // the 2000 ms run from the present moment.
    printer.Edit([&](SimState& s) {
        s.now = clock.Now();
        s.Busy(2000, simbusy::kMechanical9);
    });
    const uint64_t start = clock.Now();
    // The caller may pass null for the values; the wait and the reads take place all the same.
    EXPECT_EQ(fn.ReadFilmMotorValues(nullptr), kOk);
    Frames frames = printer.FrameTexts();
    auto first = std::find(frames.begin(), frames.end(), "Dmms;t;1");
    // At least one poll has to find the printer busy and a later one has to find it free. The full
    // frame list is needed here because Sent removes "Dzt".
    EXPECT_GE(std::count(frames.begin(), first, "Dzt"), 2);
    EXPECT_GE(printer.Frames()[first - frames.begin()].time - start, 2000u);
}

// Switching off writes the mode word alone. Bit 2 of the option word stays set, so the option bits
// that switching on may have added are not taken back.
TEST_F(SensorTest, AdfModeOffSetsFeedModeZeroOnly) {
    SimScenario s = SimScenario::ForModel(model::kQ59);
    s.optionWord = 0x04;
    s.modeWord = 2;
    SimPrinter& printer = OpenPrinter(s);
    EXPECT_EQ(fn.SetAdfTestMode(false), kOk);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Dsd", "Swk;0"}));
    EXPECT_EQ(printer.Snapshot().calibration.modeWord, 0);
    EXPECT_EQ(printer.Snapshot().calibration.optionWord, 0x04u);
}

// Switching on reads both words, then writes only what is missing, the mode before the option
// word. Q56 and G150 need bit 0; Q59, Q53A and KL41N-A need bits 0 and 2. Missing bits are added
// to those already set and sent in decimal: 0x82 with 0x05 gives 0x87, hence "Ssd;135".
TEST_F(SensorTest, AdfModeOnSetsWhatIsMissing) {
    struct Case {
        const char* name;
        int model;
        uint32_t optionWord;
        int modeWord;
        Frames frames;
        uint32_t optionAfter;
    } cases[] = {
        {"mode set, bit 0 set", model::kQ56, 0x01, 2, {"Dsd", "Dwk"}, 0x01},
        {"mode unset", model::kQ56, 0x01, 0, {"Dsd", "Dwk", "Swk;2"}, 0x01},
        {"Q59 needs bits 0 and 2", model::kQ59, 0x04, 2, {"Dsd", "Dwk", "Ssd;5"}, 0x05},
        {"G150 needs bit 0 only", model::kG150, 0x01, 2, {"Dsd", "Dwk"}, 0x01},
        {"other bits are kept", model::kQ53A, 0x82, 0, {"Dsd", "Dwk", "Swk;2", "Ssd;135"}, 0x87},
        {"KL41N-A, bit 2 missing", model::kOstrelKL41NA, 0x01, 2, {"Dsd", "Dwk", "Ssd;5"}, 0x05},
        {"Q56, bit 0 missing", model::kQ56, 0x04, 2, {"Dsd", "Dwk", "Ssd;5"}, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScenario s = SimScenario::ForModel(c.model);
        // The loop variable is a reference into the array, so the pointer difference is the index
        // of the case; a copy would break this.
        s.serial = std::string("ADF") + std::to_string(&c - cases);
        s.optionWord = c.optionWord;
        s.modeWord = c.modeWord;
        SimPrinter& printer = env.Add(s);
        ASSERT_EQ(fn.OpenUsbConnection(ToWide(s.serial).c_str()), kOk);
        printer.ClearLog();
        EXPECT_EQ(fn.SetAdfTestMode(true), kOk);
        EXPECT_EQ(printer.FrameTexts(), c.frames);
        EXPECT_EQ(printer.Snapshot().calibration.optionWord, c.optionAfter);
        EXPECT_EQ(printer.Snapshot().calibration.modeWord, 2);
        fn.CloseUsbConnection();
    }
}

// Without option bits read no "Ssd" is sent; a failed "Dwk" sets the mode anyway. The failed
// "Dsd" is the result: the required bits were never checked.
TEST_F(SensorTest, AdfModeOnAfterFailedReads) {
    SimScenario s = SimScenario::ForModel(model::kQ59);
    s.optionWord = 0x04;
    s.modeWord = 2;
    s.faults = {ReplyFault("Dsd", std::nullopt, "CMD ERR"), ReplyFault("Dwk", std::nullopt, "CMD ERR")};
    SimPrinter& printer = OpenPrinter(s);
    // The later "Swk" succeeds but must not hide the failed option read.
    EXPECT_EQ(fn.SetAdfTestMode(true), kErrCmdErr);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Dsd", "Dwk", "Swk;2"}));
}

// Option word 0x01 lacks bit 2, which a Q59 needs, so "Ssd" is sent last and its refusal becomes
// the result even though the reads before it succeeded.
TEST_F(SensorTest, AdfModeOnReturnsTheLastCommandsResult) {
    SimScenario s = SimScenario::ForModel(model::kQ59);
    s.optionWord = 0x01;
    s.faults = {ReplyFault("Ssd", std::nullopt, "PARA ERR")};
    OpenPrinter(s);
    EXPECT_EQ(fn.SetAdfTestMode(true), kErrParaErr);
}

// Each argument that is not 0 becomes one command, in the order l, ul, g, ug. The sign moves into
// a flag, 0 for negative and 1 for positive, and the amount is sent without it: -15 becomes
// "l;0;15" and 10 becomes "g;1;10".
TEST_F(SensorTest, FilmFineAdjustment) {
    SimPrinter& printer = OpenPrinter(model::kG250);
    EXPECT_EQ(fn.FineAdjustFilmMotor(-15, 0, 10, 0), kOk);
    EXPECT_EQ(Sent(printer), (Frames{"Sgms;l;0;15", "Sgms;g;1;10"}));
    printer.ClearLog();
    EXPECT_EQ(fn.FineAdjustFilmMotor(1, -2, 3, -4), kOk);
    EXPECT_EQ(Sent(printer), (Frames{"Sgms;l;1;1", "Sgms;ul;0;2", "Sgms;g;1;3", "Sgms;ug;0;4"}));
    EXPECT_FALSE(printer.Snapshot().IsBusyNow());
}

TEST_F(SensorTest, FilmFineAdjustmentOfNothingStillPausesAndWaits) {
    SimPrinter& printer = OpenPrinter(model::kG250);
    const uint64_t start = clock.Now();
    EXPECT_EQ(fn.FineAdjustFilmMotor(0, 0, 0, 0), kOk);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Ddm", "Dzt"}));
    // The first frame is already a poll, so its time shows that the 500 ms pause comes before the
    // wait even with no adjustment sent.
    EXPECT_GE(printer.Frames().front().time - start, 500u);
}

// The bits have a fixed precedence when several are set: 0x80 wins over 0x40, and 0x40 over 0x10.
// So 0xC0 gives the result of 0x80 and 0x50 that of 0x40. The single "Dzt" shows that the feed
// command is never sent.
TEST_F(SensorTest, FeederFaultsInTheStateReplyStopTheFeed) {
    struct Case {
        uint8_t bits;
        Result expected;
    } cases[] = {{0xC0, 0x1000F}, {0x80, 0x1000F}, {0x40, 0x10010}, {0x50, 0x10010}, {0x10, 0x10032}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        SimScenario s = SimScenario::ForModel(model::kQ56);
        s.serial = "FEED" + std::to_string(c.bits);
        s.feederErrorBits = c.bits;
        SimPrinter& printer = env.Add(s);
        ASSERT_EQ(fn.OpenUsbConnection(ToWide(s.serial).c_str()), kOk);
        printer.ClearLog();
        EXPECT_EQ(fn.FeedCardFromAdf(1), c.expected);
        EXPECT_EQ(printer.FrameTexts(), Frames{"Dzt"});
        fn.CloseUsbConnection();
    }
}

// The first argument of the feed is 0 on the Q56 and 2 on the G250 and G150, the second is the
// number of cards.
TEST_F(SensorTest, FeedSendsTheModeOfTheModelAndJudgesByTheStatusAfter) {
    struct Case {
        int model;
        const char* feed;
    } cases[] = {{model::kQ56, "DKjc;0;3"}, {model::kG250, "DKjc;2;3"}, {model::kG150, "DKjc;2;3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        SimScenario s = SimScenario::ForModel(c.model);
        s.serial = "FM" + std::to_string(c.model);
        s.feederErrorBits = 0x20;  // not a fault bit
        SimPrinter& printer = env.Add(s);
        ASSERT_EQ(fn.OpenUsbConnection(ToWide(s.serial).c_str()), kOk);
        printer.ClearLog();
        EXPECT_EQ(fn.FeedCardFromAdf(3), kOk);
        EXPECT_EQ(Sent(printer), Frames{c.feed});
        auto frames = printer.Frames();
        auto feed = std::find_if(frames.begin(), frames.end(), [&](const auto& f) { return f.text == c.feed; });
        // The next line reads the frame after the feed, so there has to be one.
        ASSERT_NE(feed + 1, frames.end());
        // Polling starts no sooner than two seconds after the feed, and the status query comes
        // last because it decides the result.
        EXPECT_GE((feed + 1)->time - feed->time, 2000u);
        EXPECT_EQ(frames.back().text, "Ddm");
        EXPECT_EQ(printer.Snapshot().output.size(), 3u);
        fn.CloseUsbConnection();
    }
}

TEST_F(SensorTest, FeedOnAPrinterWithAStatusFeedsNothing) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.coverOpen = true;
    SimPrinter& printer = OpenPrinter(s);
    // A printer status comes back as 0x10000 plus its code, here 0x21 for the open cover.
    EXPECT_EQ(fn.FeedCardFromAdf(1), 0x10021u);
    EXPECT_TRUE(Sent(printer).empty());
}

// An empty hopper shows as card out after the feed; the procedure does not forgive it.
TEST_F(SensorTest, FeedFromAnEmptyHopperReportsCardOut) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    // The empty hopper does not stop the feed beforehand; the command goes out and the status
    // asked for afterwards gives the result.
    s.hopperCount = 0;
    SimPrinter& printer = OpenPrinter(s);
    EXPECT_EQ(fn.FeedCardFromAdf(1), 0x1005Fu);
    EXPECT_EQ(Sent(printer), Frames{"DKjc;0;1"});
}

// A move the printer refuses is answered at once, without waiting or asking for the status.
TEST_F(SensorTest, RefusedMoveReturns50WithoutAWait) {
    SimScenario s = SimScenario::ForModel(model::kQ53);  // no reject box: "DKd";"7" is CMD ERR
    s.cardInside = true;
    SimPrinter& printer = OpenPrinter(s);
    EXPECT_EQ(fn.MoveCard(7), CFactoryFn::kCardMoveRefused);
    EXPECT_EQ(printer.FrameTexts(), Frames{"DKd;7"});
    // The batch test then falls back to ejecting.
    printer.ClearLog();
    EXPECT_EQ(fn.MoveCard(1), kOk);
    Frames frames = printer.FrameTexts();
    EXPECT_EQ(frames.front(), "DKd;1");
    EXPECT_EQ(frames.back(), "Ddm");
    EXPECT_GE(std::count(frames.begin(), frames.end(), "Dzt"), 2);  // busy while the card moves
    EXPECT_FALSE(printer.Snapshot().cardInside.has_value());
}

TEST_F(SensorTest, MoveReportsTheStatusAfterwards) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.cardInside = true;
    SimPrinter& printer = OpenPrinter(s);
    EXPECT_EQ(fn.MoveCard(3), kOk);
    EXPECT_EQ(printer.Snapshot().place, SimCardPlace::ContactStation);
    // The cover opens between the two moves. The second move is still accepted, so the error can
    // only come from the status read after it.
    printer.Edit([](SimState& st) { st.coverOpen = true; });
    EXPECT_EQ(fn.MoveCard(1), 0x10021u);
}

// A printer that never stops being busy ends the wait after five minutes instead of holding
// the page for ever; nothing more is sent.
TEST_F(SensorTest, PrinterBusyForEverEndsTheWait) {
    SimScenario s = SimScenario::ForModel(model::kG250);
    s.cardInside = true;
    SimPrinter& printer = OpenPrinter(s);
    printer.Edit([&](SimState& st) {
        st.now = clock.Now();
        // The busy period is far longer than the 300000 ms limit, so only the limit can end the
        // wait.
        st.Busy(100000000, simbusy::kMechanical9);
    });
    const uint64_t start = clock.Now();
    EXPECT_EQ(fn.MoveCard(1), kErrIoIncomplete);
    EXPECT_GE(clock.Now() - start, 300000u);
    // The second procedure runs into its own time limit before its first read, which is why no
    // "Dmms" appears among the sent frames.
    EXPECT_EQ(fn.ReadFilmMotorValues(nullptr), kErrIoIncomplete);
    EXPECT_EQ(Sent(printer), Frames{"DKd;1"});
}

// The jam strikes card 1 on its way to the contact station, and its status 0x1A arrives as
// 0x1001A. Recovery takes two commands in this order, "Kcz;k" and then "Rjx;c", with a pause of at
// least three seconds after the first.
TEST_F(SensorTest, ClearingACardErrorRecoversAJammedCard) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    SimFault jam;
    jam.type = SimFaultType::CardJam;
    jam.card = 1;
    jam.status = 0x1A;
    s.faults = {jam};
    SimPrinter& printer = OpenPrinter(s);
    EXPECT_EQ(fn.MoveCard(3), 0x1001Au);
    printer.ClearLog();
    EXPECT_EQ(fn.ClearCardError(), kOk);
    EXPECT_EQ(Sent(printer), (Frames{"Kcz;k", "Rjx;c"}));
    auto frames = printer.Frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].text, "Kcz;k");
    EXPECT_GE(frames[1].time - frames[0].time, 3000u);
    EXPECT_EQ(frames.back().text, "Dzt");  // waited after the recovery too
    EXPECT_EQ(fn.GetDeviceStatus(true), 0u);
}

}  // namespace
}  // namespace halvex::test
