/*
 * Keeps the language number in an INI-style text file that may hold other settings too. Reading
 * and writing both load the file as trimmed lines and share one search for the key's line. The
 * reader parses what follows the key; the writer replaces or inserts that single line and writes
 * all lines back. Nothing is cached, so each call works on the file as it is at that moment.
 */
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/settings.h"
#include "platform/text.h"

namespace halvex {

namespace {

constexpr char kSection[] = "[General]";
// The '=' is part of the match, so a key that merely begins with the same word is not taken for
// this one.
constexpr char kKeyPrefix[] = "Language=";

// Dropping a trailing '\r' lets a file with Windows line ends match the section name exactly; a
// line of blanks becomes empty.
std::string Trimmed(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : line.substr(start);
}

// A file that cannot be opened gives no lines: the reader then finds no value, and the writer
// starts a new file.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(Trimmed(line));
    return lines;
}

// Index of the Language line of [General], or of the line to insert it before; sets found.
size_t FindLanguageLine(const std::vector<std::string>& lines, bool& inSection, bool& found) {
    found = inSection = false;
    size_t insertAt = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i][0] == '[') {
            if (inSection) return insertAt;  // the section ended without the key
            inSection = lines[i] == kSection;
            if (inSection) insertAt = i + 1;
            continue;
        }
        if (inSection && lines[i].rfind(kKeyPrefix, 0) == 0) {
            found = true;
            return i;
        }
        // Blank lines do not move the insert position. With "[General]", "a=1", "", "[Other]" it
        // goes 1, then 2, and stays 2, so the new line lands right after "a=1".
        if (inSection && !lines[i].empty()) insertAt = i + 1;
    }
    return insertAt;
}

}  // namespace

std::string SettingsFilePath() {
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, and HOME is tried instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.config";
    else return {};
    return base + "/Halvex/HalvexFixTool.conf";
}

uint32_t ReadLanguageValue() {
    const std::vector<std::string> lines = ReadLines(SettingsFilePath());
    bool inSection = false, found = false;
    const size_t at = FindLanguageLine(lines, inSection, found);
    if (!found) return 0;
    // sizeof counts the terminating NUL, hence the minus 1: 10 - 1 skips the nine characters of
    // the prefix.
    const std::string value = lines[at].substr(sizeof kKeyPrefix - 1);
    char* end = nullptr;
    const unsigned long number = std::strtoul(value.c_str(), &end, 10);
    // The end check refuses trailing text such as "3x"; the range check matters where unsigned
    // long has 64 bits.
    if (value.empty() || *end != '\0' || number > 0xFFFFFFFFUL) return 0;
    return static_cast<uint32_t>(number);
}

bool WriteLanguageValue(uint32_t language) {
    const std::string path = SettingsFilePath();
    if (path.empty() || !MakeFolders(path.substr(0, path.rfind('/')))) return false;
    std::vector<std::string> lines = ReadLines(path);
    bool inSection = false, found = false;
    const size_t at = FindLanguageLine(lines, inSection, found);
    const std::string line = kKeyPrefix + std::to_string(language);
    if (found) {
        lines[at] = line;
    } else if (inSection || at < lines.size()) {
        // When [General] is the last section, at may equal lines.size(); inSection tells that
        // apart from a file without the section.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    } else {
        // An empty line sets the new section off from the text before it.
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.emplace_back(kSection);
        lines.push_back(line);
    }
    // Written whole to a temporary file and renamed, so a crash never leaves half a file.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const std::string& l : lines) out << l << '\n';
        // A failed write stops here, before the rename, so the old settings file stays as it was.
        if (!out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace halvex
