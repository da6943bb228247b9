// The chart archive loader over any bytes: the entry name and the size the job expects come
// first, the archive after them.
#include <string>
#include <vector>

#include "charts/chart_archive.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvex;
    fuzz::Input input(data, size);
    const std::string name = input.Text();
    size_t expected = input.Byte();
    expected |= size_t(input.Byte()) << 8;
    expected |= size_t(input.Byte()) << 16;
    const std::vector<uint8_t> zip = input.Rest();
    std::vector<uint8_t> image;
    ExtractChart(zip, name.c_str(), expected, image);
    return 0;
}
