/*
 * Extracts one named entry of a zip archive in memory and keeps it only if its length and CRC
 * match. ReadZipEntry has FindEntry locate the end record, walk the central directory from there
 * and fill an Entry. Those fields decide the method, sizes and CRC; the local header only tells
 * where the data starts. Bytes doesn't check the offsets it reads at, so a Has call or a loop
 * bound has to come before U16, U32 and Slice.
 */
#include "charts/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace halvex {
namespace {

constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kEndRecordSize = 22, kCentralSize = 46, kLocalSize = 30, kMaxComment = 0xFFFF;
constexpr uint16_t kEncrypted = 1, kStored = 0, kDeflated = 8;

// Little-endian fields, read only inside the archive's bounds.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> data) : m_data(data) {}
    // Subtracts instead of adding, since at + count could wrap round. Of 100 bytes, at 90 with
    // count 10 passes and count 11 fails.
    bool Has(size_t at, size_t count) const { return at <= m_data.size() && count <= m_data.size() - at; }
    uint16_t U16(size_t at) const { return uint16_t(m_data[at] | m_data[at + 1] << 8); }
    // The bytes 50 4B 05 06 read as 0x06054B50, the end record's signature.
    uint32_t U32(size_t at) const { return uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16; }
    std::span<const uint8_t> Slice(size_t at, size_t count) const { return m_data.subspan(at, count); }
    size_t Size() const { return m_data.size(); }

private:
    std::span<const uint8_t> m_data;
};

struct Entry {
    uint16_t flags = 0, method = 0;
    uint32_t crc = 0, packedSize = 0, size = 0, localOffset = 0;
};

// The end-of-central-directory record, which with its comment must end the archive.
bool FindEndRecord(const Bytes& zip, size_t& at) {
    if (zip.Size() < kEndRecordSize) return false;
    const size_t last = zip.Size() - kEndRecordSize;
    const size_t lowest = last > kMaxComment ? last - kMaxComment : 0;
    // The test comes before the decrement, so i runs from last down to lowest, both included,
    // without wrapping below zero. An archive of 100 bytes is searched from 78 to 0.
    for (size_t i = last + 1; i-- > lowest;) {
        if (zip.U32(i) == kEndRecordSignature) {
            at = i;
            // The signature nearest the end decides, with no further search. Found at 70 of 100
            // bytes, it needs a comment length of 8, as 70 + 22 + 8 = 100.
            return i + kEndRecordSize + zip.U16(i + 20) == zip.Size();
        }
    }
    return false;
}

bool SameNameIgnoringCase(std::span<const uint8_t> stored, const char* name) {
    // The stored name has no terminator; equal lengths keep both indexes below in range.
    if (stored.size() != std::strlen(name)) return false;
    for (size_t i = 0; i < stored.size(); ++i)
        if (std::tolower(stored[i]) != std::tolower(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

bool FindEntry(const Bytes& zip, const char* name, Entry& entry) {
    size_t end = 0;
    if (!FindEndRecord(zip, end)) return false;
    const uint16_t count = zip.U16(end + 10);
    size_t at = zip.U32(end + 16);
    for (uint16_t i = 0; i < count; ++i) {
        if (!zip.Has(at, kCentralSize) || zip.U32(at) != kCentralSignature) return false;
        const size_t nameLength = zip.U16(at + 28), extra = zip.U16(at + 30), comment = zip.U16(at + 32);
        if (!zip.Has(at + kCentralSize, nameLength)) return false;
        // If a name occurs twice, the first in directory order wins.
        if (SameNameIgnoringCase(zip.Slice(at + kCentralSize, nameLength), name)) {
            entry = {zip.U16(at + 8),  zip.U16(at + 10), zip.U32(at + 16),
                     zip.U32(at + 20), zip.U32(at + 24), zip.U32(at + 42)};
            return true;
        }
        // The next round checks this position before reading there.
        at += kCentralSize + nameLength + extra + comment;
    }
    return false;
}

bool Inflate(std::span<const uint8_t> packed, std::vector<uint8_t>& out) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;  // raw deflate, as zip holds it
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // One call must finish the stream, as out can't grow: data too long for it doesn't reach
    // Z_STREAM_END, and data too short fails the total_out test.
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.total_out == out.size();
    inflateEnd(&stream);
    return whole;
}

}  // namespace

Result ReadZipEntry(std::span<const uint8_t> zip, const char* name, size_t expectedSize, std::vector<uint8_t>& out) {
    out.clear();
    const Bytes bytes(zip);
    Entry entry;
    if (name == nullptr || expectedSize == 0 || !FindEntry(bytes, name, entry)) return kErrFileNotFound;
    if ((entry.flags & kEncrypted) || entry.size != expectedSize) return kErrFileNotFound;
    if (entry.method != kStored && entry.method != kDeflated) return kErrFileNotFound;
    const size_t local = entry.localOffset;
    if (!bytes.Has(local, kLocalSize) || bytes.U32(local) != kLocalSignature) return kErrFileNotFound;
    // Uses the local header's own name and extra lengths, as its extra field may differ from the
    // central one. At local 0, a 12-byte name and 4 extra bytes put the data at 46.
    const size_t data = local + kLocalSize + bytes.U16(local + 26) + bytes.U16(local + 28);
    if (!bytes.Has(data, entry.packedSize)) return kErrFileNotFound;
    const std::span<const uint8_t> packed = bytes.Slice(data, entry.packedSize);

    out.resize(expectedSize);
    // Stays false for a stored entry whose packed size isn't expectedSize, so the copy can't run
    // past out.
    bool read = false;
    if (entry.method == kDeflated) {
        read = Inflate(packed, out);
    } else if (packed.size() == out.size()) {
        std::copy(packed.begin(), packed.end(), out.begin());
        read = true;
    }
    if (!read || crc32(0L, out.data(), static_cast<uInt>(out.size())) != entry.crc) {
        out.clear();
        return kErrFileNotFound;
    }
    return kOk;
}

}  // namespace halvex
