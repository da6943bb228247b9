#pragma once
// Texts from the language tables that hold numbers or names ("Please put %d Hi-Co cards.").
// A translated text is never a printf format: a translator's "%s" or "%n" must not read an
// argument that was never passed, so the placeholders are filled by hand.
#include <initializer_list>
#include <string>

namespace halvex {

// text with each "%d", "%u", "%s" or "%ls" replaced by the next of values, in order, and "%%"
// by "%". A placeholder past the last value, and any other "%" sequence, stays as it is.
std::wstring FillTemplate(const std::wstring& text, std::initializer_list<std::wstring> values);

// A number as a template value.
inline std::wstring TemplateNumber(long long value) { return std::to_wstring(value); }

}  // namespace halvex
