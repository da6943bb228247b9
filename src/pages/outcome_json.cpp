/*
 * Converts outcome values to JSON and back by walking them recursively, one visitor overload per
 * kind of value in one direction and one case per JSON type in the other.
 */
#include "pages/outcome_json.h"

#include "platform/text.h"

namespace halvex {

using json = nlohmann::json;

json OutcomeValueJson(const OutcomeValue& value) {
    struct ToJson {
        json operator()(std::monostate) const { return nullptr; }
        json operator()(bool v) const { return v; }
        json operator()(int64_t v) const { return v; }
        json operator()(double v) const { return v; }
        json operator()(const std::wstring& v) const { return WideToUtf8(v); }
        json operator()(const OutcomeValue::List& list) const {
            json out = json::array();
            for (const OutcomeValue& item : list) out.push_back(OutcomeValueJson(item));
            return out;
        }
        json operator()(const OutcomeValue::Record& record) const {
            json out = json::object();
            // A key that occurs twice in the record keeps its last value. nlohmann::json sorts
            // object keys, so a record written as b, a comes back as a, b.
            for (const auto& [key, item] : record) out[key] = OutcomeValueJson(item);
            return out;
        }
    };
    return std::visit(ToJson{}, value.Get());
}

OutcomeValue OutcomeValueFromJson(const json& j) {
    switch (j.type()) {
    case json::value_t::boolean: return j.get<bool>();
    case json::value_t::number_integer: return j.get<int64_t>();
    // The parser gives non-negative whole numbers as unsigned, so a 5 written from an int64_t
    // arrives here when read back and must become int64_t again.
    case json::value_t::number_unsigned: return static_cast<int64_t>(j.get<uint64_t>());
    case json::value_t::number_float: return j.get<double>();
    case json::value_t::string: return OutcomeValue::Utf8(j.get<std::string>());
    case json::value_t::array: {
        OutcomeValue::List list;
        for (const json& item : j) list.push_back(OutcomeValueFromJson(item));
        return list;
    }
    case json::value_t::object: {
        OutcomeValue::Record record;
        for (const auto& [key, item] : j.items()) record.emplace_back(key, OutcomeValueFromJson(item));
        return record;
    }
    // Null ends here and becomes a default-constructed value.
    default: return {};
    }
}

}  // namespace halvex
