/*
 * Answers questions about printer models from one constant table, whose index is the model number,
 * and from short lists of numbers. Record and name lookups check the number first; searches by USB
 * id or by name walk the rows in order and give -1 when nothing fits. The predicates compare
 * numbers and do not read the table, so a new row takes part in none of them until its number is
 * added there. They answer false for -1.
 */
#include "models/models.h"

#include <algorithm>
#include <array>
#include <cwctype>

namespace halvex {
namespace {

// One row per model number, then the terminator row; lookups stop before the terminator.
constexpr std::array<ModelRecord, kModelRows + 1> kModelTable = {{
    {0, 0xE4A7FF53, 672, 1012, 0, 0x00, L"Halvex MB"},
    {1, 0xE4A70003, 672, 1012, 0, 0x00, L"Halvex Q51"},
    {2, 0xE4A70201, 672, 1012, 0, 0x02, L"Halvex Q51R"},
    {3, 0xE4A70002, 672, 1012, 1, 0x00, L"Halvex Q53"},
    {4, 0xE4A70001, 672, 1012, 2, 0x01, L"Halvex Q56"},
    {5, 0xE4A70101, 672, 1012, 6, 0x01, L"Halvex Q56K"},
    {6, 0xE4A70102, 672, 1012, 0, 0x01, L"Halvex Q56M"},
    {7, 0xE4A70104, 672, 1012, 1, 0x00, L"Halvex Q53J"},
    {8, 0xE4A70103, 672, 1012, 2, 0x01, L"Halvex Q56J"},
    {9, 0xE4A70004, 672, 1012, 2, 0x11, L"Halvex V17"},
    {10, 0xE4A70202, 672, 1012, 2, 0x02, L"Halvex Q56R"},
    {11, 0xE4A71002, 672, 1012, 1, 0x00, L"Carvix NB19"},
    {12, 0xE4A72002, 672, 1012, 1, 0x00, L"Brimvale PVM27"},
    {13, 0xE4A72001, 672, 1012, 2, 0x01, L"Brimvale PVM64"},
    {14, 0xE4A73002, 672, 1012, 1, 0x00, L"Lumora G7"},
    {15, 0xE4A74004, 672, 1012, 2, 0x11, L"Ostrel-R-V17"},
    {16, 0xE4A70301, 768, 1030, 3, 0x05, L"Halvex G150"},
    {17, 0xE4A70302, 1536, 2060, 3, 0x0D, L"Halvex G250"},
    {18, 0xE4A70401, 1536, 2060, 3, 0x0D, L"Halvex G250K"},
    {19, 0xE4A70402, 1536, 2060, 0, 0x0D, L"Halvex G250M"},
    {20, 0xE4A70005, 672, 1012, 2, 0x11, L"Halvex V17"},
    {21, 0xE4A72302, 1536, 2060, 3, 0x0D, L"Brimvale PVM73"},
    {22, 0xE4A75002, 672, 1012, 1, 0x00, L"Zentil J48E"},
    {23, 0xE4A74302, 1536, 2060, 3, 0x0D, L"Ostrel KV82"},
    {24, 0xE4A74002, 672, 1012, 1, 0x00, L"Ostrel KL41"},
    {25, 0xE4A77002, 672, 1012, 1, 0x00, L"Tesmar ZQ-39S"},
    {26, 0xE4A78302, 1536, 2060, 3, 0x0D, L"Kavor F26"},
    {27, 0xE4A78002, 672, 1012, 1, 0x00, L"Kavor F13"},
    {28, 0xE4A74001, 672, 1012, 2, 0x01, L"Ostrel KL41D"},
    {29, 0xE4A72106, 672, 1012, 4, 0x00, L"Brimvale PVM27K"},
    {30, 0xE4A70106, 672, 1012, 4, 0x00, L"Halvex Q51K"},
    {31, 0xE4A74042, 672, 1012, 1, 0x00, L"Ostrel KL41N-A"},
    {32, 0xE4A70082, 672, 1012, 1, 0x00, L"Halvex Q53N-B"},
    {33, 0xE4A74082, 672, 1012, 1, 0x00, L"Ostrel KL41N-B"},
    {34, 0xE4A72082, 672, 1012, 1, 0x00, L"Brimvale PVM27N-B"},
    {35, 0xE4A79002, 672, 1012, 1, 0x00, L"Pexwin TY46"},
    {36, 0xE4A79082, 672, 1012, 1, 0x00, L"Pexwin TY46N-B"},
    {37, 0xE4A74041, 672, 1012, 2, 0x01, L"Ostrel KL41(D)"},
    {38, 0xE4A72101, 672, 1012, 5, 0x01, L"Brimvale PVM64K"},
    {39, 0xE4A7A082, 672, 1012, 1, 0x00, L"Orlund WF34M-B"},
    {40, 0xE4A77302, 1536, 2060, 3, 0x0D, L"Tesmar ZQ-T12"},
    {41, 0xE4A70006, 672, 1012, 0, 0x10, L"Halvex Q58"},
    {42, 0xE4A70007, 672, 1012, 1, 0x10, L"Halvex Q59"},
    {43, 0xE4A70008, 672, 1012, 2, 0x11, L"Halvex Q61"},
    {44, 0xE4A70602, 672, 1012, 1, 0x00, L"Halvex Q53A"},
    {45, 0xE4A70642, 672, 1012, 1, 0x00, L"Halvex Q53E"},
    {46, 0xE4A70601, 672, 1012, 6, 0x01, L"Halvex Q56A"},
    {47, 0xE4A70641, 672, 1012, 7, 0x01, L"Halvex Q56C"},
    {48, 0xE4A70681, 672, 1012, 6, 0x01, L"Halvex Q56E"},
    {49, 0xE4A706C1, 672, 1012, 7, 0x01, L"Halvex Q56G"},
    {50, 0xE4A74641, 672, 1012, 7, 0x01, L"Ostrel KL41C"},
    {51, 0xE4A70622, 672, 1012, 1, 0x00, L"Halvex Q53I"},
    {52, 0xE4A70621, 672, 1012, 6, 0x01, L"Halvex Q56I"},
    {53, 0xE4A70661, 672, 1012, 7, 0x01, L"Halvex Q56L"},
    {-1, 0xFFFFFFFF, 672, 1012, 0, 0x00, L"null"},
}};

// Guards the table index. kModelRows itself fails, since that index holds the terminator.
bool IsModelRow(int number) { return number >= 0 && number < kModelRows; }

template <size_t N>
bool IsOneOf(int number, const int (&list)[N]) {
    return std::find(std::begin(list), std::end(list), number) != std::end(list);
}

// Compares an ASCII query with a wide display name, ignoring case.
bool SameNameIgnoringCase(std::string_view query, std::wstring_view name) {
    if (query.size() != name.size()) return false;
    for (size_t i = 0; i < query.size(); ++i) {
        // A plain char may be signed; going through unsigned char keeps bytes from 0x80 up from
        // turning into negative values before they are widened.
        wchar_t q = static_cast<unsigned char>(query[i]);
        if (std::towlower(q) != std::towlower(name[i])) return false;
    }
    return true;
}

// The display name without its brand word: "Halvex G250" -> "G250"; names without a space have none.
std::wstring_view ShortName(std::wstring_view name) {
    // Cuts at the first space only, so anything after it, further spaces included, belongs to the
    // short name.
    size_t space = name.find(L' ');
    return space == std::wstring_view::npos ? std::wstring_view{} : name.substr(space + 1);
}

}  // namespace

const ModelRecord& GetModelRecord(int number) {
    // The caller gets a valid reference for any number, and it lasts as long as the program. An
    // unknown number shows as number -1 and the name "null".
    return IsModelRow(number) ? kModelTable[number] : kModelTable[kModelRows];
}

int FindModelByUsbId(uint32_t usbId) {
    // Stopping before the terminator keeps the id 0xFFFFFFFF from matching it. 0xE4A70302 is found
    // in row 17.
    for (int i = 0; i < kModelRows; ++i) {
        if (kModelTable[i].usbId == usbId) return kModelTable[i].number;
    }
    return model::kUnlisted;
}

bool IsRetransferModel(int number) {
    // The same rows carry feature bit 0x04 in the table, so a change there needs one here too.
    // Type class 3 would not do as a test: row 19 is in this list but has class 0.
    static constexpr int kList[] = {16, 17, 18, 19, 21, 23, 26, 40};
    return IsOneOf(number, kList);
}

bool Is600DpiModel(int number) {
    // These are the rows with feature bit 0x08, 1536 dots per line and 2060 lines per card. Row 16
    // is a retransfer model with 768 dots and stays out.
    static constexpr int kList[] = {17, 18, 19, 21, 23, 26, 40};
    return IsOneOf(number, kList);
}

const wchar_t* GetModelDisplayName(int number) {
    // Unlike GetModelRecord, an unknown number gives no text at all, so callers must check for
    // nullptr before using the name.
    return IsModelRow(number) ? kModelTable[number].displayName : nullptr;
}

int FindModelByName(std::string_view name) {
    // Needed because row 15, "Ostrel-R-V17", has no space and thus an empty short name, which an
    // empty query would match in the second loop.
    if (name.empty()) return model::kUnlisted;
    for (int i = 0; i < kModelRows; ++i) {
        // The index can be returned as the model number because each row's number equals its
        // index. "Halvex V17" stands in rows 9 and 20, and this search gives 9; only the USB id
        // leads to 20.
        if (SameNameIgnoringCase(name, kModelTable[i].displayName)) return i;
    }
    for (int i = 0; i < kModelRows; ++i) {
        // Runs only after no full name matched. "g250" gives 17 here, while row 15 can be found by
        // its full name alone.
        if (SameNameIgnoringCase(name, ShortName(kModelTable[i].displayName))) return i;
    }
    return model::kUnlisted;
}

namespace model {

// The same two rows, 2 and 10, carry feature bit 0x02 in the table.
bool IsRewriteCardModel(int number) { return number == kQ51R || number == kQ56R; }

bool UsesShortColourPanels(int number) { return number == kQ53J || number == kQ56J; }

// Row 15, "Ostrel-R-V17", is not included, although its sizes, type class and feature bits equal
// those of row 9.
bool NeedsChartPrintPrelude(int number) { return number == kV17 || number == kV17Second; }

bool IsSingleCardMagModel(int number) {
    // No table column singles these out: rows 1 and 6 share sizes and type class with the generic
    // row 0, which answers false.
    static constexpr int kList[] = {kQ51, kQ51R, kQ56M};
    return IsOneOf(number, kList);
}

// Holds for row 31 alone; its neighbour KL41N-B, row 33, answers false.
bool HasInvertedCardSensor(int number) { return number == kOstrelKL41NA; }

bool UsesAdfFlagBits0And2(int number) {
    // All ten have type class 1, but the class is not enough: row 3, Q53, has it too and answers
    // false. A new model of that class has to be added by number if it needs these bits.
    static constexpr int kList[] = {kOstrelKL41NA, kQ53NB,        kOstrelKL41NB, kBrimvalePVM27NB,
                                    kPexwinTY46NB, kOrlundWF34MB, kQ59,          kQ53A,
                                    kQ53E,         kQ53I};
    return IsOneOf(number, kList);
}

}  // namespace model
}  // namespace halvex
