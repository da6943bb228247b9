/*
 * Reads and patches little-endian zip fields, finds the records of an archive's first entry, and
 * writes small archives through minizip. Layout starts from the end record and follows its offsets
 * to the directory header and the local header; the tests then change fields at those places with
 * Put16 and Put32.
 */
#include "zip_bytes.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace halvex::test {

uint32_t Get32(const Bytes& b, size_t at) { return uint32_t(Get16(b, at)) | uint32_t(Get16(b, at + 2)) << 16; }

void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, uint16_t(v));
    Put16(b, at + 2, uint16_t(v >> 16));
}

// at() checks the range, so an offset outside the archive throws and does not read stray memory.
uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

void Put16(Bytes& b, size_t at, uint16_t v) {
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}

ZipLayout Layout(const Bytes& zip) {
    ZipLayout l;
    // 22 bytes is the smallest end record, one without a comment; the check also keeps the
    // subtraction below from wrapping.
    if (zip.size() < 22) throw std::runtime_error("not a zip archive");
    l.end = zip.size() - 22;
    // Searches backwards, since a trailing comment moves the record away from the end.
    while (Get32(zip, l.end) != 0x06054b50) {
        if (l.end == 0) throw std::runtime_error("no end of central directory");
        --l.end;
    }
    l.central = Get32(zip, l.end + 16);
    l.local = Get32(zip, l.central + kCentralLocalOffset);
    if (Get32(zip, l.central) != 0x02014b50 || Get32(zip, l.local) != 0x04034b50)
        throw std::runtime_error("bad zip records");
    // The name and extra field have variable lengths: with a 12-byte name and no extra field, the
    // data starts 30 + 12 bytes after the local header.
    l.data = l.local + 30 + Get16(zip, l.local + 26) + Get16(zip, l.local + 28);
    l.dataSize = Get32(zip, l.central + 20);
    return l;
}

Bytes MakeZip(const std::vector<std::pair<std::string, Bytes>>& entries, bool stored) {
    // One file per process: the test cases of a run go in parallel.
    std::string path = testing::TempDir() + "/halvex_charts_test_" + std::to_string(::getpid()) + ".zip";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                              stored ? 0 : Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, content.data(), unsigned(content.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory, so the file may be read back only after this.
    zipClose(zip, nullptr);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

}  // namespace halvex::test
