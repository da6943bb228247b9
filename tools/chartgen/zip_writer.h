#pragma once
// Writes a zip archive with one deflate-compressed entry.
#include <cstdint>
#include <string>
#include <vector>

namespace chartgen {

bool WriteZip(const std::string& path, const char* entryName, const std::vector<uint8_t>& data);

}  // namespace chartgen
