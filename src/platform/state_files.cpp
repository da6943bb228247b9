/*
 * Makes a named folder under UserStateFolder() and returns its path; on failure the result is
 * empty and *error holds the folder and the system's reason.
 */
#include "platform/state_files.h"

#include <filesystem>
#include <system_error>

#include "platform/text.h"

namespace halvex {

std::string StateSubfolder(const std::string& name, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(UserStateFolder()) / name;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error) *error = folder.string() + ": " + ec.message();
        return {};
    }
    return folder.string();
}

}  // namespace halvex
