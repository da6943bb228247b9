#pragma once
// The link logs in the log folder: their names, and how many of them are kept. A program
// writes one link log per hour ("<program>_USB_YYYYMMDD_HH.log"); at start the oldest are
// removed until those left are within the last 30 days and 100 MB together.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace halvex {

// What follows the program name in the name of its link log for the hour of local:
// "_USB_YYYYMMDD_HH.log".
std::string LinkLogNameSuffix(const tm& local);

// Whether a file name is a link log's: anything, then the suffix above.
bool IsLinkLogFileName(std::string_view name);

struct LinkLogLimits {
    std::filesystem::file_time_type::duration mostAge = std::chrono::hours(24 * 30);
    uintmax_t mostBytes = 100ull * 1000 * 1000;
};

// Removes link logs from folder, the oldest (by modification time) first, until every one left
// is at most limits.mostAge older than now and all together hold at most limits.mostBytes. Only
// plain files with a link log's name are touched. Returns how many were removed.
size_t PruneLinkLogs(const std::string& folder, std::filesystem::file_time_type now, const LinkLogLimits& limits = {});

}  // namespace halvex
