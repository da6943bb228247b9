// System message texts of Windows error numbers: the system's message table, then the
// Internet client library's.
#include <windows.h>

#include "platform/errors.h"

namespace halvex {

namespace {

// FormatMessage from the system table or a loaded module's table, without a final "\r\n".
Result FormatFromTable(DWORD source, HMODULE module, uint32_t code, std::string& text) {
    char buffer[512];
    DWORD length =
        FormatMessageA(source | FORMAT_MESSAGE_IGNORE_INSERTS, module, code, 0, buffer, sizeof(buffer), nullptr);
    if (length == 0) return GetLastError();
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) --length;
    text.assign(buffer, length);
    return kOk;
}

}  // namespace

Result SystemErrorText(uint32_t code, std::string& text) {
    Result result = FormatFromTable(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, text);
    if (result == kOk) return kOk;
    // The Internet client library carries its own messages; load it only for this call.
    HMODULE loaded = GetModuleHandleA("wininet.dll");
    HMODULE module = loaded ? loaded : LoadLibraryA("wininet.dll");
    if (!module) return result;
    result = FormatFromTable(FORMAT_MESSAGE_FROM_HMODULE, module, code, text);
    if (!loaded) FreeLibrary(module);
    return result;
}

}  // namespace halvex
