// Magnetic stripe: the encode and read tasks as the tool runs them, the read flags and
// track replies, and what coercivity, modes and faults do to the read-back.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;
using Tracks = std::array<std::optional<std::string>, 3>;

// The encode task: settings, uploads, start, busy wait, close.
void Encode(SimRig& rig, const Tracks& tracks, bool highField, const std::array<int, 3>& modes = {1, 1, 1}) {
    // A failed ASSERT leaves only this helper. The calling test goes on with the failure recorded.
    uint32_t task = 0;
    ASSERT_EQ(rig.cmd.TaskStart(&task), kOk);
    ASSERT_EQ(rig.Do("Scc", highField ? "g" : "d"), kOk);
    // Tracks count from 1 on the wire and from 0 in the arrays.
    for (int t = 0; t < 3; ++t)
        ASSERT_EQ(rig.Do("Scg", std::to_string(t + 1).c_str(), std::to_string(modes[t]).c_str()), kOk);
    for (int t = 0; t < 3; ++t) {
        // A track without a value gets no upload, so it stays blank on a new card.
        if (!tracks[t]) continue;
        std::vector<uint8_t> data(tracks[t]->begin(), tracks[t]->end());
        ASSERT_EQ(rig.Upload("Xci", data, std::to_string(data.size()).c_str(), std::to_string(t + 1).c_str()), kOk);
    }
    // The start comes after the uploads it is to encode, and the task is closed only when the busy
    // wait has ended.
    ASSERT_EQ(rig.Do("Rxc"), kOk);
    EXPECT_TRUE(rig.cmd.IsBusy(1));
    EXPECT_EQ(rig.cmd.WaitBusy(300, 1), 0u);
    ASSERT_EQ(rig.cmd.TaskEnd(task), kOk);
}

struct ReadBack {
    uint8_t flags = 0;  // "Dzt" byte 15
    std::array<std::vector<uint8_t>, 3> replies;
    std::array<int32_t, 3> errors{};
};

// Runs the read in a task of its own and fetches the answers before closing it. EXPECT is used
// throughout because gtest allows ASSERT only in functions that return void.
ReadBack Read(SimRig& rig, const std::array<int, 3>& modes = {1, 1, 1}) {
    ReadBack out;
    uint32_t task = 0;
    EXPECT_EQ(rig.cmd.TaskStart(&task), kOk);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(rig.Do("Scg", std::to_string(t + 1).c_str(), std::to_string(modes[t]).c_str()), kOk);
    EXPECT_EQ(rig.Do("Rdc"), kOk);
    EXPECT_EQ(rig.cmd.WaitBusy(300, 1), 0u);
    EXPECT_EQ(rig.Do("Dzt"), kOk);
    // Taken straight after its own query, before the next Do brings another answer.
    out.flags = rig.Reply()[15];
    for (int t = 0; t < 3; ++t) {
        std::string n = std::to_string(t + 1);
        EXPECT_EQ(rig.Do("Dcz", n.c_str()), kOk);
        out.replies[t] = rig.Reply();
        // With "j" the same query gives the track's error value instead of its content: 0 after a
        // good read, 1 after a bad one.
        EXPECT_EQ(rig.Do("Dcz", n.c_str(), "j"), kOk);
        out.errors[t] = rig.Value();
    }
    EXPECT_EQ(rig.cmd.TaskEnd(task), kOk);
    return out;
}

std::string TextOf(const std::vector<uint8_t>& reply) {
    EXPECT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], kReplyText);
    // The text begins behind the kind byte and runs to its NUL, so a reply of two bytes, kind and
    // NUL, is an empty text.
    return std::string(reinterpret_cast<const char*>(reply.data()) + 1);
}

// Letters stand on track 1 only. Track 2 would not encode them, as the test with "12A4" shows.
const Tracks kSample = {std::string("HALVEX TEST CARD 0123"), std::string("1234567890123456=2512"),
                        std::string("0123456789")};

TEST(SimMagnetic, EncodedTracksReadBackEqual) {
    SimRig rig;
    Encode(rig, kSample, true);
    ReadBack r = Read(rig);
    EXPECT_EQ(r.flags, 0);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(TextOf(r.replies[t]), *kSample[t]) << t;
        EXPECT_EQ(r.errors[t], 0) << t;
    }
    // One encode of three tracks and one read leave the counter at one.
    EXPECT_EQ(rig.printer.Snapshot().counters.magnetic, 1);
    // The card stays in the printer after both tasks.
    ASSERT_EQ(rig.Do("Dkw"), kOk);
    EXPECT_GT(rig.Value(), 2);
}

TEST(SimMagnetic, BlankStripeIsFlagged) {
    SimRig rig;
    ReadBack r = Read(rig);
    EXPECT_EQ(r.flags & 0x80, 0x80);
    EXPECT_EQ(TextOf(r.replies[0]), "");
}

TEST(SimMagnetic, CoercivityDecidesWhetherTheEncodingHolds) {
    struct Case {
        bool highCards;
        bool highField;
        bool holds;
    };
    // Of the four pairings only the low field on a high-coercivity card fails. The high field also
    // holds on a low-coercivity card.
    for (const Case& c :
         {Case{true, false, false}, Case{true, true, true}, Case{false, true, true}, Case{false, false, true}}) {
        SimScenario s;
        s.highCoercivityCards = c.highCards;
        SimRig rig(s);
        Encode(rig, kSample, c.highField);
        ReadBack r = Read(rig);
        EXPECT_EQ(TextOf(r.replies[1]) == *kSample[1], c.holds) << c.highCards << c.highField;
        // A lost encoding has to show in three places: a different text, the flag 0x10 and the
        // error value 1.
        EXPECT_EQ(r.flags & 0x10, c.holds ? 0 : 0x10) << c.highCards << c.highField;
        EXPECT_EQ(r.errors[1], c.holds ? 0 : 1);
    }
}

TEST(SimMagnetic, CharactersOutsideTheTracksAlphabetDoNotEncode) {
    SimRig rig;
    Encode(rig, {std::nullopt, std::string("12A4"), std::nullopt}, true);
    ReadBack r = Read(rig);
    EXPECT_NE(TextOf(r.replies[1]), "12A4");
    EXPECT_EQ(r.errors[1], 1);
}

TEST(SimMagnetic, BinaryTrackComesBackAsDataBytes) {
    SimRig rig;
    // The explicit length keeps the zero byte at the fourth place. Without it the string would end
    // after FF.
    std::string bytes("\x01\x02\xFF\x00\x7F", 5);
    Encode(rig, {std::nullopt, std::nullopt, bytes}, true, {1, 1, 2});
    ReadBack r = Read(rig, {1, 1, 2});
    const std::vector<uint8_t>& reply = r.replies[2];
    // Five bytes precede the data in a binary reply, so five data bytes make a reply of ten.
    ASSERT_EQ(reply.size(), 5u + bytes.size());
    EXPECT_NE(reply[0], kReplyText);
    EXPECT_EQ(std::string(reply.begin() + 5, reply.end()), bytes);
    EXPECT_EQ(r.replies[0].size(), 2u);  // blank track 1, read as text: an empty text
    ReadBack textMode = Read(rig);       // track 3 read in the other mode has errors
    EXPECT_EQ(textMode.errors[2], 1);
}

TEST(SimMagnetic, ScriptedWrongReadsChangeOneCharacterThenClear) {
    SimScenario s;
    SimFault wrong;
    wrong.type = SimFaultType::MagReadWrong;
    wrong.track = 2;
    // One wrong read: the first Read below uses the fault up, and the second gets the true text.
    wrong.count = 1;
    s.faults.push_back(wrong);
    SimRig rig(s);
    Encode(rig, kSample, true);
    ReadBack first = Read(rig);
    std::string got = TextOf(first.replies[1]);
    // Equal length shows that a character was changed and none was lost.
    ASSERT_EQ(got.size(), kSample[1]->size());
    EXPECT_NE(got, *kSample[1]);
    EXPECT_EQ(first.flags, 0);  // not flagged: only the comparison finds it
    EXPECT_EQ(TextOf(Read(rig).replies[1]), *kSample[1]);
}

TEST(SimMagnetic, UploadsNeedATaskAndAFittingLength) {
    SimRig rig;
    std::vector<uint8_t> data(10, '1');
    // The same upload is taken further down, once a task is open, so the refusal here is due to
    // the missing task alone.
    EXPECT_EQ(rig.Upload("Xci", data, "10", "2"), kErrTaskNotCreated);
    EXPECT_EQ(rig.Do("Rxc"), kErrTaskNotCreated);
    uint32_t task = 0;
    ASSERT_EQ(rig.cmd.TaskStart(&task), kOk);
    EXPECT_EQ(rig.Upload("Xci", data, "256", "2"), kErrParaErr);
    EXPECT_EQ(rig.Upload("Xci", data, "10", "4"), kErrParaErr);
    EXPECT_EQ(rig.Upload("Xci", data, "10", "2"), kOk);
    EXPECT_EQ(rig.Do("Scg", "2", "3"), kErrParaErr);
    EXPECT_EQ(rig.Do("Scc", "x"), kErrParaErr);
    // A refused upload must hold its bytes back. Sent anyway, they would arrive outside a data
    // phase and be recorded as a violation.
    EXPECT_TRUE(rig.printer.Violations().empty());
}

}  // namespace
}  // namespace halvex
