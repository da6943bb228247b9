// CFactoryFn::DoEncodeMagTrack against the simulated printer: one write, the first read and
// its comparison, the second read of the tracks that differed, and the judgement.
#include <gtest/gtest.h>

#include <algorithm>

#include "mag_fixture.h"

namespace halvex {
namespace {

using test::Frames;
using test::Join;

using test::CountOf;
using test::kTrack1;
using test::kTrack2;
using test::kTrack3;
using test::MagTest;
using test::WithoutBusyPolls;
using test::WithoutPolls;
using test::WrongRead;

const Frames kReadSettings = {"Scg;1;1", "Scg;2;1", "Scg;3;1"};

// The frames from the n-th (0-based) "Rdc" on.
Frames FromRead(const Frames& frames, size_t n) {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i] == "Rdc" && n-- == 0)
            return Frames(frames.begin() + static_cast<std::ptrdiff_t>(i), frames.end());
    return {};
}

class Encode : public MagTest {
protected:
    Result Run(uint8_t mask = 7, int coercivity = 1, const char* t1 = kTrack1.c_str(), const char* t2 = kTrack2.c_str(),
               const char* t3 = kTrack3.c_str()) {
        return fn.DoEncodeMagTrack(&mask, coercivity, t1, t2, t3, &r1, &r2);
    }
    uint8_t r1 = 0x5A, r2 = 0x5A;
};

TEST_F(Encode, AllTracksEqualAtTheFirstReadIsOneWriteAndOneRead) {
    SimPrinter& printer = Open();
    EXPECT_EQ(Run(), kOk);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0xFF);
    // Write task, its status, the status check, the read task, its status, the status check.
    EXPECT_EQ(WithoutBusyPolls(printer.FrameTexts()), Join({{"Ddm", "Rk", "Scc;g"},
                                                            kReadSettings,
                                                            {"Xci;76;1", "Xci;37;2", "Xci;104;3", "Rxc", "Rj;1"},
                                                            {"Ddm", "Ddm", "Ddm", "Rk"},
                                                            kReadSettings,
                                                            {"Rdc", "Dcz;1", "Dcz;2", "Dcz;3", "Rj;2", "Ddm", "Ddm"}}));
}

TEST_F(Encode, TrackWrongOnceIsReadAgainAloneAndPasses) {
    SimPrinter& printer = OpenWith({WrongRead(2, 1, false)});
    EXPECT_EQ(Run(), kOk);
    EXPECT_EQ(r1, 2);
    EXPECT_EQ(r2, 0);
    Frames sent = WithoutBusyPolls(printer.FrameTexts());
    EXPECT_EQ(CountOf(sent, "Rdc"), 2u);
    // The second read fetches track 2 only.
    EXPECT_EQ(FromRead(sent, 1), (Frames{"Rdc", "Dcz;2", "Rj;3", "Ddm", "Ddm"}));
    // Between the reads: the first read's own status, the check after it, the check before
    // the second read, and the second read's idle wait.
    auto firstEnd = std::find(sent.begin(), sent.end(), "Rj;2");
    ASSERT_GE(std::distance(firstEnd, sent.end()), 6);
    EXPECT_EQ(Frames(firstEnd, firstEnd + 6), (Frames{"Rj;2", "Ddm", "Ddm", "Ddm", "Ddm", "Rk"}));
}

struct JudgeCase {
    const char* name;
    std::vector<SimFault> faults;
    Result result;
    uint8_t r1, r2;
    Frames secondFetches;  // the fetches and counts of the second read; empty when none
};
void PrintTo(const JudgeCase& c, std::ostream* os) { *os << c.name; }

class Judge : public MagTest, public ::testing::WithParamInterface<JudgeCase> {};

TEST_P(Judge, FailBytesAndResult) {
    const JudgeCase& c = GetParam();
    SimPrinter& printer = OpenWith(c.faults);
    uint8_t mask = 7, r1 = 0x5A, r2 = 0x5A;
    EXPECT_EQ(fn.DoEncodeMagTrack(&mask, 1, kTrack1.c_str(), kTrack2.c_str(), kTrack3.c_str(), &r1, &r2), c.result);
    EXPECT_EQ(r1, c.r1);
    EXPECT_EQ(r2, c.r2);
    Frames sent = WithoutPolls(printer.FrameTexts());
    Frames second = FromRead(sent, 1);
    if (c.secondFetches.empty()) {
        EXPECT_TRUE(second.empty());
    } else {
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(Frames(second.begin() + 1, second.end() - 1), c.secondFetches);
    }
}

INSTANTIATE_TEST_SUITE_P(Mag, Judge,
                         ::testing::Values(
                             // Both differ at both reads: the card fails.
                             JudgeCase{"Tracks1And3WrongTwice",
                                       {WrongRead(1, 2, false), WrongRead(3, 2, false)},
                                       0x11006,
                                       5,
                                       5,
                                       {"Dcz;1", "Dcz;3"}},
                             // One of two recovers at the second read.
                             JudgeCase{"Track1RecoversTrack3DoesNot",
                                       {WrongRead(1, 1, false), WrongRead(3, 2, false)},
                                       0x11006,
                                       5,
                                       4,
                                       {"Dcz;1", "Dcz;3"}},
                             // The printer's error report at the first read does not end the test.
                             JudgeCase{"ErrorReportAtTheFirstRead", {WrongRead(3, 1, true)}, kOk, 4, 0, {"Dcz;3"}},
                             // The same report at the second read ends it, with the read's own fail mask in r2.
                             JudgeCase{"ErrorReportAtTheSecondRead",
                                       {WrongRead(3, 2, true)},
                                       0x11023,
                                       4,
                                       4,
                                       {"Dcz;3", "Dcz;1;j", "Dcz;2;j", "Dcz;3;j"}},
                             JudgeCase{"AllEqual", {}, kOk, 0, 0xFF, {}}),
                         [](const ::testing::TestParamInfo<JudgeCase>& info) { return std::string(info.param.name); });

TEST_F(Encode, ErrorReportAtTheSecondReadSendsNothingAfterIt) {
    SimPrinter& printer = OpenWith({WrongRead(3, 2, true)});
    EXPECT_EQ(Run(), 0x11023u);
    Frames sent = WithoutBusyPolls(printer.FrameTexts());
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ((Frames(sent.end() - 2, sent.end())), (Frames{"Rj;3", "Ddm"}));  // the read's own status, no check after
}

TEST_F(Encode, BlankStripeEndsTheTest) {
    // No text at all: every track is written empty and the card reads back blank.
    SimPrinter& printer = Open();
    EXPECT_EQ(Run(7, 1, nullptr, nullptr, nullptr), 0x11020u);
    Frames sent = WithoutPolls(printer.FrameTexts());
    EXPECT_EQ(CountOf(sent, "Xci;0;1") + CountOf(sent, "Xci;0;2") + CountOf(sent, "Xci;0;3"), 3u);
    EXPECT_EQ(CountOf(sent, "Rdc"), 1u);
    EXPECT_EQ(CountOf(sent, "Dcz;1") + CountOf(sent, "Dcz;2") + CountOf(sent, "Dcz;3"), 0u);
    EXPECT_EQ(r2, 0xFF);
}

TEST_F(Encode, FailedUploadIsFoundByTheReadBack) {
    // The last upload is refused: nothing is encoded, the card from the hopper is blank.
    SimPrinter& printer = OpenWith({test::ErrorWordOn("Xci", 2)});
    EXPECT_EQ(Run(), 0x11020u);
    EXPECT_EQ(CountOf(printer.FrameTexts(), "Rxc"), 0u);
}

TEST_F(Encode, AbsentTextIsWrittenEmptyAndEqualWhenReadEmpty) {
    SimPrinter& printer = Open();
    EXPECT_EQ(Run(7, 1, kTrack1.c_str(), nullptr, kTrack3.c_str()), kOk);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0xFF);
    std::vector<SimFrameRecord> frames = printer.Frames();
    auto empty =
        std::find_if(frames.begin(), frames.end(), [](const SimFrameRecord& f) { return f.text == "Xci;0;2"; });
    ASSERT_NE(empty, frames.end());
    EXPECT_EQ(empty->dataLength, 0);
    EXPECT_EQ(CountOf(WithoutPolls(printer.FrameTexts()), "Dcz;2"), 1u);  // it was read back, and judged equal
}

TEST_F(Encode, UnmaskedTracksAreNeitherWrittenNorRead) {
    SimPrinter& printer = Open();
    std::string huge(1000, '5');  // not masked, so not even looked at
    EXPECT_EQ(Run(2, 1, kTrack1.c_str(), kTrack2.c_str(), huge.c_str()), kOk);
    Frames sent = WithoutPolls(printer.FrameTexts());
    EXPECT_EQ(CountOf(sent, "Xci;37;2"), 1u);
    EXPECT_EQ(CountOf(sent, "Xci;76;1") + CountOf(sent, "Xci;1000;3"), 0u);
    EXPECT_EQ(CountOf(sent, "Dcz;2"), 1u);
    EXPECT_EQ(CountOf(sent, "Dcz;1") + CountOf(sent, "Dcz;3"), 0u);
    EXPECT_EQ(r1, 0);
}

// The coercivity the track was written with against the cards in the hopper.
struct CoercivityCase {
    const char* name;
    bool highCards;
    int coercivity;
    const char* scc;
    Result result;
    uint8_t r1, r2;
};
void PrintTo(const CoercivityCase& c, std::ostream* os) { *os << c.name; }

class Coercivity : public MagTest, public ::testing::WithParamInterface<CoercivityCase> {};

TEST_P(Coercivity, WrongFieldReadsBackWrong) {
    const CoercivityCase& c = GetParam();
    SimScenario s;
    s.highCoercivityCards = c.highCards;
    SimPrinter& printer = Open(s);
    uint8_t mask = 7, r1 = 0x5A, r2 = 0x5A;
    EXPECT_EQ(fn.DoEncodeMagTrack(&mask, c.coercivity, kTrack1.c_str(), kTrack2.c_str(), kTrack3.c_str(), &r1, &r2),
              c.result);
    EXPECT_EQ(r1, c.r1);
    EXPECT_EQ(r2, c.r2);
    EXPECT_EQ(CountOf(printer.FrameTexts(), c.scc), 1u);
}

INSTANTIATE_TEST_SUITE_P(Mag, Coercivity,
                         ::testing::Values(CoercivityCase{"HighCardsHighField", true, 1, "Scc;g", kOk, 0, 0xFF},
                                           // A weak field on a high-coercivity card: every track reads back
                                           // wrong, and the printer says so at both reads.
                                           CoercivityCase{"HighCardsLowField", true, 0, "Scc;d", 0x11027, 7, 7},
                                           CoercivityCase{"HighCardsOtherValueIsLow", true, 2, "Scc;d", 0x11027, 7, 7},
                                           CoercivityCase{"LowCardsLowField", false, 0, "Scc;d", kOk, 0, 0xFF}),
                         [](const ::testing::TestParamInfo<CoercivityCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Encode, OverlongTextIsRefusedBeforeAnythingIsSent) {
    SimPrinter& printer = Open();
    std::string tooLong = kTrack1 + std::string(256 - kTrack1.size(), '0');
    EXPECT_EQ(Run(7, 1, tooLong.c_str()), kErrInvalidParameter);
    EXPECT_TRUE(printer.FrameTexts().empty());
    EXPECT_EQ(r1, 0xFF);
    EXPECT_EQ(r2, 0xFF);
    // A text longer than the whole slot is refused the same way.
    std::string huge(4000, '7');
    EXPECT_EQ(Run(2, 1, nullptr, huge.c_str(), nullptr), kErrInvalidParameter);
    EXPECT_TRUE(printer.FrameTexts().empty());
}

TEST_F(Encode, LongestTextIsEncodedWhole) {
    SimPrinter& printer = Open();
    std::string longest = kTrack1 + std::string(255 - kTrack1.size(), '1');
    EXPECT_EQ(Run(1, 1, longest.c_str()), kOk);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(CountOf(printer.FrameTexts(), "Xci;255;1"), 1u);
    ASSERT_TRUE(printer.Snapshot().cardInside.has_value());
    EXPECT_EQ(printer.Snapshot().cardInside->tracks[0], longest);
}

TEST_F(Encode, CardJamOnWriteEndsTheTestWithItsStatus) {
    SimFault jam;
    jam.type = SimFaultType::CardJam;
    jam.card = 1;
    jam.status = 0x10;
    SimPrinter& printer = OpenWith({jam});
    EXPECT_EQ(Run(), 0x10010u);
    Frames sent = printer.FrameTexts();
    EXPECT_EQ(sent.back(), "Rjx;c");
    EXPECT_EQ(CountOf(sent, "Rdc"), 0u);
    EXPECT_EQ(r1, 0xFF);
    EXPECT_EQ(r2, 0xFF);
}

TEST_F(Encode, StatusAfterTheWriteEndsTheTest) {
    // The status check after the write finds the cover open: no read follows.
    SimFault cover;
    cover.type = SimFaultType::Reply;
    cover.mnemonic = "Ddm";
    cover.skip = 2;  // the write's idle wait and its closing query pass
    cover.value = 0x2101;
    cover.width = 2;
    SimPrinter& printer = OpenWith({cover});
    EXPECT_EQ(Run(), 0x10021u);
    Frames sent = printer.FrameTexts();
    EXPECT_EQ(sent.back(), "Ddm");
    EXPECT_EQ(CountOf(sent, "Rk"), 1u);
    EXPECT_EQ(r1, 0xFF);
}

TEST_F(Encode, StatusBeforeTheSecondReadEndsTheTest) {
    // Status queries: write's wait, write's end, check, read's wait, read's end, check,
    // then the one before the second read says the cover is open.
    SimFault cover;
    cover.type = SimFaultType::Reply;
    cover.mnemonic = "Ddm";
    cover.skip = 6;
    cover.value = 0x2101;
    cover.width = 2;
    SimPrinter& printer = OpenWith({WrongRead(2, 1, false), cover});
    EXPECT_EQ(Run(), 0x10021u);
    EXPECT_EQ(r1, 2);
    EXPECT_EQ(r2, 2);  // copied from r1 before the check
    EXPECT_EQ(CountOf(printer.FrameTexts(), "Rdc"), 1u);
}

TEST_F(Encode, WithoutAConnection) {
    uint8_t mask = 7, r1 = 0, r2 = 0;
    EXPECT_EQ(fn.DoEncodeMagTrack(&mask, 1, "A", "1", "1", &r1, &r2), kErrNoLink);
    EXPECT_EQ(r1, 0xFF);
    EXPECT_EQ(r2, 0xFF);
    EXPECT_EQ(fn.DoEncodeMagTrack(nullptr, 1, "A", "1", "1", &r1, &r2), kErrInvalidParameter);
}

TEST_F(Encode, DebugLinesOfBothComparisons) {
    OpenWith({WrongRead(1, 2, false), WrongRead(2, 1, false)});
    test::DebugTrace trace;
    EXPECT_EQ(Run(), 0x11006u);
    std::string out = trace.Take();
    EXPECT_TRUE(test::HasLinesInOrder(
        out, {"CFactoryFn::DoEncodeMagTrack(R1), byFailR1 = 0x03,\n", "CHlxCmd::ReadTrack(), lpTrack->byFlag = 0x03,\n",
              "CFactoryFn::DoEncodeMagTrack(R2), byFailR2 = 0x01,\n"}));
    EXPECT_EQ(r1, 3);
    EXPECT_EQ(r2, 1);
}

}  // namespace
}  // namespace halvex
