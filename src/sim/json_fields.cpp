/*
 * Reads values out of a parsed JSON document and checks type and range, throwing a JsonFieldError
 * that says where the value is and what was wanted. A JsonField pairs a value with its place;
 * Items and Members hand out child fields with the place extended, as in "a.b[2]". The typed
 * readers return on success and otherwise end in Expected, which always throws, so they need no
 * return after it. Whole numbers first pass through WholeValue, which keeps "not a number" apart
 * from "too large" for the message.
 */
#include "sim/json_fields.h"

#include <charconv>
#include <cmath>

#include "platform/closest_name.h"
#include "platform/text.h"

namespace halvex {

namespace {

using nlohmann::json;

// Keys and texts from the document appear in messages cut to this many bytes.
constexpr size_t kShownChars = 60;

// The cut is made before LogSafeText, so the limit counts bytes of the document: 60 are shown in
// full, 61 become the first 60 and "...".
std::string Shown(std::string_view text) {
    const bool cut = text.size() > kShownChars;
    return LogSafeText(text.substr(0, kShownChars)) + (cut ? "..." : "");
}

std::string Quoted(std::string_view text) { return "\"" + Shown(text) + "\""; }

std::string NameList(const std::vector<std::string_view>& names) {
    std::string out;
    for (std::string_view name : names) out += (out.empty() ? "" : ", ") + Quoted(name);
    return out;
}

// A value as a whole number: no value when it is none or one beyond 64 bits, which `whole`
// tells apart.
struct WholeValue {
    bool whole = false;  // a whole number, maybe beyond 64 bits
    std::optional<int64_t> value;
};

// The negative side reaches one further, to 2^63. Subtracting from 0 in unsigned arithmetic avoids
// negating a signed value that has no positive counterpart: magnitude 2^63 becomes the lowest
// int64_t.
WholeValue Whole64(bool negative, uint64_t magnitude) {
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (magnitude > limit) return {true, std::nullopt};
    return {true, negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude)};
}

// A text in decimal or in hexadecimal after "0x", with an optional minus sign.
WholeValue WholeFromText(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    int base = 10;
    // Needs a digit after the prefix: "-0x10" gives -16, while a bare "0x" is read as decimal,
    // stops at the x and is refused.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    // One minus was already removed, so a further sign, as in "--5", makes the text no number. A
    // leading plus isn't accepted either.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') return {};
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // Tested before the range error, because from_chars reads through all digits even on overflow.
    // So twenty nines count as a whole number beyond 64 bits, but the same with a letter at the
    // end is no number.
    if (end != digits.data() + digits.size()) return {};
    if (ec == std::errc::result_out_of_range) return {true, std::nullopt};
    if (ec != std::errc()) return {};
    return Whole64(negative, magnitude);
}

WholeValue WholeFromJson(const json& v) {
    // Must come first: is_number_integer is true for unsigned values too, and reading one above
    // 2^63 - 1 as int64_t would change it.
    if (v.is_number_unsigned()) return Whole64(false, v.get<uint64_t>());
    if (v.is_number_integer()) return {true, v.get<int64_t>()};
    if (v.is_number_float()) {
        // Only a float with no fraction has a whole value; inside the integers, a 64-bit one.
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::floor(d) != d) return {};
        // The bound lies a little below 2^63, about 9.223e18, so the cast can't overflow. 3.0
        // gives 3, 3.5 is not whole, and 1e19 counts as whole but too large.
        if (d < -9.2e18 || d > 9.2e18) return {true, std::nullopt};
        return {true, static_cast<int64_t>(d)};
    }
    if (v.is_string()) return WholeFromText(v.get_ref<const std::string&>());
    return {};
}

std::string RangeText(const char* what, const std::string& low, const std::string& high) {
    return std::string(what) + " from " + low + " to " + high;
}

}  // namespace

// Lists and objects are named only by kind, since their contents could make a message of any
// length.
std::string DescribeJsonValue(const json& value) {
    switch (value.type()) {
    case json::value_t::string: return Quoted(value.get_ref<const std::string&>());
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    case json::value_t::null: return "null";
    case json::value_t::discarded: return "nothing";
    default: return value.dump();  // a number or true/false: short, and no container
    }
}

// The document itself has an empty place, so its keys appear without a leading dot.
std::string JsonField::PlaceOf(const std::string& key) const { return m_place.empty() ? key : m_place + "." + key; }

void JsonField::Fail(const std::string& problem) const {
    throw JsonFieldError(m_place.empty() ? problem : m_place + ": " + problem);
}

// Gives messages such as "a.b must be a whole number from 1 to 5, not 9".
void JsonField::Expected(const std::string& what) const {
    throw JsonFieldError((m_place.empty() ? std::string("the document") : m_place) + " must be " + what + ", not " +
                         DescribeJsonValue(m_value));
}

int64_t JsonField::Whole(int64_t low, int64_t high, bool namesRange) const {
    const WholeValue whole = WholeFromJson(m_value);
    if (whole.value && *whole.value >= low && *whole.value <= high) return *whole.value;
    // The range is named when the caller asks for it or when the value was a whole number outside
    // it. For 0 to 255, 300 is answered with the range, but "abc" only with "a whole number"
    // unless namesRange is set.
    const bool withRange = namesRange || whole.whole;
    Expected(withRange ? RangeText("a whole number", std::to_string(low), std::to_string(high)) : "a whole number");
}

// Takes integers and floats but, unlike Whole, no numbers written as text. NaN fails both
// comparisons and is refused.
double JsonField::Real(double low, double high) const {
    if (m_value.is_number()) {
        const double value = m_value.get<double>();
        if (value >= low && value <= high) return value;
    }
    Expected(RangeText("a number", Format("%g", low), Format("%g", high)));
}

bool JsonField::Flag() const {
    if (!m_value.is_boolean()) Expected("true or false");
    return m_value.get<bool>();
}

std::string JsonField::Text() const {
    if (!m_value.is_string()) Expected("text");
    return m_value.get<std::string>();
}

// Returns the index into choices, so their order is part of the caller's contract. The match is
// exact, letter case included; a near miss only improves the message.
size_t JsonField::Choice(const std::vector<std::string_view>& choices) const {
    if (m_value.is_string()) {
        const std::string& text = m_value.get_ref<const std::string&>();
        for (size_t i = 0; i < choices.size(); ++i)
            if (text == choices[i]) return i;
        // Expected throws, so the plain list below is reached only for a value that isn't text or
        // has no close name.
        if (auto close = ClosestName(text, choices)) Expected(Quoted(*close) + " or another of " + NameList(choices));
    }
    Expected("one of " + NameList(choices));
}

std::vector<JsonField> JsonField::Items() const {
    if (!m_value.is_array()) Expected("a list");
    std::vector<JsonField> out;
    for (size_t i = 0; i < m_value.size(); ++i) out.emplace_back(m_value[i], m_place + "[" + std::to_string(i) + "]");
    return out;
}

// nlohmann::json keeps object keys sorted, so members come in key order, not in the order of the
// document.
std::vector<std::pair<std::string, JsonField>> JsonField::Members() const {
    if (!m_value.is_object()) Expected("an object ({...})");
    std::vector<std::pair<std::string, JsonField>> out;
    for (auto it = m_value.begin(); it != m_value.end(); ++it)
        out.emplace_back(it.key(), JsonField(it.value(), PlaceOf(it.key())));
    return out;
}

// Rejects the first key that isn't listed but doesn't notice missing ones; the caller checks for
// those.
std::vector<std::pair<std::string, JsonField>> JsonField::KnownMembers(
    const std::vector<std::string_view>& known) const {
    auto members = Members();
    for (const auto& [key, value] : members) {
        bool listed = false;
        for (std::string_view name : known) listed = listed || key == name;
        if (listed) continue;
        std::string message = "unknown key " + Quoted(value.Place());
        // Key and suggestion are both shown with their full place: if "name" is found close to
        // "nme" under "a", the message reads unknown key "a.nme" (did you mean "a.name"?).
        if (auto close = ClosestName(key, known)) message += " (did you mean " + Quoted(PlaceOf(*close)) + "?)";
        else
            message +=
                " (known keys" + (m_place.empty() ? std::string() : " of " + m_place) + ": " + NameList(known) + ")";
        throw JsonFieldError(message);
    }
    return members;
}

}  // namespace halvex
