#pragma once
// A small reader of zip archives held in memory, over zlib's inflate: finds an entry by name
// ignoring case and extracts it, for the builds that have no minizip (Debian carries none for
// mingw-w64). Stored and deflated entries; the archive is outside input and every field is
// checked against its bounds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/errors.h"

namespace halvex {

// Extracts entryName, which must hold exactly expectedSize bytes (more than none) and pass its
// CRC check, into out. Returns kOk, or kErrFileNotFound with out emptied. The archive must end
// with its end-of-central-directory record and comment.
Result ReadZipEntry(std::span<const uint8_t> zip, const char* entryName, size_t expectedSize,
                    std::vector<uint8_t>& out);

}  // namespace halvex
