#pragma once
// A service object talking to simulated printers on the virtual clock, with its logs in a
// folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "service/factory_fn.h"
#include "sim/device.h"

namespace halvex::test {

// A fresh folder for the link log, the service log and the lock files, named in the
// environment before anything opens a file.
class TestFolder {
public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvex-service-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
        setenv("HALVEX_LOG_DIR", m_path.c_str(), 1);
        setenv("XDG_STATE_HOME", m_path.c_str(), 1);
        setenv("HALVEX_LOCK_DIR", (m_path / "locks").c_str(), 1);
    }
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The command texts a printer received, without the status and busy queries the waits send.
inline std::vector<std::string> WithoutPolls(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& f : frames)
        if (f != "Ddm" && f != "Dzt") out.push_back(f);
    return out;
}

inline size_t CountOf(const std::vector<std::string>& frames, const std::string& text) {
    size_t n = 0;
    for (const std::string& f : frames) n += f == text;
    return n;
}

class ServiceTest : public ::testing::Test {
protected:
    // A printer of the model, opened and with an empty frame log.
    SimPrinter& OpenPrinter(int model) { return OpenPrinter(SimScenario::ForModel(model)); }
    SimPrinter& OpenPrinter(const SimScenario& scenario) {
        SimPrinter& printer = env.Add(scenario);
        EXPECT_EQ(fn.OpenUsbConnection(), kOk);
        printer.ClearLog();
        return printer;
    }
    // The frames received since the log was last cleared, without polls.
    static std::vector<std::string> Sent(const SimPrinter& printer) { return WithoutPolls(printer.FrameTexts()); }

    VirtualClock clock{1000000};
    ScopedClock scopedClock{clock};
    TestFolder folder;
    SimEnvironment env;
    CFactoryFn fn;
};

}  // namespace halvex::test
