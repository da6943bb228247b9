// The chart upload (heating tables and image panels) through a pseudo-terminal, in bytes per
// second: against the simulator daemon found by the real discovery when it is built, and
// against a simulated printer served on a terminal by a thread of this process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "charts/chart_archive.h"
#include "charts/chart_images.h"
#include "link/usb_link.h"
#include "platform/text.h"
#include "protocol/hlx_cmd.h"
#include "service/chart_print.h"
#include "sim/printer.h"

extern char** environ;

namespace halvex {
namespace {

namespace fs = std::filesystem;

// A folder of its own for the link log, the lock files and the daemon's trees.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "halvex-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
        ::setenv("HALVEX_LOCK_DIR", (m_path / "locks").c_str(), 1);
        ::setenv("HALVEX_LOG_DIR", m_path.c_str(), 1);
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The model's chart: its image, and the job's heating tables loaded into the command object.
struct Chart {
    const ChartImage* image = nullptr;
    std::vector<uint8_t> bytes;
    ChartJob job;
};

bool LoadChart(int model, Chart& chart) {
    chart.job = ChartJobForModel(model);
    chart.image = FindChartImage(chart.job.nImageResId);
    return chart.image && LoadChartImage(chart.image->resourceId, chart.image->entryName, ImageBytes(*chart.image),
                                         chart.bytes) == kOk;
}

// One upload of the chart inside the open task: the tables, then every panel.
Result UploadChart(CHlxCmd& cmd, const Chart& chart, int model) {
    if (Result r = cmd.SendHeatingTableAll()) return r;
    size_t at = 0;
    for (size_t panel = 0; panel < kChartPanels; ++panel) {
        if (!chart.job.byPanels[panel]) continue;
        int32_t lines = ChartPanelLines(chart.job, panel, model);
        uint32_t size = uint32_t(chart.job.nDotsPerLine) * uint32_t(lines);
        if (Result r = cmd.SendPrintData(kChartPanelNames[panel], lines, 0, chart.bytes.data() + at, size)) return r;
        at += size;
    }
    return kOk;
}

size_t UploadBytes(const Chart& chart) {
    size_t tables = 0;
    for (int32_t id : chart.job.nTableIds) tables += id ? 3654 : 0;
    if (chart.job.nTableIds[5]) tables += 3654;  // the rewrite table goes twice
    return tables + chart.bytes.size();
}

// Runs the upload loop on an open command object.
void RunUploads(benchmark::State& state, CHlxCmd& cmd, int model) {
    Chart chart;
    if (!LoadChart(model, chart)) return state.SkipWithError("chart image not loaded");
    if (cmd.TaskStart(nullptr) != kOk) return state.SkipWithError("no task");
    cmd.SetHeatingTableResId(chart.job.nTableIds);
    for (auto _ : state) {
        if (Result r = UploadChart(cmd, chart, model)) {
            state.SkipWithError(Format("upload failed: %u", r).c_str());
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(UploadBytes(chart)));
}

// --- A simulated printer served on a terminal by a thread of this process ------------------

class ThreadServedPrinter {
public:
    explicit ThreadServedPrinter(int model) : m_printer(SimScenario::ForModel(model)) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        char name[128] = {};
        if (::ptsname_r(m_master, name, sizeof name) != 0) return;
        m_terminal = name;
        // Held open so the terminal lives while the link opens and closes its side.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        ::tcgetattr(m_slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ThreadServedPrinter() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
    }
    bool Ok() const { return m_slave >= 0; }
    const std::string& Terminal() const { return m_terminal; }

private:
    void Serve() {
        std::vector<uint8_t> buffer(1 << 16);
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::read(m_master, buffer.data(), buffer.size());
            if (n <= 0) continue;
            m_printer.Receive(buffer.data(), size_t(n));
            std::vector<uint8_t> reply;
            while (m_printer.TakeReply(&reply)) WriteAll(reply);
        }
    }
    void WriteAll(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size() && !m_stop) {
            ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
            } else if (errno == EAGAIN) {
                pollfd p{m_master, POLLOUT, 0};
                ::poll(&p, 1, 50);
            } else {
                return;
            }
        }
    }

    SimPrinter m_printer;
    int m_master = -1;
    int m_slave = -1;
    std::string m_terminal;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_ChartUploadThreadTerminal(benchmark::State& state) {
    const int model = int(state.range(0));
    ScratchFolder scratch;
    ThreadServedPrinter printer(model);
    if (!printer.Ok()) return state.SkipWithError("no pseudo-terminal");
    CUsbLink link;
    link.m_szSymbolicLink = printer.Terminal();
    if (link.CreatePipes() != kOk) return state.SkipWithError("terminal not opened");
    link.SetLogEnable(kLogResults, ToWide((scratch.Path() / "bench.log").string()).c_str(), 1);
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    RunUploads(state, cmd, model);
    link.CloseUsb();
}
// The 300-dpi colour chart (3.4 MB) and the 600-dpi chart (12.6 MB).
BENCHMARK(BM_ChartUploadThreadTerminal)->Arg(4)->Arg(17)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef HALVEX_PRINTER_SIM
// --- The simulator daemon, reached through the real discovery -------------------------------

// Starts the daemon with one printer of the model and points the discovery at its trees;
// stops it (this process's own child) when done.
class Daemon {
public:
    Daemon(int model, const fs::path& root) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string modelText = std::to_string(model), rootText = root.string();
        std::array<char*, 6> argv = {const_cast<char*>(HALVEX_PRINTER_SIM),
                                     const_cast<char*>("--model"),
                                     modelText.data(),
                                     const_cast<char*>("--root"),
                                     rootText.data(),
                                     nullptr};
        if (posix_spawn(&m_pid, HALVEX_PRINTER_SIM, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_ready = m_pid > 0 && ReadRoots(out[0]);
        ::close(out[0]);
    }
    ~Daemon() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    bool Ready() const { return m_ready; }

private:
    // The daemon names its sysfs and /dev roots on its first two lines.
    bool ReadRoots(int fd) {
        std::string text;
        char buffer[512];
        while (text.find("HALVEX_DEV_ROOT=") == std::string::npos || text.back() != '\n') {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return false;
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return false;
            text.append(buffer, size_t(n));
        }
        for (const char* name : {"HALVEX_SYSFS_ROOT", "HALVEX_DEV_ROOT"}) {
            size_t at = text.find(std::string(name) + "=");
            if (at == std::string::npos) return false;
            size_t begin = at + std::strlen(name) + 1;
            ::setenv(name, text.substr(begin, text.find('\n', begin) - begin).c_str(), 1);
        }
        return true;
    }

    pid_t m_pid = -1;
    bool m_ready = false;
};

void BM_ChartUploadDaemon(benchmark::State& state) {
    const int model = int(state.range(0));
    ScratchFolder scratch;
    Daemon daemon(model, scratch.Path() / "sim");
    if (!daemon.Ready()) return state.SkipWithError("simulator daemon did not start");
    CUsbLink link;
    if (link.OpenUsbByVendor(1) != kOk) return state.SkipWithError("simulated printer not found");
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    RunUploads(state, cmd, model);
    link.CloseUsb();
    ::unsetenv("HALVEX_SYSFS_ROOT");
    ::unsetenv("HALVEX_DEV_ROOT");
}
BENCHMARK(BM_ChartUploadDaemon)->Arg(4)->Arg(17)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
}  // namespace halvex

BENCHMARK_MAIN();
