#pragma once
// The fixture of the command-line tests against the simulator daemon: halvex-fix in a sandbox
// of its own, the daemon started with a test's options under it (the test is skipped where the
// daemon is not built), and runs of halvex-fix with the daemon's tree in their environment.
// HALVEX_PRINTER_SIM is the including test folder's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/cli_process.h"

namespace halvex::test {

class DaemonCliFixture : public ::testing::Test {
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

}  // namespace halvex::test
