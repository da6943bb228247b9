// Magnetic stripe encode test: write the tracks of one card, read them back, and read the
// tracks that came back different a second time before judging the card.
#include <cstring>

#include "platform/text.h"
#include "protocol/mag_tracks.h"
#include "protocol/status_catalogue.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {

// A fail byte that holds this was never set by a comparison.
constexpr uint8_t kNoComparison = 0xFF;

bool IsTrackErrorResult(Result r) { return r >= status::kMagTrackErrorsFirst && r <= status::kMagTrackErrorsLast; }

// The tracks of mask whose text read back differs from the text written.
uint8_t DifferingTracks(const MagTrackRecord& written, const MagTrackRecord& read, uint8_t mask) {
    uint8_t differ = 0;
    for (size_t t = 0; t < kMagTrackCount; ++t)
        if ((mask & kMagTrackBit[t]) && MagTrackText(written, t) != MagTrackText(read, t)) differ |= kMagTrackBit[t];
    return differ;
}

// The record to write: the masked tracks' texts (absent ones stay empty) with their lengths.
// False when a text does not fit the one-byte length field.
bool BuildWrittenRecord(uint8_t mask, int coercivity, const char* const texts[kMagTrackCount], MagTrackRecord& record) {
    record.byFlag = mask;
    record.byCoercivity = coercivity == kMagCoercivityHigh ? kMagCoercivityHigh : 0;
    for (size_t t = 0; t < kMagTrackCount; ++t) {
        if (!(mask & kMagTrackBit[t]) || !texts[t]) continue;
        size_t n = strnlen(texts[t], kMagTrackMaxData + 1);
        if (n > kMagTrackMaxData) return false;
        std::memcpy(record.byTrack[t], texts[t], n);
        record.byLength[t] = static_cast<uint8_t>(n);
    }
    return true;
}

}  // namespace

Result CFactoryFn::DoEncodeMagTrack(const uint8_t* trackMask, int coercivity, const char* track1, const char* track2,
                                    const char* track3, uint8_t* byFailR1, uint8_t* byFailR2) {
    uint8_t spareR1 = 0, spareR2 = 0;
    if (!byFailR1) byFailR1 = &spareR1;
    if (!byFailR2) byFailR2 = &spareR2;
    *byFailR1 = *byFailR2 = kNoComparison;
    if (!trackMask) return kErrInvalidParameter;
    if (!m_pCmd) return kErrNoLink;

    const uint8_t mask = *trackMask;
    const char* const texts[kMagTrackCount] = {track1, track2, track3};
    MagTrackRecord written{};
    MagTrackRecord read{};
    // A text the length field cannot hold would be uploaded cut and then judged as a bad card.
    if (!BuildWrittenRecord(mask, coercivity, texts, written)) return kErrInvalidParameter;
    read.byFlag = mask;

    Result result = m_pCmd->WriteTrack(&written);
    if (result != kOk) return result;
    if (uint32_t status = ReadStatus()) return status;

    // The printer's own track error report does not end the test: the comparison judges.
    result = m_pCmd->ReadTrack(&read, byFailR1);
    if (result != kOk && !IsTrackErrorResult(result)) return result;
    Result provisional = kOk;
    if (uint32_t status = ReadStatus(&provisional)) return status;
    *byFailR1 = DifferingTracks(written, read, mask);
    DebugPrint("CFactoryFn::DoEncodeMagTrack(R1), byFailR1 = 0x%02X,\n", *byFailR1);
    if (*byFailR1 == 0) return provisional;

    // Second read, of the tracks that differed only.
    *byFailR2 = *byFailR1;
    if (uint32_t status = ReadStatus()) return status;
    read = MagTrackRecord{};
    read.byFlag = *byFailR1;
    result = m_pCmd->ReadTrack(&read, byFailR2);
    if (result != kOk) return result;
    if (uint32_t status = ReadStatus(&provisional)) return status;
    *byFailR2 = DifferingTracks(written, read, *byFailR1);
    DebugPrint("CFactoryFn::DoEncodeMagTrack(R2), byFailR2 = 0x%02X,\n", *byFailR2);

    if (*byFailR2 != 0 && *byFailR2 != kNoComparison) return status::kMagEncodeFailed;
    return provisional;
}

}  // namespace halvex
