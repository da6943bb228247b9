/*
 * Holds the text helpers that are the same on every platform: time stamps, hex, UTF-8,
 * printf-style formatting and text for logs. What depends on the system is left to functions
 * implemented per platform: FormatTimeStamp takes its time from GetTimeOfDay and LocalTime, and
 * DebugPrint hands its finished line to DebugOutput. The UTF-8 conversions are done by hand, so
 * unlike ToWide and ToNarrow they do not depend on the locale or code page.
 */
#include "platform/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <vector>

namespace halvex {

// Bit 0 of mode asks for the time, bit 1 for the date; higher bits are ignored. Returns the length
// without the terminating zero. With a four-digit year the longest form has 25 characters, so out
// needs 26.
int FormatTimeStamp(char* out, int mode) {
    uint64_t t[2];
    GetTimeOfDay(nullptr, t);
    time_t secs = static_cast<time_t>(t[0]);
    tm lt{};
    LocalTime(secs, lt);
    int ms = static_cast<int>(t[1] / 1000000);
    switch (mode & 3) {
    case 3:
        return std::sprintf(out, "[%04d/%02d/%02d %02d:%02d:%02d.%03d]", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                            lt.tm_hour, lt.tm_min, lt.tm_sec, ms);
    case 2: return std::sprintf(out, "[%04d/%02d/%02d]", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    case 1: return std::sprintf(out, "[%02d:%02d:%02d.%03d]", lt.tm_hour, lt.tm_min, lt.tm_sec, ms);
    default: out[0] = '\0'; return 0;
    }
}

// out needs 2 * count + 1 characters, the last for the terminating zero. The high half comes
// first: 0x3A gives "3A".
void BytesToHex(const uint8_t* bytes, size_t count, char* out) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    out[2 * count] = '\0';
}

std::string BytesToHex(const uint8_t* bytes, size_t count) {
    // One character more than the digits, for the zero the other overload writes; it is taken off
    // again below.
    std::string out(2 * count + 1, '\0');
    BytesToHex(bytes, count, out.data());
    out.pop_back();
    return out;
}

std::wstring Utf8ToWide(const std::string& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c >> 3) == 30) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The text ends inside a sequence: one U+FFFD stands for all that is left.
        if (i + len > s.size()) {
            out.push_back(0xFFFD);
            break;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = s[i + k];
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so the bytes after it are read again: E2 41 42 gives
            // U+FFFD, A, B.
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}

std::string WideToUtf8(const std::wstring& w) {
    std::string out;
    for (wchar_t wc : w) {
        uint32_t cp = static_cast<uint32_t>(wc);
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // Splits the value into 4, 6 and 6 bits: 0x20AC gives E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Unset, empty and "0" mean off, anything else on. The variable is read at each call, so a change
// made while running takes effect.
bool DebugEnabled() {
    const char* env = std::getenv("HALVEX_DEBUG");
    return env && *env && std::strcmp(env, "0") != 0;
}

void DebugPrint(const char* format, ...) {
    // Longer lines are cut to 1023 characters. No line end is added.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    DebugOutput(line);
}

uint16_t WindowsVersionCode(const WindowsVersionInfo& v) {
    if (!v.nt) {
        if (v.major != 4) return 0;
        if (v.minor < 10) return 1;   // Windows 95
        if (v.minor == 90) return 4;  // Windows Me
        return 3;                     // Windows 98
    }
    if (v.major < 4) return 0;
    if (v.major == 4) return 2;  // NT 4
    if (v.major == 5) {
        // Comes before the tests of minor, so every x64 system of major version 5 gets 9.
        if (v.x64) return 9;
        if (v.minor == 0) return 5;
        if (v.minor == 1) return (v.suiteMaskLow & 0x40) ? 7 : 6;
        return 8;
    }
    // From here on the x64 code is one above the other: 6.1 gives 12 or 13, and 10.0 falls through
    // to 14 or 15.
    if (v.major == 6 && v.minor == 0) return v.x64 ? 11 : 10;
    if (v.major == 6 && v.minor == 1) return v.x64 ? 13 : 12;
    return v.x64 ? 15 : 14;  // NT 6.2 and later, every major version above 6
}

std::string FormatV(const char* format, va_list args) {
    va_list copy;
    // Measuring uses up an argument list, so it works on a copy and args stays fresh for the real
    // output.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Negative is a format error, 0 an empty result; both give an empty string.
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.pop_back();
    return out;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

bool IsPortableNameChar(char c) {
    // Plain ASCII ranges, so the answer does not change with the locale as isalnum's may.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// Control characters become their hex code in angle brackets, so text cannot start a log line of
// its own; bytes from 0x80 up pass, which leaves UTF-8 whole. With keepTrailingNewlines tabs stay
// too, and only the newlines at the very end: "a\nb\n" gives "a<0A>b\n".
std::string LogSafeText(std::string_view text, bool keepTrailingNewlines) {
    size_t end = text.size();
    if (keepTrailingNewlines)
        while (end > 0 && text[end - 1] == '\n') --end;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && !(keepTrailingNewlines && c == '\t')) || c == 0x7F) out += Format("<%02X>", c);
        else out.push_back(static_cast<char>(c));
    }
    out.append(text.substr(end));
    return out;
}

}  // namespace halvex
