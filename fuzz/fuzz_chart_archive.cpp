// The chart archive loaders over any bytes (minizip's and the zip reader of the Windows build,
// which must agree): the entry name and the size the job expects come first, the archive after
// them.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "charts/chart_archive.h"
#include "charts/zip_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvex;
    fuzz::Input input(data, size);
    const std::string name = input.Text();
    size_t expected = input.Byte();
    expected |= size_t(input.Byte()) << 8;
    expected |= size_t(input.Byte()) << 16;
    const std::vector<uint8_t> zip = input.Rest();
    std::vector<uint8_t> image, own;
    const Result built = ExtractChart(zip, name.c_str(), expected, image);
    const Result read = ReadZipEntry(zip, name.c_str(), expected, own);
    // An entry minizip reads whole, the zip reader must read alike, unless the archive may use
    // ZIP64 records (sizes of 0xFFFFFFFF), which only minizip knows and no chart archive has.
    const uint8_t zip64[] = {0xFF, 0xFF, 0xFF, 0xFF};
    const bool mayBeZip64 = std::search(zip.begin(), zip.end(), std::begin(zip64), std::end(zip64)) != zip.end();
    if (built == kOk && !mayBeZip64 && (read != kOk || own != image)) __builtin_trap();
    return 0;
}
