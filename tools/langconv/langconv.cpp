// Turns a language table kept as UTF-8 text into the form the program embeds.
// usage: langconv --utf16 IN OUT   UTF-16LE with byte-order mark, CR LF line ends
//        langconv --ansi IN OUT    8-bit text (ASCII only), CR LF line ends
// It refuses a table the lookup would misread: invalid UTF-8, an entry line without "=",
// or a "[" outside a section header line (the lookup ends a section at the next "[").
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The 1-based source line number travels with the text so that Check and Encode can still point at
// the input line after the split.
struct Line {
    std::u32string text;
    int number;
};

// Appends code points to out as it goes, so after a false return out holds everything decoded
// before the bad sequence.
bool DecodeUtf8(const std::string& bytes, std::u32string& out) {
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<uint8_t>(bytes[i]);
        size_t len;
        char32_t cp, min;
        if (lead < 0x80) {
            len = 1;
            cp = lead;
            min = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            len = 2;
            cp = lead & 0x1F;
            min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3;
            cp = lead & 0x0F;
            min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4;
            cp = lead & 0x07;
            min = 0x10000;
        } else return false;
        // Since i is below the size here, the subtraction cannot wrap, and a sequence cut off by
        // the end of input fails before its missing bytes are read.
        if (bytes.size() - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto next = static_cast<uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // min rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
        // reach. Surrogate values are refused because PutUtf16 would write them as lone units.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += len;
    }
    return true;
}

std::vector<Line> SplitLines(const std::u32string& text) {
    std::vector<Line> lines;
    size_t start = 0;
    int number = 1;
    // A final newline adds no empty line after it. Without one, end becomes the text size and
    // start moves past it, which ends the loop.
    while (start < text.size()) {
        size_t end = text.find(U'\n', start);
        if (end == std::u32string::npos) end = text.size();
        std::u32string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == U'\r') line.pop_back();
        lines.push_back({line, number++});
        start = end + 1;
    }
    return lines;
}

// The first bracket after the opening one must be the last character, so "[a]" passes, while "[]",
// "[a[b]" and "[a] " with a trailing space do not.
bool IsHeader(const std::u32string& line) {
    return line.size() >= 3 && line.front() == U'[' && line.back() == U']' &&
           line.find_first_of(U"[]", 1) == line.size() - 1;
}

bool Check(const std::vector<Line>& lines, const char* source) {
    bool ok = true;
    for (const Line& line : lines) {
        const std::u32string& t = line.text;
        const char* problem = nullptr;
        if (IsHeader(t)) continue;
        // This comes before the ";" test, so a comment line containing "[" is refused as well.
        if (t.find(U'[') != std::u32string::npos) problem = "a \"[\" would end the section here";
        else if (!t.empty() && t.front() != U';' && t.find(U'=') == std::u32string::npos)
            problem = "entry without \"=\"";
        if (problem) {
            std::fprintf(stderr, "%s:%d: %s\n", source, line.number, problem);
            ok = false;
        }
    }
    return ok;
}

// Expects cp up to 0x10FFFF, which DecodeUtf8 ensures. U+1F600 leaves 0xF600 after the
// subtraction, giving units D83D and DE00, written as bytes 3D D8 00 DE.
void PutUtf16(std::string& out, char32_t cp) {
    auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    if (cp < 0x10000) return unit(cp);
    cp -= 0x10000;
    unit(0xD800 + (cp >> 10));
    unit(0xDC00 + (cp & 0x3FF));
}

bool Encode(const std::vector<Line>& lines, bool utf16, std::string& out, const char* source) {
    if (utf16) out = "\xFF\xFE";
    for (const Line& line : lines) {
        for (char32_t cp : line.text + U"\r\n") {
            if (utf16) {
                PutUtf16(out, cp);
            } else if (cp < 0x80) {
                out.push_back(static_cast<char>(cp));
            } else {
                std::fprintf(stderr, "%s:%d: not ASCII, cannot be 8-bit text\n", source, line.number);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count leaves mode empty and so ends in the usage message; past that test
    // argv[2] and argv[3] exist.
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "--utf16" && mode != "--ansi") {
        std::fprintf(stderr, "usage: langconv --utf16|--ansi IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "langconv: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    std::u32string text;
    if (!DecodeUtf8(bytes, text)) {
        std::fprintf(stderr, "%s: not valid UTF-8\n", argv[2]);
        return 1;
    }
    const std::vector<Line> lines = SplitLines(text);
    std::string out;
    // Both steps finish before the output is opened, so a refused table leaves an existing OUT
    // file untouched.
    if (!Check(lines, argv[2]) || !Encode(lines, mode == "--utf16", out, argv[2])) return 1;
    std::ofstream file(argv[3], std::ios::binary);
    file << out;
    return file ? 0 : 1;
}
