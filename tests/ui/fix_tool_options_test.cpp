// The command line of halvex-fixtool.
#include <gtest/gtest.h>

#include "platform/smartcard_pcsc.h"
#include "ui/fix_tool_app.h"
#include "ui/fix_tool_options.h"

namespace halvex {
namespace {

// Feeds argument lists, without the program name, to ParseFixToolOptions and compares the options
// it fills in. An accepted line returns true; a refused one returns false and leaves a message in
// the error string. The last test carries parsed options on to InstallWindowReader and looks at
// which smart card reader is then current.
TEST(FixToolOptions, ParsesWhatTheProgramTakes) {
    const struct {
        QStringList args;
        // Three states matter: no value means the option was absent, an empty string means
        // "--simulate" without a model, and other text is the model as typed, so "0x0302" stays a
        // string.
        std::optional<std::string> simulate;
        std::string scenario;
        std::optional<LanguageId> language;
        QString screenshot;
    } cases[] = {
        {{}, std::nullopt, "", std::nullopt, ""},
        {{"--simulate"}, "", "", std::nullopt, ""},
        {{"--simulate=G250"}, "G250", "", std::nullopt, ""},
        {{"--simulate=0x0302", "--scenario", "jam.json"}, "0x0302", "jam.json", std::nullopt, ""},
        {{"--simulate", "--scenario=jam.json"}, "", "jam.json", std::nullopt, ""},
        {{"--lang", "zh-TW"}, std::nullopt, "", kLanguageChineseTraditional, ""},
        {{"--lang=zh-cn"}, std::nullopt, "", kLanguageChineseSimplified, ""},
        {{"--lang", "en", "--simulate", "--screenshot", "docs/info-en.png"},
         "",
         "",
         kLanguageEnglish,
         "docs/info-en.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Fresh options for each case, so a value set by one line can't make the next one pass.
        FixToolOptions options;
        QString error;
        ASSERT_TRUE(ParseFixToolOptions(c.args, &options, &error)) << error.toStdString();
        EXPECT_EQ(options.simulate, c.simulate);
        EXPECT_EQ(options.scenario, c.scenario);
        EXPECT_EQ(options.language, c.language);
        EXPECT_EQ(options.screenshot, c.screenshot);
        EXPECT_FALSE(options.help);
    }
}

// Neither flag sets the other, and both are found after other options as well as alone.
TEST(FixToolOptions, HelpAndVersionAnywhereOnTheLine) {
    const struct {
        QStringList args;
        bool help, version;
    } cases[] = {
        {{"-h"}, true, false},
        {{"--simulate", "--help"}, true, false},
        {{"--version"}, false, true},
        {{"--lang", "en", "--version", "--tab", "2"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        FixToolOptions options;
        QString error;
        ASSERT_TRUE(ParseFixToolOptions(c.args, &options, &error)) << error.toStdString();
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.version, c.version);
    }
}

TEST(FixToolOptions, TabOfTheScreenshot) {
    FixToolOptions options;
    QString error;
    EXPECT_EQ(options.tab, 0);
    ASSERT_TRUE(ParseFixToolOptions({"--simulate", "--screenshot", "r.png", "--tab", "5"}, &options, &error));
    EXPECT_EQ(options.tab, 5);
    // The accepted range is 0 to 5, one number per tab of the main window. 6 and -1 fall just
    // outside, "x" is no number, and the last list lacks the value.
    for (const QStringList& args :
         {QStringList{"--tab", "6"}, QStringList{"--tab=-1"}, QStringList{"--tab", "x"}, QStringList{"--tab"}}) {
        EXPECT_FALSE(ParseFixToolOptions(args, &options, &error)) << args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

// Covers unknown, empty and missing values, unknown options and a stray word. "--scenario
// jam.json" is refused because it comes without "--simulate"; the first test accepts the same file
// together with it.
TEST(FixToolOptions, RefusesWhatItDoesNotKnow) {
    const QStringList cases[] = {
        {"--lang", "fr"},
        {"--lang="},
        {"--lang"},
        {"--scenario", "jam.json"},
        {"--simulate", "--screenshot"},
        {"--device", "/dev/usb/lp0"},
        {"info"},
        {"--reader"},
    };
    for (const QStringList& args : cases) {
        FixToolOptions options;
        QString error;
        EXPECT_FALSE(ParseFixToolOptions(args, &options, &error)) << args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(FixToolOptions, ReaderPicksThePcscReaderUnlessThePrinterIsSimulated) {
    FixToolOptions options;
    QString error;
    ASSERT_TRUE(ParseFixToolOptions({"--reader", "Test PCD"}, &options, &error)) << error.toStdString();
    EXPECT_EQ(options.reader, "Test PCD");
    {
        // The installed reader lasts as long as this handle. The inner block ends its life, and
        // the check after the block shows that the PC/SC reader is no longer current.
        const auto installed = InstallWindowReader(options);
        ASSERT_NE(installed, nullptr);
        auto* pcsc = dynamic_cast<PcscSmartCardReader*>(&CurrentSmartCardReader());
        ASSERT_NE(pcsc, nullptr) << "the window's contact calibration would reach no reader";
        EXPECT_EQ(pcsc->ReaderNamePart(), "Test PCD");
    }
    EXPECT_EQ(dynamic_cast<PcscSmartCardReader*>(&CurrentSmartCardReader()), nullptr);

    // A simulated printer brings its own reader: the window installs none.
    ASSERT_TRUE(ParseFixToolOptions({"--simulate", "--reader=ACS"}, &options, &error)) << error.toStdString();
    // The options still name a reader, "ACS", yet the result is null: "--simulate" takes
    // precedence over "--reader".
    EXPECT_EQ(InstallWindowReader(options), nullptr);
    EXPECT_EQ(dynamic_cast<PcscSmartCardReader*>(&CurrentSmartCardReader()), nullptr);
}

}  // namespace
}  // namespace halvex
