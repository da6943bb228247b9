// The Windows side of the small shared helpers: clock, local time, ANSI code page
// conversions, folders, environment, the debugger output and the system version.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace halvex {

namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 116444736000000000ULL;

// Reads a string value of a machine key, at most 256 bytes; empty when there is none.
std::string MachineValue(const std::wstring& key, const wchar_t* name) {
    // 128 characters are the 256 bytes; a longer value makes the query fail, and the result is
    // empty rather than cut.
    wchar_t buffer[128] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return {};
    const LONG r = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    // A registry string may be stored with or without its terminating zero, so the length is the
    // first zero or the stored size, whichever comes first. "C:\X" stored with its zero is 10
    // bytes: chars is 5, and wcsnlen gives 4.
    const size_t chars = std::min<size_t>(size / sizeof(wchar_t), std::size(buffer));
    return WideToUtf8(std::wstring(buffer, wcsnlen(buffer, chars)));
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The failure value has all bits set, so without the first test a missing path would pass as a
    // folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void GetTimeOfDay(void*, uint64_t out[2]) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The system counts 100-ns units from 1601; the subtraction moves the start to 1970.
    const uint64_t count = (uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime) - kEpochDifference;
    out[0] = count / 10000000;
    // The rest below one second, in nanoseconds: a count of 12345678 gives 1 second and 234567800
    // ns.
    out[1] = (count % 10000000) * 100;
}

// The Microsoft localtime_s takes the result first and the time second, the reverse of
// localtime_r.
void LocalTime(time_t secs, tm& out) { localtime_s(&out, &secs); }

wchar_t* ToWide(wchar_t* out, size_t outChars, const char* text) {
    if (!out || !text || outChars == 0) return nullptr;
    // With -1 as length the terminating zero is converted too, so a positive result means out is
    // terminated. Too small a buffer gives 0. The clamp keeps a huge outChars from turning
    // negative as an int.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, out, static_cast<int>(std::min<size_t>(outChars, INT_MAX)));
    return n > 0 ? out : nullptr;
}

char* ToNarrow(char* out, size_t outBytes, const wchar_t* text) {
    if (!out || !text || outBytes == 0) return nullptr;
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, static_cast<int>(std::min<size_t>(outBytes, INT_MAX)),
                                      nullptr, nullptr);
    return n > 0 ? out : nullptr;
}

std::wstring ToWide(const std::string& text) {
    // The conversion calls treat a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only counts the characters and the second fills them in. The length is given,
    // so no terminating zero is added and zeros within the text are kept.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string ToNarrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // Should the count fail, n is 0 and the result is empty.
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void DebugOutput(const char* line) {
    OutputDebugStringA(line);  // the debugger output is always there to listen
    if (DebugEnabled()) std::fputs(line, stderr);
}

void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }

// The printer's own folder wins over the default for all printers; the result is empty when
// neither is set.
std::string GetSpoolDirectory(const char* printer) {
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
    if (printer && *printer) {
        std::string own = MachineValue(key + L"\\" + Utf8ToWide(printer), L"SpoolDirectory");
        if (!own.empty()) return own;
    }
    return MachineValue(key, L"DefaultSpoolDirectory");
}

std::string SystemFolder() {
    wchar_t buffer[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    // On success n leaves out the terminating zero; when the buffer is too small it is the size
    // needed, so n < MAX_PATH tells the two apart.
    return n > 0 && n < MAX_PATH ? WideToUtf8(std::wstring(buffer, n)) : std::string();
}

// Makes each level in turn: "C:/Halvex/logs" skips "C:", makes "C:/Halvex", then the whole path.
// The results of the single calls are ignored, because a level that already exists fails as well;
// only the check at the end decides.
bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    const std::wstring wide = Utf8ToWide(path);
    for (size_t pos = 0; (pos = wide.find_first_of(L"/\\", pos + 1)) != std::wstring::npos;) {
        const std::wstring partial = wide.substr(0, pos);
        if (partial.size() <= 2 || partial.back() == L':') continue;  // "C:", "\\" of a share
        CreateDirectoryW(partial.c_str(), nullptr);
    }
    CreateDirectoryW(wide.c_str(), nullptr);
    return IsFolder(wide);
}

std::string SystemUiLanguageName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    // The count returned includes the terminating zero, and 0 means failure. The name has the form
    // "en-US".
    return LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) > 0 ? WideToUtf8(name) : std::string();
}

std::string StateFolder() {
    // The tool's own folder of logs on the system drive.
    const std::string folder = "C:/Halvex";
    MakeFolders(folder);
    return folder;
}

std::string UserStateFolder() {
    // Without a per-user folder (a service account), the logs' folder has to do.
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0) return StateFolder();
    std::wstring base(size, L'\0');
    // The size from the first call includes the terminating zero, the length from the second does
    // not, so this resize cuts the zero off.
    base.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), size));
    const std::string folder = WideToUtf8(base) + "/Halvex";
    // A folder that cannot be made also falls back to the logs' folder.
    return MakeFolders(folder) ? folder : StateFolder();
}

uint16_t GetWindowsVersionCode() {
    // GetVersionEx answers what the program's manifest claims to know; the kernel's own call
    // gives the real version.
    OSVERSIONINFOEXW version{};
    // The size tells the call that the longer structure was passed, the one with wSuiteMask; it
    // has to be set before the call.
    version.dwOSVersionInfoSize = sizeof version;
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (!rtlGetVersion || rtlGetVersion(&version) != 0) return 0;
    SYSTEM_INFO system{};
    // Reports the machine's real processor even to a 32-bit program on 64-bit Windows, where
    // GetSystemInfo would report x86.
    GetNativeSystemInfo(&system);
    WindowsVersionInfo info;
    info.nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    info.major = version.dwMajorVersion;
    info.minor = version.dwMinorVersion;
    // WindowsVersionCode tests a bit of the low byte only.
    info.suiteMaskLow = static_cast<uint8_t>(version.wSuiteMask & 0xFF);
    info.x64 = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
    return WindowsVersionCode(info);
}

}  // namespace halvex
