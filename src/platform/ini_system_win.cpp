/*
 * Asks the Windows INI reader through a fixed buffer and always returns a string, never nothing;
 * the count it gives excludes the terminator and so sets the string's length.
 */
#include <windows.h>

#include "platform/ini_system.h"
#include "platform/text.h"

namespace halvex {

std::optional<std::wstring> SystemIniString(const std::wstring& section, const std::wstring& key,
                                            const std::wstring& defaultText, const std::string& path) {
    wchar_t buffer[1024] = {};
    const DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultText.c_str(), buffer,
                                             static_cast<DWORD>(std::size(buffer)), Utf8ToWide(path).c_str());
    return std::wstring(buffer, n);
}

}  // namespace halvex
