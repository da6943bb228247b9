#pragma once
// INI files: on Windows the system's INI reader; elsewhere a small reader of our own that
// answers the way the system's INI reader does: section
// and key names match without regard to case, blanks around names and values are dropped,
// a value wrapped in matching quotes loses them, and a missing file, section or key gives
// the default. Used for the printer driver's alert language files and the language table's
// file mode.
#include <string>

namespace halvex {

// The value of key in section of the file at path (UTF-8 path), or defaultText with its
// trailing blanks removed when there is none. The file may be UTF-16LE or UTF-8 (with or
// without a byte-order mark) or 8-bit text. The first matching section and, inside it, the
// first matching key count.
std::wstring ReadIniString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultText,
                           const std::string& path);

// True when the file at path can be opened for reading.
bool CanReadFile(const std::string& path);

}  // namespace halvex
