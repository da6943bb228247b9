/*
 * Keeps the language number as a DWORD in the current user's registry. Each call opens the key,
 * creating it when missing, does one operation on the value and closes the key again, so no handle
 * outlives a call.
 */
#include <windows.h>

#include "platform/settings.h"

namespace halvex {

namespace {

constexpr wchar_t kKey[] = L"Software\\Halvex\\HalvexFixTool";
constexpr wchar_t kValue[] = L"Language";

}  // namespace

uint32_t ReadLanguageValue() {
    // The key is created when missing, as the desktop program does when it reads.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    DWORD value = 0, type = 0, size = sizeof value;
    const LONG r = RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A value of another type or size counts as none and reads as 0.
    return r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : 0;
}

bool WriteLanguageValue(uint32_t language) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const DWORD value = language;
    const LONG r = RegSetValueExW(key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

// The value lives in the registry here, so there is no path to give.
std::string SettingsFilePath() { return {}; }

}  // namespace halvex
