/*
 * Reads a whole file into memory through one Win32 handle. Kind and size are asked of the open
 * handle, not of the path, so the checks and the reads concern the same file. Every refusal passes
 * through one helper that stores the reason and returns false; the caller's text is set only after
 * the last check.
 */
#include <windows.h>

#include <algorithm>

#include "platform/errors.h"
#include "platform/small_file.h"
#include "platform/text.h"

namespace halvex {

namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

std::string LastErrorText() {
    // Fetched first, because later calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    std::string text = Format("error %lu", static_cast<unsigned long>(code));
    SystemErrorText(code, text);
    return text;
}

}  // namespace

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* text, std::string* error) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open, so that it is refused by its kind below.
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(error, LastErrorText());
    // Closes the handle on every return below, after the error text has been built.
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{file};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK) return Fail(error, "is a device or a pipe, not a regular file");
    if (!GetFileInformationByHandle(file, &info)) return Fail(error, LastErrorText());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(error, "is a folder, not a regular file");
    const std::string tooLarge = Format("is larger than %zu bytes", maxBytes);
    const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes) return Fail(error, tooLarge);
    std::string content(maxBytes + 1, '\0');
    size_t got = 0;
    while (got < content.size()) {
        DWORD n = 0;
        // ReadFile counts in a DWORD, so a size_t remainder is read in pieces of at most 1 MiB.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - got, 1u << 20));
        if (!ReadFile(file, content.data() + got, want, &n, nullptr)) return Fail(error, LastErrorText());
        if (n == 0) break;
        got += n;
    }
    // The spare byte shows growth since the size check: with maxBytes 10 the buffer holds 11, and
    // got == 11 means too large.
    if (got > maxBytes) return Fail(error, tooLarge);
    content.resize(got);
    *text = std::move(content);
    return true;
}

}  // namespace halvex
