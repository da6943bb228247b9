#pragma once
// Helpers shared by the tests: a temporary folder, scoped environment variables, file reading,
// time masking for log comparisons and pseudo-terminals.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace halvex::test {

// A fresh folder under the system temp folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvex-test-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Sets (or with nullptr unsets) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv() {
        if (m_old) ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// How many times part occurs in text, not counting overlaps.
inline size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    return names;
}

// The text with every digit written as 'd', to compare the shape of time stamps.
inline std::string DigitShape(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= '0' && c <= '9') c = 'd';
    return out;
}

// Replaces the clock readings of a link log so the rest compares exactly:
// "[hh:mm:ss.mmm]" -> "[T]", "[hh:mm:ss]" -> "[t]", "[YYYY/MM/DD]" -> "[D]".
inline std::string MaskTimes(const std::string& text) {
    static const std::pair<std::string, std::string> kShapes[] = {
        {"[dd:dd:dd.ddd]", "[T]"}, {"[dd:dd:dd]", "[t]"}, {"[dddd/dd/dd]", "[D]"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool masked = false;
        for (const auto& [shape, mask] : kShapes) {
            if (DigitShape(text.substr(i, shape.size())) == shape) {
                out += mask;
                i += shape.size();
                masked = true;
                break;
            }
        }
        if (!masked) out += text[i++];
    }
    return out;
}

// A pseudo-terminal: the test keeps the master side; the slave's name is what the code
// under test opens (it sets raw mode itself).
class PseudoTerminal {
public:
    PseudoTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        if (const char* name = ::ptsname(m_master)) m_slave = name;
    }
    ~PseudoTerminal() {
        if (m_master >= 0) ::close(m_master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ok() const { return m_master >= 0 && !m_slave.empty(); }
    int Master() const { return m_master; }
    const std::string& SlaveName() const { return m_slave; }

    // Writes all bytes to the master side.
    bool Send(const std::string& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int m_master = -1;
    std::string m_slave;
};

}  // namespace halvex::test
