// The stored language choice in the desktop program's settings file, as the command-line
// tool reads and writes it.
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "support/test_support.h"

namespace halvex {
namespace {

// Runs the settings functions against a real file in a temporary folder, comparing either the
// exact bytes after a write or the number read from prepared text. The fixture redirects
// XDG_CONFIG_HOME into that folder, so the path the functions work out lands there. In these tests
// 0 stands for no choice.
class SettingsTest : public ::testing::Test {
protected:
    test::TempFolder m_home;
    // Must stay below m_home: members are initialised in declaration order, and this initialiser
    // uses the folder's path.
    test::ScopedEnv m_config{"XDG_CONFIG_HOME", m_home.Path().c_str()};
    std::string File() const { return m_home / "Halvex/HalvexFixTool.conf"; }
};

TEST_F(SettingsTest, TheChoiceIsWrittenInTheDesktopProgramsFormatAndReadBack) {
    EXPECT_EQ(SettingsFilePath(), File());
    EXPECT_EQ(ReadLanguageValue(), 0u);  // no file: no choice
    ASSERT_TRUE(WriteLanguageValue(3));
    EXPECT_EQ(test::ReadFile(File()), "[General]\nLanguage=3\n");
    ASSERT_TRUE(WriteLanguageValue(2));
    EXPECT_EQ(test::ReadFile(File()), "[General]\nLanguage=2\n");
    EXPECT_EQ(ReadLanguageValue(), 2u);
}

TEST_F(SettingsTest, OtherSectionsAndKeysSurviveAWrite) {
    std::filesystem::create_directories(m_home.Path() / "Halvex");
    test::WriteFile(File(), "[General]\nGeometry=@ByteArray(x)\n\n[Window]\nLanguage=9\n");
    EXPECT_EQ(ReadLanguageValue(), 0u);  // another section's key is not the choice
    ASSERT_TRUE(WriteLanguageValue(1));
    // The new key joins the end of its own section, ahead of the blank line, not the end of the
    // file.
    EXPECT_EQ(test::ReadFile(File()), "[General]\nGeometry=@ByteArray(x)\nLanguage=1\n\n[Window]\nLanguage=9\n");
    EXPECT_EQ(ReadLanguageValue(), 1u);
}

TEST_F(SettingsTest, AValueThatIsNoNumberReadsAsNoChoice) {
    std::filesystem::create_directories(m_home.Path() / "Halvex");
    for (const char* text : {"[General]\nLanguage=two\n", "[General]\nLanguage=\n", "[General]\nLanguage=2x\n",
                             "[General]\nLanguage=99999999999\n"}) {
        test::WriteFile(File(), text);
        EXPECT_EQ(ReadLanguageValue(), 0u) << text;
    }
    // The section is found although it is not first, and the carriage returns do not spoil the
    // number.
    test::WriteFile(File(), "[Other]\nx=1\n[General]\r\nLanguage=3\r\n");
    EXPECT_EQ(ReadLanguageValue(), 3u);
}

}  // namespace
}  // namespace halvex
