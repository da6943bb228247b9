#pragma once
// Runs pcscd in the foreground as a child of the test, apart from any pcscd of the system:
// its reader configuration names only the vpcd reader on ports of the test's own, its client
// socket is one the test made (handed over the way socket activation does, so pcscd leaves
// the system's socket alone), and, where the test may mount, its run folder is private.
// Clients of this process reach it through PCSCLITE_CSOCK_NAME, which pcsc-lite reads once
// per process: the socket path is fixed for the test process.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace halvex::test {

class PcscdProcess {
public:
    static constexpr const char* kBinary = "/usr/sbin/pcscd";
    static constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
    // vpcd names its readers after the configured name and the slot: "Virtual PCD 00 00".
    static constexpr const char* kReaderName = "Halvex Test PCD";

    PcscdProcess() : folder("/tmp/halvex-pcscd-" + std::to_string(::getpid())) {}
    ~PcscdProcess() {
        Stop();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string SocketPath() const { return folder + "/pcscd.comm"; }

    // Starts pcscd and waits until it lists the vpcd reader. False with the reason (and what
    // pcscd wrote) when it cannot start.
    bool Start(std::string* error, int startMs = 15000) {
        std::error_code ec;
        if (::access(kBinary, X_OK) != 0)
            return Fail(error, std::string(kBinary) + " is not installed (package pcscd)");
        if (::access(kVpcdDriver, R_OK) != 0)
            return Fail(error, std::string(kVpcdDriver) + " is not installed (package vsmartcard-vpcd)");
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder + "/conf", ec);
        if (ec) return Fail(error, "cannot create " + folder + ": " + ec.message());
        if (!FreePortPair(&vpcdPort)) return Fail(error, "no two free TCP ports for vpcd");
        {
            std::ofstream conf(folder + "/conf/vpcd");
            conf << "FRIENDLYNAME \"" << kReaderName << "\"\n"
                 << "DEVICENAME   /dev/null:" << vpcdPort << "\n"
                 << "LIBPATH      " << kVpcdDriver << "\n"
                 << "CHANNELID    " << vpcdPort << "\n";
            if (!conf) return Fail(error, "cannot write the reader configuration");
        }
        int listener = Listen(SocketPath());
        if (listener < 0) return Fail(error, "cannot listen on " + SocketPath() + ": " + std::strerror(errno));

        // Everything the child needs is prepared here: after fork it only makes calls that are
        // safe there.
        std::string confDir = folder + "/conf";
        std::vector<std::string> args{kBinary, "--foreground", "--config", confDir, "--debug"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env{"LISTEN_FDS=1", "LISTEN_PID=0000000000"};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "LISTEN_", 7) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* listenPid = envp[1] + std::strlen("LISTEN_PID=");
        std::string logPath = folder + "/pcscd.log";
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        pid = ::fork();
        if (pid == 0) {
            // pcscd goes with the test, even when the test is killed.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // A private /run/pcscd keeps the system pcscd's pid file alone; without the right to
            // mount, pcscd shares it.
            if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
                ::mkdir("/run/pcscd", 0755);
                ::mount("tmpfs", "/run/pcscd", "tmpfs", 0, "mode=0755");
            }
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            // The activated socket is descriptor 3, and stays open across exec.
            if (listener != 3) ::dup2(listener, 3);
            ::fcntl(3, F_SETFD, 0);
            WriteNumber(listenPid, ::getpid());
            ::execve(kBinary, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(listener);
        if (log >= 0) ::close(log);
        if (pid < 0) return Fail(error, std::string("fork failed: ") + std::strerror(errno));
        ::setenv("PCSCLITE_CSOCK_NAME", SocketPath().c_str(), 1);
        return WaitReady(error, startMs);
    }

    // SIGTERM, then SIGKILL when it lingers.
    void Stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    std::string Output() const {
        std::ifstream in(folder + "/pcscd.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Set by the caller: true once the reader is listed.
    std::function<bool()> ready;

    std::string folder;
    uint16_t vpcdPort = 0;
    pid_t pid = -1;

private:
    bool Fail(std::string* error, const std::string& why) {
        if (error) *error = "pcscd cannot start: " + why;
        return false;
    }

    bool WaitReady(std::string* error, int startMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return Fail(error, "it ended with status " + std::to_string(status) + "; its output:\n" + Output());
            }
            // Asking a pcscd that did not take the socket would wait for ever on its backlog.
            std::string output = Output();
            bool activated = output.find("Started by systemd") != std::string::npos;
            if (!activated && output.find("daemon ready") != std::string::npos)
                return Fail(error, "it did not take the socket handed to it; its output:\n" + output);
            if (activated && ready && ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Fail(error,
                    "its reader did not show up within " + std::to_string(startMs) + " ms; its output:\n" + Output());
    }

    static int Listen(const std::string& path) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return -1;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ::unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(path.c_str(), 0666) != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Two free neighbouring ports: vpcd listens on the configured port for its first slot and
    // on the next one for its second.
    static bool FreePortPair(uint16_t* port) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            int first = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            socklen_t size = sizeof a;
            if (::bind(first, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                ::getsockname(first, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
                ::close(first);
                continue;
            }
            uint16_t p = ntohs(a.sin_port);
            int second = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in b = a;
            b.sin_port = htons(static_cast<uint16_t>(p + 1));
            bool ok = p < 65535 && ::bind(second, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
            ::close(second);
            ::close(first);
            if (ok) {
                *port = p;
                return true;
            }
        }
        return false;
    }

    // The decimal digits of a positive value and a NUL at out (room for ten digits).
    static void WriteNumber(char* out, long value) {
        char digits[16];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && n < 10);
        while (n > 0) *out++ = digits[--n];
        *out = '\0';
    }
};

}  // namespace halvex::test
