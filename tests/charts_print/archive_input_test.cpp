// A chart archive is outside input: whatever is wrong with it or with the job that names it,
// the print answers 2 and nothing of the print (no task, no table, no panel) reaches the
// printer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "charts/zip_bytes.h"
#include "print_rig.h"
#include "service/chart_print.h"

namespace halvex {
namespace {

using test::Bytes;
using test::Layout;

Bytes Carried(int resourceId) { return test::Resource("ZIP_FILE", resourceId); }

Bytes Patched(Bytes zip, const std::function<void(Bytes&)>& change) {
    change(zip);
    return zip;
}

class ArchiveInput : public test::PrintRig {
protected:
    // Prints the job on a printer of the model, reading the archive from archive when it is
    // not empty; expects 2 and only the status, settings and mode frames before the image.
    void ExpectRefused(int model, const ChartJob& job, const Bytes& archive = {}) {
        Open(model);
        m_fn.m_byChartArchive = archive;
        EXPECT_EQ(m_fn.DoPrintChart2(job), kErrFileNotFound);
        EXPECT_EQ(FrameTexts(), (std::vector<std::string>{"Ddm", "Dsd", "Swk;0"}));
        EXPECT_TRUE(m_printer->Snapshot().tasks.empty());
        m_fn.m_byChartArchive = {};
    }
};

TEST_F(ArchiveInput, BrokenArchivesAreRefused) {
    const Bytes good = Carried(501);
    const test::ZipLayout at = Layout(good);
    const Bytes emptyEntry = test::MakeZip({{"PosChart.raw", {}}});
    const Bytes shortEntry = test::MakeZip({{"PosChart.raw", Bytes(3400320 - 1, 7)}});

    const struct {
        const char* name;
        Bytes archive;
    } cases[] = {
        {"cut in half", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2))},
        {"last byte missing", Bytes(good.begin(), good.end() - 1)},
        {"compressed data damaged", Patched(good,
                                            [&](Bytes& z) {
                                                for (size_t i = 0; i < 64; ++i)
                                                    z[at.data + at.dataSize / 2 + i] ^= 0x5A;
                                            })},
        {"CRC wrong",
         Patched(good,
                 [&](Bytes& z) {
                     test::Put32(z, at.local + test::kLocalCrc, test::Get32(z, at.local + test::kLocalCrc) + 1);
                     test::Put32(z, at.central + test::kCentralCrc, test::Get32(z, at.central + test::kCentralCrc) + 1);
                 })},
        {"entry says it is larger than its data",
         Patched(shortEntry,
                 [&](Bytes& z) {
                     test::ZipLayout s = Layout(z);
                     test::Put32(z, s.local + test::kLocalUncompressed, 3400320);
                     test::Put32(z, s.central + test::kCentralUncompressed, 3400320);
                 })},
        {"empty entry", emptyEntry},
        {"entry one byte short", shortEntry},
        {"not an archive", Bytes(4096, 0x50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(4, ChartJobForModel(4), c.archive);
    }
}

TEST_F(ArchiveInput, JobsThatDoNotFitTheirImageAreRefused) {
    auto job = [](int model, const std::function<void(ChartJob&)>& change) {
        ChartJob j = ChartJobForModel(model);
        change(j);
        return j;
    };
    const struct {
        const char* name;
        int model;
        ChartJob job;
    } cases[] = {
        {"no such archive", 4, job(4, [](ChartJob& j) { j.nImageResId = 599; })},
        {"no such entry", 4, job(4, [](ChartJob& j) { std::wcscpy(j.szImageName, L"PosChart_G150.raw"); })},
        {"no image name", 4, job(4, [](ChartJob& j) { j.szImageName[0] = L'\0'; })},
        {"image not from the resources", 4, job(4, [](ChartJob& j) { j.bFromResource = 0; })},
        {"no panel", 4, job(4, [](ChartJob& j) { std::fill(std::begin(j.byPanels), std::end(j.byPanels), 0); })},
        {"one line more", 4, job(4, [](ChartJob& j) { j.nLines += 1; })},
        {"a panel the image lacks", 4, job(4, [](ChartJob& j) { j.byPanels[5] = 1; })},
        {"no lines", 4, job(4, [](ChartJob& j) { j.nLines = 0; })},
        {"negative width", 4, job(4, [](ChartJob& j) { j.nDotsPerLine = -672; })},
        // The full-size chart on a model that sends 420-line colour panels would be read from
        // shifted places; its size tells it apart.
        {"full-size chart on a 420-line model", 7, job(4, [](ChartJob&) {})},
        {"420-line chart on another model", 4, job(7, [](ChartJob&) {})},
        {"name without its end", 4,
         job(4, [](ChartJob& j) { std::fill(std::begin(j.szImageName), std::end(j.szImageName), L'P'); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c.model, c.job);
    }
}

}  // namespace
}  // namespace halvex
