// The print head barcode check: any text split into serial, resistance digits and window,
// then judged. Whatever the text, the parts come from it, and a barcode that passes has a
// well-formed serial and a resistance inside its window that its digits spell.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "pages/tph_barcode.h"

namespace {

// Bit 0 of the first byte: characters of two bytes each (any UTF-16 unit), else one byte each.
// Bit 1: cut to the 31 characters the page reads.
std::wstring TextOf(halvex::fuzz::Input& input, bool wide) {
    std::wstring out;
    while (!input.Empty()) {
        unsigned c = input.Byte();
        if (wide) c |= unsigned(input.Byte()) << 8;
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

void Check(bool holds) {
    if (!holds) std::abort();
}

bool IsPart(const std::wstring& part, const std::wstring& text) {
    return part.empty() || text.find(part) != std::wstring::npos;
}

bool AllDigits(const std::wstring& s) {
    for (wchar_t c : s)
        if (c < L'0' || c > L'9') return false;
    return !s.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvex;
    fuzz::Input input(data, size);
    const uint8_t mode = input.Byte();
    std::wstring text = TextOf(input, mode & 1);
    if (mode & 2) text = text.substr(0, 31);

    const TphBarcode barcode = SplitTphBarcode(text);
    Check(IsPart(barcode.serial, text));
    Check(IsPart(barcode.digits, text));
    Check(barcode.low <= barcode.high);

    int resistance = -1;
    const wchar_t* fault = TphBarcodeFault(barcode, &resistance);
    if (fault) {
        Check(resistance == -1);  // untouched on failure
        return 0;
    }
    Check(barcode.serial.size() == 8 || barcode.serial.size() == 13);
    Check(barcode.serial[2] == L'-');
    Check(AllDigits(barcode.digits));
    Check(resistance >= barcode.low && resistance <= barcode.high);
    // The digits spell the resistance (leading zeros allowed).
    Check(std::wcstol(barcode.digits.c_str(), nullptr, 10) == resistance);
    return 0;
}
