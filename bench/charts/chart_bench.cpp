// Extracting the 600-dpi chart (12,656,640 bytes) from its archive, beside a bare inflate of the
// same deflate stream: the difference is what the archive handling costs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "charts/chart_archive.h"
#include "charts/chart_images.h"
#include "platform/resources.h"

namespace {

const halvex::ChartImage& Image() { return *halvex::FindChartImage(504); }

uint32_t Get(std::span<const uint8_t> b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
    return v;
}

// The deflate stream of the archive's first entry, found from its local header.
std::span<const uint8_t> DeflateStream(std::span<const uint8_t> zip) {
    size_t data = 30 + Get(zip, 26, 2) + Get(zip, 28, 2);
    return zip.subspan(data, Get(zip, 18, 4));
}

void BM_ExtractChart(benchmark::State& state) {
    auto zip = halvex::FindResource("ZIP_FILE", Image().resourceId);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (halvex::ExtractChart(zip, Image().entryName, halvex::ImageBytes(Image()), out) != halvex::kOk)
            state.SkipWithError("extraction failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(halvex::ImageBytes(Image())));
}
BENCHMARK(BM_ExtractChart)->Unit(benchmark::kMillisecond);

void BM_InflateOnly(benchmark::State& state) {
    auto stream = DeflateStream(halvex::FindResource("ZIP_FILE", Image().resourceId));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.resize(halvex::ImageBytes(Image()));
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);  // raw deflate, as stored in a zip entry
        z.next_in = const_cast<Bytef*>(stream.data());
        z.avail_in = uInt(stream.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (rc != Z_STREAM_END || z.total_out != out.size()) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(halvex::ImageBytes(Image())));
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
