/*
 * Interprets the language, product ID and log folder options, reporting bad text as an empty
 * optional so that the caller words the error.
 */
#include "launch/front_end_options.h"

#include <cctype>

#include "platform/log_folder.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace halvex {

std::optional<LanguageId> LanguageFromOption(const std::string& lang) {
    // No option: the choice the desktop program stored, else the system's language.
    if (lang.empty()) return ResolveStartLanguage(static_cast<LanguageId>(ReadLanguageValue()));
    std::string lower;
    for (char c : lang) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "en") return kLanguageEnglish;
    if (lower == "zh-cn") return kLanguageChineseSimplified;
    if (lower == "zh-tw") return kLanguageChineseTraditional;
    return std::nullopt;
}

std::optional<uint16_t> ParseProductId(const std::string& text) {
    std::string digits = text;
    // "0x0302" becomes "0302". A bare "0x" is too short to be stripped, and its "x" then fails the
    // digit test.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    // Four digits at most keep the value within 0xFFFF, so neither stoul nor the cast to 16 bits
    // can overflow.
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return static_cast<uint16_t>(std::stoul(digits, nullptr, 16));
}

std::string PrepareLogFolder(const std::string& option) {
    std::string folder = option.empty() ? StateFolder() : option;
    // Created before pruning, so PruneLinkLogs gets a folder that MakeFolders has already handled.
    MakeFolders(folder);
    PruneLinkLogs(folder, std::filesystem::file_time_type::clock::now());
    return folder;
}

}  // namespace halvex
