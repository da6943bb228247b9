// Scenarios and daemon options a person got wrong, or that are hostile: each is refused at
// once with a message that names the problem (the key, the expected type, the file's kind),
// never read without end, waited on, or ended with an abort.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "daemon_process.h"
#include "support/test_support.h"
#include "sim/scenario.h"

namespace halvex {
namespace {

using Clock = std::chrono::steady_clock;
using test::TempFolder;

// Gives wrong or hostile scenarios and options to three entrances and checks that each is refused
// with a message that names the problem. ParseSimScenario gets JSON texts, LoadSimScenario gets
// files of awkward kinds and sizes, and the daemon gets command lines. The cases stand in tables
// with the part of the message they expect, and kAtOnce limits the time a refusal may take. The
// fixture ScenarioFiles makes the files for the last two, and the daemon's tests are skipped where
// it was not built.
constexpr auto kAtOnce = std::chrono::seconds(1);

// The cases give only the telling part of a message, so the words around it may change without
// breaking them.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// --- scenario texts ---------------------------------------------------------------------

struct TextCase {
    const char* what;
    std::string json;
    std::string message;  // a part of the message
};

// Puts a list of the given depth where the key's value belongs: ("remaining", 2) gives {"ribbon":
// {"remaining": [[]]}}. Opening and closing brackets are equal in number, so the text is valid
// JSON and the refusal has to come from the type.
std::string Nested(const std::string& key, int depth) {
    return "{\"ribbon\": {\"" + key + "\": " + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

TEST(ScenarioRefusals, EachNamesTheKeyAndTheProblem) {
    // Messages name a key by its full path, with dots between sections and list places counted
    // from 0: "faults[1].cuont" is in the second fault. Some rows expect only the beginning of a
    // longer message, as the one that lists the known keys.
    const TextCase cases[] = {
        {"wrong type", R"({"ribbon": {"remaining": "lots"}})",
         R"(ribbon.remaining must be a whole number, not "lots")"},
        {"misspelled key", R"({"ribbon": {"remainig": 5}})",
         R"(unknown key "ribbon.remainig" (did you mean "ribbon.remaining"?))"},
        {"misspelled section", R"({"rbbon": {}})", R"(unknown key "rbbon" (did you mean "ribbon"?))"},
        {"key in the wrong case", R"({"status": {"coveropen": true}})",
         R"(unknown key "status.coveropen" (did you mean "status.coverOpen"?))"},
        {"unknown key like none", R"({"colour": "red"})", R"(unknown key "colour" (known keys: "preset", "model")"},
        {"unknown key in a fault", R"({"faults": [{"type": "stall"}, {"type": "notReady", "cuont": 2}]})",
         R"(unknown key "faults[1].cuont" (did you mean "faults[1].count"?))"},
        {"JSON array at the top", R"([{"model": 4}])", R"(a scenario is a JSON object ({"model": ...}), not a list)"},
        {"a number at the top", "42", "a scenario is a JSON object ({\"model\": ...}), not 42"},
        {"no JSON", R"({"model": 4)", "not JSON: parse error at line 1, column 12"},
        {"section not an object", R"({"ribbon": 5})", "ribbon must be an object ({...}), not 5"},
        {"list not a list", R"({"faults": {"type": "stall"}})", "faults must be a list, not an object"},
        {"beyond the field's range", R"({"cards": {"hopper": 20000}})",
         "cards.hopper must be a whole number from 0 to 10000, not 20000"},
        {"beyond a byte", R"({"status": {"statusByte": 256}})",
         "status.statusByte must be a whole number from 0 to 255, not 256"},
        {"whole text beyond 64 bits", R"({"ribbon": {"remaining": "99999999999999999999"}})",
         R"(ribbon.remaining must be a whole number from -2147483648 to 2147483647, not "99999999999999999999")"},
        {"hexadecimal that is no number", R"({"status": {"statusByte": "0xZZ"}})",
         R"(status.statusByte must be a whole number, not "0xZZ")"},
        {"a fraction", R"({"counters": {"prints": 2.5}})", "counters.prints must be a whole number, not 2.5"},
        {"true for a number", R"({"nextTask": true})", "nextTask must be a whole number, not true"},
        {"text for true or false", R"({"rejectBox": "yes"})", R"(rejectBox must be true or false, not "yes")"},
        {"number for text", R"({"identity": {"firmware": 2}})", "identity.firmware must be text, not 2"},
        {"reply text not text", R"({"identity": {"texts": {"Dxh": 5}}})", "identity.texts.Dxh must be text, not 5"},
        {"speed zero", R"({"speed": 0})", "speed must be a number from 0.001 to 1e+06, not 0"},
        {"choice misspelled", R"({"faults": [{"type": "notready"}]})",
         R"(faults[0].type must be "notReady" or another of "notReady", "errorWord")"},
        {"choice unknown", R"({"cards": {"chip": "5555"}})",
         R"(cards.chip must be one of "none", "cpu", "4442", "4428", not "5555")"},
        {"preset unknown", R"({"preset": "laser"})", R"(preset must be one of "direct", "rewritable")"},
        {"model unknown", R"({"model": "Nonexistent 9000"})",
         R"(model must be a model number from -1 to 53 or a model name such as "G250", not "Nonexistent 9000")"},
        {"fault without a type", R"({"faults": [{"mnemonic": "Ddm"}]})", R"(faults[0]: a fault needs a "type")"},
        {"track beyond 3", R"({"faults": [{"type": "magReadWrong", "track": 4}]})",
         "faults[0].track must be a whole number from 1 to 3, not 4"},
        {"offsets short", R"({"calibration": {"userOffsets": [1, 2]}})",
         "calibration.userOffsets: needs five values (channels 1 to 5)"},
        {"offset beyond a byte", R"({"calibration": {"userOffsets": [1, 2, 3.9e83, 4, 5]}})",
         "calibration.userOffsets[2] must be a whole number from -128 to 255, not 3.9e+83"},
        {"serial with line ends", "{\"serial\": \"SIM\\r\\n01\"}",
         "serial: a serial has no control characters, not <0D>"},
        {"huge serial", "{\"serial\": \"" + std::string(200, '9') + "\"}",
         "serial: a serial has 1 to 126 characters, not 200"},
        {"control characters in a key", "{\"rib\\u001bbon\": 1}", "unknown key \"rib<1B>bon\""},
        {"a list nested deeply", Nested("remaining", 100000), "ribbon.remaining must be a whole number, not a list"},
    };
    for (const TextCase& c : cases) {
        // A new scenario and a new message for each case, so nothing an earlier refusal left
        // behind can satisfy a later check.
        SimScenario s;
        std::string error;
        const auto start = Clock::now();
        EXPECT_FALSE(ParseSimScenario(c.json, &s, &error)) << c.what;
        // Matters above all for the list nested 100000 deep, which must be refused without long
        // work and without exhausting the stack.
        EXPECT_LT(Clock::now() - start, kAtOnce) << c.what;
        EXPECT_TRUE(Contains(error, c.message)) << c.what << "\n  message: " << error << "\n  expected: " << c.message;
    }
}

TEST(ScenarioRefusals, NumbersAsTextAndTheFieldsEdgesAreTaken) {
    SimScenario s;
    std::string error;
    // The counterpart to the refusals above: values on the edge of their range and numbers in
    // their other accepted forms. A number may be text, hexadecimal with 0x, or written as 5.0,
    // since that has no fractional part. The serial holds the three permitted characters that are
    // neither letters nor digits.
    ASSERT_TRUE(ParseSimScenario(R"({"status": {"statusByte": "0x82", "extendedCode": "010"},
        "cards": {"hopper": 10000}, "calibration": {"userOffsets": [-128, 255, 0, 5.0, "-3"]},
        "speed": 0.001, "serial": "A-b_9.x"})",
                                 &s, &error))
        << error;
    EXPECT_EQ(s.statusByte, 0x82);
    EXPECT_EQ(s.extendedCode, 10);  // decimal, not octal
    // The largest value allowed; the table above has 20000 refused against the range from 0 to
    // 10000.
    EXPECT_EQ(s.hopperCount, 10000);
    // Safe to dereference only because the ASSERT above has stopped the test if the text was not
    // taken.
    EXPECT_EQ(*s.userOffsets, (std::array<int, 5>{-128, 255, 0, 5, -3}));
    EXPECT_EQ(s.serial, "A-b_9.x");
}

// --- scenario files ---------------------------------------------------------------------

// Reads the scenario file on a thread of its own: a reader that waits on a FIFO fails the
// test instead of hanging it (the FIFO is then opened for writing and closed, which wakes it).
bool LoadWithin(const std::string& path, std::string* error, Clock::duration* took) {
    // The thread and this function share the promise, so it lives until the later of the two is
    // done with it. The future is taken before the thread starts.
    auto done = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto result = done->get_future();
    const auto start = Clock::now();
    // The path and the promise are captured by value, and the outcome travels through the promise.
    // The thread never touches the caller's error and took pointers.
    std::thread reader([path, done] {
        SimScenario s;
        std::string why;
        bool ok = LoadSimScenario(path, &s, &why);
        done->set_value({ok, why});
    });
    // Longer than kAtOnce on purpose: a reader that needs two seconds still ends by itself, and
    // the caller then fails it on the time it took.
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // On Linux O_RDWR opens a FIFO even with no one at the other end, so this call does not
        // block in its turn. A reader stuck in open gets its writer, and the close then gives it
        // the end of the file.
        int writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    // Needed on both ways through: destroying a std::thread that was not joined ends the program.
    reader.join();
    *took = Clock::now() - start;
    // Cannot block any more, because the joined thread has set the value.
    auto [ok, why] = result.get();
    *error = why;
    return ok;
}

class ScenarioFiles : public ::testing::Test {
protected:
    // Runs before each test of the fixture, including the daemon's tests, which use the same files
    // by name.
    void SetUp() override {
        // If the FIFO cannot be made, gtest skips the test body. Otherwise the FIFO cases would
        // meet a missing file and fail with a misleading message.
        ASSERT_EQ(::mkfifo(Fifo().c_str(), 0600), 0);
        test::WriteFile(m_dir / "wrong-type.json", R"({"ribbon": {"remaining": "lots"}})");
        test::WriteFile(m_dir / "unknown-key.json", R"({"colour": "red"})");
        test::WriteFile(m_dir / "misspelled.json", R"({"ribbon": {"remainig": 5}})");
        test::WriteFile(m_dir / "array.json", R"([{"model": 4}])");
        // The trailing number is all nines, so counting up by even one would need another digit.
        // As a single serial the file is still usable; the daemon's test refuses it for two
        // printers.
        test::WriteFile(m_dir / "huge-serial.json", R"({"serial": "ZZ99999999999999999999"})");
        // Sparse: ten megabytes on record, nothing written.
        test::WriteFile(m_dir / "ten-megabytes.json", "{}");
        std::filesystem::resize_file(m_dir / "ten-megabytes.json", 10 * 1000 * 1000);
        // One byte over the limit, and exactly the limit: an object padded with blanks.
        test::WriteFile(m_dir / "limit.json", "{}" + std::string(kSimScenarioMostBytes - 2, ' '));
        // The braces take two bytes: with the limit of 1048576 that the message names, 1048575
        // blanks make a file of 1048577 bytes.
        test::WriteFile(m_dir / "over-limit.json", "{}" + std::string(kSimScenarioMostBytes - 1, ' '));
        std::filesystem::create_directory(m_dir / "folder.json");
    }
    std::string Fifo() const { return m_dir / "fifo.json"; }
    std::string File(const char* name) const { return m_dir / name; }

    // gtest builds a new fixture object for each test, so each one works in a folder of its own.
    TempFolder m_dir;
};

struct FileCase {
    const char* what;
    std::string path;
    std::string message;
};

TEST_F(ScenarioFiles, HostileFilesAreRefusedAtOnceWithTheirPath) {
    // The first two rows need the file's kind looked at before any reading: /dev/zero never
    // reaches an end, and opening a FIFO for reading waits for a writer. The paths are built here
    // and not in a static table because the folder is known only while the test runs.
    const FileCase cases[] = {
        {"endless device", "/dev/zero", "scenario file /dev/zero: is a character device, not a regular file"},
        {"FIFO nobody writes", Fifo(), "is a FIFO (named pipe), not a regular file"},
        {"folder", File("folder.json"), "is a folder, not a regular file"},
        {"ten megabytes", File("ten-megabytes.json"), "is larger than 1048576 bytes"},
        {"one byte over the limit", File("over-limit.json"), "is larger than 1048576 bytes"},
        {"missing", File("missing.json"), "No such file or directory"},
        {"wrong type", File("wrong-type.json"), R"(ribbon.remaining must be a whole number, not "lots")"},
        {"unknown key", File("unknown-key.json"), R"(unknown key "colour")"},
        {"misspelled key", File("misspelled.json"), R"((did you mean "ribbon.remaining"?))"},
        {"JSON array", File("array.json"), "a scenario is a JSON object"},
    };
    for (const FileCase& c : cases) {
        std::string error;
        Clock::duration took{};
        EXPECT_FALSE(LoadWithin(c.path, &error, &took)) << c.what;
        EXPECT_LT(took, kAtOnce) << c.what;
        // rfind with position 0 can match at the start only, so this asks whether the message
        // begins with the prefix. Contains would also accept the path somewhere later in the text.
        EXPECT_EQ(error.rfind("scenario file " + c.path + ": ", 0), 0u) << c.what << ": " << error;
        EXPECT_TRUE(Contains(error, c.message)) << c.what << "\n  message: " << error << "\n  expected: " << c.message;
    }
}

TEST_F(ScenarioFiles, AFileOfExactlyTheLimitIsRead) {
    std::string error;
    Clock::duration took{};
    // Together with the case one byte larger this fixes the limit as inclusive. It also shows that
    // an empty object is a valid scenario and that blanks behind it do no harm.
    EXPECT_TRUE(LoadWithin(File("limit.json"), &error, &took)) << error;
}

// --- the daemon's options ---------------------------------------------------------------

struct OptionCase {
    const char* what;
    std::vector<std::string> args;
    std::string message;
};

TEST_F(ScenarioFiles, DaemonRefusesBadOptionsWithAMessageAndStatusTwo) {
    // The path is null when the daemon was not built; the test then counts as skipped, not as
    // failed.
    if (!test::kPrinterSimDaemon) GTEST_SKIP() << "the daemon was not built";
    // Sixteen printers need 15 serials after the first, and a number of nothing but nines has room
    // for none. The second row reaches the same check with a serial from a scenario file. "nan"
    // deserves its row because it compares false with both bounds, so a test for too small or too
    // large would let it through.
    const OptionCase cases[] = {
        {"huge serial counted up",
         {"--count", "16", "--serial", "ZZ99999999999999999999"},
         "--serial ZZ99999999999999999999: the serials of 16 printers are counted up from its trailing number, "
         "which has no room for 15 more in its digits"},
        {"huge serial from a scenario",
         {"--count", "2", "--scenario", File("huge-serial.json")},
         "the scenario's serial ZZ99999999999999999999: the serials of 2 printers"},
        {"serial with a separator",
         {"--serial", "SIM/01"},
         "a serial has only letters, digits, '-', '_' and '.', not /"},
        {"scenario /dev/zero", {"--scenario", "/dev/zero"}, "/dev/zero: is a character device, not a regular file"},
        {"scenario FIFO", {"--scenario", Fifo()}, "is a FIFO (named pipe), not a regular file"},
        {"scenario of ten megabytes", {"--scenario", File("ten-megabytes.json")}, "is larger than 1048576 bytes"},
        {"scenario with a wrong type",
         {"--scenario", File("wrong-type.json")},
         R"(ribbon.remaining must be a whole number, not "lots")"},
        {"scenario with an unknown key", {"--scenario", File("unknown-key.json")}, R"(unknown key "colour")"},
        {"scenario with a misspelled key",
         {"--scenario", File("misspelled.json")},
         R"(unknown key "ribbon.remainig" (did you mean "ribbon.remaining"?))"},
        {"scenario that is a list", {"--scenario", File("array.json")}, "a scenario is a JSON object"},
        {"count no number", {"--count", "many"}, "--count"},
        {"count beyond 16", {"--count", "17"}, "--count"},
        {"speed no number", {"--speed", "nan"}, "--speed must be a number from 0.001 to 1e+06"},
        {"speed beyond the range", {"--speed", "1e9"}, "--speed"},
        {"misspelled option", {"--cuont", "2"}, "unknown option --cuont (did you mean --count?)"},
        {"unknown model", {"--model", "G999"}, "unknown model: G999"},
    };
    for (const OptionCase& c : cases) {
        test::DaemonProcess daemon;
        std::string err;
        const auto start = Clock::now();
        // The 10000 is only a stop for a daemon that accepts the options and keeps running.
        // Whether the refusal came at once is checked on the next line.
        ASSERT_TRUE(daemon.RunToEnd(test::kPrinterSimDaemon, c.args, 10000, &err)) << c.what << ": still running";
        EXPECT_LT(Clock::now() - start, kAtOnce) << c.what;
        EXPECT_EQ(daemon.exitStatus, 2) << c.what << ": " << err;  // -1 would be a signal, as an abort
        // The daemon's messages begin with its name, so the error text cannot come from elsewhere,
        // such as a failed start of the process.
        EXPECT_EQ(err.rfind("halvex-printer-sim: ", 0), 0u) << c.what << ": " << err;
        EXPECT_TRUE(Contains(err, c.message)) << c.what << "\n  message: " << err << "\n  expected: " << c.message;
    }
}

// The serials of a daemon's printers count up in as many digits; a serial without digits gets
// a number appended.
TEST_F(ScenarioFiles, DaemonCountsSerialsUpInTheirDigits) {
    if (!test::kPrinterSimDaemon) GTEST_SKIP() << "the daemon was not built";
    struct Case {
        std::vector<std::string> args;
        // Counts from 0, so it is one less than the number of printers.
        int last;  // the last printer's number
        std::string lastSerial;
    };
    // The first row just fits: 97, 98 and 99 end on the last number its digits can hold. In the
    // second, 0099 carries over to 0100 and keeps its four digits. In the third there is nothing
    // to count, so the second printer gets "-2" appended.
    const Case cases[] = {
        {{"--count", "3", "--serial", "ZZ99999999999999999997"}, 2, "ZZ99999999999999999999"},
        {{"--count", "2", "--serial", "SIM0099"}, 1, "SIM0100"},
        {{"--count", "2", "--serial", "NODIGITS"}, 1, "NODIGITS-2"},
    };
    for (const Case& c : cases) {
        test::DaemonProcess daemon;
        std::string error;
        ASSERT_TRUE(daemon.Start(test::kPrinterSimDaemon, c.args, &error)) << error;
        // Ports count from 1 and printers from 0: the printer with number 2 is found under "1-3".
        const std::string device = daemon.sysfsRoot + "/devices/sim/usb1/1-" + std::to_string(c.last + 1);
        // The attribute file ends with a line end, as sysfs files do, and the comparison includes
        // it.
        EXPECT_EQ(test::ReadFile(device + "/serial"), c.lastSerial + "\n");
        // A zero status shows that the daemon was still in order when it was told to stop.
        EXPECT_EQ(daemon.Stop(), 0);
    }
}

}  // namespace
}  // namespace halvex
