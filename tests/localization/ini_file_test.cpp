// The INI reader behind file mode and the driver's alert language files.
#include "localization/ini_file.h"

#include <gtest/gtest.h>

#include "lang_test_support.h"
#include "platform/text.h"

namespace halvex {
namespace {

// "Cover open" stands in both sections with different values, so the answer shows which section
// was searched. "Name" stands only in [General], so a reader that ignored section borders would be
// caught by asking for it in the other one. Half opens a quote without closing it, and such a
// quote stays part of the value.
const char kIni[] =
    "; driver alert texts\n"
    "[General]\n"
    "Name=first\n"
    "Cover open=general\n"
    "[Print_Alert_Dialog]\n"
    "  Cover open  =  Tapa abierta  \n"
    "\tribbon OUT\t=Sin cinta\n"
    "Quoted=\"  spaced  \"\n"
    "Half=\"open\n"
    "Empty=\n"
    "NoEquals\n"
    "; Commented=no\n"
    "Dup=one\n"
    "Dup=two\n"
    "Math=a=b\n";

struct Query {
    const wchar_t* section;
    const wchar_t* key;
    // Nearly all queries pass "d", which is no value in kIni. Getting it back therefore means that
    // the key was not found, while an empty answer means that it was found without a value.
    const wchar_t* defaultText;
    const wchar_t* expected;
};

const Query kQueries[] = {
    {L"PRINT_ALERT_DIALOG", L"Cover open", L"d", L"Tapa abierta"},  // blanks around name and value
    {L"print_alert_dialog", L"COVER OPEN", L"d", L"Tapa abierta"},  // names ignore case
    {L"PRINT_ALERT_DIALOG", L"Ribbon out", L"d", L"Sin cinta"},
    {L"PRINT_ALERT_DIALOG", L"Quoted", L"d", L"  spaced  "},  // matching quotes dropped
    {L"PRINT_ALERT_DIALOG", L"Half", L"d", L"\"open"},
    {L"PRINT_ALERT_DIALOG", L"Empty", L"d", L""},  // present but empty
    {L"PRINT_ALERT_DIALOG", L"NoEquals", L"d", L"d"},
    {L"PRINT_ALERT_DIALOG", L"; Commented", L"d", L"d"},
    {L"PRINT_ALERT_DIALOG", L"Dup", L"d", L"one"},   // first key counts
    {L"PRINT_ALERT_DIALOG", L"Math", L"d", L"a=b"},  // split at the first "="
    {L"PRINT_ALERT_DIALOG", L"Name", L"d", L"d"},    // key of another section
    {L"General", L"Cover open", L"d", L"general"},
    {L"General", L"name", L"d", L"first"},
    {L"Missing", L"Name", L"fallback  ", L"fallback"},  // default loses trailing blanks
};

// The queries are the same for each file, so the encoding name in the message is what tells a
// failing variant from the others.
void ExpectAnswers(const std::string& path, const char* encoding) {
    for (const Query& q : kQueries)
        EXPECT_EQ(ReadIniString(q.section, q.key, q.defaultText, path), q.expected)
            << encoding << ": [" << WideToUtf8(q.section) << "] " << WideToUtf8(q.key);
}

TEST(IniFile, AnswersLikeTheSystemReaderInEveryEncoding) {
    test::TempFolder folder;
    const std::string plain(kIni);
    std::string crlf;
    // Each LF becomes CR LF. A reader that left the CR on the line would return "Tapa abierta"
    // with a CR or a blank too many and fail the first query.
    for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const auto utf16 = test::Utf16LeWithBom(Utf8ToWide(crlf));

    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"utf8-lf.ini", plain},
        {"utf8-bom-crlf.ini", "\xEF\xBB\xBF" + crlf},
        {"utf16-crlf.ini", std::string(utf16.begin(), utf16.end())},
    };
    for (const auto& file : files) {
        const auto path = folder.path() / file.name;
        test::WriteFile(path, file.bytes);
        ExpectAnswers(path.string(), file.name);
    }
}

TEST(IniFile, EightBitFilesReadOneCharacterPerByte) {
    test::TempFolder folder;
    const auto path = folder.path() / "latin1.ini";
    // There is no byte-order mark, and 0xE9 followed by "t" is not valid UTF-8, so the bytes can't
    // be read as either Unicode form. Each byte then stands for the character of the same number:
    // 0xE9 becomes U+00E9.
    test::WriteFile(path, "[S]\r\nCover open=Capot ouvert \xE9t\xE9\r\n");
    EXPECT_EQ(ReadIniString(L"S", L"Cover open", L"d", path.string()), L"Capot ouvert \u00E9t\u00E9");
}

TEST(IniFile, MissingFileGivesTheDefault) {
    test::TempFolder folder;
    const std::string missing = (folder.path() / "none.ini").string();
    EXPECT_EQ(ReadIniString(L"S", L"K", L"Card jam (10)", missing), L"Card jam (10)");
    EXPECT_FALSE(CanReadFile(missing));
    EXPECT_FALSE(CanReadFile(folder.path().string()));  // a folder is no file

    const auto present = folder.path() / "present.ini";
    // An empty file counts as readable although it holds no key, so a true result from CanReadFile
    // does not promise that a lookup finds anything.
    test::WriteFile(present, "");
    EXPECT_TRUE(CanReadFile(present.string()));
    EXPECT_EQ(ReadIniString(L"S", L"K", L"dflt", present.string()), L"dflt");
}

}  // namespace
}  // namespace halvex
