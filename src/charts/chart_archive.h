#pragma once
// Chart images come out of zip archives held in memory. An archive is outside input: whatever
// is wrong with it (missing, truncated, corrupt, wrong entry or size) ends in kErrFileNotFound.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/errors.h"

namespace halvex {

// Extracts the entry entryName (found ignoring case) of the zip archive held in zip into out.
// The entry must hold exactly expectedSize bytes (more than none) and pass its CRC check.
// Returns kOk, or kErrFileNotFound with out emptied.
Result ExtractChart(std::span<const uint8_t> zip, const char* entryName, size_t expectedSize,
                    std::vector<uint8_t>& out);

// The same for the archive carried as "ZIP_FILE" resource resourceId.
Result LoadChartImage(int resourceId, const char* entryName, size_t expectedSize, std::vector<uint8_t>& out);

}  // namespace halvex
