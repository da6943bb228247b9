#pragma once
// Runs the built halvex-fix (and the printer simulator daemon) as child processes with a
// controlled environment: a private state folder and, unless a test says otherwise, empty
// fake sysfs and /dev roots, so no real printer is ever reached.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace halvex::test {

struct ProcessResult {
    int exitCode = -1;  // 128 + signal number when the process was killed
    std::string out, err;
};

// halvex-fix's exit statuses.
constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitNotConnected = 3;

// A run's status and output, for a failed expectation's message.
inline std::string Describe(const ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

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
// input is /dev/null unless inFile names a file. Returns the child's id, or -1.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const EnvOverrides& env,
                   const std::string& outFile, const std::string& errFile, const std::string& inFile = "/dev/null") {
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText = ChildEnvironment(env);
    std::vector<char*> argv = Pointers(argvText);
    std::vector<char*> envp = Pointers(envText);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits until done() holds, asking again each time the file at path changes; false when it
// does not hold within timeoutMs. The file must exist.
template <class Done>
bool WaitForFile(const std::string& path, int timeoutMs, Done done) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0) return false;
    ::inotify_add_watch(watch, path.c_str(), IN_MODIFY);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool seen = false;
    while (!(seen = done())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{watch, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char events[4096];
        ssize_t ignored = ::read(watch, events, sizeof events);
        (void)ignored;
    }
    ::close(watch);
    return seen;
}

// One private set of folders for a test's runs of halvex-fix.
class CliSandbox {
public:
    CliSandbox() {
        std::filesystem::create_directories(State());
        std::filesystem::create_directories(Logs());
        std::filesystem::create_directories(EmptyRoot());
        std::filesystem::create_directories(Config());
    }

    std::string State() const { return m_temp / "state"; }
    std::string Logs() const { return m_temp / "logs"; }
    std::string EmptyRoot() const { return m_temp / "empty"; }
    // The settings folder: empty, so no stored language choice reaches a run unless a test
    // puts one there.
    std::string Config() const { return m_temp / "config"; }
    std::string File(const std::string& name) const { return m_temp / name; }

    // Runs halvex-fix with args; env entries replace the sandbox defaults.
    ProcessResult Run(const std::vector<std::string>& args, EnvOverrides env = {}) const {
        return RunWithInput(args, "/dev/null", std::move(env));
    }
    // The same with standard input read from a file (the answers to the boxes).
    ProcessResult RunWithInput(const std::vector<std::string>& args, const std::string& inFile,
                               EnvOverrides env = {}) const {
        return Wait(Start(args, inFile, std::move(env)));
    }
    // Starts halvex-fix as RunWithInput does and leaves it running: the test may send it a
    // signal (::kill) before it waits for its end; -1 when it could not start.
    pid_t Start(const std::vector<std::string>& args, const std::string& inFile, EnvOverrides env = {}) const {
        EnvOverrides full = {{"XDG_STATE_HOME", State()},
                             {"XDG_CONFIG_HOME", Config()},
                             {"HALVEX_SYSFS_ROOT", EmptyRoot()},
                             {"HALVEX_DEV_ROOT", EmptyRoot()},
                             {"HALVEX_LOG_DIR", ""}};
        for (const auto& [name, value] : env) full[name] = value;
        return Spawn(HALVEX_FIX_PATH, args, full, m_temp / "stdout.txt", m_temp / "stderr.txt", inFile);
    }
    // The standard error of the run Start began, so far.
    std::string ErrorFile() const { return m_temp / "stderr.txt"; }
    // Waits for the end of a run Start began; its exit status and output.
    ProcessResult Wait(pid_t pid) const {
        ProcessResult result;
        if (pid < 0) return result;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.exitCode = ExitCodeOf(status);
        result.out = ReadFile(m_temp / "stdout.txt");
        result.err = ReadFile(m_temp / "stderr.txt");
        return result;
    }

    // How often the link log shows frame as sent.
    size_t CountSent(const std::string& frame) const {
        const std::vector<std::string> frames = FramesSent();
        return static_cast<size_t>(std::count(frames.begin(), frames.end(), frame));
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

// The printer simulator daemon on a fake tree under a folder: started with its options, it
// prints the two environment lines that lead the discovery to its printers; stopped with
// SIGTERM.
class SimDaemon {
public:
    SimDaemon(const std::string& program, const std::string& root, std::vector<std::string> options) : m_root(root) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> args = {"--root", root};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<std::string> argvText = {program};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<std::string> envText = ChildEnvironment({});
        std::vector<char*> argv = Pointers(argvText);
        std::vector<char*> envp = Pointers(envText);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::string errFile = root + ".stderr";
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        ReadEnvironmentLines(fds[0]);
        ::close(fds[0]);
    }
    ~SimDaemon() { Stop(); }
    SimDaemon(const SimDaemon&) = delete;
    SimDaemon& operator=(const SimDaemon&) = delete;

    bool Ready() const { return m_pid > 0 && m_env.count("HALVEX_SYSFS_ROOT") && m_env.count("HALVEX_DEV_ROOT"); }
    // HALVEX_SYSFS_ROOT and HALVEX_DEV_ROOT as the daemon printed them.
    const EnvOverrides& Environment() const { return m_env; }
    std::string Stderr() const { return ReadFile(m_root + ".stderr"); }

    // The frames printer lpN received, "text -> reply" (and "  data n" after a data phase),
    // without their times.
    std::vector<std::string> FrameLog(int number) const {
        std::istringstream in(ReadFile(m_root + "/frames-lp" + std::to_string(number) + ".log"));
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            size_t space = line.find(' ');
            if (space == std::string::npos || line.compare(space + 1, 1, "#") == 0) continue;
            lines.push_back(line.substr(space + 1));
        }
        return lines;
    }

    // Waits until printer lpN has received frame for the (occurrence + 1)-th time (a frame
    // text, or its mnemonic alone), watching its frame log as the daemon writes it; false when
    // that has not happened within timeoutMs.
    bool WaitForFrame(int number, const std::string& frame, int occurrence, int timeoutMs) const {
        return WaitForFile(m_root + "/frames-lp" + std::to_string(number) + ".log", timeoutMs,
                           [&] { return Received(number, frame) > static_cast<size_t>(occurrence); });
    }
    // How often printer lpN has received frame (its text, or its mnemonic alone).
    size_t Received(int number, const std::string& frame) const {
        size_t n = 0;
        for (const std::string& line : FrameLog(number)) {
            const std::string text = line.substr(0, line.find(" -> "));
            if (text == frame || text.rfind(frame + ";", 0) == 0) ++n;
        }
        return n;
    }

    // SIGTERM; returns the daemon's exit status.
    int Stop() {
        if (m_pid <= 0) return m_exit;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        m_exit = ExitCodeOf(status);
        return m_exit;
    }

private:
    // Reads "NAME=value" lines until both roots are known, the daemon ends its output or
    // ten seconds pass.
    void ReadEnvironmentLines(int fd) {
        std::string buffer;
        while (!(m_env.count("HALVEX_SYSFS_ROOT") && m_env.count("HALVEX_DEV_ROOT"))) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return;
            char chunk[256];
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
            size_t end;
            while ((end = buffer.find('\n')) != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                size_t eq = line.find('=');
                if (eq != std::string::npos) m_env[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
    }

    std::string m_root;
    pid_t m_pid = -1;
    int m_exit = -1;
    EnvOverrides m_env;
};

}  // namespace halvex::test
