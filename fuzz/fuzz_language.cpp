// The language table in resource mode (a table's bytes, a section, look-ups) and in file
// mode (the same text as an INI file read through the INI reader).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_input.h"
#include "localization/ini_file.h"
#include "localization/language_table.h"
#include "platform/text.h"

namespace {

std::wstring WideOf(const std::string& bytes) {
    std::wstring out;
    for (unsigned char c : bytes) out.push_back(static_cast<wchar_t>(c));
    return out;
}

const std::string& ScratchFile() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/halvex-fuzz-ini-" + std::to_string(::getpid()) + ".ini";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvex;
    fuzz::Input input(data, size);
    const uint8_t mode = input.Byte();
    const std::wstring section = WideOf(input.Text());
    const std::wstring key = WideOf(input.Text());
    const std::vector<uint8_t> text = input.Rest();

    if (mode & 1) {
        // File mode and the INI reader underneath it.
        FILE* f = std::fopen(ScratchFile().c_str(), "wb");
        if (!f) return 0;
        if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        LanguageTable table;
        table.SetFile(ToWide(ScratchFile()));
        table.SetSection(section.empty() ? nullptr : section.c_str());
        table.Translate(key.c_str());
        ReadIniString(section, key, L"default ", ScratchFile());
    } else {
        LanguageTable table;
        table.LoadFromBytes(text);
        table.SetSection(section.empty() ? kDefaultLanguageSection : section.c_str());
        table.Translate(key.c_str());
        table.HasEntry(key.c_str());
        table.Translate(L"OK");
    }
    return 0;
}
