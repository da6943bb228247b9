#pragma once
// Small shared helpers: time stamps, hexadecimal, wide/narrow text, debug trace, folders.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// printf-style checks of format texts. The Windows build formats with the C99 printf of
// mingw-w64 (%zu, %lld), which is what "gnu_printf" checks against.
#ifdef _WIN32
#define HALVEX_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define HALVEX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

namespace halvex {

// out[0] = whole seconds since 1970-01-01 UTC, out[1] = nanoseconds within that second.
void GetTimeOfDay(void* reserved, uint64_t out[2]);

// The local calendar time of secs (seconds since 1970-01-01 UTC).
void LocalTime(time_t secs, tm& out);

// Writes by mode & 3: 3 "[YYYY/MM/DD hh:mm:ss.mmm]", 2 "[YYYY/MM/DD]", 1 "[hh:mm:ss.mmm]",
// 0 an empty text. out holds at least 32 characters. Returns the length written.
int FormatTimeStamp(char* out, int mode);

// Two upper-case hexadecimal digits per byte and a NUL; out holds 2 * count + 1 characters.
void BytesToHex(const uint8_t* bytes, size_t count, char* out);
std::string BytesToHex(const uint8_t* bytes, size_t count);

// Conversions between the system's 8-bit text (the locale's multibyte encoding; the ANSI
// code page on Windows) and wide text. They return out, or
// nullptr when the text does not convert; out is sized by the caller (outChars characters).
wchar_t* ToWide(wchar_t* out, size_t outChars, const char* text);
char* ToNarrow(char* out, size_t outBytes, const wchar_t* text);
std::wstring ToWide(const std::string& text);
std::string ToNarrow(const std::wstring& text);
// UTF-8 <-> wide, independent of the locale (for embedded data and JSON).
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// printf-style trace line to the debug output: standard error when HALVEX_DEBUG is set (and,
// on Windows, the debugger output always). Cut at 1024 characters; no buffer is shared
// between threads.
void DebugPrint(const char* format, ...) HALVEX_PRINTF(1, 2);
bool DebugEnabled();
// Hands one finished trace line to the debug output.
void DebugOutput(const char* line);

// Makes the console show the program's UTF-8 output as such (Windows: the console's output
// code page); nothing to do on Linux.
void UseUtf8Console();

// Sets an environment variable of this process (and the programs it starts).
void SetEnvironment(const char* name, const char* value);

// The folder the link log falls back to: the print spooler's folder of printer (or its
// default folder) on Windows; on Linux, with no spooler, the per-user state folder.
std::string GetSpoolDirectory(const char* printer);

// The name of the user-interface language the system gives ("zh-TW", "de-DE") where it keeps
// one of its own (Windows); empty where the environment's locale variables tell it (Linux).
std::string SystemUiLanguageName();

// The system folder (Windows: "C:\\Windows\\system32" or wherever it is); empty on Linux.
std::string SystemFolder();

// The folder of the logs: on Linux the per-user state folder $XDG_STATE_HOME/Halvex, default
// ~/.local/state/Halvex; on Windows C:/Halvex. Created when missing.
std::string StateFolder();

// The folder of the records that outlive a run (settings snapshots and what else a later run
// reads back): on Linux the state folder above; on Windows %LOCALAPPDATA%/Halvex, where each
// user keeps their own (C:/Halvex stays the folder of the logs). Created when missing.
std::string UserStateFolder();

// Creates a folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);

// The Windows generation code of the running system (WindowsVersionCode of its version);
// 0 on any other platform.
uint16_t GetWindowsVersionCode();

// What the Windows build reads of the system to find its generation code.
struct WindowsVersionInfo {
    bool nt = true;  // NT family (false: the 9x family)
    uint32_t major = 0, minor = 0;
    uint8_t suiteMaskLow = 0;  // low byte of the product suite mask
    bool x64 = false;          // the native processor architecture is x64
};
// The generation code of a Windows version: 1 Windows 95 ... 14/15 NT 6.2 and later; 0 for
// anything else. The link uses 5 (smaller chunks), the driver folder the 64-bit codes.
uint16_t WindowsVersionCode(const WindowsVersionInfo& v);

// Text from outside (a printer's reply) made fit for one log line: every control character
// (below 0x20, and 0x7F) is written as <XX> in upper-case hexadecimal, as the link log
// writes framing bytes (<0D>). With keepTrailingNewlines (a whole log line), a final run of
// line ends and any tab stay: neither can break or forge a line.
std::string LogSafeText(std::string_view text, bool keepTrailingNewlines = false);

// Whether c may stand in a name made from outside text (a lock file, a serial): an ASCII letter
// or digit, '-', '_' or '.', whatever the locale, so every process decides alike.
bool IsPortableNameChar(char c);

// printf into a std::string.
std::string Format(const char* format, ...) HALVEX_PRINTF(1, 2);
std::string FormatV(const char* format, va_list args);

}  // namespace halvex
