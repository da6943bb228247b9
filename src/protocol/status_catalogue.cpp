/*
 * Turns numeric result codes into English text from two separate sources. The first is a constant
 * table of status texts, addressed by 1-based row numbers so that 0 can mean "no row"; a caller
 * looks a code up to get its row and can later turn that row back into text. The second is the
 * system's wording for a Windows error number, fetched from the system on Windows and from a small
 * built-in table elsewhere. Neither source falls back on the other, so the caller chooses which to
 * ask. The tables are constant and the functions keep no state between calls, so no call order is
 * needed.
 */
#include "protocol/status_catalogue.h"

#include <algorithm>
#include <array>

#ifdef _WIN32
#include <windows.h>
#endif

namespace halvex {
namespace {

// Ascending by code; the end row closes the table.
constexpr StatusTextEntry kStatusTexts[] = {
    {23, "USB signal abnormal."},
    {29, "USB signal abnormal."},
    {30, "USB signal abnormal."},
    {31, "USB signal abnormal."},
    {995, "USB signal abnormal."},
    {996, "USB signal abnormal."},
    {997, "USB signal abnormal."},
    {1111, "USB signal abnormal."},
    {1117, "USB signal abnormal."},
    {0x10001, "Firmware error"},
    {0x10002, "TPH thermistor error"},
    {0x10003, "Encoder error (take)"},
    {0x10004, "Encoder error (supply)"},
    {0x10005, "ADC error"},
    {0x10006, "Encoder error (film) (06)"},
    {0x10007, "Heater thermistor error (07)"},
    {0x10008, "FPGA error (08)"},
    {0x10009, "Burn FPGA error (09)"},
    {0x1000A, "Burn LCD error (0A)"},
    {0x1000B, "Printer error (0B)"},
    {0x1000C, "Printer error (0C)"},
    {0x1000D, "Printer error (0D)"},
    {0x1000E, "Printer error (0E)"},
    {0x1000F, "Printer error (0F)"},
    {0x10010, "Card jam (10)"},
    {0x10011, "Card jam (11)"},
    {0x10012, "Card jam (12)"},
    {0x10013, "Card jam (13)"},
    {0x10014, "Card jam (14)"},
    {0x10015, "Card jam (15)"},
    {0x10016, "Card jam (16)"},
    {0x10017, "Card jam (17)"},
    {0x10018, "Card jam (18)"},
    {0x10019, "Card jam (19)"},
    {0x1001A, "Card jam (1A)"},
    {0x1001B, "Card jam (1B)"},
    {0x1001C, "Card jam (1C)"},
    {0x1001D, "Card jam (1D)"},
    {0x1001E, "Card jam (1E)"},
    {0x1001F, "Card jam (1F)"},
    {0x10021, "Cover open"},
    {0x10022, "Rejectbox open"},
    {0x10023, "Rejectbox full"},
    {0x10024, "Flat cover open (24)"},
    {0x10025, "Printer error (25)"},
    {0x10026, "Printer error (26)"},
    {0x10027, "Printer error (27)"},
    {0x10028, "Printer error (28)"},
    {0x10029, "Printer error (29)"},
    {0x1002A, "Printer error (2A)"},
    {0x1002B, "Printer error (2B)"},
    {0x1002C, "Printer error (2C)"},
    {0x1002D, "Printer error (2D)"},
    {0x1002E, "Printer error (2E)"},
    {0x1002F, "Printer error (2F)"},
    {0x10031, "TPH cam error"},
    {0x10032, "ADF cam error"},
    {0x10033, "Flipper error"},
    {0x10034, "Heater cam error (34)"},
    {0x10035, "Flat cam error (35)"},
    {0x10036, "Printer error (36)"},
    {0x10037, "Printer error (37)"},
    {0x10038, "Printer error (38)"},
    {0x10039, "Printer error (39)"},
    {0x1003A, "Printer error (3A)"},
    {0x1003B, "Printer error (3B)"},
    {0x1003C, "Printer error (3C)"},
    {0x1003D, "Printer error (3D)"},
    {0x1003E, "Printer error (3E)"},
    {0x1003F, "Printer error (3F)"},
    {0x10041, "Ribbon out (41)"},
    {0x10042, "Ribbon error (42)"},
    {0x10043, "Ribbon missing (43)"},
    {0x10044, "Ribbon unsupport (44)"},
    {0x10045, "Ribbon missing (45)"},
    {0x10046, "Ribbon out (46)"},
    {0x10047, "Ribbon mismatch (47)"},
    {0x10048, "Ribbon error (48)"},
    {0x10049, "Ribbon error (49)"},
    {0x1004A, "Ribbon installation error (4A)"},
    {0x1004B, "Ribbon error (4B)"},
    {0x1004C, "Ribbon error (4C)"},
    {0x1004D, "Ribbon error (4D)"},
    {0x1004E, "Ribbon error (4E)"},
    {0x1004F, "Ribbon error (4F)"},
    {0x10051, "Card feed error (51)"},
    {0x10052, "Card feed error (52)"},
    {0x10053, "Card feed error (53)"},
    {0x10054, "Card feed error (54)"},
    {0x10055, "Card feed error (55)"},
    {0x10056, "Card feed error (56)"},
    {0x10057, "Card feed error (57)"},
    {0x10058, "Card feed error (58)"},
    {0x10059, "Card feed error (59)"},
    {0x1005A, "Card feed error (5A)"},
    {0x1005B, "Card feed error (5B)"},
    {0x1005C, "Card feed error (5C)"},
    {0x1005D, "Card feed error (5D)"},
    {0x1005E, "Card eject error (5E)"},
    {0x1005F, "Card out (5F)"},
    {0x10061, "Auth. error (61)"},
    {0x10062, "Auth. error (62)"},
    {0x10063, "Auth. error (63)"},
    {0x10064, "Auth. error (64)"},
    {0x10065, "Auth. error (65)"},
    {0x10066, "Auth. error (66)"},
    {0x10067, "Auth. error (67)"},
    {0x10068, "Auth. error (68)"},
    {0x10069, "Auth. error (69)"},
    {0x1006A, "Auth. error (6A)"},
    {0x1006B, "Auth. error (6B)"},
    {0x1006C, "Auth. error (6C)"},
    {0x1006D, "Auth. error (6D)"},
    {0x1006E, "Auth. error (6E)"},
    {0x1006F, "Auth. error (6F)"},
    {0x10071, "Film out (71)"},
    {0x10072, "Film error (72)"},
    {0x10073, "Film missing (73)"},
    {0x10074, "Film unsupport (74)"},
    {0x10075, "Film missing (75)"},
    {0x10076, "Film out (76)"},
    {0x10077, "Film error (77)"},
    {0x10078, "Film error (78)"},
    {0x10079, "Film unsupport (79)"},
    {0x1007A, "Film installation error (7A)"},
    {0x1007B, "Film error (7B)"},
    {0x1007C, "Film error (7C)"},
    {0x1007D, "Film error (7D)"},
    {0x1007E, "Film error (7E)"},
    {0x1007F, "Film error (7F)"},
    {0x10081, "ADF module error (81)"},
    {0x10082, "Indent-printing error (82)"},
    {0x10091, "Card jam (91)"},
    {0x10092, "Card jam (92)"},
    {0x100A1, "The firmware command is not supported."},
    {0x100A2, "The firmware command parameter is wrong."},
    {0x100A3, "The firmware task is not created."},
    {0x100A4, "The firmware command is rejected."},
    {0x100A5, "The printer memory is full."},
    {0x100A6, "Need authentication before processing command."},
    {0x100A7, "Fail to update firmware."},
    {0x11001, "Track data is empty."},
    {0x11002, "There is wrong character in track 1."},
    {0x11003, "There is wrong character in track 2."},
    {0x11004, "There is wrong character in track 3."},
    {0x11005, "Magnetic encoding module is not attached."},
    {0x11006, "Encoding magnetic stripe fail!"},
    {0x11007, "The flipper module is not attached."},
    {0x11008, "The 600DPI feature is not enabled."},
    {0x11009, "Track 1 is empty."},
    {0x1100A, "Track 2 is empty."},
    {0x1100B, "Track 3 is empty."},
    {0x1100C, "Track 1,2 are empty."},
    {0x1100D, "Track 1,3 are empty."},
    {0x1100E, "Track 2,3 are empty."},
    {0x1100F, "Track 1,2,3 are empty."},
    {0x11011, "Ribbon is not matched setting."},
    {0x11012, "The feature of printing non-standard length card is not enabled."},
    {0x11013, "The drawing text or image is outside the scope of the card."},
    {0x11014, "There is no card in printer."},
    {0x11015, "Please take out ribbon."},
    {0x11020, "Magstripe is blank."},
    {0x11021, "Track 1 data has errors."},
    {0x11022, "Track 2 data has errors."},
    {0x11023, "Track 3 data has errors."},
    {0x11024, "Track 1,2 data has errors."},
    {0x11025, "Track 1,3 data has errors."},
    {0x11026, "Track 2,3 data has errors."},
    {0x11027, "Track 1,2,3 data has errors."},
    {0x11030, "The smart card module is not attached."},
    {0x11031, "Calibrate smart card position fail."},
    {0x11040, "The firmware file does not match the printer model."},
    {0x11041, "The current firmware version is the same as the firmware file."},
    {0x11042, "The current firmware version is newer than firmware file."},
    {0x11043, "Indent-printing module is not attached."},
    {0x12001, "System busy. (8201)"},
    {0x12002, "Invalid command. (8202)"},
    {0x12003, "Parameter error. (8203)"},
    {0x12004, "Validation failed. (8204)"},
    {0x12005, "Read-only data. (8205)"},
    {0x12006, "Card inside. (8206)"},
    {0x12007, "No card inside. (8207)"},
    {0x12008, "The pressing mechanism is not at the origin. (8208)"},
    {0x12009, "Card input or card output timeout. (8209)"},
    {0x1200A, "Ribbon cassette not locked. (820A)"},
    {0x1200B, "Ribbon cassette not detected. (820B)"},
    {0x1200C, "RFID detection failed. (820C)"},
    {0x1200D, "Ribbon tension timeout. (820D)"},
    {0x1200E, "Dial positioning error. (820E)"},
    {0x1200F, "Press down timeout. (820F)"},
    {0x12010, "RFID cardless. (8210)"},
    {0x12011, "RFID key error. (8211)"},
    {0x12012, "Failed to read and write RFID data. (8212)"},
    {0x12013, "Abnormal RFID card. (8213)"},
    {0x12014, "Abnormal down pressure. (8214)"},
    {0x12015, "Abnormal ribbon. (8215)"},
    {0x12016, "Abnormal digital disk. (8216)"},
    {0x12017, "Abnormal card entry. (8217)"},
    {0x12018, "Insufficient Ribbon. (8218)"},
    {0x120FD, "UART error. (82FD)"},
    {0x120FE, "Bootloader mode. (82FE)"},
    {0x120FF, "Not connected. (82FF)"},
    {0x20001, "Ribbon low"},
    {0x20002, "Card low 3"},
    {0x20003, "Waiting for card insertion"},
    {0x20004, "Waiting for card removal"},
    {0x20005, "Card low 2"},
    {0x20006, "Card low 1"},
    {0x20007, ""},
    {0x20008, ""},
    {0x20009, "Cleaning procedure recommended"},
    {0x2000A, "Data undentified"},
    {0x2000B, ""},
    {0x2000C, ""},
    {0x2000D, ""},
    {0x2000E, ""},
    {0x2000F, ""},
    {0x20010, ""},
    {0x20011, "Magstripe is blank"},
    {0x20012, ""},
    {0x20013, ""},
    {0x20014, "Magstripe data error"},
    {0x20015, ""},
    {0x20016, ""},
    {0x20017, ""},
    {0x20018, ""},
    {0x20019, ""},
    {0x2001A, ""},
    {0x2001B, ""},
    {0x2001C, ""},
    {0x2001D, ""},
    {0x2001E, ""},
    {0x2001F, ""},
    {0x20020, ""},
    {kStatusTextEndCode, ""},
};

// The extra one is the end row. A new row needs kStatusTextRows raised with it, since that
// constant is also the upper bound in GetStatusTextOfRow. The check covers the count only:
// ascending order and the end row's place at the bottom remain the editor's duty. Inserting a row
// also shifts the row number of every row below it.
static_assert(std::size(kStatusTexts) == kStatusTextRows + 1, "status text table size");

#ifndef _WIN32
// One row of the table that stands in for the system's messages off Windows. It is kept apart from
// the status texts because the same number can have a different wording in each: 23 is "USB signal
// abnormal." there and "Data error (cyclic redundancy check)." here.
struct SystemText {
    uint32_t code;
    const char* text;
};

// The system's own wording for the Windows error numbers the link and the exchange produce.
constexpr SystemText kSystemTexts[] = {
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {23, "Data error (cyclic redundancy check)."},
    {24, "The program issued a command but the command length is incorrect."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {50, "The request is not supported."},
    {87, "The parameter is incorrect."},
    {110, "The system cannot open the device or file specified."},
    {167, "Unable to lock a region of a file."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {996, "Overlapped I/O event is not in a signaled state."},
    {997, "Overlapped I/O operation is in progress."},
    {1111, "The I/O bus was reset."},
    {1117, "The request could not be performed because of an I/O device error."},
    {1167, "The device is not connected."},
    {1223, "The operation was canceled by the user."},
    {1911, "The object specified was not found."},
    {3012, "The printer was not found on the server."},
};
#endif

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run and nothing is
// copied. Its size is 235, the end row included; a loop over it must stop at kStatusTextEndCode or
// leave out the last element.
std::span<const StatusTextEntry> GetStatusTextTable() { return kStatusTexts; }

// Scans from the top and stops at the end row, so the scan relies on that row being present and
// not on the order of the others. Among rows with the same code the first would win.
int LookupStatusText(uint32_t code) {
    // 0 is the success result and has no row, so the answer is known without scanning the table.
    if (code == 0) return 0;
    for (int i = 0; kStatusTexts[i].code != kStatusTextEndCode; ++i) {
        // Index to row number: code 23 sits at index 0 and gives row 1, and 0x10001 at index 9
        // gives row 10.
        if (kStatusTexts[i].code == code) return i + 1;
    }
    // An unknown code ends here, and so does 0xFFFFFFFF: the loop ends on the end row before
    // comparing it, so the end row is never reported as a match.
    return 0;
}

// The row number, not the text, tells whether the code was found. Code 0x20007 has a row with an
// empty text, so the call returns 209 and empties the string, while an unknown code returns 0 and
// leaves the caller's old string in place.
int LookupStatusText(uint32_t code, std::string& text) {
    int row = LookupStatusText(code);
    // Back from the 1-based row number to the array index; without the test, row 0 would read
    // before the table.
    if (row != 0) text = kStatusTexts[row - 1].text;
    return row;
}

// The reverse step of LookupStatusText. Its "not found" value 0 may be passed straight in and
// gives nullptr, as do negative numbers and 235, the position of the end row. The pointer refers
// to a string literal, so the caller must not free it.
const char* GetStatusTextOfRow(int row) {
    return row >= 1 && row <= kStatusTextRows ? kStatusTexts[row - 1].text : nullptr;
}

#ifdef _WIN32

namespace {

// FormatMessage from the system table or a loaded module's table, without a final "\r\n".
Result FormatFromTable(DWORD source, HMODULE module, uint32_t code, std::string& text) {
    // A message that does not fit in this buffer makes FormatMessageA fail; it is not cut short.
    char buffer[512];
    // Ignoring inserts leaves placeholders such as %1 in the text as they are. This is needed
    // because no arguments are passed for them. Language 0 lets the system go through its own
    // order of languages, so the text need not be English.
    DWORD length = FormatMessageA(source | FORMAT_MESSAGE_IGNORE_INSERTS, module, code, 0, buffer,
                                  sizeof(buffer), nullptr);
    // The error has to be read at once, before another system call can replace it. The caller's
    // string has not been touched yet.
    if (length == 0) return GetLastError();
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) --length;
    // The length now excludes the line end: "Access is denied." followed by "\r\n" comes back as
    // 19 characters and is stored as 17.
    text.assign(buffer, length);
    return kOk;
}

}  // namespace

// Asks the system's table first and the Internet library's only when that fails. The string is
// written only by a successful lookup, so after a failure it still holds what the caller put
// there.
Result GetSystemErrorText(uint32_t code, std::string& text) {
    Result result = FormatFromTable(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, text);
    if (result == kOk) return kOk;
    // The Internet client library carries its own messages; load it only for this call.
    HMODULE loaded = GetModuleHandleA("wininet.dll");
    // GetModuleHandleA does not add a reference to a library that is already loaded, whereas
    // LoadLibraryA does. The two handles are kept apart so that the end of the function knows
    // whether there is a reference to give back.
    HMODULE module = loaded ? loaded : LoadLibraryA("wininet.dll");
    // Without the library the error of the first lookup is returned, not the reason the load
    // failed.
    if (!module) return result;
    result = FormatFromTable(FORMAT_MESSAGE_FROM_HMODULE, module, code, text);
    // Releases only the reference taken here; freeing a library found already loaded would drop a
    // reference that belongs to other code in the process. The text was copied into the string
    // before this, so it does not depend on the module.
    if (!loaded) FreeLibrary(module);
    return result;
}

#else

// Same contract as the Windows variant, but limited to the numbers listed in kSystemTexts and with
// fixed English wording.
Result GetSystemErrorText(uint32_t code, std::string& text) {
    // This table has no end row, unlike the status texts, so the search is bounded by the array's
    // end and a row can be added without changing a count.
    auto it = std::find_if(std::begin(kSystemTexts), std::end(kSystemTexts),
                           [code](const SystemText& row) { return row.code == code; });
    // Must come before the iterator is used, since the end position refers to no row. Code 0 also
    // ends here, as it is not listed.
    if (it == std::end(kSystemTexts)) return kErrMessageNotFound;
    text = it->text;
    return kOk;
}

#endif

}  // namespace halvex
