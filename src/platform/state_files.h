#pragma once
// Files that must outlive a run and never be found half-written: snapshots and journals are
// written whole to a temporary file beside their place, flushed to the disk and renamed over
// it; a record is appended as one whole line in one write. A failure says why (the system's
// text), and the file as it was before stays untouched.
#include <optional>
#include <string>

namespace halvex {

// Writes contents to path atomically: a temporary file in the same folder, flushed and synced,
// then renamed over path (the folder synced too where the system allows). The folder is made
// when missing. False with *error set on failure; path is then as it was.
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error);

// Appends line (a line end is added) to path in one write on a file opened for appending, then
// syncs it, so writers in several processes never interleave within a line. The folder is made
// when missing.
bool AppendLineDurably(const std::string& path, const std::string& line, std::string* error);

// Removes path and syncs its folder, so that the removal outlasts a power loss as the write did.
// True when the file is gone afterwards (also when it was never there).
bool RemoveFileDurably(const std::string& path, std::string* error);

// The whole contents of path. Nothing with *error empty when there is no such file; nothing
// with *error set when it is there but cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error);

// The folder for a kind of state under the state folder ("history", "settings", "pending"),
// made when missing; empty with *error set when it cannot be made.
std::string StateSubfolder(const std::string& name, std::string* error);

}  // namespace halvex
