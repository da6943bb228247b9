/*
 * Builds the ending of link log names, recognises names with that ending, and prunes a folder by
 * age and total size. Pruning touches only files the name check accepts, so the name builder and
 * the check must change together.
 */
#include "platform/log_folder.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/text.h"

namespace halvex {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMark = "_USB_";
// "_USB_" and "YYYYMMDD_HH.log"
constexpr size_t kSuffixChars = 5 + 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct LinkLog {
    fs::path path;
    fs::file_time_type written;
    uintmax_t bytes;
};

std::vector<LinkLog> LinkLogsIn(const std::string& folder) {
    std::vector<LinkLog> logs;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A symbolic link is never followed nor removed: only the tool's own files go.
        std::error_code fileError;
        // is_regular_file looks through a link at its target, so the link itself needs the second
        // test.
        if (!it->is_regular_file(fileError) || it->is_symlink(fileError)) continue;
        if (!IsLinkLogFileName(it->path().filename().string())) continue;
        const fs::file_time_type written = it->last_write_time(fileError);
        // A file that vanished after it was listed has no readable time or size and is left out.
        const uintmax_t bytes = fileError ? 0 : it->file_size(fileError);
        if (!fileError) logs.push_back({it->path(), written, bytes});
    }
    return logs;
}

}  // namespace

std::string LinkLogNameSuffix(const tm& local) {
    return Format("_USB_%04d%02d%02d_%02d.log", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour);
}

// Checks the last 20 characters for shape only: "_USB_99999999_99.log" passes, although no such
// day or hour exists.
bool IsLinkLogFileName(std::string_view name) {
    if (name.size() < kSuffixChars) return false;
    const std::string_view suffix = name.substr(name.size() - kSuffixChars);
    if (suffix.substr(0, kMark.size()) != kMark || suffix.substr(kSuffixChars - 4) != ".log") return false;
    const std::string_view stamp = suffix.substr(kMark.size(), 11);  // YYYYMMDD_HH
    for (size_t i = 0; i < stamp.size(); ++i)
        if (i == 8 ? stamp[i] != '_' : !IsDigit(stamp[i])) return false;
    return true;
}

size_t PruneLinkLogs(const std::string& folder, fs::file_time_type now, const LinkLogLimits& limits) {
    std::vector<LinkLog> logs = LinkLogsIn(folder);
    std::sort(logs.begin(), logs.end(), [](const LinkLog& a, const LinkLog& b) { return a.written < b.written; });
    uintmax_t total = 0;
    for (const LinkLog& log : logs) total += log.bytes;
    size_t removed = 0;
    for (const LinkLog& log : logs) {
        // Oldest come first, so the first log within both limits ends the work. With young logs of
        // 60, 50 and 40 bytes and a limit of 100, the total of 150 drops to 90 after one removal.
        if (now - log.written <= limits.mostAge && total <= limits.mostBytes) break;
        std::error_code ec;
        if (fs::remove(log.path, ec)) ++removed;
        // A log that cannot be removed counts as gone: newer logs are not removed in its place.
        total -= log.bytes;
    }
    return removed;
}

}  // namespace halvex
