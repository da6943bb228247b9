// The frame log: what the printer received, and the protocol violations it noticed, both
// from the command object and from raw device connections that break the rules.
#include <gtest/gtest.h>

#include <string>

#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;

// Checks what the simulated printer writes down about its traffic: a record for each frame, and a
// list of violations when senders break the protocol. Well-formed traffic goes through the rig's
// command object, while RawConnection puts arbitrary bytes on the same printer, alone or as two
// competing senders. An upload takes three steps in order: the command with its byte count, the
// printer's "OK", then exactly that many bytes. Most violations here come from disturbing that
// sequence or from sending before a reply was read.
TEST(SimFrameLog, RecordsMnemonicArgumentsDataLengthAndReply) {
    SimRig rig;
    uint32_t task = 0;
    ASSERT_EQ(rig.cmd.TaskStart(&task), kOk);
    std::vector<uint8_t> track(12, '5');
    ASSERT_EQ(rig.Upload("Xci", track, "12", "2"), kOk);
    ASSERT_EQ(rig.Do("Dsms", "t", "1"), kOk);
    ASSERT_EQ(rig.Do("Nope", "", "2"), kErrCmdErr);
    std::vector<SimFrameRecord> frames = rig.printer.Frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].text, "Rk");
    EXPECT_EQ(frames[0].reply, "1");
    EXPECT_EQ(frames[1].mnemonic, "Xci");
    EXPECT_EQ(frames[1].args, (std::vector<std::string>{"12", "2"}));
    EXPECT_EQ(frames[1].dataLength, 12);
    EXPECT_EQ(frames[1].reply, "OK");
    EXPECT_EQ(frames[2].dataLength, -1);
    EXPECT_EQ(frames[3].args, (std::vector<std::string>{"", "2"}));  // an empty field before the last
    EXPECT_EQ(frames[3].reply, "CMD ERR");
    EXPECT_GE(frames[3].time, frames[0].time);
    EXPECT_TRUE(rig.printer.Violations().empty());
}

// A raw connection to the simulated printer, for sending what the command object never would.
class RawConnection {
public:
    explicit RawConnection(const std::string& path) {
        Result error = kOk;
        m_device = OpenDevice(path, &error);
        EXPECT_EQ(error, kOk);
    }
    // Sends the bytes exactly as given; the caller supplies the leading escape and the closing
    // carriage return of a frame.
    void Send(const std::string& bytes) {
        uint32_t written = 0;
        EXPECT_EQ(m_device->Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                  &written, 5000),
                  kOk);
    }
    // One read; the reply's text, or "" when there was none.
    std::string Receive(Result* result = nullptr) {
        uint8_t buffer[512] = {};
        uint32_t read = 0;
        Result r = m_device->Read(buffer, sizeof buffer, &read, 5000);
        // An empty string can mean a failed read or a reply that is not text, so a test that must
        // tell them apart asks for the result code.
        if (result) *result = r;
        // A text reply starts with a byte of value 1 and the text follows it: "OK" arrives as 1,
        // 'O', 'K'.
        if (r != kOk || read < 2 || buffer[0] != 1) return "";
        return reinterpret_cast<const char*>(buffer + 1);
    }

private:
    std::unique_ptr<DeviceIo> m_device;
};

// Keeps the order in which the violations were noticed, so comparing with a list checks number and
// order at once.
std::vector<SimViolationKind> Kinds(const SimPrinter& p) {
    std::vector<SimViolationKind> kinds;
    for (const SimViolation& v : p.Violations()) kinds.push_back(v.kind);
    return kinds;
}

TEST(SimFrameLog, BytesOutsideAFrame) {
    SimRig rig;
    RawConnection raw(rig.printer.DevicePath());
    // Without the leading escape this is no frame: it gets no reply and no frame record, only the
    // violation.
    raw.Send("Ddm\r");
    Result r = kOk;
    raw.Receive(&r);
    EXPECT_EQ(r, kErrIoIncomplete);
    EXPECT_EQ(Kinds(rig.printer), (std::vector<SimViolationKind>{SimViolationKind::NotAFrame}));
    EXPECT_TRUE(rig.printer.Frames().empty());
}

TEST(SimFrameLog, ShortDataPhaseIsNoticedWhenTheSenderWaits) {
    SimRig rig;
    RawConnection raw(rig.printer.DevicePath());
    raw.Send("\x1bRk\r");
    EXPECT_EQ(raw.Receive(), "1");
    raw.Send("\x1bXci;10;1\r");
    EXPECT_EQ(raw.Receive(), "OK");
    raw.Send("1234");
    // The literal is split because a hex escape swallows all hex digits after it: in "\x1bDdm" the
    // D and d would become part of the number. "\x1bXci" needs no split, as X is not a hex digit.
    raw.Send(
        "\x1b"
        "Ddm\r");  // taken as the rest of the data: 9 of 10 bytes
    Result r = kOk;
    // The printer is still waiting for the tenth byte, so no reply comes, and the shortfall is
    // noticed during this wait.
    raw.Receive(&r);
    EXPECT_EQ(r, kErrIoIncomplete);
    EXPECT_EQ(Kinds(rig.printer), (std::vector<SimViolationKind>{SimViolationKind::DataLength}));
    raw.Send(
        "\x1b"
        "Ddm\r");  // the printer is back in step
    Result again = kOk;
    // The result is checked, not the text, because "Ddm" is answered with data.
    raw.Receive(&again);
    EXPECT_EQ(again, kOk);
}

TEST(SimFrameLog, UploadCommandWithoutItsDataSwallowsTheNextFrame) {
    SimRig rig;
    uint32_t task = 0;
    ASSERT_EQ(rig.cmd.TaskStart(&task), kOk);
    ASSERT_EQ(rig.Do("Xci", "5", "1"), kOk);  // a tool fault: the data phase is never sent
    // Escape, three letters and carriage return are five bytes, exactly the number announced. The
    // frame passes for the missing data and is never answered, and its length alone would not give
    // it away.
    EXPECT_EQ(rig.Do("Dzt"), kErrIoIncomplete);
    ASSERT_FALSE(rig.printer.Violations().empty());
    std::vector<SimViolationKind> kinds = Kinds(rig.printer);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), SimViolationKind::Interleaved), kinds.end());
}

TEST(SimFrameLog, SecondSenderBetweenACommandAndItsReply) {
    SimRig rig;
    RawConnection a(rig.printer.DevicePath());
    RawConnection b(rig.printer.DevicePath());
    a.Send(
        "\x1b"
        "Dxh\r");
    b.Send(
        "\x1b"
        "Dgb\r");                   // before the first reply was read
    // The reads follow the order of the sends, so each connection gets the answer to its own
    // command.
    EXPECT_EQ(a.Receive(), "Q56");  // the wire keeps the order
    EXPECT_EQ(b.Receive(), "V2.10.4");
    EXPECT_EQ(Kinds(rig.printer), (std::vector<SimViolationKind>{SimViolationKind::Interleaved}));
}

TEST(SimFrameLog, SecondSenderBetweenAnUploadAndItsData) {
    SimRig rig;
    RawConnection a(rig.printer.DevicePath());
    RawConnection b(rig.printer.DevicePath());
    a.Send("\x1bRk\r");
    EXPECT_EQ(a.Receive(), "1");
    a.Send("\x1bXcb;3654;a;y\r");
    EXPECT_EQ(a.Receive(), "OK");
    // These five bytes land where the upload's data is expected. With the 3654 that follow, the
    // printer receives 3659, five too many.
    b.Send(
        "\x1b"
        "Ddm\r");
    a.Send(std::string(3654, '\x11'));
    std::vector<SimViolationKind> kinds = Kinds(rig.printer);
    ASSERT_FALSE(kinds.empty());
    // Only the first and the last kind are fixed; what is noticed between them is left open.
    EXPECT_EQ(kinds[0], SimViolationKind::Interleaved);
    EXPECT_EQ(kinds.back(), SimViolationKind::DataLength);  // the upload's tail overran
}

}  // namespace
}  // namespace halvex

namespace halvex {
namespace {

TEST(SimFrameLog, KeepsOnlyTheLatestFramesWhenAsked) {
    test::SimRig rig;
    rig.printer.KeepFrames(10);
    // The arguments run from 1 to 20 and start over: i = 19 sends 20, i = 20 sends 1 again.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(rig.Do("Dg", std::to_string(1 + i % 20).c_str()), kOk);
    uint32_t task = 0;
    ASSERT_EQ(rig.cmd.TaskStart(&task), kOk);
    std::vector<uint8_t> data(7, '3');
    ASSERT_EQ(rig.Upload("Xci", data, "7", "3"), kOk);
    std::vector<SimFrameRecord> frames = rig.printer.Frames();
    // With a limit of 10 the log may grow to twice that before old frames are dropped, but it must
    // never hold fewer than the latest ten.
    EXPECT_LE(frames.size(), 20u);
    EXPECT_GE(frames.size(), 10u);
    EXPECT_EQ(frames.back().text, "Xci;7;3");
    // The data arrives after the command was answered, so its length must still reach the right
    // record once older ones have been dropped.
    EXPECT_EQ(frames.back().dataLength, 7);
}

}  // namespace
}  // namespace halvex
