/*
 * Fills placeholders in one pass from left to right. Inserted values go straight to the output and
 * are not scanned again, so a percent sign inside a value stays as it is.
 */
#include "localization/text_template.h"

namespace halvex {

namespace {

// The length of the placeholder at text[i] ("%d" 2, "%ls" 3), 0 when there is none.
size_t PlaceholderLength(const std::wstring& text, size_t i) {
    if (text.compare(i, 3, L"%ls") == 0) return 3;
    if (i + 1 >= text.size() || text[i] != L'%') return 0;
    const wchar_t kind = text[i + 1];
    return kind == L'd' || kind == L'u' || kind == L's' ? 2 : 0;
}

}  // namespace

std::wstring FillTemplate(const std::wstring& text, std::initializer_list<std::wstring> values) {
    std::wstring out;
    auto next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // Tested before the placeholders, so "%%d" gives "%d" and uses up no value.
        if (text.compare(i, 2, L"%%") == 0) {
            out += L'%';
            ++i;
            continue;
        }
        const size_t length = PlaceholderLength(text, i);
        if (length != 0 && next != values.end()) {
            out += *next++;
            // The loop's own step covers the last character.
            i += length - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace halvex
