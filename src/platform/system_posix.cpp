// The POSIX side of the small shared helpers: clock, local time, the locale's text
// conversions, folders, environment and the debug trace.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/text.h"

namespace halvex {

// Gives whole seconds since 1970 in out[0] and the nanoseconds within that second in out[1]; the
// first parameter is not used.
void GetTimeOfDay(void*, uint64_t out[2]) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    out[0] = static_cast<uint64_t>(ts.tv_sec);
    out[1] = static_cast<uint64_t>(ts.tv_nsec);
}

void LocalTime(time_t secs, tm& out) { localtime_r(&secs, &out); }

wchar_t* ToWide(wchar_t* out, size_t outChars, const char* text) {
    if (!out || !text || outChars == 0) return nullptr;
    mbstate_t state{};
    const char* src = text;
    size_t n = mbsrtowcs(out, &src, outChars, &state);
    // src becomes null only when the terminating zero was converted too. "abc" into 3 characters
    // fills them all but leaves src set, so it fails; it needs 4.
    if (n == static_cast<size_t>(-1) || src != nullptr) return nullptr;  // bad or did not fit
    return out;
}

// Fails under the same rule as ToWide above, with the room counted in bytes: a character may take
// several, and the terminating zero needs its own.
char* ToNarrow(char* out, size_t outBytes, const wchar_t* text) {
    if (!out || !text || outBytes == 0) return nullptr;
    mbstate_t state{};
    const wchar_t* src = text;
    size_t n = wcsrtombs(out, &src, outBytes, &state);
    if (n == static_cast<size_t>(-1) || src != nullptr) return nullptr;
    return out;
}

std::wstring ToWide(const std::string& text) {
    std::wstring out;
    mbstate_t state{};
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        wchar_t wc;
        size_t n = mbrtowc(&wc, p, end - p, &state);
        // -1 is an invalid sequence, -2 one cut off by the end of the text. Either way one byte is
        // taken as it is and decoding starts afresh at the next: in a UTF-8 locale 41 FF 42 gives
        // A, U+00FF, B.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
            out.push_back(static_cast<unsigned char>(*p));  // keep undecodable bytes visible
            ++p;
            state = mbstate_t{};
            continue;
        }
        // A zero byte inside the text is reported as length 0; without the step of one the loop
        // would never end.
        if (n == 0) n = 1;
        out.push_back(wc);
        p += n;
    }
    return out;
}

std::string ToNarrow(const std::wstring& text) {
    std::string out;
    mbstate_t state{};
    char buf[MB_LEN_MAX];
    for (wchar_t wc : text) {
        size_t n = wcrtomb(buf, wc, &state);
        // The locale has no form for this character. The state is unspecified after such an error,
        // so it is cleared before the next one.
        if (n == static_cast<size_t>(-1)) {
            out.push_back('?');
            state = mbstate_t{};
            continue;
        }
        out.append(buf, n);
    }
    return out;
}

void DebugOutput(const char* line) {
    if (DebugEnabled()) std::fputs(line, stderr);  // one call per line, so lines of two threads stay whole
}

void UseUtf8Console() {}

// The last argument makes a value that is already set be replaced.
void SetEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }

std::string GetSpoolDirectory(const char*) { return StateFolder(); }

std::string SystemFolder() { return {}; }

std::string SystemUiLanguageName() { return {}; }

// Makes each level in turn: for "/a/b" the search starts behind the leading slash, giving "/a" and
// then, with pos at npos, the whole path. New folders are open to their owner only.
bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes for a plain file of that name, so the end result is checked.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string StateFolder() {
    std::string base;
    // Only an absolute XDG_STATE_HOME counts; a relative one is passed over for HOME.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/state";
    } else {
        base = "/tmp";
    }
    std::string folder = base + "/Halvex";
    MakeFolders(folder);
    return folder;
}

std::string UserStateFolder() { return StateFolder(); }

// 0 is also what WindowsVersionCode gives for a version it has no code for.
uint16_t GetWindowsVersionCode() { return 0; }

}  // namespace halvex
