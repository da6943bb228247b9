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

bool WriteWhole(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size() && FlushFileBuffers(file);
}

}  // namespace

bool AppendLineDurably(const std::string& path, const std::string& line, std::string* error) {
    if (!MakeParent(path, error)) return false;
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return AppendFailed(error, path);
    const bool ok = WriteWhole(file, line + "\n");
    if (!ok) AppendFailed(error, path);
    CloseHandle(file);
    return ok;
}

}  // namespace halvex
