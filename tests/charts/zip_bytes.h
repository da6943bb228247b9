#pragma once
// Reading and patching the fields of a one-entry zip archive, to make broken archives from
// good ones, and writing small archives of our own.
#include <cstdint>
#include <string>
#include <vector>

namespace halvex::test {

using Bytes = std::vector<uint8_t>;

uint32_t Get32(const Bytes& b, size_t at);
void Put32(Bytes& b, size_t at, uint32_t v);
uint16_t Get16(const Bytes& b, size_t at);
void Put16(Bytes& b, size_t at, uint16_t v);

// Offsets of the records of the archive's first entry.
struct ZipLayout {
    size_t local = 0;     // local file header
    size_t data = 0;      // first byte of the entry's compressed data
    size_t dataSize = 0;  // compressed size
    size_t central = 0;   // central directory header
    size_t end = 0;       // end of central directory record
};
ZipLayout Layout(const Bytes& zip);

// Field offsets inside the records.
inline constexpr size_t kLocalFlags = 6, kLocalCrc = 14, kLocalUncompressed = 22;
inline constexpr size_t kCentralFlags = 8, kCentralCrc = 16, kCentralUncompressed = 24, kCentralLocalOffset = 42;

// An archive written by minizip holding the given entries (name, content), deflate-compressed.
// Entries are deflated, or with stored kept as they are.
Bytes MakeZip(const std::vector<std::pair<std::string, Bytes>>& entries, bool stored = false);

}  // namespace halvex::test
