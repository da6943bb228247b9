#pragma once
// An outcome's values as JSON and back: numbers, flags, texts (UTF-8), lists and records
// (objects). The command line prints them this way and the history keeps them this way.
#include <nlohmann/json.hpp>

#include "pages/page_outcome.h"

namespace halvex {

nlohmann::json OutcomeValueJson(const OutcomeValue& value);
// A JSON value as an outcome value; an object keeps its keys in the order JSON gives them.
OutcomeValue OutcomeValueFromJson(const nlohmann::json& json);

}  // namespace halvex
