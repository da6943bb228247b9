/*
 * Appends to, removes and reads files through Win32 handles, with paths turned from UTF-8 to wide
 * text for each call. An append makes the parent folder, then writes and flushes the line through
 * one helper. Failures are worded from GetLastError(), so each report comes before CloseHandle,
 * which could replace the code.
 */
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/state_files.h"
#include "platform/text.h"

namespace halvex {

namespace {

bool AppendFailed(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::system_category().message(static_cast<int>(GetLastError()));
    return false;
}

bool MakeParent(const std::string& path, std::string* error) {
    const std::filesystem::path parent = std::filesystem::path(Utf8ToWide(path)).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec && error) *error = path + ": " + ec.message();
    return !ec;
}

// True only when every byte was taken and the flush succeeded; a short write counts as a failure.
bool WriteWhole(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size() && FlushFileBuffers(file);
}

}  // namespace

bool AppendLineDurably(const std::string& path, const std::string& line, std::string* error) {
    if (!MakeParent(path, error)) return false;
    // FILE_APPEND_DATA without the general write right puts each write at the current end of the
    // file, and sharing for writing lets other processes append through handles of their own.
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return AppendFailed(error, path);
    const bool ok = WriteWhole(file, line + "\n");
    if (!ok) AppendFailed(error, path);
    CloseHandle(file);
    return ok;
}

bool RemoveFileDurably(const std::string& path, std::string* error) {
    // A deletion is written through by the file system's own journal.
    if (!DeleteFileW(Utf8ToWide(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return AppendFailed(error, path);
    return true;
}

std::optional<std::string> ReadStateFile(const std::string& path, std::string* error) {
    if (error) error->clear();
    // Sharing for deletion lets another process remove or rename the file while it is being read.
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Both codes mean there is no such file (the second when its folder is missing), so *error
        // stays empty.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) AppendFailed(error, path);
        return std::nullopt;
    }
    std::string contents;
    char buffer[4096];
    DWORD n = 0;
    // At the end of the file ReadFile succeeds with n at 0, so ok is false after the loop only for
    // a real read error.
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0) contents.append(buffer, n);
    if (!ok) AppendFailed(error, path);
    CloseHandle(file);
    if (!ok) return std::nullopt;
    return contents;
}

}  // namespace halvex
