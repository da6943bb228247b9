// Every test of the core test program keeps its state (journals of unfinished work, logs) in a
// folder of its own: nothing a developer's own runs left in ~/.local/state reaches a test (a
// journal there would be finished by the first open of a simulated printer), nothing one test
// leaves reaches the next, and no test leaves anything behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/test_support.h"

namespace halvex::test {
namespace {

class PrivateStateFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        const std::string folder = m_root / ("state-" + std::to_string(++m_tests));
        m_state = std::make_unique<ScopedEnv>("XDG_STATE_HOME", folder);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::string folder = m_root / ("state-" + std::to_string(m_tests));
        m_state.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

private:
    TempFolder m_root;
    int m_tests = 0;
    std::unique_ptr<ScopedEnv> m_state;
};

// Registered before main() runs the tests.
[[maybe_unused]] const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PrivateStateFolder);
    return true;
}();

}  // namespace
}  // namespace halvex::test
