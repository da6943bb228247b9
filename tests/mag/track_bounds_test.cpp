// Track data at the edges of the buffers, with replies no real printer should send: a
// scripted device plays the printer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "link/usb_link.h"
#include "mag_fixture.h"
#include "protocol/hlx_cmd.h"
#include "protocol/mag_tracks.h"
#include "support/scripted_device.h"

namespace halvex {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes StatusIdle() { return Bytes{2, 1, 0, 0, 0, 0}; }
Bytes State(uint8_t readFlags = 0) {
    Bytes b(kStateReplyBytes, 0);
    b[0] = 2;
    b[1] = 1;
    b[15] = readFlags;
    return b;
}
Bytes DataReply(size_t total) {
    Bytes b(total, 0);
    b[0] = 2;
    b[1] = 1;
    for (size_t i = 5; i < total; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

class ScriptedTracks : public ::testing::Test {
protected:
    void SetUp() override {
        link.m_szSymbolicLink = device->Install();
        ASSERT_EQ(link.CreatePipes(), kOk);
        cmd.m_pUsbLink = &link;
    }
    void TearDown() override { device->Uninstall(); }

    void Ok() { device->QueueText("OK"); }
    // An idle printer up to the end of the read, then the fetch replies, then the end.
    void QueueRead(const std::vector<Bytes>& fetches) {
        device->QueueBytes(StatusIdle());
        device->QueueBytes(State());
        device->QueueText("7");
        for (int i = 0; i < 4; ++i) Ok();  // three settings and the read
        device->QueueBytes(State());       // idle
        device->QueueBytes(State());       // read flags: neither blank nor errors
        for (const Bytes& f : fetches) device->QueueBytes(f);
        Ok();
        device->QueueBytes(StatusIdle());
    }
    // A record with every byte of track 1 set to fill and track 2 a marker text.
    static MagTrackRecord Prefilled(uint8_t fill) {
        MagTrackRecord r{};
        r.byFlag = 1;
        std::memset(r.byTrack[0], fill, kMagTrackBytes);
        std::strcpy(reinterpret_cast<char*>(r.byTrack[1]), "marker");
        r.byLength[0] = 42;
        return r;
    }

    VirtualClock clock;
    ScopedClock scoped{clock};
    test::MagFolder folder;
    std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
    CUsbLink link;
    CHlxCmd cmd;
};

TEST_F(ScriptedTracks, DataReplyLargerThanTheTrackIsCutTo255Bytes) {
    QueueRead({DataReply(kReplyBytes)});  // 507 data bytes: 1014 digits would overrun
    MagTrackRecord r = Prefilled('Q');
    EXPECT_EQ(cmd.ReadTrack(&r), kOk);
    EXPECT_EQ(device->PendingReplies(), 0u);
    EXPECT_EQ(r.byLength[0], 255);
    std::string text(test::TrackText(r, 0));
    ASSERT_EQ(text.size(), 510u);
    EXPECT_EQ(text.substr(0, 6), "050607");
    EXPECT_EQ(text.substr(504), "010203");  // reply bytes 257 to 259, the last one kept
    EXPECT_EQ(r.byTrack[0][511], 'Q');      // past the terminating zero nothing was touched
    EXPECT_EQ(test::TrackText(r, 1), "marker");
}

TEST_F(ScriptedTracks, LongestTextReplyFitsWithItsTerminator) {
    Bytes reply(kReplyBytes, 'T');  // a full reply block: class byte and 511 characters
    reply[0] = 1;
    const std::string longText(kReplyBytes - 1, 'T');
    QueueRead({reply});
    MagTrackRecord r = Prefilled('Q');
    EXPECT_EQ(cmd.ReadTrack(&r), kOk);
    EXPECT_EQ(test::TrackText(r, 0), longText);
    EXPECT_EQ(r.byTrack[0][511], 0);
    EXPECT_EQ(test::TrackText(r, 1), "marker");
}

TEST_F(ScriptedTracks, DataReplyShorterThanItsHeaderHoldsNoBytes) {
    QueueRead({Bytes{2, 1, 0}});
    MagTrackRecord r = Prefilled('Q');
    EXPECT_EQ(cmd.ReadTrack(&r), kOk);
    EXPECT_EQ(r.byLength[0], 0);
    EXPECT_EQ(test::TrackText(r, 0), "");
}

TEST_F(ScriptedTracks, UploadSendsExactlyTheLengthByteOfTheBuffer) {
    // A buffer without a terminating zero: the upload still stops at its length byte.
    device->QueueBytes(StatusIdle());
    device->QueueBytes(State());
    device->QueueText("3");
    for (int i = 0; i < 5; ++i) Ok();  // coercivity, three settings, the upload
    Ok();                              // the encode
    device->QueueBytes(State());       // idle
    Ok();                              // task end
    device->QueueBytes(StatusIdle());
    MagTrackRecord r = Prefilled('A');
    r.byLength[0] = 255;
    EXPECT_EQ(cmd.WriteTrack(&r), kOk);
    EXPECT_EQ(device->PendingReplies(), 0u);
    std::vector<Bytes> writes = device->Writes();
    std::vector<std::string> frames = device->Frames();
    ASSERT_NE(std::find(frames.begin(), frames.end(), "Xci;255;1"), frames.end());
    size_t uploads = 0;
    for (const Bytes& w : writes) {
        if (w.size() == 255 && w.front() == 'A' && w.back() == 'A') ++uploads;
    }
    EXPECT_EQ(uploads, 1u);
}

}  // namespace
}  // namespace halvex
