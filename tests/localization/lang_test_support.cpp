/*
 * Turns key lists, source text and printf texts into values the localization tests can compare,
 * and handles the files they work on. LoadUiKeys reads the key list from the source tree,
 * ParseKeyList splits it into lines and DecodeKeyLine decodes each kept line to wide text.
 * ScanLiteralKeys returns keys in the same wide form, but decodes them by C++ rules.
 * FormatSpecifiers and HasWords share one pattern, so what the first lists is what the second
 * takes out.
 */
#include "lang_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "platform/text.h"
#include "test_paths.h"

namespace halvex::test {

std::filesystem::path SourceDir() { return SourceRoot(); }

std::wstring DecodeKeyLine(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // A backslash at the end of the line has no partner and is kept, as is one before another
        // letter: \t stays two characters.
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[i + 1];
            if (next == 'n' || next == 'r' || next == '"') {
                out += next == 'n' ? '\n' : next == 'r' ? '\r' : '"';
                ++i;
                continue;
            }
        }
        out += line[i];
    }
    return Utf8ToWide(out);
}

std::vector<std::wstring> ParseKeyList(std::string_view text) {
    std::vector<std::wstring> keys;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line feed. find then returns npos, substr takes the whole rest,
        // and all of it is removed so that the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The CR goes before the test for an empty line, otherwise a blank CR LF line would become
        // a key of its own.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        keys.push_back(DecodeKeyLine(line));
    }
    return keys;
}

std::vector<std::wstring> LoadUiKeys() { return ParseKeyList(ReadFile(SourceDir() / "src/localization/ui_keys.txt")); }

namespace {

std::string DecodeCppEscapes(const std::string& body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        // Moving on to the escaped character keeps it from starting another escape: a doubled
        // backslash followed by n gives one backslash and the letter n.
        const char c = body[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        default: out += c; break;  // \" \\ \'
        }
    }
    return out;
}

}  // namespace

std::vector<LiteralKey> ScanLiteralKeys(std::string_view source) {
    // The word boundary keeps longer names that merely end in Tr from matching. Inside the quotes
    // a backslash is taken together with the character after it, so an escaped quote does not end
    // the literal.
    static const std::regex kCall(R"re(\b(?:Translate|Tr)\s*\(\s*(?:L|u8)?"((?:[^"\\\n]|\\.)*)")re");
    std::vector<LiteralKey> keys;
    const std::string text(source);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kCall); it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<size_t>(it->position(0));
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
        keys.push_back({Utf8ToWide(DecodeCppEscapes((*it)[1].str())), line});
    }
    return keys;
}

namespace {

const std::wregex& SpecifierPattern() {
    // A blank is a valid printf flag, so "50% done" contains the specifier "% d".
    static const std::wregex kSpec(LR"(%[-+ #0]*(\*|\d+)?(\.(\*|\d+))?(hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcspn%])");
    return kSpec;
}

}  // namespace

std::vector<std::wstring> FormatSpecifiers(std::wstring_view text) {
    const std::wregex& kSpec = SpecifierPattern();
    std::vector<std::wstring> specs;
    // The regex iterators point into the searched string, so the copy has to outlive the loop.
    const std::wstring copy(text);
    for (auto it = std::wsregex_iterator(copy.begin(), copy.end(), kSpec); it != std::wsregex_iterator(); ++it)
        specs.push_back(it->str());
    return specs;
}

bool HasWords(std::wstring_view text) {
    // Without this step the "d" of "[%d] -----" would count as a letter. Only A to Z in either
    // case is looked for below, so purely Chinese text has no words here.
    const std::wstring plain = std::regex_replace(std::wstring(text), SpecifierPattern(), L"");
    for (wchar_t c : plain)
        if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return true;
    return false;
}

std::vector<uint8_t> Utf16LeWithBom(std::wstring_view text) {
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    auto unit = [&bytes](uint32_t u) {
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    };
    for (wchar_t c : text) {
        const auto cp = static_cast<uint32_t>(c);
        if (cp < 0x10000) {
            unit(cp);
        } else {
            // Characters above U+FFFF need a surrogate pair. For U+20000 the difference is
            // 0x10000, which gives 0xD840 and 0xDC00.
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-lang-XXXXXX").string();
    // mkdtemp creates the folder and writes its final name over the X characters, so it needs a
    // writable buffer, which is read back afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failure without throwing a filesystem error, which
    // would end the program if it left a destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

}  // namespace halvex::test
