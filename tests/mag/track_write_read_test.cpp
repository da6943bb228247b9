// CHlxCmd::WriteTrack and ReadTrack against the simulated printer: command order, pauses,
// replies, read flags, error counts and card recovery.
#include <gtest/gtest.h>

#include <algorithm>

#include "mag_fixture.h"
#include "protocol/hlx_cmd.h"

namespace halvex {
namespace {

using test::Frames;
using test::Join;

using test::CountOf;
using test::kTrack1;
using test::kTrack2;
using test::kTrack3;
using test::MagTest;
using test::MakeRecord;
using test::TrackText;
using test::WithoutBusyPolls;
using test::WithoutPolls;

// Compares the whole frame text, so "Dcz;1" does not match "Dcz;1;j". The pointer returned points
// into the caller's vector and is good only while that vector lives unchanged, which is why the
// tests copy printer.Frames() into a local first. It is null when nothing from index from onwards
// matches.
const SimFrameRecord* FindFrame(const std::vector<SimFrameRecord>& frames, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < frames.size(); ++i)
        if (frames[i].text == text) return &frames[i];
    return nullptr;
}

// One write and the frames it must produce. In mask, bit 0 stands for track 1, bit 1 for track 2
// and bit 2 for track 3, so 5 asks for tracks 1 and 3.
struct WriteCase {
    const char* name;
    uint8_t mask;
    uint8_t coercivity;
    uint8_t trackMode;
    Frames expected;  // without polls
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name on a
// failure instead of the struct's raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteOrder : public MagTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteOrder, SettingsUploadsAndStartInOrder) {
    const WriteCase& c = GetParam();
    SimPrinter& printer = Open();
    MagTrackRecord record = MakeRecord(c.mask, {kTrack1, kTrack2, kTrack3}, c.coercivity, c.trackMode);
    EXPECT_EQ(Cmd().WriteTrack(&record), kOk);
    Frames all = printer.FrameTexts();
    EXPECT_EQ(WithoutPolls(all), c.expected);
    // The idle wait comes first; the status query after the task comes last.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ((Frames{all[0], all[1]}), (Frames{"Ddm", "Dzt"}));
    EXPECT_EQ(all.back(), "Ddm");
    // Each upload carries exactly its track's bytes.
    for (const SimFrameRecord& f : printer.Frames()) {
        // In "Xci;76;1" the first argument is the announced byte count and the second the track.
        // The count is compared with the data length the simulator logged, so an upload cut short
        // or padded fails here.
        if (f.mnemonic == "Xci") {
            EXPECT_EQ(f.dataLength, std::stoll(f.args[0])) << f.text;
        }
    }
}

// These settings are sent for the tracks outside the mask too, even with mask 0. Track mode 1
// changes the last argument of each to 2, as the AlternateTrackMode case spells out.
const Frames kSettings = {"Scg;1;1", "Scg;2;1", "Scg;3;1"};

// Coercivity 1 gives Scc;g, while 0 and 2 both give Scc;d. Mask 5 uploads 76 bytes for track 1 and
// 104 for track 3 and leaves out the 37 of track 2. With mask 0 no track data goes out, yet Rxc
// still runs within the task.
INSTANTIATE_TEST_SUITE_P(
    Mag, WriteOrder,
    ::testing::Values(
        WriteCase{"AllTracksHigh", 7, 1, 0,
                  Join({{"Rk", "Scc;g"}, kSettings, {"Xci;76;1", "Xci;37;2", "Xci;104;3", "Rxc", "Rj;1"}})},
        WriteCase{"Tracks1And3Low", 5, 0, 0,
                  Join({{"Rk", "Scc;d"}, kSettings, {"Xci;76;1", "Xci;104;3", "Rxc", "Rj;1"}})},
        WriteCase{"CoercivityOtherThan1IsLow", 2, 2, 0,
                  Join({{"Rk", "Scc;d"}, kSettings, {"Xci;37;2", "Rxc", "Rj;1"}})},
        WriteCase{
            "AlternateTrackMode", 1, 1, 1, {"Rk", "Scc;g", "Scg;1;2", "Scg;2;2", "Scg;3;2", "Xci;76;1", "Rxc", "Rj;1"}},
        WriteCase{"MaskZeroRunsTheTaskFrameOnly", 0, 0, 0, Join({{"Rk", "Scc;d"}, kSettings, {"Rxc", "Rj;1"}})}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(MagTest, WriteEncodesTheCardAndKeepsIt) {
    SimPrinter& printer = Open();
    MagTrackRecord record = MakeRecord(7, {kTrack1, kTrack2, kTrack3});
    ASSERT_EQ(Cmd().WriteTrack(&record), kOk);
    SimState s = printer.Snapshot();
    ASSERT_TRUE(s.cardInside.has_value());  // the caller ejects it
    EXPECT_EQ(s.cardInside->tracks[0], kTrack1);
    EXPECT_EQ(s.cardInside->tracks[1], kTrack2);
    EXPECT_EQ(s.cardInside->tracks[2], kTrack3);
    EXPECT_EQ(s.counters.magnetic, 1);
    // Accepts either no open task or one already marked as ended. The short circuit keeps an empty
    // openTask from being dereferenced.
    EXPECT_FALSE(s.openTask && !s.tasks.at(*s.openTask).ended);  // the task is closed
}

TEST_F(MagTest, WritePausesAfterUploadsAndWaitsForTheHead) {
    SimPrinter& printer = Open();
    MagTrackRecord record = MakeRecord(7, {kTrack1, kTrack2, kTrack3});
    ASSERT_EQ(Cmd().WriteTrack(&record), kOk);
    std::vector<SimFrameRecord> frames = printer.Frames();
    const SimFrameRecord* lastUpload = FindFrame(frames, "Xci;104;3");
    const SimFrameRecord* start = FindFrame(frames, "Rxc");
    const SimFrameRecord* end = FindFrame(frames, "Rj;1");
    ASSERT_TRUE(lastUpload && start && end);
    EXPECT_EQ(start->time - lastUpload->time, 100u);
    // Busy asks: the first a second after the start, then every 300 ms until idle.
    std::vector<uint64_t> asks;
    // Walks the frames strictly between Rxc and Rj;1 by pointer, which works because both lie in
    // the same vector. Checking each for Dzt also proves that nothing but busy polls is sent while
    // the head works.
    for (const SimFrameRecord* f = start + 1; f < end; ++f) {
        ASSERT_EQ(f->text, "Dzt");
        asks.push_back(f->time);
    }
    // At least two asks are needed, since asks.size() - 2 is used as an index below and would wrap
    // round with a single one.
    ASSERT_GE(asks.size(), 2u);
    EXPECT_EQ(asks[0] - start->time, 1000u);
    for (size_t i = 1; i < asks.size(); ++i) EXPECT_EQ(asks[i] - asks[i - 1], 300u);
    // The last ask found the printer idle: the encoding (1.5 s) was over.
    EXPECT_GE(asks.back() - start->time, 1500u);
    // With an encoding of 1500 ms the asks fall 1000, 1300 and 1600 ms after the start: the one at
    // 1300 still finds the printer busy and the one at 1600 ends the wait. This line makes sure
    // that no further ask follows the first idle answer.
    EXPECT_LT(asks[asks.size() - 2] - start->time, 1500u);
    // Closing the task pauses a second before the status query.
    EXPECT_EQ(frames.back().time - end->time, 1000u);
}

TEST_F(MagTest, FailedLastUploadSkipsTheEncodingWithoutFailing) {
    // The third upload is refused: no "Rxc", and WriteTrack still answers 0.
    SimPrinter& printer = OpenWith({test::ErrorWordOn("Xci", 2)});
    MagTrackRecord record = MakeRecord(7, {kTrack1, kTrack2, kTrack3});
    EXPECT_EQ(Cmd().WriteTrack(&record), kOk);
    Frames sent = WithoutPolls(printer.FrameTexts());
    EXPECT_EQ(CountOf(sent, "Rxc"), 0u);
    EXPECT_EQ(sent.back(), "Rj;1");
    // Without Rxc no card enters the printer. The task is closed all the same, as it was opened
    // before the uploads.
    EXPECT_FALSE(printer.Snapshot().cardInside.has_value());
}

TEST_F(MagTest, ALaterGoodUploadOverridesAnEarlierFailure) {
    // Skips no frame, so the upload of track 1 is the one refused. The latest upload decides
    // whether Rxc follows: here tracks 2 and 3 succeed after the failure and the encoding runs,
    // whereas a refused track 3, being the last, stops it.
    SimPrinter& printer = OpenWith({test::ErrorWordOn("Xci", 0)});
    MagTrackRecord record = MakeRecord(7, {kTrack1, kTrack2, kTrack3});
    EXPECT_EQ(Cmd().WriteTrack(&record), kOk);
    EXPECT_EQ(CountOf(printer.FrameTexts(), "Rxc"), 1u);
    SimState s = printer.Snapshot();
    ASSERT_TRUE(s.cardInside.has_value());
    EXPECT_FALSE(s.cardInside->written[0]);  // the refused track never reached the card
    EXPECT_EQ(s.cardInside->tracks[1], kTrack2);
}

TEST_F(MagTest, ReadReturnsTextTracksAndSendsOnlyTheRequestedFetches) {
    SimPrinter& printer = Open();
    MagTrackRecord written = MakeRecord(7, {kTrack1, kTrack2, kTrack3});
    ASSERT_EQ(Cmd().WriteTrack(&written), kOk);
    // Clears the frame log but not the printer's state: the encoded card stays inside for the
    // read, and the task numbers go on, so the read below is task 2 and ends with Rj;2.
    printer.ClearLog();

    MagTrackRecord read{};
    read.byFlag = 5;
    // A real mask lies between 0 and 7, so 0xAA can still be there afterwards only if ReadTrack
    // did not write to it. The tests below use the same marker.
    uint8_t failMask = 0xAA;
    EXPECT_EQ(Cmd().ReadTrack(&read, &failMask), kOk);
    EXPECT_EQ(failMask, 0);
    EXPECT_EQ(TrackText(read, 0), kTrack1);
    EXPECT_EQ(TrackText(read, 1), "");
    EXPECT_EQ(TrackText(read, 2), kTrack3);
    EXPECT_EQ(read.byLength[0], 0);  // text replies leave the length bytes alone
    Frames all = printer.FrameTexts();
    EXPECT_EQ(WithoutPolls(all), (Frames{"Rk", "Scg;1;1", "Scg;2;1", "Scg;3;1", "Rdc", "Dcz;1", "Dcz;3", "Rj;2"}));
    // The read flags are asked right before the fetches.
    auto fetch = std::find(all.begin(), all.end(), "Dcz;1");
    // Guards the step back by one. If Dcz;1 were absent, fetch would be the end and fetch - 1 the
    // last frame, so the comparison would fail without reading out of range.
    ASSERT_NE(fetch, all.begin());
    EXPECT_EQ(*(fetch - 1), "Dzt");
    EXPECT_EQ(all.back(), "Ddm");
}

TEST_F(MagTest, ReadWithMaskZeroRunsTheTaskFrameOnly) {
    SimPrinter& printer = Open();
    MagTrackRecord written = MakeRecord(1, {kTrack1});
    ASSERT_EQ(Cmd().WriteTrack(&written), kOk);
    printer.ClearLog();
    MagTrackRecord read{};
    EXPECT_EQ(Cmd().ReadTrack(&read), kOk);
    EXPECT_EQ(WithoutPolls(printer.FrameTexts()), (Frames{"Rk", "Scg;1;1", "Scg;2;1", "Scg;3;1", "Rdc", "Rj;2"}));
}

// With nothing on the stripe the read gives 0x11020 and asks for neither tracks nor error counts.
// The mask is still handed out, as 0, the task is closed, and the record keeps the text it came
// with.
TEST_F(MagTest, BlankStripeIsReportedWithoutFetching) {
    SimPrinter& printer = Open();  // a fresh card from the hopper
    MagTrackRecord read = MakeRecord(7, {"keep1", "keep2", "keep3"});
    uint8_t failMask = 0xAA;
    EXPECT_EQ(Cmd().ReadTrack(&read, &failMask), 0x11020u);
    EXPECT_EQ(failMask, 0);
    Frames sent = WithoutPolls(printer.FrameTexts());
    EXPECT_EQ(sent, (Frames{"Rk", "Scg;1;1", "Scg;2;1", "Scg;3;1", "Rdc", "Rj;1"}));
    EXPECT_EQ(TrackText(read, 0), "keep1");
}

TEST_F(MagTest, DataRepliesBecomeUpperCaseHexAndTheirLength) {
    SimPrinter& printer = Open();
    // Tracks written in the alternate mode read back as data replies; track 2 is empty and
    // answers with a bare 5-byte block.
    const std::string bytes{'\x0a', '\xbc', '\xff', '\x00', '\x5e'};
    MagTrackRecord written = MakeRecord(3, {bytes, ""}, 1, 1);
    ASSERT_EQ(Cmd().WriteTrack(&written), kOk);
    printer.ClearLog();

    MagTrackRecord read = MakeRecord(3, {"junk", "junk"}, 0, 1);
    read.byLength[1] = 9;
    EXPECT_EQ(Cmd().ReadTrack(&read), kOk);
    // Each byte gives two digits with leading zeros kept: 0a bc ff 00 5e becomes 0ABCFF005E. The
    // length counts the 5 bytes and not the ten digits, and the zero byte in the middle does not
    // end the track.
    EXPECT_EQ(TrackText(read, 0), "0ABCFF005E");
    EXPECT_EQ(read.byLength[0], 5);
    EXPECT_EQ(TrackText(read, 1), "");
    EXPECT_EQ(read.byLength[1], 0);
    std::vector<SimFrameRecord> frames = printer.Frames();
    const SimFrameRecord* empty = FindFrame(frames, "Dcz;2");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->reply, "data[5]");
}

TEST_F(MagTest, FailedFetchLeavesThatTrackUnchanged) {
    // The third argument narrows the fault to Dcz frames whose first argument is 2, so the fetches
    // of tracks 1 and 3 pass. The failed one changes neither the result, which stays kOk, nor the
    // text the caller had in that track.
    OpenWith({test::ErrorWordOn("Dcz", 0, "2")});
    MagTrackRecord written = MakeRecord(7, {kTrack1, kTrack2, kTrack3});
    ASSERT_EQ(Cmd().WriteTrack(&written), kOk);
    MagTrackRecord read = MakeRecord(7, {"old1", "old2", "old3"});
    EXPECT_EQ(Cmd().ReadTrack(&read), kOk);
    EXPECT_EQ(TrackText(read, 0), kTrack1);
    EXPECT_EQ(TrackText(read, 1), "old2");
    EXPECT_EQ(TrackText(read, 2), kTrack3);
}

// Tracks the printer reports read with errors, and the result each mask maps to.
struct FailCase {
    const char* name;
    uint8_t requested;
    // Track numbers from 1 to 3, while requested and mask are bit sets: track 3 here is 4 in a
    // mask.
    std::vector<int> flaggedTracks;
    uint8_t mask;
    Result result;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class FailMask : public MagTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailMask, MapsToTheTrackErrorResult) {
    const FailCase& c = GetParam();
    std::vector<SimFault> faults;
    for (int t : c.flaggedTracks) faults.push_back(test::WrongRead(t, 1, true));
    SimPrinter& printer = OpenWith(faults);
    MagTrackRecord written = MakeRecord(7, {kTrack1, kTrack2, kTrack3});
    ASSERT_EQ(Cmd().WriteTrack(&written), kOk);
    printer.ClearLog();

    MagTrackRecord read{};
    read.byFlag = c.requested;
    uint8_t failMask = 0xAA;
    EXPECT_EQ(Cmd().ReadTrack(&read, &failMask), c.result);
    EXPECT_EQ(failMask, c.mask);
    // The error counts of all three tracks are asked after the fetches, whatever was requested.
    Frames sent = WithoutPolls(printer.FrameTexts());
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ((Frames(sent.end() - 4, sent.end())), (Frames{"Dcz;1;j", "Dcz;2;j", "Dcz;3;j", "Rj;2"}));
}

// The results do not follow the numeric order of the masks: single tracks give 0x11021 to 0x11023,
// pairs 0x11024 to 0x11026 and all three 0x11027, so mask 3 gives 0x11024 but mask 4 gives
// 0x11023. In the last case tracks 1 and 3 are requested and track 2 is flagged: no requested
// track failed, so the mask is 0 and the result kOk.
INSTANTIATE_TEST_SUITE_P(
    Mag, FailMask,
    ::testing::Values(FailCase{"Track1", 7, {1}, 1, 0x11021}, FailCase{"Track2Of1And2", 3, {2}, 2, 0x11022},
                      FailCase{"Tracks1And2", 7, {1, 2}, 3, 0x11024}, FailCase{"Track3", 7, {3}, 4, 0x11023},
                      FailCase{"Tracks1And3", 7, {1, 3}, 5, 0x11025}, FailCase{"Tracks2And3", 7, {2, 3}, 6, 0x11026},
                      FailCase{"AllTracks", 7, {1, 2, 3}, 7, 0x11027},
                      FailCase{"OnlyAnUnrequestedTrack", 5, {2}, 0, kOk}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(MagTest, NoErrorCountsWhenTheFirstCannotBeHad) {
    // The fetch "Dcz;1" passes, the count "Dcz;1;j" is refused: the other counts are not asked.
    SimPrinter& printer = OpenWith({test::WrongRead(2, 1, true), test::ErrorWordOn("Dcz", 1, "1")});
    MagTrackRecord written = MakeRecord(7, {kTrack1, kTrack2, kTrack3});
    ASSERT_EQ(Cmd().WriteTrack(&written), kOk);
    printer.ClearLog();
    MagTrackRecord read{};
    read.byFlag = 7;
    uint8_t failMask = 0xAA;
    EXPECT_EQ(Cmd().ReadTrack(&read, &failMask), kOk);
    EXPECT_EQ(failMask, 0);
    Frames sent = WithoutPolls(printer.FrameTexts());
    EXPECT_EQ(CountOf(sent, "Dcz;1;j"), 1u);
    EXPECT_EQ(CountOf(sent, "Dcz;2;j"), 0u);
}

// Card faults after the task: the card recovery is sent and the status returned.
struct CardFaultCase {
    const char* name;
    SimFaultType type;
    bool read;  // ReadTrack (on a fresh card) instead of WriteTrack
    Result status;
};
void PrintTo(const CardFaultCase& c, std::ostream* os) { *os << c.name; }

class CardFault : public MagTest, public ::testing::WithParamInterface<CardFaultCase> {};

TEST_P(CardFault, RecoversTheCardAndReturnsTheStatus) {
    const CardFaultCase& c = GetParam();
    SimFault fault;
    fault.type = c.type;
    fault.card = 1;
    fault.status = static_cast<uint8_t>(c.status & 0xFF);
    SimPrinter& printer = OpenWith({fault});
    MagTrackRecord record = MakeRecord(7, {kTrack1, kTrack2, kTrack3});
    uint8_t failMask = 0xAA;
    Result r = c.read ? Cmd().ReadTrack(&record, &failMask) : Cmd().WriteTrack(&record);
    EXPECT_EQ(r, c.status);
    EXPECT_EQ(failMask, 0xAA);  // not handed out on a failure
    Frames all = printer.FrameTexts();
    ASSERT_GE(all.size(), 3u);
    // The task is closed before the status is asked, and the recovery follows once the status has
    // named a card fault, which makes Rjx;c the last frame.
    EXPECT_EQ((Frames(all.end() - 3, all.end())), (Frames{"Rj;1", "Ddm", "Rjx;c"}));
    uint32_t status = 1;
    EXPECT_EQ(Cmd().CheckDeviceStatus(&status, 0), kOk);
    EXPECT_EQ(status, 0u);  // the printer is clear again
}

INSTANTIATE_TEST_SUITE_P(Mag, CardFault,
                         ::testing::Values(CardFaultCase{"JamOnWrite", SimFaultType::CardJam, false, 0x10010},
                                           CardFaultCase{"FeedErrorOnWrite", SimFaultType::FeedError, false, 0x10051},
                                           CardFaultCase{"JamOnRead", SimFaultType::CardJam, true, 0x10010},
                                           CardFaultCase{"FeedErrorOnRead", SimFaultType::FeedError, true, 0x10051}),
                         [](const ::testing::TestParamInfo<CardFaultCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MagTest, OtherStatusAfterTheTaskIsNotTheResult) {
    // The status after the task says the cover is open (status list of one byte, 0x21):
    // not a card fault, so no recovery, and WriteTrack answers the status query's own
    // result. The caller's own status check finds the condition.
    SimFault cover;
    cover.type = SimFaultType::Reply;
    cover.mnemonic = "Ddm";
    cover.skip = 1;  // the idle wait's query passes
    cover.value = 0x2101;
    cover.width = 2;
    SimPrinter& printer = OpenWith({cover});
    MagTrackRecord record = MakeRecord(1, {kTrack1});
    EXPECT_EQ(Cmd().WriteTrack(&record), kOk);
    Frames all = printer.FrameTexts();
    EXPECT_EQ(all.back(), "Ddm");
    EXPECT_EQ(CountOf(all, "Rjx;c"), 0u);
}

TEST_F(MagTest, ErrorStatusAtTheStartSendsNothingElse) {
    SimScenario s;
    // The result is this byte added to 0x10000, hence 0x10021. The idle wait fails on its first
    // Ddm, so no task is opened and none needs closing: two calls leave two frames.
    s.statusByte = 0x21;
    SimPrinter& printer = Open(s);
    MagTrackRecord record = MakeRecord(7, {kTrack1, kTrack2, kTrack3});
    EXPECT_EQ(Cmd().WriteTrack(&record), 0x10021u);
    EXPECT_EQ(Cmd().ReadTrack(&record), 0x10021u);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Ddm", "Ddm"}));
}

TEST_F(MagTest, DebugLinesTellEachStep) {
    Open();
    MagTrackRecord written = MakeRecord(5, {kTrack1, kTrack2, kTrack3});
    MagTrackRecord read{};
    read.byFlag = 1;
    test::DebugTrace trace;
    ASSERT_EQ(Cmd().WriteTrack(&written), kOk);
    ASSERT_EQ(Cmd().ReadTrack(&read), kOk);
    std::string out = trace.Take();
    EXPECT_TRUE(
        test::HasLinesInOrder(out, {
                                       "CHlxCmd::WriteTrack(), lpTrack->byFlag = 0x05,\n",
                                       "CHlxCmd::WriteTrack(), after WaitBusy(1), dwStatus = 0x00000000,\n",
                                       "CHlxCmd::WriteTrack(), after TaskStart(), dwTaskId = 1,\n",
                                       "CHlxCmd::WriteTrack(), after DownloadMagData(T1), dwRet = 0x00000000,\n",
                                       "CHlxCmd::WriteTrack(), after DownloadMagData(T3), dwRet = 0x00000000,\n",
                                       "CHlxCmd::WriteTrack(), after TaskMagWrite(), dwRet = 0x00000000,\n",
                                       "CHlxCmd::WriteTrack(), IsBusy(1),\n",
                                       "CHlxCmd::WriteTrack(), IsBusy(0),\n",
                                       "CHlxCmd::WriteTrack(), after TaskEnd(1), dwRet = 0x00000000,\n",
                                       "CHlxCmd::ReadTrack(), lpTrack->byFlag = 0x01,\n",
                                       "CHlxCmd::ReadTrack(), after WaitBusy(1), dwStatus = 0x00000000,\n",
                                       "CHlxCmd::ReadTrack(), after TaskStart(), dwTaskId = 2,\n",
                                       "CHlxCmd::ReadTrack(), after TaskMagRead(), dwRet = 0x00000000,\n",
                                       "CHlxCmd::ReadTrack(), IsBusy(0),\n",
                                       "CHlxCmd::ReadTrack(), after ReadMagTrack(1), dwRet = 0x00000000,\n",
                                       "T1 = \"" + kTrack1 + "\"\n",
                                       "CHlxCmd::ReadTrack(), after TaskEnd(2), dwRet = 0x00000000,\n",
                                   }));
    // The write asked for tracks 1 and 3 and the read for track 1, so a line naming track 2 would
    // mean that a step ran for a track outside the mask.
    EXPECT_EQ(out.find("DownloadMagData(T2)"), std::string::npos);
    EXPECT_EQ(out.find("ReadMagTrack(2)"), std::string::npos);
}

TEST(MagTrackRecord, NullRecordIsRefused) {
    // No printer is opened for this object, so the null record has to be refused without needing a
    // connection.
    CHlxCmd cmd;
    EXPECT_EQ(cmd.WriteTrack(nullptr), kErrInvalidParameter);
    EXPECT_EQ(cmd.ReadTrack(nullptr), kErrInvalidParameter);
}

}  // namespace
}  // namespace halvex
