// The status code catalogue: the English text of every result code the printer or the
// tool can report, and the system texts of the Windows error numbers the link produces.
// Composing the shown text (translation, the driver's alert language file, the decimal or
// hexadecimal suffix) is GetAlertText's job in the service layer; this unit only holds the
// tables and their look-ups.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/errors.h"

namespace halvex {

// One row of the status text table.
struct StatusTextEntry {
    uint32_t code;
    const char* text;  // English; empty for several warning rows
};

// Code of the end row that follows the last table row.
constexpr uint32_t kStatusTextEndCode = 0xFFFFFFFF;
// Number of table rows, not counting the end row.
constexpr int kStatusTextRows = 234;

namespace status {
// Code ranges of the result codes shown to the user, besides the printer status ranges
// (status byte + 0x10000, extended code + 0x12000).
constexpr uint32_t kReplyWordFirst = 0x100A1;  // reply words of a text reply
constexpr uint32_t kReplyWordLast = 0x100A7;
constexpr uint32_t kToolCheckFirst = 0x11001;  // conditions found by the tool itself
constexpr uint32_t kToolCheckLast = 0x11043;
constexpr uint32_t kWarningFirst = 0x20001;  // printer warnings
constexpr uint32_t kWarningLast = 0x20020;

// Codes of the tool's own checks that the tool produces.
constexpr uint32_t kMagEncodeFailed = 0x11006;      // "Encoding magnetic stripe fail!"
constexpr uint32_t kMagStripeBlank = 0x11020;       // "Magstripe is blank."
constexpr uint32_t kMagTrackErrorsFirst = 0x11021;  // "Track 1 data has errors." ...
constexpr uint32_t kMagTrackErrorsLast = 0x11027;   // ... "Track 1,2,3 data has errors."
}  // namespace status

// The whole table: kStatusTextRows rows in ascending code order, then the end row.
std::span<const StatusTextEntry> GetStatusTextTable();

// The 1-based row number of code, or 0 when code is 0 or has no row.
int LookupStatusText(uint32_t code);
// As above; a found row's text is copied into text, which is left unchanged otherwise.
int LookupStatusText(uint32_t code, std::string& text);
// The text of a 1-based row number; nullptr outside 1..kStatusTextRows.
const char* GetStatusTextOfRow(int row);

// The system's message for code as a Windows error number, without a final "\r\n".
// Returns 0 and sets text when found; otherwise returns the system's error
// (kErrMessageNotFound) and leaves text unchanged. Off Windows a fixed table of the
// error numbers this tool produces stands in for the system's message table.
Result GetSystemErrorText(uint32_t code, std::string& text);

}  // namespace halvex
