#pragma once
// Runs halvex-printer-sim as a child process for a test or benchmark: a fresh root folder,
// the two environment lines it prints, its frame logs, and a clean stop with SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace halvex::test {

// The built simulator daemon, where the including test folder's build names it (nullptr
// elsewhere). File-local: the folders of one test program need not all name it.
namespace {
#ifdef HALVEX_PRINTER_SIM
[[maybe_unused]] const char* const kPrinterSimDaemon = HALVEX_PRINTER_SIM;
#else
[[maybe_unused]] const char* const kPrinterSimDaemon = nullptr;
#endif
}  // namespace

class DaemonProcess {
public:
    ~DaemonProcess() {
        Stop();
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }

    // Starts the daemon with args (and --root of a new folder); waits up to startMs for its
    // two environment lines. False with a reason on failure.
    bool Start(const std::string& binary, std::vector<std::string> args, std::string* error, int startMs = 10000) {
        int out = -1;
        if (!Launch(binary, std::move(args), 1, &out, error)) return false;
        std::string text;
        while (sysfsRoot.empty() || devRoot.empty()) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, startMs) <= 0) break;
            char buffer[512];
            ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("HALVEX_SYSFS_ROOT=", 0) == 0) sysfsRoot = line.substr(18);
                if (line.rfind("HALVEX_DEV_ROOT=", 0) == 0) devRoot = line.substr(16);
            }
        }
        ::close(out);
        if (sysfsRoot.empty() || devRoot.empty()) return Fail(error, "no environment lines: " + text);
        return true;
    }

    // Runs the daemon with args (and --root of a new folder) to its end, for options it must
    // refuse: true once it ended by itself within limitMs (exitStatus: its status, -1 when a
    // signal ended it, as an abort does), with its standard error in *err; false when it was
    // still running and had to be killed.
    bool RunToEnd(const std::string& binary, std::vector<std::string> args, int limitMs, std::string* err) {
        int errors = -1;
        if (!Launch(binary, std::move(args), 2, &errors, nullptr)) return false;
        // Standard error until it closes (the daemon ended) or the time is up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        auto msLeft = [&] {
            const auto left = deadline - std::chrono::steady_clock::now();
            return static_cast<int>(std::max<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0));
        };
        for (;;) {
            pollfd p{errors, POLLIN, 0};
            if (msLeft() == 0 || ::poll(&p, 1, msLeft()) <= 0) break;
            char buffer[512];
            ssize_t n = ::read(errors, buffer, sizeof buffer);
            if (n <= 0) break;
            err->append(buffer, static_cast<size_t>(n));
        }
        ::close(errors);
        if (!WaitExit(msLeft())) {
            Stop(0);
            return false;
        }
        pid = -1;
        return true;
    }

    // SIGTERM, then waits up to stopMs; the exit status, or -1 when it had to be killed.
    int Stop(int stopMs = 5000) {
        if (pid <= 0) return exitStatus;
        ::kill(pid, SIGTERM);
        if (!WaitExit(stopMs)) {
            ::kill(pid, SIGKILL);
            WaitExit(-1);
            exitStatus = -1;
        }
        pid = -1;
        return exitStatus;
    }

    std::string Log(int printer = 0) const {
        std::ifstream in(root + "/frames-lp" + std::to_string(printer) + ".log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string DevicePath(int printer = 0) const { return devRoot + "/usb/lp" + std::to_string(printer); }

    pid_t pid = -1;
    int exitStatus = -1;
    std::string root, sysfsRoot, devRoot;

private:
    // Starts the daemon with args and --root of a new folder, its descriptor childFd (1 or 2)
    // a pipe whose reading end comes back in *readEnd.
    bool Launch(const std::string& binary, std::vector<std::string> args, int childFd, int* readEnd,
                std::string* error) {
        char folder[] = "/tmp/halvex-sim-XXXXXX";
        if (!::mkdtemp(folder)) return Fail(error, "mkdtemp failed");
        root = folder;
        args.insert(args.begin(), binary);
        args.push_back("--root");
        args.push_back(root);
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return Fail(error, "pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], childFd);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        if (rc != 0) {
            ::close(pipeEnds[0]);
            pid = -1;
            return Fail(error, "cannot start " + binary);
        }
        *readEnd = pipeEnds[0];
        return true;
    }

    static bool Fail(std::string* error, const std::string& why) {
        if (error) *error = why;
        return false;
    }

    // Waits for the child with a time limit through a process descriptor; blocks without one.
    bool WaitExit(int ms) {
        int status = 0;
        long fd = ms < 0 ? -1 : ::syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0) {
            pollfd p{static_cast<int>(fd), POLLIN, 0};
            int ready = ::poll(&p, 1, ms);
            ::close(static_cast<int>(fd));
            if (ready <= 0) return false;
        }
        if (::waitpid(pid, &status, 0) != pid) return false;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
};

// Sets environment variables for a scope and restores them.
class EnvironmentScope {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentScope() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had) ::setenv(it->name.c_str(), it->value.c_str(), 1);
            else ::unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> m_saved;
};

}  // namespace halvex::test
