// The chart archive loaders over any bytes (minizip's and the zip reader of the Windows build,
// which must agree): the entry name and the size the job expects come first, the archive after
// them.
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
    // Where both read the entry, they read the same bytes. (Each refuses some archives the
    // other reads: minizip reads an entry of method 12 as stored and knows ZIP64 records; the
    // zip reader trusts the central directory where minizip compares the local header.)
    if (built == kOk && read == kOk && own != image) __builtin_trap();
    return 0;
}
