/*
 * Keeps an outcome's named values in one vector, searched from the front, so values stay in the
 * order they were first added and the first entry wins where a key was pushed twice. Number and
 * Text build on Find.
 */
#include "pages/page_outcome.h"

#include "platform/text.h"

namespace halvex {

OutcomeValue OutcomeValue::Utf8(const std::string& text) { return OutcomeValue(Utf8ToWide(text)); }

PageOutcome& PageOutcome::Set(const std::string& key, OutcomeValue value, ValueShow show) {
    // A replaced value keeps its place and its ownLines flag.
    if (NamedValue* named = FindNamed(key)) {
        named->value = std::move(value);
        named->show = show;
    } else {
        values.push_back({key, std::move(value), show});
    }
    return *this;
}

NamedValue* PageOutcome::FindNamed(std::string_view key) {
    for (NamedValue& named : values)
        if (named.key == key) return &named;
    return nullptr;
}

const OutcomeValue* PageOutcome::Find(std::string_view key) const {
    for (const NamedValue& named : values)
        if (named.key == key) return &named.value;
    return nullptr;
}

int64_t PageOutcome::Number(std::string_view key, int64_t fallback) const {
    const OutcomeValue* value = Find(key);
    // As matches the stored type exactly: a bool or double under the key gives the fallback, not a
    // converted number.
    const int64_t* number = value ? value->As<int64_t>() : nullptr;
    return number ? *number : fallback;
}

std::wstring PageOutcome::Text(std::string_view key) const {
    const OutcomeValue* value = Find(key);
    const std::wstring* text = value ? value->As<std::wstring>() : nullptr;
    return text ? *text : std::wstring();
}

}  // namespace halvex
