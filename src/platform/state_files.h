#pragma once
// Files that must outlive a run: the state folders, and records appended as one whole line in
// one write (snapshots and journals are written whole with WriteFileAtomically, atomic_file.h).
// A failure says why (the system's text).
#include <string>

namespace halvex {

// Appends line (a line end is added) to path in one write on a file opened for appending, then
// syncs it, so writers in several processes never interleave within a line. The folder is made
// when missing.
bool AppendLineDurably(const std::string& path, const std::string& line, std::string* error);

// The folder for a kind of state under the user's state folder ("history", "settings",
// "pending"; %LOCALAPPDATA%\Halvex on Windows), made when missing; empty with *error set when
// it cannot be made.
std::string StateSubfolder(const std::string& name, std::string* error);

}  // namespace halvex
