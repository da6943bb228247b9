/*
 * Builds the whole PNG in memory and writes it to disk in one go. WritePng puts a filter byte
 * before each row, packs the rows into a single zlib stream and has PutChunk place it between the
 * header and end chunks. A bad size or failed compression returns before the file is opened, so an
 * existing file is left as it was.
 */
#include "png_writer.h"

#include <zlib.h>

#include <fstream>

namespace chartgen {
namespace {

void PutBe32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}

// A chunk: length, type, data, CRC over type and data.
void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBe32(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBe32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    size_t rowBytes = size_t(width) * size_t(channels);
    // Checked before the copy, which reads rowBytes for each row: 10 x 4 RGB pixels must be
    // exactly 120 bytes.
    if ((channels != 1 && channels != 3) || pixels.size() != rowBytes * size_t(height)) return false;

    std::string raw;
    raw.reserve((rowBytes + 1) * size_t(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.append(reinterpret_cast<const char*>(pixels.data()) + size_t(y) * rowBytes, rowBytes);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), Z_BEST_SPEED) != Z_OK)
        return false;
    // compress2 has replaced the upper bound with the real length, so the unused tail is cut off.
    packed.resize(packedSize);

    std::string header;
    PutBe32(header, uint32_t(width));
    PutBe32(header, uint32_t(height));
    header += char(8);                      // bit depth
    header += char(channels == 1 ? 0 : 2);  // grey or RGB
    header += std::string(3, '\0');         // deflate, adaptive filtering, no interlace

    std::string file = "\x89PNG\r\n\x1a\n";
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), std::streamsize(file.size()));
    return bool(out);
}

}  // namespace chartgen
