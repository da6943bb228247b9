// halvex-fix against the printer simulator daemon: the real discovery on its fake sysfs
// tree and the real device I/O on its pseudo-terminals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cli_process.h"

namespace halvex {
namespace {

using nlohmann::json;
using test::CliSandbox;
using test::ProcessResult;
using test::SimDaemon;

class DaemonCliTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef HALVEX_PRINTER_SIM
        GTEST_SKIP() << "halvex-printer-sim is not built";
#endif
    }

    // Starts the daemon with options; the returned daemon is ready or the test has failed.
    std::unique_ptr<SimDaemon> StartDaemon(std::vector<std::string> options) {
#ifdef HALVEX_PRINTER_SIM
        auto daemon = std::make_unique<SimDaemon>(HALVEX_PRINTER_SIM, box.File("sim"), options);
        EXPECT_TRUE(daemon->Ready()) << daemon->Stderr();
        return daemon;
#else
        (void)options;
        return nullptr;
#endif
    }

    // Runs halvex-fix with the daemon's tree in its environment.
    ProcessResult Run(const SimDaemon& daemon, std::vector<std::string> args) {
        std::vector<std::string> full = {"--lang", "en", "--log-dir", box.Logs()};
        full.insert(full.end(), args.begin(), args.end());
        return box.Run(full, daemon.Environment());
    }

    CliSandbox box;
};

TEST_F(DaemonCliTest, ListShowsTheDaemonsPrinters) {
    auto daemon = StartDaemon({"--model", "G250", "--count", "2"});
    ASSERT_TRUE(daemon->Ready());
    std::string dev = daemon->Environment().at("HALVEX_DEV_ROOT");

    ProcessResult r = Run(*daemon, {"--json", "list"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json j = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_array()) << r.out;
    ASSERT_EQ(j.size(), 2u) << r.out;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(j[i]["instance"], i + 1);
        EXPECT_EQ(j[i]["path"], dev + "/usb/lp" + std::to_string(i));
        EXPECT_EQ(j[i]["vid"], "E4A7");
        EXPECT_EQ(j[i]["pid"], "0302");
        EXPECT_EQ(j[i]["model"], 17);
        EXPECT_EQ(j[i]["name"], "Halvex G250");
        EXPECT_EQ(j[i]["serial"], "SIM0000" + std::to_string(i + 1));  // what --serial names
        EXPECT_EQ(j[i]["active"], true);
    }

    r = Run(*daemon, {"list"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(r.out, "1  " + dev + "/usb/lp0  E4A7:0302  model 17 Halvex G250  serial SIM00001  active\n" + "2  " +
                         dev + "/usb/lp1  E4A7:0302  model 17 Halvex G250  serial SIM00002  active\n");

    // Listing opens no printer.
    EXPECT_TRUE(daemon->FrameLog(0).empty());
    EXPECT_EQ(daemon->Stop(), 0) << daemon->Stderr();
}

TEST_F(DaemonCliTest, InfoBySerialReadsTheSecondPrinter) {
    auto daemon = StartDaemon({"--model", "G250", "--count", "2"});
    ASSERT_TRUE(daemon->Ready());
    ProcessResult r = Run(*daemon, {"--serial", "SIM00002", "--json", "info"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json j = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    EXPECT_EQ(j["rows"][4]["value"], "SIM00002");
    EXPECT_EQ(j["rows"][19]["value"], "480");  // film rows on the retransfer model
    std::vector<std::string> second = daemon->FrameLog(1);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), "Dda;7 -> data[7]");
    EXPECT_EQ(daemon->Stop(), 0) << daemon->Stderr();
}

// The daemon's printer keeps its state between runs, so a task opened by one run takes the
// upload of the next.
TEST_F(DaemonCliTest, SendWithDataPhaseReachesThePrinter) {
    auto daemon = StartDaemon({"--model", "Q56"});
    ASSERT_TRUE(daemon->Ready());
    std::string data = box.File("table.bin");
    std::string bytes;
    for (int i = 0; i < 3654; ++i) bytes.push_back(static_cast<char>(i * 7));
    test::WriteFile(data, bytes);

    ProcessResult r = Run(*daemon, {"send", "Rk"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    r = Run(*daemon, {"--json", "send", "Xcb", "3654", "a", "y", "--data", data});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json j = json::parse(r.out, nullptr, false);
    EXPECT_EQ(j["text"], "OK") << r.out;
    // The data phase gets no reply; the answer to one more command shows the printer has
    // taken it.
    r = Run(*daemon, {"send", "Dzs", "1"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);

    EXPECT_EQ(daemon->FrameLog(0),
              (std::vector<std::string>{"Rk -> 1", "Xcb;3654;a;y -> OK", "  data 3654", "Dzs;1 -> data[9]"}));
    EXPECT_EQ(box.FramesSent(), (std::vector<std::string>{"Rk", "Xcb;3654;a;y", "Dzs;1"}));
    // The link log shows the start of the data phase as sent.
    EXPECT_NE(box.LinkLog().find(">> 00 07 0E 15 1C 23 2A 31 38 3F 46 4D 54 5B 62 69"), std::string::npos)
        << box.LinkLog();
    EXPECT_EQ(daemon->Stop(), 0) << daemon->Stderr();
}

TEST_F(DaemonCliTest, StoppedDaemonLeavesNoPrinter) {
    auto daemon = StartDaemon({"--model", "Q56"});
    ASSERT_TRUE(daemon->Ready());
    test::EnvOverrides env = daemon->Environment();
    EXPECT_EQ(daemon->Stop(), 0) << daemon->Stderr();
    ProcessResult r = box.Run({"--lang", "en", "--log-dir", box.Logs(), "info"}, env);
    EXPECT_EQ(r.exitCode, 3) << Describe(r);
}

}  // namespace
}  // namespace halvex
