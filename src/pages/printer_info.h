#pragma once
// The Printer Information page's read: opens the printer, reads status, identity texts,
// ribbon, film, counters, print positions and head voltage, closes, and fills the 21 rows.
#include <array>
#include <string>

#include "pages/page_base.h"

namespace halvex {

constexpr int kInfoRows = 21;
constexpr int kInfoListId = 1002;

// The English row labels in their order; the page translates them.
extern const std::array<const wchar_t*, kInfoRows> kInfoRowLabels;

struct PrinterInfoResult {
    Result openResult = kOk;
    bool read = false;  // false when the printer was not connected (rows unchanged)
    // The first command of the read that failed (0: every one answered). The rows still show
    // what the readers give for a failed command; the command line reports this.
    Result readResult = kOk;
    int model = 0;
    std::array<std::wstring, kInfoRows> values;
};

class PrinterInfoPage : public PageBase {
public:
    using PageBase::PageBase;
    // Reads the printer; on success writes the values into column 1 of the list. "Printer is
    // not connected!" leaves the rows as they were. The page reads any printer; the command
    // line may name one by its serial number.
    PrinterInfoResult ReadPrinter(const wchar_t* serialNumber = nullptr);

    // Texts of a read, exposed for the front ends that print them.
    static std::wstring RibbonCountText(int32_t count);
};

}  // namespace halvex
