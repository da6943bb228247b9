/*
 * Translates texts from a loaded table, or from an INI file when no resource is loaded;
 * m_bResourceLoaded alone picks the way at each lookup. A load replaces the whole text and drops
 * the current section, so SetSection has to follow it before lookups can find entries. A lookup
 * searches the section text for the key and passes the value through the shared result buffer,
 * which is written under a mutex.
 */
#include "localization/language_table.h"

#include <algorithm>
#include <new>

#include "localization/ini_file.h"
#include "localization/text_decode.h"
#include "platform/resources.h"
#include "platform/text.h"

namespace halvex {

LanguageTable::LanguageTable() { m_szResult[0] = L'\0'; }

bool LanguageTable::LoadFromResource(int resourceId, std::string_view type) {
    const auto bytes = FindResource(type, resourceId);
    if (bytes.empty()) {
        LoadFromBytes({});  // discards the old text all the same
        // Loading no bytes succeeds and sets the flag, so it has to be cleared again.
        m_bResourceLoaded = false;
        return false;
    }
    return LoadFromBytes(bytes);
}

bool LanguageTable::LoadFromBytes(std::span<const uint8_t> bytes) {
    // Cleared before decoding, so a load that runs out of memory leaves an empty table rather than
    // the old one.
    m_strText.clear();
    m_strSection.clear();
    m_dwResourceSize = 0;
    m_bResourceLoaded = false;
    try {
        m_strText = DecodeTextBytes(bytes);
    } catch (const std::bad_alloc&) {
        m_strText.clear();
        return false;
    }
    m_dwResourceSize = bytes.size();
    m_bResourceLoaded = true;
    return true;
}

bool LanguageTable::SetFile(const std::wstring& path) {
    m_szFilePath = path;
    return CanReadFile(WideToUtf8(path));
}

bool LanguageTable::SetSection(const wchar_t* name) {
    m_szSection = name ? name : L"";
    // In file mode there is no text to check; the name is used at the next lookup.
    if (!m_bResourceLoaded) return true;
    m_strSection.clear();
    const std::wstring header = L"[" + m_szSection + L"]";
    const size_t at = m_strText.find(header);
    if (at == std::wstring::npos) return false;
    // The section starts one character after the header (its CR, so that the text starts with
    // the LF and every entry line follows a LF) and ends at the next "[" anywhere.
    const size_t begin = std::min(at + header.size() + 1, m_strText.size());
    const size_t end = m_strText.find(L'[', begin);
    m_strSection.assign(m_strText, begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
    return true;
}

// In a section text of LF, "Yes=Ja", CR, LF the key "Yes" is found at 1 and its value starts at 5.
// The match is case-sensitive.
size_t LanguageTable::FindValue(std::wstring_view key) const {
    std::wstring pattern(key);
    pattern += L'=';
    // Only an occurrence at the start of a line is an entry; inside a line it is part of
    // another entry's key or value.
    for (size_t at = m_strSection.find(pattern); at != std::wstring::npos; at = m_strSection.find(pattern, at + 1))
        if (at > 0 && m_strSection[at - 1] == L'\n') return at + pattern.size();
    return std::wstring::npos;
}

bool LanguageTable::HasEntry(const wchar_t* key) const {
    return key && m_bResourceLoaded && FindValue(key) != std::wstring::npos;
}

const wchar_t* LanguageTable::Translate(const wchar_t* key) {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return TranslateLocked(key);
}

std::wstring LanguageTable::TranslateText(const wchar_t* key) {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    // The returned string is built before the lock is released.
    return TranslateLocked(key);
}

const wchar_t* LanguageTable::TranslateLocked(const wchar_t* key) {
    const std::wstring_view keyText = key ? key : L"";
    if (!m_bResourceLoaded) {
        const std::wstring keyCopy(keyText);
        // The key doubles as the default, so a miss gives it back, without its trailing blanks.
        return SetResult(ReadIniString(m_szSection, keyCopy, keyCopy, WideToUtf8(m_szFilePath)), keyText);
    }
    const size_t value = FindValue(keyText);
    if (value == std::wstring::npos) return SetResult(keyText, keyText);
    const size_t end = m_strSection.find_first_of(L"\r\n", value);
    const std::wstring_view section = m_strSection;
    return SetResult(section.substr(value, end == std::wstring::npos ? std::wstring::npos : end - value), keyText);
}

const wchar_t* LanguageTable::SetResult(std::wstring_view text, std::wstring_view key) {
    // An entry with an empty value counts as untranslated: "Yes=" gives "Yes".
    if (text.empty()) text = key;
    const size_t n = std::min(text.size(), kTextChars - 1);
    std::copy_n(text.data(), n, m_szResult);
    m_szResult[n] = L'\0';
    return m_szResult;
}

}  // namespace halvex
