// The print head barcode: the serial, the resistance digits and the window the head's maker
// accepts, in the three forms a barcode comes in.
#include "pages/tph_barcode.h"

#include <cwctype>

#include "pages/page_base.h"

namespace halvex {

namespace {

constexpr size_t kBarcodeMaxChars = 31;

struct Window {
    const wchar_t* maker;
    // Both ends belong to the window.
    int low, high;
};
constexpr Window kMakerWindows[] = {{L"NCK", 3150, 3850}, {L"SED", 2700, 3300}, {L"KCL", 2700, 3300}};
// Used for the slash form and for a maker that is not in the table.
constexpr Window kDefaultWindow = {L"", 2400, 3600};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The run of digits that ends text, when an "R" that is not the first character stands just
// before it.
std::wstring TrailingResistance(const std::wstring& text) {
    // After the loop start is the index of the first trailing digit. For "NCK 12-34567 R3200" the
    // result is "3200"; for "R3200" start is 1 and the result is empty.
    size_t start = text.size();
    while (start > 0 && IsDigit(text[start - 1])) --start;
    if (start < 2 || text[start - 1] != L'R') return {};
    return text.substr(start);
}

// Two lengths are allowed, such as "1X-23456" with 8 characters and "1X-23456-7890" with 13. Only
// the second character may be X, Y or Z instead of a digit.
bool SerialWellFormed(const std::wstring& serial) {
    if (serial.size() != 8 && serial.size() != 13) return false;
    for (size_t i = 0; i < serial.size(); ++i) {
        wchar_t c = serial[i];
        bool ok = i == 1                          ? IsDigit(c) || c == L'X' || c == L'Y' || c == L'Z'
                  : i == 2                        ? c == L'-'
                  : i == 8 && serial.size() == 13 ? c == L'-'
                                                  : IsDigit(c);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Only splits; TphBarcodeFault judges the parts. A slash is looked for before a space, so a text
// with both is taken as the slash form.
TphBarcode SplitTphBarcode(const std::wstring& text) {
    TphBarcode barcode;
    size_t slash = text.find(L'/');
    // "12-34567/3000" gives the serial "12-34567", the digits "3000" and the default window. A
    // second slash ends the digits, and what follows it is dropped.
    if (slash != std::wstring::npos) {
        barcode.serial = text.substr(0, slash);
        size_t end = text.find(L'/', slash + 1);
        barcode.digits = text.substr(slash + 1, end == std::wstring::npos ? std::wstring::npos : end - slash - 1);
        barcode.low = kDefaultWindow.low;
        barcode.high = kDefaultWindow.high;
        return barcode;
    }
    size_t space = text.find(L' ');
    if (space != std::wstring::npos) {
        std::wstring maker = text.substr(0, space);
        Window window = kDefaultWindow;
        // The maker must match exactly, case included. "NCK 12-34567 R3200" gets 3150 to 3850, so
        // its 3200 is accepted.
        for (const Window& w : kMakerWindows)
            if (maker == w.maker) window = w;
        barcode.low = window.low;
        barcode.high = window.high;
        size_t end = text.find(L' ', space + 1);
        barcode.serial = text.substr(space + 1, end == std::wstring::npos ? std::wstring::npos : end - space - 1);
    }
    // Taken from the end of the whole text, so in the space form the digits need not follow the
    // serial directly.
    barcode.digits = TrailingResistance(text);
    return barcode;
}

// Returns null when the barcode is accepted, and only then sets *resistance, which may be null.
// Empty digits count as 0, which is below the default window and each maker's.
const wchar_t* TphBarcodeFault(const TphBarcode& barcode, int* resistance) {
    if (!SerialWellFormed(barcode.serial)) return kTphBarcodeIncorrectText;
    long long value = 0;
    for (wchar_t c : barcode.digits) {
        if (!IsDigit(c)) return kTphBarcodeIncorrectText;
        // Growth stops at 1000000000, so value has at most ten digits and a long run of them
        // cannot overflow it.
        if (value < 1000000000) value = value * 10 + (c - L'0');  // beyond any window anyway
    }
    // A resistance outside the window of the barcode's form is refused.
    if (value < barcode.low || value > barcode.high) return kTphResistanceOutOfRangeText;
    if (resistance) *resistance = static_cast<int>(value);
    return nullptr;
}

// Tests the joined form that CheckPrintHeadBarcode stores, serial, hyphen, digits; the resistance
// window is not checked here.
bool TphCodeWellFormed(const std::wstring& text) {
    // The last hyphen, because the serial has one or two of its own: "12-34567-3000" splits into
    // "12-34567" and "3000".
    const size_t hyphen = text.rfind(L'-');
    if (hyphen == std::wstring::npos || text.size() > kBarcodeMaxChars) return false;
    const std::wstring digits = text.substr(hyphen + 1);
    if (digits.empty()) return false;
    for (wchar_t c : digits)
        if (!IsDigit(c)) return false;
    return SerialWellFormed(text.substr(0, hyphen));
}

bool PageBase::CheckPrintHeadBarcode(const std::wstring& input, int fieldId) {
    // Characters past the 31st are dropped before any check.
    std::wstring text = input.substr(0, kBarcodeMaxChars);
    if (text.empty()) {
        ShowMessage(L"Please input TPH serial number.", L"Error", MsgButtons::kOk, MsgIcon::kError);
        m_ui.FocusField(fieldId, false);
        return false;
    }
    // Kept even when the check below fails, whereas the code and the resistance change only on
    // success.
    m_strBarcodeInput = text;
    TphBarcode barcode = SplitTphBarcode(text);
    int resistance = 0;
    if (const wchar_t* fault = TphBarcodeFault(barcode, &resistance)) {
        ShowMessage(fault, L"Error", MsgButtons::kOk, MsgIcon::kError);
        m_ui.FocusField(fieldId, true);
        return false;
    }
    m_szTphCode = barcode.serial + L"-" + barcode.digits;
    m_nTphResistance = resistance;
    return true;
}

}  // namespace halvex
