#pragma once
// Helpers for the localization tests: the key list, the scan of the sources for literal
// keys, printf specifiers, UTF-16LE table bytes and temporary folders.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::test {

// The repository (see test_paths.h).
std::filesystem::path SourceDir();

// A key-list line as text: \n, \r and \" decoded, any other backslash kept.
std::wstring DecodeKeyLine(std::string_view line);
// The keys of a key list (comment lines starting with ";" and empty lines skipped).
std::vector<std::wstring> ParseKeyList(std::string_view text);
std::vector<std::wstring> LoadUiKeys();

// A literal key found in source text.
struct LiteralKey {
    std::wstring key;
    int line;
};
// Every string literal passed straight to Translate(...) or Tr(...), L"..." or "...", with
// the C++ escapes decoded.
std::vector<LiteralKey> ScanLiteralKeys(std::string_view source);

// The printf conversion specifiers of a text in order ("%d", "%.2f", "%%", ...).
std::vector<std::wstring> FormatSpecifiers(std::wstring_view text);
// True when the text has a letter once its printf specifiers are taken out: a text without
// one ("<<", "[%d] -----") reads the same in every language.
bool HasWords(std::wstring_view text);

// UTF-16LE bytes with byte-order mark of text.
std::vector<uint8_t> Utf16LeWithBom(std::wstring_view text);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace halvex::test
