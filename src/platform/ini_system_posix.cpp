#include "platform/ini_system.h"

namespace halvex {

// Linux has no system INI reader: the tool's own reader answers alone.
std::optional<std::wstring> SystemIniString(const std::wstring&, const std::wstring&, const std::wstring&,
                                            const std::string&) {
    return std::nullopt;
}

}  // namespace halvex
