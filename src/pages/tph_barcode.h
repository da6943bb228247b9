#pragma once
// The print head barcode: its fields, and the checks a typed barcode must pass. The page base's
// barcode check (PageBase::CheckPrintHeadBarcode) shows the message of the first that fails.
#include <string>

namespace halvex {

// The two messages of a print head barcode that is refused: the tool's own wording, kept word
// for word, since technicians know them and the language tables translate by these exact texts.
inline constexpr const wchar_t* kTphBarcodeIncorrectText = L"Please input correct TPH barcode.";
inline constexpr const wchar_t* kTphResistanceOutOfRangeText = L"The resistance of TPH is out of SPEC.";

// The print head barcode split into its fields (no message, no state): the serial, the
// resistance digits and the resistance window the barcode's form accepts.
struct TphBarcode {
    std::wstring serial;
    std::wstring digits;
    int low = 0, high = 0;
};
TphBarcode SplitTphBarcode(const std::wstring& text);
// The message key of the first check the barcode fails, or nullptr when it passes; resistance
// gets the value when it passes.
const wchar_t* TphBarcodeFault(const TphBarcode& barcode, int* resistance);
// Whether text is a print head code as a renewal stores it: a well-formed serial, a hyphen
// and the resistance digits (a barcode's checks, without the maker's resistance window).
bool TphCodeWellFormed(const std::wstring& text);

}  // namespace halvex
