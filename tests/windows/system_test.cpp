// The registry value, the system's message texts, INI reader, version and folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "link/usb_link.h"
#include "localization/ini_file.h"
#include "localization/language_choice.h"
#include "platform/errors.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace halvex {
namespace {

// Reads the value the way the desktop program's QSettings finds it.
bool RawLanguageValue(DWORD& value, DWORD& type) {
    // Holds the buffer's size on the way in and the value's size on the way out.
    DWORD size = sizeof value;
    // RRF_RT_ANY lets a value of any type through and reports the type, so the test can check it
    // instead of having the call refuse.
    return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Halvex\\HalvexFixTool", L"Language", RRF_RT_ANY, &type, &value,
                        &size) == ERROR_SUCCESS;
}

TEST(WindowsSettings, TheLanguageGoesToTheRegistryAsADwordAndComesBack) {
    // The user's own choice is read first and written back at the end.
    const uint32_t before = ReadLanguageValue();
    // Each number differs from the one before, so a write that did nothing would show.
    for (uint32_t language : {2u, 3u, 1u}) {
        ASSERT_TRUE(WriteLanguageValue(language));
        EXPECT_EQ(ReadLanguageValue(), language);
        DWORD raw = 0, type = 0;
        ASSERT_TRUE(RawLanguageValue(raw, type));
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(raw, language);
    }
    WriteLanguageValue(before);
}

TEST(WindowsSettings, AValueOfAnotherTypeReadsAsNoChoice) {
    const uint32_t before = ReadLanguageValue();
    HKEY key = nullptr;
    // Opens the key, or creates it on a machine where it has never been written.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Halvex\\HalvexFixTool", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The "2" and its closing null take 4 bytes, the same size as a DWORD, so only the type tells
    // the two apart. It must read as 0, no choice.
    RegSetValueExW(key, L"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"2"), 2 * sizeof(wchar_t));
    RegCloseKey(key);
    EXPECT_EQ(ReadLanguageValue(), 0u);
    WriteLanguageValue(before);
}

TEST(WindowsSystemText, TheSystemExplainsItsErrorNumbersWithoutALineEnd) {
    for (Result code : {kErrInvalidFunction, kErrInvalidHandle, kErrInvalidParameter, kErrDeviceNotConnected}) {
        std::string text;
        EXPECT_EQ(SystemErrorText(code, text), kOk) << code;
        EXPECT_FALSE(text.empty()) << code;
        // The system's own messages end with a line break, which has to be cut off before the text
        // is returned.
        EXPECT_TRUE(text.back() != '\n' && text.back() != '\r') << code;
    }
}

// A failure must not clear the caller's string, so a text put there beforehand survives.
TEST(WindowsSystemText, ACodeWithoutAMessageLeavesTheTextAlone) {
    std::string text = "unchanged";
    EXPECT_NE(SystemErrorText(0x10020, text), kOk);
    EXPECT_EQ(text, "unchanged");
}

// Whether the running system's version compares to major.minor as condition says, asked
// through the system's own comparison rather than the call the code under test uses.
bool VersionIs(DWORD major, DWORD minor, BYTE condition) {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    // The same condition applies to both numbers, and the minor one counts only when the major
    // ones are equal. So 10.0 is at least 6.2, although 0 is less than 2.
    DWORDLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, condition);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mask);
}

TEST(WindowsVersion, TheGenerationCodeIsTheRunningSystems) {
    // This is a 64-bit program, so the system is a 64-bit one: the odd codes.
    uint16_t expected = 0;
    // The newest system is asked for first, because the last condition, at least 5.0, would match
    // every later one too. If none matches, 0 remains.
    if (VersionIs(6, 2, VER_GREATER_EQUAL)) expected = 15;
    else if (VersionIs(6, 1, VER_EQUAL)) expected = 13;
    else if (VersionIs(6, 0, VER_EQUAL)) expected = 11;
    else if (VersionIs(5, 0, VER_GREATER_EQUAL)) expected = 9;
    EXPECT_EQ(GetWindowsVersionCode(), expected);
    CUsbLink link;
    EXPECT_EQ(link.m_dwMaxChunk, 0x40000u);  // 4096-byte chunks only on Windows 2000 (code 5)
}

TEST(WindowsLanguage, TheSystemNamesItsInterfaceLanguageAndTheDetectionUsesIt) {
    const std::string name = SystemUiLanguageName();
    ASSERT_FALSE(name.empty());
    EXPECT_NE(name.find('-'), std::string::npos) << name;  // language-territory, as "en-US"
    // Compared with the running system's name and not a fixed language, so the test works on a
    // system of any language.
    EXPECT_EQ(DetectUiLanguage(), LanguageFromLocaleName(name));
}

TEST(WindowsFolders, TheDriverFolderIsUnderTheSystemFolderAndLogsGoToCHalvex) {
    const std::string system = SystemFolder();
    ASSERT_FALSE(system.empty());
    // Only true adds the "3" folder; false stops at the folder for the processor type.
    EXPECT_EQ(GetDriverDirectory(true), system + "\\spool\\drivers\\x64\\3");
    EXPECT_EQ(GetDriverDirectory(false), system + "\\spool\\drivers\\x64");
    EXPECT_EQ(StateFolder(), "C:/Halvex");
    const DWORD attributes = GetFileAttributesA("C:\\Halvex");
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

TEST(WindowsFolders, ALinkLogThatCannotBeOpenedGoesToTheSpoolersFolder) {
    const std::string spool = GetSpoolDirectory(nullptr);
    ASSERT_FALSE(spool.empty());
    // Drive Q: does not exist; the log takes the path without its drive in the spool folder.
    const std::string name = "halvex-test-" + std::to_string(GetCurrentProcessId()) + ".log";
    const std::wstring path = L"Q:/" + std::wstring(name.begin(), name.end());
    {
        CUsbLink link;
        link.SetLogEnable(1, path.c_str(), 1);
        // "Q:/" is cut from the path, and the bare file name is joined to the spool folder.
        EXPECT_EQ(link.m_szLogPath, spool + "/" + name);
        link.LogPrint(1, "a line,\n");
        // Logging is switched off and the link destroyed before the file is opened for reading.
        link.SetLogEnable(0, nullptr, 1);
    }
    FILE* file = std::fopen((spool + "/" + name).c_str(), "rb");
    ASSERT_TRUE(file);
    char text[512] = {};
    // Reading one byte less than the zeroed buffer keeps a closing null, so the text can be used
    // as a string.
    std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    std::remove((spool + "/" + name).c_str());
    // The "] " ends what the log puts before each message. The file is read in binary, so the line
    // must end in a bare "\n".
    EXPECT_NE(std::string(text).find("] a line,\n"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("Start"), std::string::npos) << text;
}

TEST(WindowsIni, AlertFilesAreReadThroughTheSystemsIniReader) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    // GetTempPathA ends its path with a backslash, so the name is appended directly.
    const std::string path = std::string(folder) + "halvex-test-" + std::to_string(GetCurrentProcessId()) + ".lng";
    // UTF-16LE with a byte-order mark, as the driver installs its language files.
    const std::wstring text = L"\xFEFF[PRINT_ALERT_DIALOG]\r\nCard jam=\x5361\x5361\r\n";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    // wchar_t is a little-endian 16-bit unit on Windows, so the string's memory is already the
    // UTF-16LE wanted. Binary mode keeps its bytes unchanged.
    std::fwrite(text.data(), sizeof(wchar_t), text.size(), file);
    std::fclose(file);

    EXPECT_EQ(ReadIniString(L"PRINT_ALERT_DIALOG", L"Card jam", L"Card jam", path), L"\x5361\x5361");
    // Section and key names are found whatever their case.
    EXPECT_EQ(ReadIniString(L"print_alert_dialog", L"card JAM", L"x", path), L"\x5361\x5361");
    // A key that isn't there gives the default, with its trailing spaces removed by the system's
    // reader.
    EXPECT_EQ(ReadIniString(L"PRINT_ALERT_DIALOG", L"Cover open", L"Cover open  ", path), L"Cover open");
    EXPECT_EQ(ReadIniString(L"PRINT_ALERT_DIALOG", L"Card jam", L"fallback", path + ".missing"), L"fallback");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace halvex
