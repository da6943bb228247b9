#pragma once
// Option values both front ends understand the same way.
#include <cstdint>
#include <optional>
#include <string>

#include "localization/language_choice.h"

namespace halvex {

// The language of --lang ("en", "zh-CN", "zh-TW", any case); for an empty text the stored
// language choice (the desktop program's), else the detected one; nothing for an unknown name.
std::optional<LanguageId> LanguageFromOption(const std::string& lang);

// A --pid text as a product ID ("0x0302" or "0302"); nothing when it is not 1 to 4 hex digits.
std::optional<uint16_t> ParseProductId(const std::string& text);

// The folder of the link and service logs: the --log-dir value, or the per-user state folder.
// The folder is created when missing, and its link logs are pruned to the last 30 days and
// 100 MB (PruneLinkLogs).
std::string PrepareLogFolder(const std::string& option);

}  // namespace halvex
