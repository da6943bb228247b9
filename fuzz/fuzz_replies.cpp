// The reply readers and the status, busy and task parsers against any reply a printer may
// send: every frame is answered with the next block of the input, and the operation is
// chosen by the first byte. The virtual clock keeps the waits instant.
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "link/usb_link.h"
#include "platform/clock.h"
#include "protocol/hlx_cmd.h"
#include "protocol/info_queries.h"
#include "protocol/mag_tracks.h"

namespace halvex {
namespace {

// Answers every read with the next block of the input; a stall (996) once they run out.
class FuzzDevice : public DeviceIo {
public:
    // Holds only a reference, so the Input must outlive the device. The command code and the fuzz
    // target draw from the same stream.
    explicit FuzzDevice(fuzz::Input& input) : m_input(input) {}
    // Reports every byte as written, so a command gets past its send and on to the reads.
    Result Write(const uint8_t*, uint32_t len, uint32_t* written, uint32_t) override {
        *written = len;
        return kOk;
    }
    Result Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) override {
        *read = 0;
        // Sleeping the full timeout passes the time a stalled read would take, on whichever clock
        // is current.
        if (m_input.Empty()) {
            CurrentClock().Sleep(timeoutMs);
            return kErrIoIncomplete;
        }
        // The length takes two bytes, low byte first: 05 00 leads a five-byte reply. If the caller
        // asks for three, it gets three and the other two are dropped, not kept for the next read.
        std::vector<uint8_t> block = m_input.Block(true);
        uint32_t n = std::min<uint32_t>(len, uint32_t(block.size()));
        if (n) std::memcpy(buffer, block.data(), n);
        *read = n;
        // An empty block is reported as a bad length, apart from the stall above.
        return n ? kOk : kErrBadLength;
    }
    // Takes nothing from the input, so a discard doesn't shift which block answers the next read.
    DroppedInput DiscardInput(uint32_t) override { return {}; }

private:
    fuzz::Input& m_input;
};

}  // namespace
}  // namespace halvex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvex;
    VirtualClock clock;
    ScopedClock scoped(clock);
    fuzz::Input input(data, size);
    const uint8_t op = input.Byte();
    const uint8_t arg = input.Byte();

    CUsbLink link;
    // The device refers to input, which is declared before link and so destroyed after it.
    link.m_hPipe = std::make_unique<FuzzDevice>(input);
    link.m_bOpen = 1;
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;

    // An op of 27 gives 7, the track read; a remainder of 9 falls to default.
    switch (op % 10) {
    case 0: {
        uint32_t status = 0;
        cmd.CheckDeviceStatus(&status, arg & 1);
        break;
    }
    case 1: cmd.IsBusy(arg & 1); break;
    case 2: cmd.WaitBusy(500, arg & 1); break;
    case 3: {
        uint32_t task = 0;
        cmd.TaskStart(&task);
        cmd.IsTaskCompleted(task);
        break;
    }
    case 4: {
        cmd.DoCommand(arg & 1 ? "Dzt" : "Dsn");
        char text[512];
        text[0] = 0;
        cmd.GetResponseText(text);
        cmd.GetResponseValue();
        cmd.GetResponseFloat();
        break;
    }
    case 5: {
        char text[64];
        // The item number runs from 1 to 13: an arg of 12 gives 13, and 13 gives 1 again.
        cmd.GetPrinterInfoText(1 + arg % 13, text, sizeof text);
        break;
    }
    case 6: {
        uint8_t type = 0;
        int32_t remain = 0, origin = 0;
        char region[32] = {};
        uint16_t ext = 0;
        if (arg & 1) cmd.GetRibbonInfo(&type, &remain, &origin, region, &ext);
        else cmd.GetFilmInfo(&type, &remain, &origin, region, &ext);
        break;
    }
    case 7: {
        MagTrackRecord record{};
        record.byFlag = arg & kMagAllTracks;
        uint8_t failed = 0;
        cmd.ReadTrack(&record, &failed);
        break;
    }
    case 8: {
        MagTrackRecord record{};
        record.byFlag = arg & kMagAllTracks;
        // Every track takes its block, flagged or not, before WriteTrack reads a reply, so the
        // layout of the input doesn't depend on arg.
        for (size_t t = 0; t < kMagTrackCount; ++t) {
            std::string text = input.Text();
            size_t n = std::min(text.size(), kMagTrackMaxData);
            std::memcpy(record.byTrack[t], text.data(), n);
            record.byLength[t] = uint8_t(n);
        }
        cmd.WriteTrack(&record);
        break;
    }
    default: {
        std::vector<uint8_t> table = input.Block();
        cmd.SendHeatingTable("y", table.data(), uint32_t(table.size()));
        break;
    }
    }
    return 0;
}
