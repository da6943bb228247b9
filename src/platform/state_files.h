#pragma once
// Files that must outlive a run: the state folders, and records appended as one whole line in
// one write (snapshots and journals are written whole with WriteFileAtomically, atomic_file.h).
// A failure says why (the system's text).
#include <optional>
#include <string>

namespace halvex {

// Appends line (a line end is added) to path in one write on a file opened for appending, then
// syncs it, so writers in several processes never interleave within a line. The folder is made
// when missing.
bool AppendLineDurably(const std::string& path, const std::string& line, std::string* error);

// Removes path and syncs its folder, so that the removal outlasts a power loss as the write did.
// True when the file is gone afterwards (also when it was never there).
bool RemoveFileDurably(const std::string& path, std::string* error);

// The whole contents of path. Nothing with *error empty when there is no such file; nothing
// with *error set when it is there but cannot be read.
std::optional<std::string> ReadStateFile(const std::string& path, std::string* error);

// The folder for a kind of state under the user's state folder ("history", "settings",
// "pending"; %LOCALAPPDATA%\Halvex on Windows), made when missing; empty with *error set when
// it cannot be made.
std::string StateSubfolder(const std::string& name, std::string* error);

}  // namespace halvex
