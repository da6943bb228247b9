#pragma once
// Files that must never be found half written (settings snapshots, journals): the bytes go to
// a temporary file in the same folder, which is flushed to the disk and then renamed onto the
// file's name, so a reader finds the old file or the new one whole. On Linux the folder's entry
// is flushed as well. Paths are in the system's 8-bit text on Linux and in UTF-8 on Windows, as
// MakeFolders takes them.
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace halvex {

// What a write does to a file that is there already.
enum class ExistingFile { kReplace, kKeep };

// Writes bytes as the file path. With kKeep an existing file stays as it was and the result is
// kErrFileExists. No temporary file is left behind, whatever happens. 0, or the system's error.
Result WriteFileAtomically(const std::string& path, std::string_view bytes,
                           ExistingFile existing = ExistingFile::kReplace);

// The same, with a failure told as "path: the system's text" in *error (false then).
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

// Reads a whole file into *bytes. 0, or the system's error (kErrFileNotFound when there is none).
Result ReadWholeFile(const std::string& path, std::string* bytes);

// Whether something (a file, a folder) has this path.
bool PathExists(const std::string& path);

// The folder part of a path ("." for a bare name): where its temporary file goes.
std::string FolderOfPath(const std::string& path);

}  // namespace halvex
