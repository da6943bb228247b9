#pragma once
// Reading a JSON document a person wrote against the keys and types its reader knows. Every
// key is checked, and a mistake is reported by its place in the document ("ribbon.remaining")
// and what was expected there, never by what a conversion inside said.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace halvex {

// A mistake in the document; what() is the message, naming the place.
class JsonFieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One value of the document and its place in it ("" for the whole document).
class JsonField {
public:
    JsonField(const nlohmann::json& value, std::string place) : m_value(value), m_place(std::move(place)) {}

    const nlohmann::json& Value() const { return m_value; }
    const std::string& Place() const { return m_place; }

    // The value as the type the reader expects. Anything else throws a JsonFieldError that
    // names the place, the expected type and what was there instead.
    // A whole number from low to high: a JSON number without a fraction, or text in decimal
    // or in hexadecimal after "0x" ("130", "0x82"). The message names the range.
    int64_t Whole(int64_t low, int64_t high) const { return Whole(low, high, true); }
    // The same within the range of T, which the message names only to a whole number beyond it.
    template <class T>
    T Whole() const {
        static_assert(sizeof(T) < sizeof(int64_t) || std::numeric_limits<T>::is_signed);
        return static_cast<T>(Whole(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), false));
    }
    double Real(double low, double high) const;  // a JSON number from low to high
    bool Flag() const;                           // true or false
    std::string Text() const;
    // Which of choices the text is; a text that is none of them is refused with the choices
    // listed, the one it resembles first.
    size_t Choice(const std::vector<std::string_view>& choices) const;
    std::vector<JsonField> Items() const;  // the values of a list
    // The members of an object, in the document's order of keys. No key is checked here.
    std::vector<std::pair<std::string, JsonField>> Members() const;
    // The members of an object whose keys are all among known; any other key is refused by
    // its place, with the known key it resembles or else the known keys.
    std::vector<std::pair<std::string, JsonField>> KnownMembers(const std::vector<std::string_view>& known) const;

    // Throws a JsonFieldError "<place>: <problem>".
    [[noreturn]] void Fail(const std::string& problem) const;
    // Throws a JsonFieldError "<place> must be <what>, not <the value>".
    [[noreturn]] void Expected(const std::string& what) const;

private:
    int64_t Whole(int64_t low, int64_t high, bool namesRange) const;
    std::string PlaceOf(const std::string& key) const;

    const nlohmann::json& m_value;
    std::string m_place;
};

// A key a reader knows, and what it does with the key's value.
template <class Target>
struct JsonKey {
    const char* name;
    void (*read)(const JsonField& value, Target& target);
};

// Reads the object in field into target: every key must be one of keys (see KnownMembers);
// the keys present are read in the order of keys, whatever their order in the document.
template <class Target>
void ReadJsonObject(const JsonField& field, std::span<const JsonKey<Target>> keys, Target& target) {
    std::vector<std::string_view> names;
    for (const JsonKey<Target>& key : keys) names.push_back(key.name);
    const auto members = field.KnownMembers(names);
    for (const JsonKey<Target>& key : keys)
        for (const auto& [name, value] : members)
            if (name == key.name) key.read(value, target);
}

template <class Target, size_t N>
void ReadJsonObject(const JsonField& field, const JsonKey<Target> (&keys)[N], Target& target) {
    ReadJsonObject(field, std::span<const JsonKey<Target>>(keys), target);
}

// A short, printable description of a value for a message: text quoted and cut, a number
// as written, "a list" or "an object" for the containers (never their content).
std::string DescribeJsonValue(const nlohmann::json& value);

}  // namespace halvex
