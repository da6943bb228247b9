#pragma once
// The system's own INI reader, where the system has one (Windows: GetPrivateProfileString).
#include <optional>
#include <string>

namespace halvex {

// The value of key in section of the INI file at path (UTF-8), or defaultText when the file,
// section or key is missing, as the system's reader answers it; at most 1023 characters.
// Nothing when this system has no INI reader of its own.
std::optional<std::wstring> SystemIniString(const std::wstring& section, const std::wstring& key,
                                            const std::wstring& defaultText, const std::string& path);

}  // namespace halvex
