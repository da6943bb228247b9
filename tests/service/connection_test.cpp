// Opening and closing the service connection, the link log it keeps, the service log and the
// display texts of result codes.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "localization/language_choice.h"
#include "localization/language_table.h"
#include "models/models.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "service_fixture.h"
#include "support/test_support.h"

namespace halvex::test {
namespace {

using Frames = std::vector<std::string>;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error. A check that some text is
// absent therefore needs one beside it that other text is present. Binary mode hands line feeds to
// the comparisons unchanged.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}


// Text matches pattern, where '#' stands for one decimal digit.
bool MatchesDigits(const std::string& text, const std::string& pattern) {
    // Equal length is required first: it makes the match cover the whole text and keeps pattern[i]
    // in range.
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast is needed because isdigit is undefined for a negative char, which a byte above
        // 127 can be.
        bool ok = pattern[i] == '#' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == pattern[i];
        if (!ok) return false;
    }
    return true;
}

// Everything but the serial keeps the values ForModel gives; a test that needs more changes the
// returned scenario before adding it.
SimScenario Printer(int model, const std::string& serial) {
    SimScenario s = SimScenario::ForModel(model);
    s.serial = serial;
    return s;
}

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; string
    // literals do. A null value removes the variable for the scope.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied before the change, since setenv and unsetenv may invalidate the
        // pointer getenv gave.
        if (const char* old = std::getenv(name)) m_old = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // An empty m_old means the variable was not set, so it is removed again. One that was set to
    // an empty string has a value here and comes back as empty.
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class ConnectionTest : public ServiceTest {
protected:
    // The link log's name as long as a test has not called SetAppInfo, which changes it.
    fs::path LinkLog() const { return folder.Path() / "HlxCmd.log"; }
};

// Without a serial to compare, the model, USB id and name are set with no frame sent. That is why
// the matched serial stays empty.
TEST_F(ConnectionTest, OpensTheFirstPrinterWithoutAskingItAnything) {
    SimPrinter& printer = env.Add(Printer(model::kG250, "G0000001"));
    ASSERT_EQ(fn.OpenUsbConnection(), kOk);
    EXPECT_EQ(fn.m_nModelSN, model::kG250);
    EXPECT_EQ(fn.m_dwUsbId, MakeUsbId(0x0302));
    EXPECT_EQ(fn.m_szModelName, L"Halvex G250");
    EXPECT_TRUE(fn.m_szMatchedSerial.empty());
    EXPECT_TRUE(printer.FrameTexts().empty());
    EXPECT_EQ(test::CountOf(ReadFile(LinkLog()), "Printer Model = \"Halvex G250\",\n"), 1u);
}

TEST_F(ConnectionTest, NoPrinterIsNotConnected) {
    EXPECT_EQ(fn.OpenUsbConnection(), kErrDeviceNotConnected);
    // Asking for a serial with nothing attached ends the same way as asking for no particular
    // printer, and leaves the model at 0.
    EXPECT_TRUE(IsNotConnected(fn.OpenUsbConnection(L"ANY")));
    EXPECT_EQ(fn.m_nModelSN, 0);
}

// The first printer is opened and asked for its serial, then the second, which is kept.
TEST_F(ConnectionTest, OpensTheSecondPrinterBySerial) {
    SimPrinter& first = env.Add(Printer(model::kQ56, "A1000001"));
    SimPrinter& second = env.Add(Printer(model::kG250, "B2000002"));
    ASSERT_EQ(fn.OpenUsbConnection(L"B2000002"), kOk);
    EXPECT_EQ(fn.m_nModelSN, model::kG250);
    EXPECT_EQ(fn.m_szModelName, L"Halvex G250");
    EXPECT_EQ(fn.m_szMatchedSerial, L"B2000002");
    // "Dxl;p" is the serial question. One such frame on each printer shows that the search went
    // past the first and did not ask the second again once it matched.
    EXPECT_EQ(first.FrameTexts(), Frames{"Dxl;p"});
    EXPECT_EQ(second.FrameTexts(), Frames{"Dxl;p"});

    // A later command must travel over the link that was kept: its frame shows up at the second
    // printer, while the first still has its single question.
    EXPECT_EQ(fn.ReadDacValue(), kOk);
    EXPECT_EQ(second.FrameTexts(), (Frames{"Dxl;p", "Dda;7"}));
    EXPECT_EQ(first.FrameTexts().size(), 1u);
    fn.CloseUsbConnection();

    const std::string log = ReadFile(LinkLog());
    // Every printer opened during the search leaves a model line, including the one that was given
    // up. The total of two rules out further lines beside the two checked next.
    EXPECT_EQ(test::CountOf(log, "Printer Model = \""), 2u);
    EXPECT_EQ(test::CountOf(log, "Printer Model = \"Halvex Q56\",\n"), 1u);
    EXPECT_EQ(test::CountOf(log, "Printer Model = \"Halvex G250\",\n"), 1u);
    // The counts above show that both names are in the log, so neither find returns npos and the
    // comparison really is about order.
    EXPECT_LT(log.find("Halvex Q56"), log.find("Halvex G250"));
}

// Asking for the serial already matched is answered from the open connection. The frame logs are
// cleared and the link log is copied first, so that anything the second call sent or wrote would
// show.
TEST_F(ConnectionTest, OpeningTwiceWithTheSameSerialTouchesNothing) {
    SimPrinter& first = env.Add(Printer(model::kQ56, "A1000001"));
    SimPrinter& second = env.Add(Printer(model::kG250, "B2000002"));
    ASSERT_EQ(fn.OpenUsbConnection(L"B2000002"), kOk);
    first.ClearLog();
    second.ClearLog();
    const std::string logBefore = ReadFile(LinkLog());
    EXPECT_EQ(fn.OpenUsbConnection(L"B2000002"), kOk);
    EXPECT_TRUE(first.FrameTexts().empty());
    EXPECT_TRUE(second.FrameTexts().empty());
    EXPECT_EQ(ReadFile(LinkLog()), logBefore);
    EXPECT_EQ(fn.m_nModelSN, model::kG250);

    // Another serial is looked for afresh.
    EXPECT_EQ(fn.OpenUsbConnection(L"A1000001"), kOk);
    // The frames were cleared above, so this is the new search's question. The match on the other
    // serial did not shorten it.
    EXPECT_EQ(first.FrameTexts(), Frames{"Dxl;p"});
    EXPECT_EQ(fn.m_nModelSN, model::kQ56);
}

// Closing puts the model back to 0, empties the matched serial and closes the link. Were the
// serial kept, the next open with it would be taken for a repeat and send nothing.
TEST_F(ConnectionTest, ClosingForgetsTheMatchedSerial) {
    SimPrinter& printer = env.Add(Printer(model::kQ56, "A1000001"));
    ASSERT_EQ(fn.OpenUsbConnection(L"A1000001"), kOk);
    EXPECT_EQ(fn.CloseUsbConnection(), kOk);
    EXPECT_EQ(fn.m_nModelSN, 0);
    EXPECT_TRUE(fn.m_szMatchedSerial.empty());
    EXPECT_FALSE(fn.Link()->IsOpen());
    // Drops the first open's question, so the single frame expected below can only come from the
    // second open.
    printer.ClearLog();
    ASSERT_EQ(fn.OpenUsbConnection(L"A1000001"), kOk);
    EXPECT_EQ(printer.FrameTexts(), Frames{"Dxl;p"});  // asked again
    const std::string log = ReadFile(LinkLog());
    // One close has happened and the second connection is still open, hence a single end mark.
    EXPECT_EQ(test::CountOf(log, "End"), 1u);
}

// Both printers are asked once and refused. The failed search leaves no trace of the last one
// tried: model 0 and no matched serial.
TEST_F(ConnectionTest, SerialNobodyHasIsNotConnected) {
    SimPrinter& first = env.Add(Printer(model::kQ56, "A1000001"));
    SimPrinter& second = env.Add(Printer(model::kG250, "B2000002"));
    EXPECT_EQ(fn.OpenUsbConnection(L"C3000003"), kErrDeviceNotConnected);
    EXPECT_EQ(fn.m_nModelSN, 0);
    EXPECT_TRUE(fn.m_szMatchedSerial.empty());
    EXPECT_EQ(first.FrameTexts(), Frames{"Dxl;p"});
    EXPECT_EQ(second.FrameTexts(), Frames{"Dxl;p"});
}

// A printer of the vendor whose product id is in no row: model -1, named by its own code.
TEST_F(ConnectionTest, UnlistedPrinterIsNamedByWhatItAnswersToDxh) {
    SimScenario s = Printer(model::kUnlisted, "U0000001");
    // The scenario needs a product id outside the model rows, or the name would come from a row
    // and "Dxh" would not be sent.
    s.productId = 0x7A7A;
    s.modelCode = "ZX-9000";
    SimPrinter& printer = env.Add(s);
    ASSERT_EQ(fn.OpenUsbConnection(), kOk);
    EXPECT_EQ(fn.m_nModelSN, -1);
    EXPECT_EQ(fn.m_dwUsbId, MakeUsbId(0x7A7A));
    EXPECT_EQ(fn.m_szModelName, L"ZX-9000");
    EXPECT_EQ(printer.FrameTexts(), Frames{"Dxh"});
    const std::string log = ReadFile(LinkLog());
    // The link log identifies such a printer by its product id in hex, in place of the model line
    // that listed printers get.
    EXPECT_EQ(test::CountOf(log, "Printer PID = 0x7A7A,\n"), 1u);
    EXPECT_EQ(test::CountOf(log, "Printer Model"), 0u);
}

TEST_F(ConnectionTest, UnlistedPrintersLongCodeIsCutTo31Characters) {
    SimScenario s = Printer(model::kUnlisted, "U0000001");
    s.productId = 0x7A7B;
    // Of the 40 characters answered, the first 31 are kept and the open still succeeds.
    s.modelCode = std::string(40, 'M');
    env.Add(s);
    ASSERT_EQ(fn.OpenUsbConnection(), kOk);
    EXPECT_EQ(fn.m_szModelName, std::wstring(31, L'M'));
}

TEST_F(ConnectionTest, AppInfoNamesTheLinkLogByProgramAndHour) {
    env.Add(Printer(model::kQ56, "A1000001"));
    // Comes before the open, because the open starts the link log and needs its folder and program
    // name by then.
    fn.SetAppInfo(ToWide(folder.Path().string()), L"HalvexFixTool");
    ASSERT_EQ(fn.OpenUsbConnection(), kOk);
    fn.CloseUsbConnection();
    // The folder is listed instead of building the expected name from the clock, which could move
    // on to the next hour in between. A count of one also shows that HlxCmd.log was not written
    // beside it.
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (entry.path().extension() == ".log") logs.push_back(entry.path().filename().string());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(MatchesDigits(logs[0], "HalvexFixTool_USB_########_##.log")) << logs[0];
}

// --- Service log -------------------------------------------------------------------------

class ServiceLogTest : public ServiceTest {
protected:
    // Puts the service log in the test's folder as "HalvexFixTool-", the serial and ".log". No
    // printer has to be open for it.
    void SetUp() override { fn.SetAppInfo(ToWide(folder.Path().string()), L"HalvexFixTool"); }
};

// The leading 2 suppresses the "SN= " line but not the serial in the file name. The banner counts
// prove that the file was found and read.
TEST_F(ServiceLogTest, SerialBeginningWithTwoHasNoSerialLine) {
    ASSERT_TRUE(fn.OpenServiceLog(L"2A000001"));
    ASSERT_TRUE(fn.CloseServiceLog());
    const std::string text = ReadFile(folder.Path() / "HalvexFixTool-2A000001.log");
    EXPECT_EQ(test::CountOf(text, "========================== Start  ["), 1u);
    EXPECT_EQ(test::CountOf(text, "SN= "), 0u);
    EXPECT_EQ(test::CountOf(text, "========================== End    ["), 1u);
}

TEST_F(ServiceLogTest, OtherSerialsAreWrittenAfterTheStartBanner) {
    ASSERT_TRUE(fn.OpenServiceLog(L"A1000001"));
    // The time stamp in front comes from WriteServiceLog, not from the format; %ls takes the wide
    // string.
    EXPECT_TRUE(fn.WriteServiceLog(L"Track %d: %ls\n", 2, L"OK"));
    EXPECT_TRUE(fn.WriteServiceLog(L"\n"));
    ASSERT_TRUE(fn.CloseServiceLog());
    const std::string text = ReadFile(folder.Path() / "HalvexFixTool-A1000001.log");
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    // The six lines are start banner, serial, track line, the lone line feed, end banner and an
    // empty line. Since getline yields nothing after a final line feed, the sixth means that the
    // end banner is followed by two.
    ASSERT_EQ(lines.size(), 6u) << text;
    // rfind with position 0 tests for a prefix; what follows the bracket is left unchecked.
    EXPECT_EQ(lines[0].rfind("========================== Start  [", 0), 0u);
    EXPECT_EQ(lines[1], "SN= A1000001");
    EXPECT_TRUE(MatchesDigits(lines[2], "[##:##:##.###] Track 2: OK")) << lines[2];
    EXPECT_EQ(lines[3], "");  // a lone line feed gets no time stamp
    EXPECT_EQ(lines[4].rfind("========================== End    [", 0), 0u);
    EXPECT_EQ(lines[5], "");
}

// Writing and closing report false both before the first open and, for writing, after a close, so
// a closed log does not reopen by itself.
TEST_F(ServiceLogTest, WritingWithoutAnOpenLogFails) {
    EXPECT_FALSE(fn.WriteServiceLog(L"lost\n"));
    EXPECT_FALSE(fn.CloseServiceLog());
    ASSERT_TRUE(fn.OpenServiceLog(L"A1"));
    ASSERT_TRUE(fn.CloseServiceLog());
    EXPECT_FALSE(fn.WriteServiceLog(L"lost\n"));
}

// A service log that cannot be written never stops the operation, and says why. A full file
// system is /dev/full behind the log's name (every write fails with ENOSPC); a folder that
// cannot be made is one under a regular file, which fails for root too.
TEST_F(ServiceLogTest, AFullFileSystemIsKeptAsTheFailure) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const fs::path path = folder.Path() / "HalvexFixTool-A1000001.log";
    // The link lets the open succeed and the writes fail. So open, write and close below all
    // return true, and the trouble is seen through ServiceLogFailure alone.
    fs::create_symlink("/dev/full", path);
    EXPECT_FALSE(fn.ServiceLogFailure());
    EXPECT_TRUE(fn.OpenServiceLog(L"A1000001"));
    EXPECT_TRUE(fn.WriteServiceLog(L"Track %d: %ls\n", 2, L"OK"));
    EXPECT_TRUE(fn.CloseServiceLog());
    ASSERT_TRUE(fn.ServiceLogFailure());
    EXPECT_EQ(fn.ServiceLogFailure()->log, "service log");
    EXPECT_EQ(fn.ServiceLogFailure()->path, path.string());
    // The expected reason is built from the errno value, so the test does not depend on the
    // platform's wording.
    EXPECT_EQ(fn.ServiceLogFailure()->reason, std::generic_category().message(ENOSPC));
}

// Here the open itself fails, unlike on a full file system: open and write return false. ENOTDIR
// arises because "blocker", a regular file, stands where the path needs a folder.
TEST_F(ServiceLogTest, AFolderThatCannotBeMadeIsKeptAsTheFailure) {
    std::ofstream(folder.Path() / "blocker") << "a file, not a folder";
    fn.SetAppInfo(ToWide((folder.Path() / "blocker/logs").string()), L"HalvexFixTool");
    EXPECT_FALSE(fn.OpenServiceLog(L"A1000001"));
    EXPECT_FALSE(fn.WriteServiceLog(L"lost\n"));
    ASSERT_TRUE(fn.ServiceLogFailure());
    EXPECT_EQ(fn.ServiceLogFailure()->path, (folder.Path() / "blocker/logs/HalvexFixTool-A1000001.log").string());
    EXPECT_EQ(fn.ServiceLogFailure()->reason, std::generic_category().message(ENOTDIR));
}

// LogFailures covers both logs, so the link log is put to use here as well as the service log.
TEST_F(ServiceLogTest, WrittenLogsHaveNoFailure) {
    env.Add(Printer(model::kQ56, "A1000001"));
    ASSERT_EQ(fn.OpenUsbConnection(), kOk);
    ASSERT_TRUE(fn.OpenServiceLog(L"A1000001"));
    fn.WriteServiceLog(L"fine\n");
    fn.CloseServiceLog();
    fn.CloseUsbConnection();
    EXPECT_TRUE(fn.LogFailures().empty());
}

// Both logs in a folder that cannot be made (and no spool folder to fall back to): the printer
// still opens and answers; the failures come back link log first, each once.
TEST_F(ServiceLogTest, BothLogsFailingLeaveTheConnectionWorking) {
    std::ofstream(folder.Path() / "blocker") << "a file, not a folder";
    const fs::path logs = folder.Path() / "blocker/logs";
    // Moves the spool folder under the same regular file, so the fallback fails too and the link
    // log has nowhere to go.
    setenv("XDG_STATE_HOME", (folder.Path() / "blocker/state").c_str(), 1);
    env.Add(Printer(model::kQ56, "A1000001"));
    fn.SetAppInfo(ToWide(logs.string()), L"HalvexFixTool");
    ASSERT_EQ(fn.OpenUsbConnection(), kOk);
    std::wstring serial;
    EXPECT_EQ(fn.GetSerialNumber(serial), kOk);
    EXPECT_EQ(serial, L"A1000001");
    fn.OpenServiceLog(serial);
    fn.CloseUsbConnection();
    ASSERT_EQ(fn.OpenUsbConnection(), kOk);  // a second open fails the same way, kept once
    fn.CloseUsbConnection();
    setenv("XDG_STATE_HOME", folder.Path().c_str(), 1);
    const std::vector<LogFailure> failures = fn.LogFailures();
    // The link log failed at both opens, yet it counts once beside the service log.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].log, "link log");
    // The path is taken from fn because this log's name contains digits that change with the time.
    EXPECT_EQ(failures[0].path, ToNarrow(fn.m_szLinkLogPath));
    EXPECT_EQ(failures[1].log, "service log");
    EXPECT_EQ(failures[1].path, (logs / "HalvexFixTool-A1000001.log").string());
    for (const LogFailure& f : failures) EXPECT_EQ(f.reason, std::generic_category().message(ENOTDIR));
}

// A serial comes from the printer: whatever it holds, the log stays in its folder.
TEST_F(ServiceLogTest, SerialCannotLeadTheLogOutOfItsFolder) {
    for (const wchar_t* serial : {L"../../escape", L"..", L"/etc/passwd", L"a\\..\\b", L".hidden"}) {
        SCOPED_TRACE(ToNarrow(serial));
        // An awkward serial is not refused: the log must open, close and exist, under a name that
        // stays inside the folder.
        ASSERT_TRUE(fn.OpenServiceLog(serial));
        ASSERT_TRUE(fn.CloseServiceLog());
        fs::path path = fn.ServiceLogPath();
        // weakly_canonical resolves ".." and symbolic links on both sides, so the real folders are
        // compared and not their spelling.
        EXPECT_EQ(fs::weakly_canonical(path).parent_path(), fs::weakly_canonical(folder.Path()));
        EXPECT_TRUE(fs::exists(path));
    }
    // "../../escape" could land one or two levels up, depending on how it is joined to the folder,
    // so both places are checked.
    EXPECT_FALSE(fs::exists(folder.Path().parent_path() / "escape.log"));
    EXPECT_FALSE(fs::exists(folder.Path().parent_path().parent_path() / "escape.log"));
}

// --- Alert texts -------------------------------------------------------------------------

class AlertTextTest : public ServiceTest {
protected:
    // Removes the driver folder setting for the test, so that an alert file installed on the
    // machine cannot change the expected texts.
    ScopedEnv noDriver{"HALVEX_DRIVER_DIR", nullptr};
    LanguageTable table;
};

// The number in brackets depends on the code: 23 is shown in decimal, 0x10041 as its last two hex
// digits, 41, and 0x1200B as 820B. 0x10020 has no text and is shown whole, 0x20001 has a text
// without a number, and 0x20007 gives an empty text.
TEST_F(AlertTextTest, EnglishTexts) {
    struct Case {
        Result code;
        const wchar_t* text;
    } cases[] = {
        {23, L"USB signal abnormal. (23)"},
        {996, L"USB signal abnormal. (996)"},
        {0x10041, L"Ribbon out (41)"},
        {1167, L"The device is not connected. (1167)"},
        {0x1001A, L"Card jam (1A)"},
        {0x10082, L"Indent-printing error (82)"},
        {0x1200B, L"Ribbon cassette not detected. (820B)"},
        {0x10020, L"Error code = 0x00010020"},
        {0x20007, L""},
        {0x20001, L"Ribbon low"},
        {50, L"The request is not supported. (50)"},
    };
    for (const Case& c : cases) EXPECT_EQ(fn.GetAlertText(c.code), c.text) << std::hex << c.code;
}

TEST_F(AlertTextTest, ChineseSimplifiedTexts) {
    ASSERT_TRUE(LoadLanguageTable(table, kLanguageChineseSimplified));
    // The table is handed over by address, so it has to stay alive while fn looks up texts; the
    // fixture holds it for that.
    fn.SetLanguageTable(&table);
    struct Case {
        Result code;
        const wchar_t* text;
    } cases[] = {
        {23, L"USB 信号异常。 (23)"},
        {0x1001A, L"卡片堵塞 (1A)"},
        {0x1200B, L"未检测到色带盒 (820B)"},
        {0x10020, L"错误代码 = 0x00010020"},
        {1167, L"The device is not connected. (1167)"},
        {0x20007, L""},
    };
    // The bracketed numbers match the English ones, so translation touches the text alone. 1167
    // stays English even with the table loaded.
    for (const Case& c : cases) EXPECT_EQ(fn.GetAlertText(c.code), c.text) << std::hex << c.code;
}

// A status the printer reports reaches the user as the text of its code.
TEST_F(AlertTextTest, ExtendedStatusOfAPrinter) {
    SimScenario s = Printer(model::kQ56, "A1000001");
    // The status byte 0x82 and the extended code 0x0B appear side by side as the 820B at the end
    // of the text.
    s.statusByte = 0x82;
    s.extendedCode = 0x0B;
    OpenPrinter(s);
    EXPECT_EQ(fn.GetAlertText(fn.GetDeviceStatus(false)), L"Ribbon cassette not detected. (820B)");
}

// Without a translation of its own, a text is taken from the printer driver's alert file of
// the user-interface language.
TEST_F(AlertTextTest, DriverAlertFileWhenTheTableHasNoTranslation) {
    // The keys are the English texts without their number. For code 23 "USB signal abnormal." is
    // looked up first and " (23)" is added to the translation afterwards.
    std::ofstream(folder.Path() / "Hlxdede.lng") << "[PRINT_ALERT_DIALOG]\nCover open=Abdeckung offen\n"
                                                 << "USB signal abnormal.=USB-Signal gestoert.\n";
    // Nested inside the fixture's noDriver: this one ends first and removes the variable again,
    // then noDriver restores what was there before the test.
    ScopedEnv driver{"HALVEX_DRIVER_DIR", folder.Path().c_str()};
    ScopedEnv language{"LANGUAGE", "de_DE"};
    EXPECT_EQ(fn.GetAlertText(0x10021), L"Abdeckung offen");
    EXPECT_EQ(fn.GetAlertText(23), L"USB-Signal gestoert. (23)");
    EXPECT_EQ(fn.GetAlertText(0x10022), L"Rejectbox open");  // no key: English

    // The alert file is still in place and has a German text for this code, so the Chinese result
    // shows which source wins.
    ASSERT_TRUE(LoadLanguageTable(table, kLanguageChineseSimplified));
    fn.SetLanguageTable(&table);
    EXPECT_EQ(fn.GetAlertText(0x10021), L"机盖已打开");  // the tool's own translation first
}

}  // namespace
}  // namespace halvex::test
