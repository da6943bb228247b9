/*
 * Looks up one INI value, asking the system reader first and parsing the file here only when that
 * reader gives no answer. The parsing path reads the whole file, decodes it to wide text and scans
 * it line by line through views into that text; the value found is copied out at the end. Nothing
 * is cached, so a later call opens and parses the file afresh. An unreadable or oversized file, a
 * missing section and a missing key end alike in the caller's default.
 */
#include "localization/ini_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "localization/text_decode.h"
#include "platform/ini_system.h"

namespace halvex {
namespace {

// Files larger than this are not INI files this tool reads; they read as missing.
constexpr std::streamsize kMaxFileBytes = 16 * 1024 * 1024;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Folds A to Z only, so the result does not depend on the locale; letters beyond ASCII must match
// exactly.
wchar_t FoldCase(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

std::wstring_view Unquote(std::wstring_view value) {
    // The length check keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::optional<std::wstring> ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes;
    char chunk[4096];
    // The last read usually comes up short and fails, yet gcount still tells how many bytes
    // arrived: a 5000-byte file gives 4096, then 904, then 0.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (static_cast<std::streamsize>(bytes.size()) > kMaxFileBytes) return std::nullopt;
    }
    return DecodeTextBytes(bytes);
}

// The section name of a header line "[name]", or nothing for any other line.
std::optional<std::wstring_view> SectionHeader(std::wstring_view line) {
    if (line.empty() || line.front() != L'[') return std::nullopt;
    line.remove_prefix(1);
    const size_t close = line.find(L']');
    return Trim(line.substr(0, close));
}

std::optional<std::wstring> FindValue(std::wstring_view text, std::wstring_view section, std::wstring_view key) {
    bool inSection = false, sectionSeen = false;
    while (!text.empty()) {
        const size_t end = text.find(L'\n');
        std::wstring_view line = text.substr(0, end);
        // The line is taken off the text before it is examined, so each continue below still moves
        // on.
        text.remove_prefix(end == std::wstring_view::npos ? text.size() : end + 1);
        // Trim leaves a CR alone, so it has to go first or it would stay at the end of the value.
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        line = Trim(line);
        if (auto name = SectionHeader(line)) {
            if (sectionSeen) return std::nullopt;  // only the first section of that name counts
            inSection = SameName(*name, section);
            sectionSeen = inSection;
            continue;
        }
        if (!inSection || line.empty() || line.front() == L';') continue;
        const size_t eq = line.find(L'=');
        if (eq == std::wstring_view::npos) continue;
        // Splits at the first equals sign, so a=b=c gives b=c for a. Trimming comes before
        // unquoting, which keeps blanks inside the quotes. An empty value counts as found and is
        // returned empty, not replaced by the default.
        if (SameName(Trim(line.substr(0, eq)), key)) return std::wstring(Unquote(Trim(line.substr(eq + 1))));
    }
    return std::nullopt;
}

}  // namespace

std::wstring ReadIniString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultText,
                           const std::string& path) {
    if (auto system = SystemIniString(section, key, defaultText, path)) return *system;
    if (auto text = ReadTextFile(path))
        if (auto value = FindValue(*text, Trim(section), Trim(key))) return *value;
    std::wstring_view fallback = defaultText;
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
    return std::wstring(fallback);
}

bool CanReadFile(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return false;  // opens here, but reads nothing
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

}  // namespace halvex
