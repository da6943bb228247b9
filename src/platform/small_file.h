#pragma once
// Reading a small file a person names (a scenario, a settings file): only a regular file of
// bounded size is read, so a device, a pipe or a folder given by mistake is refused at once
// instead of being read without end or waited on.
#include <cstddef>
#include <string>

namespace halvex {

// The whole content of the regular file at path, at most maxBytes long. False with the reason
// in *error ("is a FIFO (named pipe), not a regular file", "is larger than 1048576 bytes",
// the system's text of a failed open) when it is anything else; nothing of it is read then.
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* text, std::string* error);

}  // namespace halvex
