// The atomic write on Windows (paths in UTF-8, as MakeFolders takes them): a new file beside the target, written
// through and flushed, then moved onto the target's name with the move written through to the disk.
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace halvex {

namespace {

Result LastError() {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return kErrFileExists;
    return error ? static_cast<Result>(error) : static_cast<Result>(kErrGenFailure);
}

// A name beside path that no other write of this or another process uses.
std::wstring TemporaryName(const std::wstring& path) {
    static std::atomic<unsigned> counter{0};
    return path + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

Result WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return LastError();
        bytes.remove_prefix(written);
    }
    return kOk;
}

}  // namespace

Result WriteFileAtomically(const std::string& path, std::string_view bytes, ExistingFile existing) {
    const std::wstring target = Utf8ToWide(path);
    const std::wstring temp = TemporaryName(target);
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    Result result = WriteAll(file, bytes);
    if (result == kOk && !FlushFileBuffers(file)) result = LastError();
    CloseHandle(file);
    if (result == kOk) {
        DWORD flags = MOVEFILE_WRITE_THROUGH;
        if (existing == ExistingFile::kReplace) flags |= MOVEFILE_REPLACE_EXISTING;
        if (!MoveFileExW(temp.c_str(), target.c_str(), flags)) result = LastError();
    }
    if (result != kOk) DeleteFileW(temp.c_str());
    return result;
}

Result ReadWholeFile(const std::string& path, std::string* bytes) {
    bytes->clear();
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    char chunk[8192];
    Result result = kOk;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) {
            result = LastError();
            break;
        }
        if (n == 0) break;
        bytes->append(chunk, n);
    }
    CloseHandle(file);
    return result;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace halvex
