/*
 * Checks how the carried chart images are extracted and how their panels are laid out. The
 * ChartArchive tests load images by resource id with LoadChartImage and check their sizes, their
 * ink values and the match between charts 501 and 505. The BrokenArchive suite runs for each
 * reader in kArchiveReaders; its refusal cases damage a copy of an archive at offsets found by
 * test::Layout and expect kErrFileNotFound. MakeZip supplies small archives for cases such as
 * stored or empty entries.
 */
#include "charts/chart_archive.h"
#include "charts/zip_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>

#include "charts/chart_images.h"
#include "platform/resources.h"
#include "zip_bytes.h"

namespace halvex {
namespace {

using test::Bytes;

// Returns a copy, so a test can cut or patch the archive while the resource keeps its bytes.
Bytes Archive(int resourceId) {
    auto span = FindResource("ZIP_FILE", resourceId);
    return Bytes(span.begin(), span.end());
}

// The bytes of one panel of an extracted image.
Bytes Panel(const ChartImage& image, const Bytes& bytes, int panel) {
    // The offset comes from PanelOffset and not from panel times a fixed size, because the colour
    // panels of one image can be shorter than its other panels.
    auto first = bytes.begin() + std::ptrdiff_t(PanelOffset(image, panel));
    return Bytes(first, first + std::ptrdiff_t(PanelBytes(image, panel)));
}

// The distinct values of a panel; a table of the 256 seen, since a panel has millions of dots.
std::set<uint8_t> Values(const Bytes& bytes) {
    std::array<bool, 256> seen{};
    for (uint8_t b : bytes) seen[b] = true;
    std::set<uint8_t> values;
    for (size_t v = 0; v < seen.size(); ++v)
        if (seen[v]) values.insert(uint8_t(v));
    return values;
}

// The sizes stand in the order of kChartImages, at one byte per dot. The first is five panels of
// 672 dots by 1012 lines, 3400320 bytes; the last has three colour panels cut to 420 lines, 672 *
// (3 * 420 + 2 * 1012) = 2206848.
TEST(ChartArchive, EveryCarriedArchiveExtractsToItsExactSize) {
    const size_t expected[] = {3400320, 680064, 3164160, 12656640, 2206848};
    ASSERT_EQ(std::size(expected), kChartImages.size());
    for (size_t i = 0; i < kChartImages.size(); ++i) {
        const ChartImage& image = kChartImages[i];
        SCOPED_TRACE(image.entryName);
        // Checked before loading, so a wrong image description is told apart from a failed
        // extraction.
        ASSERT_EQ(ImageBytes(image), expected[i]);
        std::vector<uint8_t> out;
        ASSERT_EQ(LoadChartImage(image.resourceId, image.entryName, expected[i], out), kOk);
        EXPECT_EQ(out.size(), expected[i]);
    }
}

TEST(ChartArchive, EntryIsFoundIgnoringCase) {
    std::vector<uint8_t> out;
    EXPECT_EQ(LoadChartImage(503, "poschart_g150.RAW", 3164160, out), kOk);
    EXPECT_EQ(out.size(), 3164160u);
}

TEST(ChartArchive, PanelsHoldTheirInkValues) {
    for (const ChartImage& image : kChartImages) {
        SCOPED_TRACE(image.entryName);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(LoadChartImage(image.resourceId, image.entryName, ImageBytes(image), bytes), kOk);
        for (int i = 0; i < image.panelCount; ++i) {
            Bytes panel = Panel(image, bytes, i);
            std::string_view name = image.panels[i];
            SCOPED_TRACE(std::string(name));
            if (name == "o") {
                // The "o" panel is one even value, so a single differing dot fails here.
                EXPECT_EQ(Values(panel), std::set<uint8_t>{160});
            } else if (IsColourPanel(name)) {
                // Colour panels are either full ink or none; any value in between would add a
                // third member to the set.
                EXPECT_EQ(Values(panel), (std::set<uint8_t>{0, 255}));
            } else {
                // The frame inks the corners of the black and rewrite panels.
                size_t w = size_t(image.dotsPerLine), h = size_t(image.lines);
                // Panels are stored line by line, so the corners are the first and last dot of the
                // first line and of the last one. With 672 dots and 1012 lines these are 0, 671,
                // 679392 and 680063.
                EXPECT_EQ(panel[0], 255);
                EXPECT_EQ(panel[w - 1], 255);
                EXPECT_EQ(panel[(h - 1) * w], 255);
                EXPECT_EQ(panel[h * w - 1], 255);
                // At least one blank dot is needed too, or a panel inked all over would pass the
                // corner checks.
                EXPECT_TRUE(Values(panel).count(0));
            }
        }
    }
}

// The chart for 420-line colour panels is the full-size chart with its colour panels cut to
// 420 lines: sent the way those models send it, it prints the same chart. Only its name in the
// lower half of the black panel differs.
TEST(ChartArchive, ColourBlockChartMatchesTheFullSizeChart) {
    const ChartImage& full = *FindChartImage(501);
    const ChartImage& block = *FindChartImage(505);
    std::vector<uint8_t> fullBytes, blockBytes;
    ASSERT_EQ(LoadChartImage(501, full.entryName, ImageBytes(full), fullBytes), kOk);
    ASSERT_EQ(LoadChartImage(505, block.entryName, ImageBytes(block), blockBytes), kOk);
    ASSERT_EQ(block.panelCount, full.panelCount);
    // The part both charts have in common in each panel: the first 420 lines.
    const size_t blockBytesPerPanel = size_t(kColourBlockLines) * size_t(block.dotsPerLine);
    for (int i = 0; i < full.panelCount; ++i) {
        std::string_view name = full.panels[i];
        SCOPED_TRACE(std::string(name));
        Bytes fullPanel = Panel(full, fullBytes, i), blockPanel = Panel(block, blockBytes, i);
        // Must be an assertion that stops the test: the comparison below reads blockBytesPerPanel
        // bytes from both panels.
        ASSERT_EQ(blockPanel.size(), IsColourPanel(name) ? blockBytesPerPanel : fullPanel.size());
        EXPECT_TRUE(
            std::equal(blockPanel.begin(), blockPanel.begin() + std::ptrdiff_t(blockBytesPerPanel), fullPanel.begin()));
        if (IsColourPanel(name)) {
            // Ink within the shared lines shows that the colour panel is not simply blank in both
            // charts.
            EXPECT_TRUE(Values(blockPanel).count(255));
            // What the short panel leaves out must be blank in the full one, otherwise cutting it
            // would lose ink.
            EXPECT_TRUE(std::all_of(fullPanel.begin() + std::ptrdiff_t(blockBytesPerPanel), fullPanel.end(),
                                    [](uint8_t v) { return v == 0; }));
        }
        if (name == "o") {
            EXPECT_EQ(blockPanel, fullPanel);
        }
    }
}

// Both readers of chart archives: the one the build uses (minizip on Linux) and the small
// reader of the Windows build, which has no minizip.
struct ArchiveReader {
    // Becomes the suffix of the test names, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    Result (*extract)(std::span<const uint8_t>, const char*, size_t, std::vector<uint8_t>&);
};
// Both functions share one signature, so the suite can call either through the pointer and hold
// them to the same results.
const ArchiveReader kArchiveReaders[] = {{"Build", &ExtractChart}, {"ZipReader", &ReadZipEntry}};

// Holds an intact archive 501, its record offsets and the output buffer. Members are initialised
// in the order they are declared, so good must stay ahead of layout, which is computed from it.
class BrokenArchive : public testing::TestWithParam<ArchiveReader> {
protected:
    const ChartImage& image = *FindChartImage(501);
    Bytes good = Archive(501);
    test::ZipLayout layout = test::Layout(good);

    // Extracts with out holding stale bytes, which a failure must clear.
    Result Extract(const Bytes& zip, const char* name, size_t size) {
        // Seven stale bytes make the later out.empty() checks meaningful; an untouched buffer
        // would still hold them.
        out.assign(7, 0xAA);
        return GetParam().extract(zip, name, size, out);
    }
    Result Extract(const Bytes& zip) { return Extract(zip, image.entryName, ImageBytes(image)); }

    std::vector<uint8_t> out;
};

TEST_P(BrokenArchive, TheGoodArchiveExtracts) {
    EXPECT_EQ(Extract(good), kOk);
    EXPECT_EQ(out.size(), ImageBytes(image));
}

// LoadChartImage supplies the expected bytes and the reader under test fills out, so the two are
// compared over the whole content and not just by size.
TEST_P(BrokenArchive, EveryCarriedImageReadsAsTheBuildsReaderReadsIt) {
    for (const ChartImage& each : kChartImages) {
        SCOPED_TRACE(each.entryName);
        std::vector<uint8_t> expected;
        ASSERT_EQ(LoadChartImage(each.resourceId, each.entryName, ImageBytes(each), expected), kOk);
        const Bytes zip = Archive(each.resourceId);
        EXPECT_EQ(Extract(zip, each.entryName, ImageBytes(each)), kOk);
        EXPECT_TRUE(out == expected);
    }
}

TEST_P(BrokenArchive, StoredEntriesReadAndUnknownMethodsDoNot) {
    const Bytes data = {42, 43, 44};
    // The wanted entry is the second one, so a reader has to step over the first directory header
    // to reach it, and its name differs from the request in case.
    Bytes zip = test::MakeZip({{"a.raw", {1}}, {"Stored.RAW", data}}, true);
    EXPECT_EQ(Extract(zip, "stored.raw", data.size()), kOk);
    EXPECT_EQ(out, data);
    const test::ZipLayout l = test::Layout(zip);  // the first entry's headers
    // The method is changed in both headers, so that they still agree and the method itself is the
    // only reason to refuse the entry.
    test::Put16(zip, l.central + 10, 14);         // compression method 14 (LZMA)
    test::Put16(zip, l.local + 8, 14);
    EXPECT_EQ(Extract(zip, "a.raw", 1), kErrFileNotFound);
    EXPECT_TRUE(out.empty());
}

TEST_P(BrokenArchive, DamagedArchivesAreNotFound) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // These offsets describe the intact archive, so each case can use them whatever it does to its
    // own copy.
    const test::ZipLayout& l = layout;
    // Each case breaks one thing. Cutting at l.end + 10, for example, keeps the end record's
    // signature but only 10 of its 22 bytes, and l.central + 20 stops in the middle of a directory
    // header.
    const Case cases[] = {
        {"empty", [](Bytes& z) { z.clear(); }},
        {"end record cut", [&](Bytes& z) { z.resize(l.end + 10); }},
        {"central directory cut", [&](Bytes& z) { z.resize(l.central + 20); }},
        {"cut inside the data", [&](Bytes& z) { z.resize(l.data + l.dataSize / 2); }},
        {"deflate data overwritten",
         [&](Bytes& z) { std::fill_n(z.begin() + std::ptrdiff_t(l.data + l.dataSize / 3), 64, uint8_t(0xFF)); }},
        {"CRC wrong in both headers",
         [&](Bytes& z) {
             // Flipping the lowest bit the same way in both headers keeps them consistent, so only
             // a CRC computed over the extracted data can reveal the error.
             test::Put32(z, l.local + test::kLocalCrc, test::Get32(z, l.local + test::kLocalCrc) ^ 1);
             test::Put32(z, l.central + test::kCentralCrc, test::Get32(z, l.central + test::kCentralCrc) ^ 1);
         }},
        {"CRC of the headers disagree",
         [&](Bytes& z) {
             // The local header keeps the true CRC here, so the data matches one header and not
             // the other.
             test::Put32(z, l.central + test::kCentralCrc, test::Get32(z, l.central + test::kCentralCrc) ^ 1);
         }},
        {"declared one byte longer",
         [&](Bytes& z) {
             // The headers agree with each other, but the caller still asks for the true size, one
             // byte less than declared.
             test::Put32(z, l.local + test::kLocalUncompressed, uint32_t(ImageBytes(image) + 1));
             test::Put32(z, l.central + test::kCentralUncompressed, uint32_t(ImageBytes(image) + 1));
         }},
        {"encrypted flag",
         [&](Bytes& z) {
             // Bit 0 of the flags marks an encrypted entry; OR keeps the other flags as they were.
             test::Put16(z, l.local + test::kLocalFlags, test::Get16(z, l.local + test::kLocalFlags) | 1);
             test::Put16(z, l.central + test::kCentralFlags, test::Get16(z, l.central + test::kCentralFlags) | 1);
         }},
        {"local header past the end",
         [&](Bytes& z) { test::Put32(z, l.central + test::kCentralLocalOffset, 0x7FFFFFF0); }},
        {"central directory past the end", [&](Bytes& z) { test::Put32(z, l.end + 16, uint32_t(z.size())); }},
        {"garbage",
         [](Bytes& z) {
             // Neighbouring bytes always differ by 131 modulo 256, so the pair 0x50 0x4B that
             // starts each zip signature cannot occur.
             for (size_t i = 0; i < z.size(); ++i) z[i] = uint8_t(i * 131 + 7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the damage from adding up.
        Bytes zip = good;
        c.damage(zip);
        EXPECT_EQ(Extract(zip), kErrFileNotFound);
        EXPECT_TRUE(out.empty());
    }
}

// A shorter declared size with the true CRC: the entry reads to its declared end and then
// fails its CRC check.
TEST_P(BrokenArchive, DeclaredShorterThanTheDataFailsTheCrc) {
    Bytes zip = good;
    uint32_t shorter = uint32_t(ImageBytes(image) - 1);
    test::Put32(zip, layout.local + test::kLocalUncompressed, shorter);
    test::Put32(zip, layout.central + test::kCentralUncompressed, shorter);
    // The requested size equals the declared one, so the size check cannot be what refuses the
    // entry.
    EXPECT_EQ(Extract(zip, image.entryName, shorter), kErrFileNotFound);
    EXPECT_TRUE(out.empty());
}

TEST_P(BrokenArchive, EveryTruncationIsNotFound) {
    // Steps of 97 bytes sample cuts in the data and the records without trying each length; length
    // 0 is included.
    for (size_t length = 0; length < good.size(); length += 97) {
        Bytes zip(good.begin(), good.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(Extract(zip), kErrFileNotFound) << "length " << length;
    }
    // The loop may step past this length, so the loss of just the last byte is tried on its own.
    EXPECT_EQ(Extract(Bytes(good.begin(), good.end() - 1)), kErrFileNotFound);
}

TEST_P(BrokenArchive, WrongSizeOrMissingEntryIsNotFound) {
    struct Case {
        const char* name;
        size_t size;
    };
    const size_t size = ImageBytes(image);
    // Covers sizes one off in both directions and zero, the entry name of another archive, a name
    // that merely begins with the right one, and an empty name.
    const Case cases[] = {
        {image.entryName, size - 1}, {image.entryName, size + 1}, {image.entryName, 0},
        {"PosChartRW.raw", size},    {"PosChart.raw.bak", size},  {"", size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        EXPECT_EQ(Extract(good, c.name, c.size), kErrFileNotFound);
        EXPECT_TRUE(out.empty());
    }
    // The null name is kept out of the table because the trace builds a std::string from each
    // name, which must not be null.
    EXPECT_EQ(GetParam().extract(good, nullptr, size, out), kErrFileNotFound);
}

INSTANTIATE_TEST_SUITE_P(Readers, BrokenArchive, testing::ValuesIn(kArchiveReaders),
                         [](const testing::TestParamInfo<ArchiveReader>& info) {
                             return std::string(info.param.name);
                         });

TEST(ChartArchive, MissingResourceIsNotFound) {
    std::vector<uint8_t> out;
    EXPECT_EQ(LoadChartImage(599, "PosChart.raw", 3400320, out), kErrFileNotFound);
    // The same name and size succeed with resource 501, so the refusal above is due to the id 599
    // alone.
    EXPECT_EQ(LoadChartImage(501, "PosChart.raw", 3400320, out), kOk);
}

TEST(ChartArchive, EmptyEntryIsNotFound) {
    Bytes zip = test::MakeZip({{"Empty.raw", {}}, {"One.raw", {42}}});
    std::vector<uint8_t> out;
    // Size 0 matches the entry exactly and is refused all the same: an empty entry never counts as
    // a chart.
    EXPECT_EQ(ExtractChart(zip, "Empty.raw", 0, out), kErrFileNotFound);
    EXPECT_EQ(ExtractChart(zip, "Empty.raw", 1, out), kErrFileNotFound);
    // The other entry of the same archive is fine.
    ASSERT_EQ(ExtractChart(zip, "ONE.RAW", 1, out), kOk);
    EXPECT_EQ(out, std::vector<uint8_t>{42});
}

}  // namespace
}  // namespace halvex
