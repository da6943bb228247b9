#pragma once
// The Printer Information page's read: opens the printer, reads status, identity texts,
// ribbon, film, counters, print positions and head voltage, closes, and fills the 21 rows.
#include <array>
#include <string>

#include "pages/page_base.h"

namespace halvex {

constexpr int kInfoRows = 21;
constexpr int kInfoDialogId = 129;
constexpr int kInfoReadButtonId = 1001;
constexpr int kInfoListId = 1002;

// The English row labels in their order; the page translates them.
extern const std::array<const wchar_t*, kInfoRows> kInfoRowLabels;
// The rows, in that order.
enum InfoRow {
    kRowModel,
    kRowPsamUid,
    kRowFirmware,
    kRowStatus,
    kRowSerial,
    kRowRegion,
    kRowHeadSerial,
    kRowPrintCount,
    kRowUncleanCount,
    kRowMagCount,
    kRowContactCount,
    kRowContactlessCount,
    kRowPositions,
    kRowRibbonType,
    kRowRibbonCount,
    kRowRibbonRegion,
    kRowRibbonUid,
    kRowRibbonExt,
    kRowHeadVoltage,
    kRowFilmCount,
    kRowFilmUid,
};
static_assert(kRowFilmUid + 1 == kInfoRows);

class PrinterInfoPage : public PageBase {
public:
    using PageBase::PageBase;
    // Reads the printer of m_strSerial (empty: the first one attached) and writes the values
    // into column 1 of the list. "Printer is not connected!" leaves the rows as they were.
    // Values: "model", "name", "rows" ([{"label", "value"}], JSON only) and one text line
    // "label: value" per row. A command of the read that failed makes the result (the rows
    // still show what the readers give for it).
    PageOutcome ReadPrinter();

    // Texts of a read, exposed for the front ends that print them.
    static std::wstring RibbonCountText(int32_t count);
};

}  // namespace halvex
