/*
 * Checks the status text table, the lookups built on it, and the separate wording for system error
 * numbers. Table tests walk the rows directly to check order, counts per range and bracketed
 * codes. Lookup tests go from a code to a row number and text, then back from the row number to
 * the same entry. Output strings are preset to "unchanged" where a miss must be told apart from a
 * hit with a blank text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "protocol/status_catalogue.h"

namespace halvex {
namespace {

// A status byte is added to its base, so 0x0B becomes 0x1000B. Extended code 0x0B under status
// 0x82 becomes 0x1200B, which keeps it clear of the plain byte.
constexpr uint32_t kStatusByteBase = 0x10000;  // + status byte
constexpr uint32_t kExtendedBase = 0x12000;    // + extended code of status 0x82

// Drops the row number and keeps the text. A miss returns the preset "unchanged", while a row with
// a blank text returns "".
std::string TextOf(uint32_t code) {
    std::string text = "unchanged";
    LookupStatusText(code, text);
    return text;
}

TEST(StatusTextTable, HasAllRowsUniqueAscendingAndAnEndRow) {
    auto table = GetStatusTextTable();
    // Stops the test on a wrong size, because the loop below indexes up to kStatusTextRows - 1.
    // The extra entry is the end row.
    ASSERT_EQ(table.size(), size_t(kStatusTextRows) + 1);
    EXPECT_EQ(table.back().code, kStatusTextEndCode);
    std::set<uint32_t> codes;
    for (int i = 0; i < kStatusTextRows; ++i) {
        ASSERT_NE(table[i].text, nullptr);
        EXPECT_TRUE(codes.insert(table[i].code).second) << std::hex << table[i].code;
        if (i > 0) {
            // Strictly ascending order also rules out duplicates; the set additionally names a
            // repeated code that is not adjacent to its twin.
            EXPECT_LT(table[i - 1].code, table[i].code);
        }
    }
}

// Rows per code range: 9 link codes, 125 status bytes, 7 reply words, 34 tool checks,
// 27 extended codes, 32 warnings.
TEST(StatusTextTable, RowsPerRange) {
    int link = 0, status = 0, reply = 0, tool = 0, extended = 0, warning = 0, emptyWarning = 0;
    for (const StatusTextEntry& row : GetStatusTextTable().first(kStatusTextRows)) {
        uint32_t c = row.code;
        // The order of the branches matters: reply words also lie below 0x10100, so they must be
        // picked out before the status bytes or they would be counted there.
        if (c < 0x10000) ++link;
        else if (c >= status::kReplyWordFirst && c <= status::kReplyWordLast) ++reply;
        else if (c < 0x10100) ++status;
        else if (c >= status::kToolCheckFirst && c <= status::kToolCheckLast) ++tool;
        else if (c > kExtendedBase && c <= kExtendedBase + 0xFF) ++extended;
        else if (c >= status::kWarningFirst && c <= status::kWarningLast) {
            ++warning;
            if (row.text[0] == '\0') ++emptyWarning;
        } else ADD_FAILURE() << "code outside every range: " << std::hex << c;
    }
    EXPECT_EQ(link, 9);
    EXPECT_EQ(status, 125);
    EXPECT_EQ(reply, 7);
    EXPECT_EQ(tool, 34);
    EXPECT_EQ(extended, 27);
    EXPECT_EQ(warning, 32);
    // Of the 32 warning rows, 22 are present with a blank text, so finding a row does not mean
    // there is something to show.
    EXPECT_EQ(emptyWarning, 22);
    for (const StatusTextEntry& row : GetStatusTextTable().first(kStatusTextRows)) {
        // Blank texts are accepted from kWarningFirst upward; a blank one below it fails.
        if (row.code < status::kWarningFirst) {
            EXPECT_NE(row.text[0], '\0') << std::hex << row.code;
        }
    }
}

// Exactly these printer status bytes have a text of their own.
TEST(StatusTextTable, StatusBytesWithARow) {
    // Accepts 31 + 90 + 4 + 7 = 132 bytes: the 125 status bytes plus the 7 reply words 0xA1 to
    // 0xA7. From 0x20 to 0x70 a byte with low digit 0 has no row, though 0x10 has one.
    auto hasRow = [](int s) {
        return (s >= 0x01 && s <= 0x1F) || (s >= 0x21 && s <= 0x7F && (s & 0x0F) != 0) || s == 0x81 || s == 0x82 ||
               s == 0x91 || s == 0x92 || (s >= 0xA1 && s <= 0xA7);
    };
    for (int s = 0; s <= 0xFF; ++s) {
        EXPECT_EQ(LookupStatusText(kStatusByteBase + s) != 0, hasRow(s)) << std::hex << s;
    }
}

// A text ending in two hexadecimal digits in parentheses names its own status byte;
// an extended row names "82" and its extended code.
TEST(StatusTextTable, BracketedCodesMatchTheRowCode) {
    int checked = 0;
    for (const StatusTextEntry& row : GetStatusTextTable().first(kStatusTextRows)) {
        std::string text = row.text;
        char expected[16];
        if (row.code > kStatusByteBase && row.code <= kStatusByteBase + 0x9F) {
            // The length test comes first because back() needs a non-empty string and size() - 4
            // would wrap around on a shorter one. Rows skipped here are accounted for by the final
            // count.
            if (text.size() < 4 || text.back() != ')' || text[text.size() - 4] != '(') continue;
            std::snprintf(expected, sizeof expected, "(%02X)", row.code & 0xFF);
            EXPECT_EQ(text.substr(text.size() - 4), expected) << text;
            ++checked;
        } else if (row.code > kExtendedBase && row.code <= kExtendedBase + 0xFF) {
            std::snprintf(expected, sizeof expected, ". (82%02X)", row.code & 0xFF);
            // The suffix, such as ". (820B)", is eight characters long; with a shorter text the
            // subtraction would wrap and substr would throw.
            ASSERT_GE(text.size(), 8u);
            EXPECT_EQ(text.substr(text.size() - 8), expected) << text;
            ++checked;
        }
    }
    // All status-byte rows except the eleven without a bracket, and every extended row.
    EXPECT_EQ(checked, 125 - 11 + 27);
}

TEST(StatusTextTable, SampleRows) {
    const std::pair<uint32_t, const char*> cases[] = {
        {23, "USB signal abnormal."},
        {996, "USB signal abnormal."},
        {1117, "USB signal abnormal."},
        {0x10001, "Firmware error"},
        {0x10003, "Encoder error (take)"},
        {0x1000B, "Printer error (0B)"},
        {0x1002F, "Printer error (2F)"},
        {0x1003F, "Printer error (3F)"},
        {0x10010, "Card jam (10)"},
        {0x1001A, "Card jam (1A)"},
        {0x10092, "Card jam (92)"},
        {0x10022, "Rejectbox open"},
        {0x10046, "Ribbon out (46)"},
        {0x1004A, "Ribbon installation error (4A)"},
        {0x1004F, "Ribbon error (4F)"},
        {0x1005D, "Card feed error (5D)"},
        {0x1005F, "Card out (5F)"},
        {0x10061, "Auth. error (61)"},
        {0x10079, "Film unsupport (79)"},
        {0x1007B, "Film error (7B)"},
        {0x10082, "Indent-printing error (82)"},
        {0x100A6, "Need authentication before processing command."},
        {0x1200B, "Ribbon cassette not detected. (820B)"},
        {0x12018, "Insufficient Ribbon. (8218)"},
        {0x120FF, "Not connected. (82FF)"},
        {0x2000A, "Data undentified"},
        {0x20007, ""},
        {0x20020, ""},
        {0x11006, "Encoding magnetic stripe fail!"},
        {0x11027, "Track 1,2,3 data has errors."},
        {0x11043, "Indent-printing module is not attached."},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(TextOf(code), text) << std::hex << code;
        int row = LookupStatusText(code);
        ASSERT_NE(row, 0);
        EXPECT_STREQ(GetStatusTextOfRow(row), text);
        // Row numbers start at 1 because 0 means no row, hence the - 1 when indexing the table.
        EXPECT_EQ(GetStatusTextTable()[row - 1].code, code);
    }
}

TEST(StatusTextTable, CodesWithoutARowLeaveTheTextAlone) {
    // Includes gaps and edges: 0x100A8 lies just past the last reply word, and 1167 has a system
    // text but no row here. The end row's code must also miss, although it stands in the table.
    for (uint32_t code : {0u, 1u, 1167u, 0x10000u, 0x10020u, 0x10083u, 0x100A8u, 0x11010u, 0x11044u, 0x12000u, 0x12019u,
                          0x20000u, 0x20021u, kStatusTextEndCode}) {
        EXPECT_EQ(LookupStatusText(code), 0) << std::hex << code;
        EXPECT_EQ(TextOf(code), "unchanged") << std::hex << code;
    }
    EXPECT_EQ(GetStatusTextOfRow(0), nullptr);
    // This number would reach the end row, which is not handed out as a text.
    EXPECT_EQ(GetStatusTextOfRow(kStatusTextRows + 1), nullptr);
    EXPECT_NE(GetStatusTextOfRow(kStatusTextRows), nullptr);
}

// The system wording is independent of the catalogue: 996 reads "USB signal abnormal." there and
// has the Windows message here.
TEST(SystemErrorText, KnownNumbersHaveTheSystemWording) {
    const std::pair<uint32_t, const char*> cases[] = {
        {5, "Access is denied."},
        {87, "The parameter is incorrect."},
        {996, "Overlapped I/O event is not in a signaled state."},
        {1167, "The device is not connected."},
        {1223, "The operation was canceled by the user."},
    };
    for (const auto& [code, expected] : cases) {
        std::string text;
        EXPECT_EQ(GetSystemErrorText(code, text), kOk) << code;
        EXPECT_EQ(text, expected);
    }
}

// Every Windows number the link and the exchange produce has a text, without a line end.
TEST(SystemErrorText, EveryProducedNumberIsCovered) {
    for (uint32_t code : {1u,  2u,   3u,   5u,   6u,   8u,    23u,   24u,   29u,   30u,   31u,  50u,
                          87u, 110u, 995u, 996u, 997u, 1111u, 1117u, 1167u, 1223u, 1911u, 3012u}) {
        std::string text;
        ASSERT_EQ(GetSystemErrorText(code, text), kOk) << code;
        // Must stop the test on an empty text, since back() below needs at least one character.
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), '\n');
        EXPECT_NE(text.back(), '\r');
    }
}

TEST(SystemErrorText, UnknownNumbersAreNotFound) {
    // 0x1001A has a catalogue row, yet it is not a system number, so the lookup does not fall back
    // to the catalogue. A failed call must also leave the caller's string as it was.
    for (uint32_t code : {0u, 4u, 12345u, 0x10020u, 0x1001Au}) {
        std::string text = "unchanged";
        EXPECT_EQ(GetSystemErrorText(code, text), kErrMessageNotFound) << code;
        EXPECT_EQ(text, "unchanged");
    }
}

}  // namespace
}  // namespace halvex
