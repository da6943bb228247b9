// halvex-fix history and report end to end: a short visit to a simulated printer (a
// calibration, an offset change, an ADF test of 5 cards, a magnetic batch of 5 cards with one
// second pass, an information read), then the history as a table and as JSON lines, the report
// as HTML (every information row, the changed offsets before and after, the two plots with a
// mark per card) rendered by headless Chromium to a picture and a PDF, the report as JSON, a
// hostile printer's texts kept as text, and a history that cannot be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cli_process.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using json = nlohmann::json;
using test::CliSandbox;
using test::Describe;
using test::ProcessResult;

constexpr char kVisitScenario[] = R"({"model": "G250", "serial": "SIM00042",
    "calibration": {"userOffsets": [1, 2, 3, 0, 0]},
    "faults": [{"type": "magReadWrong", "track": 2, "count": 2}]})";  // card 1 passes at the second try

// The text between the opening of the element with this id and the end of that element.
std::string Element(const std::string& html, const std::string& tag, const std::string& id) {
    const size_t start = html.find("<" + tag + " id=\"" + id + "\"");
    if (start == std::string::npos) return {};
    const size_t end = html.find("</" + tag + ">", start);
    return html.substr(start, end == std::string::npos ? std::string::npos : end - start);
}


class CliHistoryTest : public ::testing::Test {
protected:
    ProcessResult Run(const std::string& scenario, std::vector<std::string> command, const std::string& answers = "",
                      test::EnvOverrides env = {}) {
        const std::string file = box.File("scenario.json");
        test::WriteFile(file, scenario);
        std::vector<std::string> args = {"--simulate", "--scenario", file, "--lang", "en", "--log-dir", box.Logs()};
        args.insert(args.end(), command.begin(), command.end());
        const std::string input = box.File("answers.txt");
        test::WriteFile(input, answers);
        env["HALVEX_SIM_VIRTUAL_CLOCK"] = "1";
        return box.RunWithInput(args, input, env);
    }
    // The visit: each step is a run of the tool, as a technician types them.
    void Visit() {
        const struct {
            std::vector<std::string> command;
            std::string answers;
            int exitCode;
        } steps[] = {
            {{"calibrate", "ribbon-motors", "calibrate"}, "", 0},
            {{"calibrate", "position", "apply", "--l", "2", "--t", "-3", "--s", "4"}, "", 0},
            {{"module", "adf-test", "--count", "5"}, "o\n", 0},
            // 4 of 5 at the first pass is below 95 %: the encoder fails the batch.
            {{"mag", "batch", "--count", "5", "--seed", "42"}, "o\n", 1},
            {{"info"}, "", 0},
        };
        for (const auto& [command, answers, exitCode] : steps) {
            const ProcessResult r = Run(kVisitScenario, command, answers);
            ASSERT_EQ(r.exitCode, exitCode) << command.front() << " " << command[1] << "\n" << Describe(r);
            EXPECT_EQ(r.err.find("history"), std::string::npos) << r.err;
        }
    }
    std::string HistoryFile(const std::string& name) const { return box.State() + "/Halvex/history/" + name; }

    CliSandbox box;
};

TEST_F(CliHistoryTest, AVisitLeavesOneRecordPerOperationShownAsATableAndAsJsonLines) {
    Visit();
    // The link log went to --log-dir; the history stays in the state folder.
    ASSERT_TRUE(std::filesystem::exists(HistoryFile("SIM00042.jsonl")));

    ProcessResult r = Run(kVisitScenario, {"--json", "history"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    std::vector<json> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    std::vector<std::string> operations;
    for (const json& j : lines) operations.push_back(j.at("operation"));
    EXPECT_EQ(operations, (std::vector<std::string>{"calibrate.ribbon_motors.calibrate", "calibrate.offsets.apply",
                                                    "module.adf_test", "mag.batch", "info.read"}));
    const json& apply = lines[1];
    EXPECT_EQ(apply.at("front_end"), "cli");
    EXPECT_EQ(apply.at("serial"), "SIM00042");
    EXPECT_EQ(apply.at("arguments"), json::parse(R"({"l": 2, "s": 4, "t": -3})"));
    EXPECT_EQ(apply.at("figures").at("offsets_before"), json::parse("[1, 2, 3]"));
    EXPECT_EQ(apply.at("figures").at("offsets_after"), json::parse("[3, 1, 7]"));
    const json& batch = lines[3];
    EXPECT_EQ(batch.at("figures").at("w1"), 4);
    EXPECT_EQ(batch.at("figures").at("w2"), 1);
    EXPECT_EQ(batch.at("figures").at("cards").size(), 5u);

    // The table: newest last; --since a later date leaves nothing, an earlier one everything.
    r = Run(kVisitScenario, {"history", "--serial", "SIM00042"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.out.find("time"), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("calibrate.offsets.apply"), r.out.find("mag.batch")) << r.out;
    EXPECT_NE(r.out.find("l=2 s=4 t=-3"), std::string::npos) << r.out;
    r = Run(kVisitScenario, {"--json", "history", "--since", "2999-01-01"});
    EXPECT_EQ(r.out, "");
    r = Run(kVisitScenario, {"--json", "history", "--since", "2000-01-01"});
    EXPECT_EQ(test::CountOf(r.out, "\n"), 5u);
    r = Run(kVisitScenario, {"history", "--since", "yesterday"});
    EXPECT_EQ(r.exitCode, test::kExitUsage) << Describe(r);
}

TEST_F(CliHistoryTest, TheReportHoldsTheRowsTheChangesAndAMarkPerCardAndChromiumRendersIt) {
    Visit();
    const std::string html = box.File("report.html");
    ProcessResult r = Run(kVisitScenario, {"report", "-o", html});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.out.find("report: " + html), std::string::npos) << r.out;
    const std::string page = test::ReadFile(html);

    for (const char* label : {"Model",
                              "PSAM UID",
                              "Firmware version",
                              "Printer status",
                              "Printer serial number",
                              "Printer region",
                              "Print head serial number",
                              "Print count",
                              "Unclean count",
                              "Magnetic stripe count",
                              "Contact smart card count",
                              "Contactless smart card count",
                              "Print Position Calibration Values",
                              "Ribbon type",
                              "Ribbon count",
                              "Ribbon region",
                              "Ribbon UID",
                              "Ribbon extended info",
                              "Print head voltage",
                              "Film count",
                              "Film UID"})
        EXPECT_NE(page.find(std::string("<th>") + label + "</th>"), std::string::npos) << label;
    EXPECT_NE(page.find("Read from the printer now."), std::string::npos);

    const std::string changes = Element(page, "section", "changes");
    EXPECT_NE(changes.find("Change the print position offsets"), std::string::npos) << changes;
    EXPECT_NE(changes.find("<td class=\"num before\">1, 2, 3</td><td class=\"num after\">3, 1, 7</td>"),
              std::string::npos)
        << changes;

    // The settings read with the report, as a snapshot holds them (each --simulate run starts
    // from the scenario's offsets 1, 2, 3).
    const std::string settings = Element(page, "section", "settings");
    EXPECT_NE(settings.find("<th>positions 1</th><td>1</td>"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<th>positions 3</th><td>3</td>"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<th>head dac</th><td>"), std::string::npos) << settings;

    const std::string mag = Element(page, "figure", "plot-mag");
    EXPECT_EQ(test::CountOf(mag, "<circle class=\"mark "), 5u) << mag;
    EXPECT_EQ(test::CountOf(mag, "<circle class=\"mark w1\""), 4u);
    EXPECT_EQ(test::CountOf(mag, "<circle class=\"mark w2\""), 1u);
    EXPECT_EQ(test::CountOf(mag, "class=\"threshold\""), 2u);
    const std::string adf = Element(page, "figure", "plot-adf");
    EXPECT_EQ(test::CountOf(adf, "<circle class=\"mark pass\""), 5u) << adf;
    // The info read of the visit and the report's own: two readings over the visits.
    const std::string visits = Element(page, "figure", "plot-visits");
    EXPECT_EQ(test::CountOf(visits, "<circle class=\"mark point\""), 4u) << visits;  // voltage and print count
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("@media print"), std::string::npos);
    EXPECT_EQ(test::CountOf(Element(page, "section", "history"), "<tr class=\"record\">"), 6u);

    // The same content as JSON.
    r = Run(kVisitScenario, {"--json", "report", "--offline", "--serial", "SIM00042"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    const json j = json::parse(r.out);
    EXPECT_EQ(j.at("live"), false);
    EXPECT_TRUE(j.at("settings").is_null());  // read only with the printer
    EXPECT_EQ(j.at("information").size(), 21u);
    EXPECT_EQ(j.at("pictures").at("mag_batch").at("grades"), json::parse(R"(["W2", "W1", "W1", "W1", "W1"])"));
    EXPECT_EQ(j.at("pictures").at("adf_test").at("cards").size(), 5u);
    EXPECT_EQ(j.at("history").size(), 6u);

    // Headless Chromium from the system: a picture and an A4 print of the page, in one run.
    const char* override = std::getenv("HALVEX_CHROMIUM");
    std::string chromium = override ? override : "";
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/snap/bin"})
        if (chromium.empty() && std::filesystem::exists(std::string(dir) + "/chromium"))
            chromium = std::string(dir) + "/chromium";
    ASSERT_FALSE(chromium.empty()) << "Chromium cannot start: no chromium program (Debian's package chromium, "
                                      "which scripts/install-deps.sh installs; or set HALVEX_CHROMIUM)";
    const std::string png = box.File("report.png"), pdf = box.File("report.pdf");
    const pid_t pid =
        test::Spawn(chromium,
                    {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--window-size=1000,2600",
                     "--screenshot=" + png, "--print-to-pdf=" + pdf, "--no-pdf-header-footer", "file://" + html},
                    {{"HOME", box.File("chromium-home")}}, box.File("chromium.out"), box.File("chromium.err"));
    ASSERT_GT(pid, 0) << "Chromium cannot start: " << chromium << " could not be run";
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string err = test::ReadFile(box.File("chromium.err"));
    ASSERT_EQ(test::ExitCodeOf(status), 0) << "Chromium cannot start or failed:\n" << err;
    const std::string shot = test::ReadFile(png), print = test::ReadFile(pdf);
    ASSERT_GT(shot.size(), 20000u) << err;
    EXPECT_EQ(shot.substr(1, 3), "PNG");
    ASSERT_GT(print.size(), 10000u) << err;
    EXPECT_EQ(print.substr(0, 5), "%PDF-");
    // No complaint about the page itself (the system's bus and GPU noise is not the page's).
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.find("CONSOLE") != std::string::npos || line.find("file://") != std::string::npos)
            ADD_FAILURE() << line;
}

TEST_F(CliHistoryTest, HostilePrinterTextsEndUpAsTextInTheReport) {
    const char* scenario = R"({"model": "Q56", "serial": "SIM<i>9",
        "identity": {"firmware": "<script>alert(1)</script>", "modelCode": "<img src=x onerror=alert(2)>",
                     "headSerial": "A&B \"quoted\" 'single'"}})";
    ASSERT_EQ(Run(scenario, {"calibrate", "position", "reset"}).exitCode, 0);
    const std::string html = box.File("hostile.html");
    ProcessResult r = Run(scenario, {"report", "-o", html});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    const std::string page = test::ReadFile(html);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
    EXPECT_NE(page.find("SIM&lt;i&gt;9"), std::string::npos);
    EXPECT_NE(page.find("A&amp;B &quot;quoted&quot; &#39;single&#39;"), std::string::npos);
    // The serial is no path: its history file lies in the history folder.
    EXPECT_TRUE(std::filesystem::exists(HistoryFile("SIM_i_9.jsonl")));
}

TEST_F(CliHistoryTest, AnUnwritableHistoryLeavesTheOperationWorkingWithOneWarning) {
    test::WriteFile(box.File("plain-file"), "x");
    const ProcessResult r = Run(kVisitScenario, {"--json", "calibrate", "position", "apply", "--l", "1"}, "",
                                {{"XDG_STATE_HOME", box.File("plain-file") + "/state"}});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(json::parse(r.out).at("result"), 0);
    EXPECT_EQ(box.CountSent("Swz;u;1;2"), 1u);
    EXPECT_EQ(test::CountOf(r.err, "The service history is not being kept: "), 1u) << r.err;
}

TEST_F(CliHistoryTest, ATornLastLineIsSkippedAndReported) {
    ASSERT_EQ(Run(kVisitScenario, {"calibrate", "position", "reset"}).exitCode, 0);
    const std::string file = HistoryFile("SIM00042.jsonl");
    const std::string whole = test::ReadFile(file);
    test::WriteFile(file, whole + whole.substr(0, whole.size() / 2));
    const ProcessResult r = Run(kVisitScenario, {"--json", "history", "--serial", "SIM00042"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(test::CountOf(r.out, "\n"), 1u) << r.out;
    EXPECT_NE(r.err.find("line 2 is torn"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace halvex
