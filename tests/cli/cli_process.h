#pragma once
// Runs the built halvex-fix (and the printer simulator daemon) as child processes with a
// controlled environment: a private state folder and, unless a test says otherwise, empty
// fake sysfs and /dev roots, so no real printer is ever reached.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/test_support.h"

extern char** environ;

namespace halvex::test {

struct ProcessResult {
    int exitCode = -1;  // 128 + signal number when the process was killed
    std::string out, err;
};

using EnvOverrides = std::map<std::string, std::string>;

// The environment of this process with the overrides applied (an empty value unsets).
inline std::vector<std::string> ChildEnvironment(const EnvOverrides& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (!overrides.count(name) && name != "HALVEX_DEBUG") env.push_back(entry);
    }
    for (const auto& [name, value] : overrides)
        if (!value.empty()) env.push_back(name + "=" + value);
    return env;
}

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

inline int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Starts program with args; its standard output and error go to the files named, its
// input is /dev/null. Returns the child's id, or -1.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const EnvOverrides& env,
                   const std::string& outFile, const std::string& errFile) {
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText = ChildEnvironment(env);
    std::vector<char*> argv = Pointers(argvText);
    std::vector<char*> envp = Pointers(envText);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// One private set of folders for a test's runs of halvex-fix.
class CliSandbox {
public:
    CliSandbox() {
        std::filesystem::create_directories(State());
        std::filesystem::create_directories(Logs());
        std::filesystem::create_directories(EmptyRoot());
    }

    std::string State() const { return m_temp / "state"; }
    std::string Logs() const { return m_temp / "logs"; }
    std::string EmptyRoot() const { return m_temp / "empty"; }
    std::string File(const std::string& name) const { return m_temp / name; }

    // Runs halvex-fix with args; env entries replace the sandbox defaults.
    ProcessResult Run(const std::vector<std::string>& args, EnvOverrides env = {}) const {
        EnvOverrides full = {{"XDG_STATE_HOME", State()},
                             {"HALVEX_SYSFS_ROOT", EmptyRoot()},
                             {"HALVEX_DEV_ROOT", EmptyRoot()},
                             {"HALVEX_LOG_DIR", ""}};
        for (const auto& [name, value] : env) full[name] = value;
        std::string outFile = m_temp / "stdout.txt", errFile = m_temp / "stderr.txt";
        ProcessResult result;
        pid_t pid = Spawn(HALVEX_FIX_PATH, args, full, outFile, errFile);
        if (pid < 0) return result;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.exitCode = ExitCodeOf(status);
        result.out = ReadFile(outFile);
        result.err = ReadFile(errFile);
        return result;
    }

    // Every link log in the log folder, in one text.
    std::string LinkLog() const { return LinkLogIn(Logs()); }
    static std::string LinkLogIn(const std::string& folder) {
        std::string text;
        for (const std::string& name : FilesIn(folder)) text += ReadFile(folder + "/" + name);
        return text;
    }

    // The command frames the link log shows as sent: the text of each "<1B>...<0D>" line.
    std::vector<std::string> FramesSent() const {
        std::vector<std::string> frames;
        const std::string open = ">> <1B>", close = "<0D>";
        std::string log = LinkLog();
        size_t at = 0;
        while ((at = log.find(open, at)) != std::string::npos) {
            size_t begin = at + open.size();
            size_t end = log.find('\n', begin);
            std::string line = log.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            if (line.size() >= close.size() && line.compare(line.size() - close.size(), close.size(), close) == 0)
                frames.push_back(line.substr(0, line.size() - close.size()));
            at = begin;
        }
        return frames;
    }

private:
    TempFolder m_folder;
    std::filesystem::path m_temp = m_folder.Path();
};

}  // namespace halvex::test
