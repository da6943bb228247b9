/*
 * Checks the text helpers one by one: hex output, time stamps, conversion between UTF-8 and wide
 * strings, formatting, and the mapping from a Windows version to a code. Most tests walk a table
 * of inputs and expected results. Where a function fills a caller's buffer, the tests also check
 * the terminator, the space left over or the refusal when the text does not fit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/test_support.h"

namespace halvex {
namespace {

struct HexCase {
    std::vector<uint8_t> bytes;
    const char* hex;
};

TEST(BytesToHex, TwoUpperCaseDigitsPerByteMostSignificantFirst) {
    const HexCase cases[] = {
        {{}, ""},
        {{0x00}, "00"},
        {{0x0F, 0xA0, 0xFF}, "0FA0FF"},
        {{0x1B, 0x44, 0x0D, 0x7E, 0x80}, "1B440D7E80"},
    };
    for (const HexCase& c : cases) {
        // In the empty case data() may be null, so a count of zero has to give empty text whatever
        // the pointer is.
        EXPECT_EQ(BytesToHex(c.bytes.data(), c.bytes.size()), c.hex);
        // The buffer form writes exactly 2 * count digits and a NUL, nothing beyond.
        std::vector<char> out(2 * c.bytes.size() + 4, '#');
        BytesToHex(c.bytes.data(), c.bytes.size(), out.data());
        EXPECT_STREQ(out.data(), c.hex);
        // Three bytes get a buffer of 10: six digits, the NUL and three '#' that must survive.
        EXPECT_EQ(std::string(out.end() - 3, out.end()), "###");
    }
}

TEST(FormatTimeStamp, ShapesByModeAndReturnedLength) {
    struct Case {
        int mode;
        const char* shape;
    };
    // Bit 1 selects the date and bit 0 the time. Mode 7 & 3 is 3, so both appear; 4 & 3 is 0, so
    // the text is empty.
    const Case cases[] = {
        {3, "[dddd/dd/dd dd:dd:dd.ddd]"},
        {2, "[dddd/dd/dd]"},
        {1, "[dd:dd:dd.ddd]"},
        {0, ""},
        {7, "[dddd/dd/dd dd:dd:dd.ddd]"},  // only the low two bits count
        {4, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        // With the buffer prefilled, the NUL that strlen finds must come from the call itself,
        // even in the modes that write no text.
        std::memset(out, 'x', sizeof out);
        int n = FormatTimeStamp(out, c.mode);
        EXPECT_EQ(n, static_cast<int>(std::strlen(out))) << c.mode;
        EXPECT_EQ(test::DigitShape(out), c.shape) << c.mode;
    }
}

TEST(FormatTimeStamp, DateIsTodaysLocalDate) {
    char out[64];
    FormatTimeStamp(out, 2);
    time_t now = std::time(nullptr);
    tm lt{};
    localtime_r(&now, &lt);
    char expected[32];
    std::snprintf(expected, sizeof expected, "[%04d/%02d/%02d]", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    EXPECT_STREQ(out, expected);  // could differ only across midnight
}

TEST(GetTimeOfDay, SecondsSince1970AndNanosecondsWithinTheSecond) {
    uint64_t t[2] = {0, 0};
    // Clock readings on both sides of the call bracket the result, so a second that ticks over in
    // between does not fail the test.
    time_t before = std::time(nullptr);
    GetTimeOfDay(nullptr, t);
    time_t after = std::time(nullptr);
    EXPECT_GE(t[0], static_cast<uint64_t>(before));
    EXPECT_LE(t[0], static_cast<uint64_t>(after));
    EXPECT_LT(t[1], 1000000000u);
}

TEST(Utf8ToWide, RoundTripsEveryEncodingLength) {
    const std::wstring texts[] = {
        L"",
        L"Printer Information",
        L"Kalibrierung \u00C4\u00D6\u00DC",
        L"\u6253\u5370\u673A\u4FE1\u606F",  // three-byte forms
        L"\U0001F5A8 card",                 // a four-byte form
    };
    for (const std::wstring& text : texts) {
        std::string utf8 = WideToUtf8(text);
        EXPECT_EQ(Utf8ToWide(utf8), text);
    }
    // A round trip alone would pass if both directions shared the same mistake; these literal
    // bytes pin the encoding itself. For example, U+00E9 splits into 00011 and 101001, giving C3
    // A9.
    EXPECT_EQ(WideToUtf8(L"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(WideToUtf8(L"\u4E2D"), "\xE4\xB8\xAD");
    EXPECT_EQ(WideToUtf8(L"\U0001F5A8"), "\xF0\x9F\x96\xA8");
}

TEST(Utf8ToWide, BrokenSequencesBecomeReplacementCharacters) {
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b"),
              L"a\uFFFD"
              L"b");
    EXPECT_EQ(Utf8ToWide("a\xC3"), L"a\uFFFD");  // cut at the end
    // E4 announces three bytes, but 'x' cannot continue the sequence. E4 gives one replacement,
    // decoding resumes at B8, which gives another, and 'x' is kept.
    EXPECT_EQ(Utf8ToWide("\xE4\xB8"
                         "x"),
              L"\uFFFD"
              L"\uFFFD"
              L"x");  // bad continuation, then the rest
}

TEST(ToWide, BufferFormsRefuseTextsThatDoNotFit) {
    wchar_t wide[5];
    EXPECT_EQ(ToWide(wide, 5, "abcd"), wide);
    EXPECT_STREQ(wide, L"abcd");
    EXPECT_EQ(ToWide(wide, 4, "abcd"), nullptr);  // no room for the terminator
    EXPECT_EQ(ToWide(wide, 5, nullptr), nullptr);

    char narrow[5];
    EXPECT_EQ(ToNarrow(narrow, 5, L"wxyz"), narrow);
    EXPECT_STREQ(narrow, "wxyz");
    EXPECT_EQ(ToNarrow(narrow, 4, L"wxyz"), nullptr);
    EXPECT_EQ(ToNarrow(narrow, 5, nullptr), nullptr);
}

TEST(ToWide, StringFormsRoundTripAscii) {
    EXPECT_EQ(ToWide(std::string("Ddm;cc")), L"Ddm;cc");
    EXPECT_EQ(ToNarrow(std::wstring(L"HlxCmd.log")), "HlxCmd.log");
}

TEST(Format, LongerThanAnyFixedBuffer) {
    std::string big(5000, 'q');
    std::string out = Format("<%s>%d", big.c_str(), 42);
    // 1 + 5000 + 1 + 2 characters. Index 4999 is the last but one 'q', so the tail checked next
    // also shows that nothing was cut.
    EXPECT_EQ(out.size(), 5004u);
    EXPECT_EQ(out.substr(4999), "qq>42");
}

}  // namespace
}  // namespace halvex

namespace halvex {
namespace {

struct VersionCase {
    WindowsVersionInfo info;
    uint16_t code;
};

TEST(WindowsVersionCode, GenerationCodesOfTheWindowsBuild) {
    // Major and minor alone do not decide: 5.1 gives 6, but 7 with 0x40 in the fourth field and 9
    // with the last flag set. An unlisted version such as 3.51 gives 0.
    const VersionCase cases[] = {
        {{false, 4, 0, 0, false}, 1},   {{false, 4, 10, 0, false}, 3}, {{false, 4, 90, 0, false}, 4},
        {{true, 4, 0, 0, false}, 2},    {{true, 5, 0, 0, false}, 5},   {{true, 5, 1, 0, false}, 6},
        {{true, 5, 1, 0x40, false}, 7}, {{true, 5, 2, 0, false}, 8},   {{true, 5, 1, 0, true}, 9},
        {{true, 6, 0, 0, false}, 10},   {{true, 6, 0, 0, true}, 11},   {{true, 6, 1, 0, false}, 12},
        {{true, 6, 1, 0, true}, 13},    {{true, 6, 2, 0, false}, 14},  {{true, 10, 0, 0, true}, 15},
        {{true, 3, 51, 0, false}, 0},
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(WindowsVersionCode(c.info), c.code) << c.info.nt << " " << c.info.major << "." << c.info.minor;
    EXPECT_EQ(GetWindowsVersionCode(), 0);  // not Windows
}

}  // namespace
}  // namespace halvex
