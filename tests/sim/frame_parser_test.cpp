// The printer side of the wire: how received bytes split into frames and data phases, and
// which bytes break the protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/frame_parser.h"

namespace halvex {
namespace {

// Feeds raw byte strings to a SimFrameParser and checks what it reports back. Feed turns a string
// into bytes and passes them on with a RecordingSink, whose callbacks store the frames, data
// phases and violations in the order they come. The sink also steers the parser: the number
// OnFrame returns says how many of the following bytes are data. The parser keeps its state
// between calls of Feed, so where a test cuts its chunks is part of what it checks.
class RecordingSink : public SimFrameSink {
public:
    int64_t OnFrame(std::string_view text) override {
        // The view is copied into a string of its own, so the record stays valid after the
        // callback has returned.
        frames.emplace_back(text);
        // "UP;<n>" stands for an accepted upload of n bytes.
        if (text.substr(0, 3) == "UP;") return std::stoll(std::string(text.substr(3)));
        // -1 means that no data phase follows. Zero would not do here: it opens an empty data
        // phase, which is reported through OnData.
        return -1;
    }
    // The parameter hides the field of the same name, hence this->.
    void OnData(std::vector<uint8_t>&& data) override { this->data.push_back(std::move(data)); }
    void OnViolation(SimViolationKind kind, std::string detail) override {
        // Both lists grow together, so index i in violations and in details speaks of the same
        // event.
        violations.push_back(kind);
        details.push_back(std::move(detail));
    }

    std::vector<std::string> frames;
    std::vector<std::vector<uint8_t>> data;
    std::vector<SimViolationKind> violations;
    std::vector<std::string> details;
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// ESC, the text, CR. The text is joined at run time because a hex escape in a literal swallows the
// hex digits after it: "\x1bDdm" would read "Dd" as part of the escape. The literals below are
// split for the same reason.
std::string Frame(const std::string& text) { return "\x1b" + text + "\r"; }

void Feed(SimFrameParser& parser, RecordingSink& sink, const std::string& bytes) {
    std::vector<uint8_t> b = Bytes(bytes);
    parser.Feed(b.data(), b.size(), sink);
}

TEST(SimFrameParser, SplitsFramesAcrossAndWithinChunks) {
    SimFrameParser parser;
    RecordingSink sink;
    // Two whole frames and the start of a third arrive in one chunk; the next chunk brings the
    // rest, and "Dw" and "z;u;1" must come out as one frame.
    Feed(parser, sink,
         Frame("Ddm") + Frame("Dsms;t;1") +
             "\x1b"
             "Dw");
    Feed(parser, sink, "z;u;1\r");
    EXPECT_EQ(sink.frames, (std::vector<std::string>{"Ddm", "Dsms;t;1", "Dwz;u;1"}));
    EXPECT_TRUE(sink.violations.empty());
}

TEST(SimFrameParser, DataPhaseTakesExactlyItsLengthEvenWhenItHoldsEscAndCr) {
    SimFrameParser parser;
    RecordingSink sink;
    std::string payload =
        "\x1b"
        "ab\r\x00z";
    // The conversion from the literal stops at its NUL and leaves four bytes. The resize adds two
    // zero bytes, which gives 1B 61 62 0D 00 00, six bytes as "UP;6" announces.
    payload.resize(6);
    // The frame behind the payload shows that the parser leaves the data phase after the sixth
    // byte, in the middle of a chunk.
    Feed(parser, sink, Frame("UP;6") + payload + Frame("Ddm"));
    ASSERT_EQ(sink.data.size(), 1u);
    EXPECT_EQ(sink.data[0], Bytes(payload));
    EXPECT_EQ(sink.frames, (std::vector<std::string>{"UP;6", "Ddm"}));
    EXPECT_TRUE(sink.violations.empty());
}

TEST(SimFrameParser, EmptyDataPhaseCompletesAtOnce) {
    SimFrameParser parser;
    RecordingSink sink;
    Feed(parser, sink, Frame("UP;0"));
    EXPECT_EQ(sink.data.size(), 1u);
    EXPECT_FALSE(parser.InDataPhase());
}

struct ViolationCase {
    const char* name;
    // One call of Feed for each element, in this order.
    std::vector<std::string> chunks;
    bool senderWaits;  // the sender asks for a reply after the chunks
    SimViolationKind kind;
};

class SimFrameParserViolations : public ::testing::TestWithParam<ViolationCase> {};

TEST_P(SimFrameParserViolations, AreReportedOnce) {
    const ViolationCase& c = GetParam();
    SimFrameParser parser;
    RecordingSink sink;
    for (const std::string& chunk : c.chunks) Feed(parser, sink, chunk);
    // An unfinished frame or data phase is no error in itself, since more bytes may follow. It
    // becomes one when the sender stops to wait for a reply.
    if (c.senderWaits) parser.SenderWaiting(sink);
    // Stops here when the list is empty, because the next line reads its first element.
    ASSERT_EQ(sink.violations.size(), 1u) << c.name;
    EXPECT_EQ(sink.violations[0], c.kind) << c.name << ": " << sink.details[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimFrameParserViolations,
    ::testing::Values(
        ViolationCase{"text without ESC", {"Ddm\r"}, false, SimViolationKind::NotAFrame},
        ViolationCase{"frame cut by the next ESC",
                      {"\x1b"
                       "Dd"
                       "\x1b"
                       "Dzt\r"},
                      false,
                      SimViolationKind::NotAFrame},
        ViolationCase{"frame without CR when the sender waits",
                      {"\x1b"
                       "Ddm"},
                      true,
                      SimViolationKind::NotAFrame},
        ViolationCase{"overlong frame", {"\x1b" + std::string(300, 'A') + "\r"}, false, SimViolationKind::FrameTooLong},
        ViolationCase{"short data phase",
                      {"\x1b"
                       "UP;10\r",
                       "abc"},
                      true,
                      SimViolationKind::DataLength},
        ViolationCase{"long data phase",
                      {"\x1b"
                       "UP;3\r",
                       "abcdef"},
                      false,
                      SimViolationKind::DataLength},
        ViolationCase{"another sender's frame where data was due",
                      {"\x1b"
                       "UP;3654\r",
                       "\x1b"
                       "Ddm\r"},
                      false,
                      SimViolationKind::Interleaved}),
    [](const auto& info) {
        // gtest takes only letters, digits and underscores in these names: "text without ESC"
        // becomes "text_without_ESC". The names must still differ after the replacement.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(SimFrameParser, RecoversAfterAViolation) {
    SimFrameParser parser;
    RecordingSink sink;
    Feed(parser, sink, "junk" + Frame("Ddm"));
    // The overlong text is given up as one violation, and the frame after its CR is received as
    // usual.
    Feed(parser, sink, "\x1b" + std::string(400, 'X') + "\r" + Frame("Dzt"));
    EXPECT_EQ(sink.frames, (std::vector<std::string>{"Ddm", "Dzt"}));
    EXPECT_EQ(sink.violations,
              (std::vector<SimViolationKind>{SimViolationKind::NotAFrame, SimViolationKind::FrameTooLong}));
}

}  // namespace
}  // namespace halvex
