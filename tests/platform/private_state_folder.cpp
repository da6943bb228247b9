// Every test of the core test program keeps its state (journals of unfinished work and their
// locks, logs) in a folder of its own: nothing a developer's own runs left in ~/.local/state
// reaches a test (a journal there would be finished by the first open of a simulated printer),
// nothing one test leaves reaches the next, and no test leaves anything behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "support/test_support.h"

namespace halvex::test {
namespace {

class PrivateStateFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvex-state-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        m_folder = pattern;
        m_state = std::make_unique<ScopedEnv>("XDG_STATE_HOME", m_folder);
        // The journals' locks too: a lock folder an earlier test named and removed is none.
        m_locks = std::make_unique<ScopedEnv>("HALVEX_LOCK_DIR", m_folder + "/locks");
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        m_locks.reset();
        m_state.reset();
        std::error_code ec;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
        m_folder.clear();
    }

private:
    std::string m_folder;
    std::unique_ptr<ScopedEnv> m_state, m_locks;
};

// Registered before main() runs the tests.
[[maybe_unused]] const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PrivateStateFolder);
    return true;
}();

}  // namespace
}  // namespace halvex::test
