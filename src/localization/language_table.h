#pragma once
// A language table: English texts are the keys, translations the values. Loaded from an
// embedded "LANG_FILE" resource (resource mode), or read from an INI file (file mode, used
// for the printer driver's alert language files). A key without a translation comes back
// unchanged, so English needs no entries at all.
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace halvex {

inline constexpr std::string_view kLanguageResourceType = "LANG_FILE";
inline constexpr const wchar_t* kDefaultLanguageSection = L"FACTORY_TOOL";

class LanguageTable {
public:
    // Room of the result text, with its terminating zero: a translation is cut to 1023
    // characters.
    static constexpr size_t kTextChars = 1024;

    LanguageTable();
    LanguageTable(const LanguageTable&) = delete;
    LanguageTable& operator=(const LanguageTable&) = delete;

    // Discards any loaded text and loads resource (type, id). False when the resource is
    // missing or memory runs out; the table then has no text and lookups give their keys.
    bool LoadFromResource(int resourceId, std::string_view type = kLanguageResourceType);
    // The same from the bytes of a table: UTF-16LE with its byte-order mark, or 8-bit text.
    bool LoadFromBytes(std::span<const uint8_t> bytes);

    // Remembers an INI file (UTF-8 path) for file mode; true when it can be opened for reading.
    bool SetFile(const std::wstring& path);

    // Remembers the section name; with a loaded resource also extracts that section's text.
    // False when the section header is not in the loaded text.
    bool SetSection(const wchar_t* name);

    // The translation of key, or key itself. The text lives in this table's result buffer
    // and is overwritten by the next lookup: callers copy it.
    const wchar_t* Translate(const wchar_t* key);
    // The same as a copy, taken before any other thread's lookup can overwrite the buffer: a
    // page's worker and the page's thread translate with the same table.
    std::wstring TranslateText(const wchar_t* key);

    // Resource mode: true when the current section has an entry for key (whatever its value).
    bool HasEntry(const wchar_t* key) const;

    bool HasResource() const { return m_bResourceLoaded; }
    // The current section's text in resource mode (it starts with the header line's LF).
    std::wstring_view SectionText() const { return m_strSection; }

private:
    // Start of the value of key's first entry in the section text, or npos.
    size_t FindValue(std::wstring_view key) const;
    const wchar_t* SetResult(std::wstring_view text, std::wstring_view key);
    const wchar_t* TranslateLocked(const wchar_t* key);  // m_resultMutex held

    std::wstring m_szFilePath;
    std::wstring m_szSection;
    wchar_t m_szResult[kTextChars];
    std::mutex m_resultMutex;     // guards m_szResult
    size_t m_dwResourceSize = 0;  // bytes of the loaded resource
    bool m_bResourceLoaded = false;
    std::wstring m_strText;     // the loaded table text
    std::wstring m_strSection;  // the current section's text
};

}  // namespace halvex
