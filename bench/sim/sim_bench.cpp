// Exchanges per second with a simulated printer: through the daemon's pseudo-terminal (raw
// frames, and the full command object with its lock), against a bare write/read ping-pong
// on a pseudo-terminal, and in-process for scale.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "daemon_process.h"
#include "link/usb_link.h"
#include "platform/device_io.h"
#include "protocol/hlx_cmd.h"
#include "sim/device.h"

namespace halvex {
namespace {

const uint8_t kFrame[] = {0x1B, 'D', 'd', 'm', 0x0D};

// One write of a frame and one read of the answer on a device.
bool PingPong(DeviceIo& device) {
    uint32_t moved = 0;
    if (device.Write(kFrame, sizeof kFrame, &moved, 5000) != kOk || moved != sizeof kFrame) return false;
    uint8_t reply[512];
    return device.Read(reply, sizeof reply, &moved, 5000) == kOk && moved > 0;
}

// The floor: a thread on the master side answers every write with six bytes at once.
void BM_PtyBarePingPong(benchmark::State& state) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::string slavePath = ::ptsname(master);
    Result error = kOk;
    std::unique_ptr<DeviceIo> device = OpenCharDevice(slavePath, &error);
    if (!device) {
        state.SkipWithError("cannot open the terminal");
        ::close(master);
        return;
    }
    std::thread echo([master] {
        uint8_t buffer[256];
        const uint8_t reply[6] = {2, 1, 0, 0, 0, 0};
        for (;;) {
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0 || buffer[0] == 'Q') return;
            if (::write(master, reply, sizeof reply) != sizeof reply) return;
        }
    });
    for (auto _ : state)
        if (!PingPong(*device)) state.SkipWithError("exchange failed");
    uint32_t moved = 0;
    const uint8_t quit = 'Q';
    device->Write(&quit, 1, &moved, 1000);
    echo.join();
    device.reset();
    ::close(master);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PtyBarePingPong)->UseRealTime();

#ifdef HALVEX_PRINTER_SIM
// A running daemon for the daemon benchmarks, started once and stopped at exit.
test::DaemonProcess* Daemon() {
    static test::DaemonProcess daemon;
    static bool started = [] {
        std::string error;
        return daemon.Start(HALVEX_PRINTER_SIM, {"--model", "Q56"}, &error);
    }();
    return started ? &daemon : nullptr;
}

// Raw frames through the daemon's terminal: the simulator's own cost over the floor.
void BM_DaemonRawExchange(benchmark::State& state) {
    test::DaemonProcess* daemon = Daemon();
    if (!daemon) {
        state.SkipWithError("the daemon did not start");
        return;
    }
    Result error = kOk;
    std::unique_ptr<DeviceIo> device = OpenCharDevice(daemon->DevicePath(), &error);
    if (!device) {
        state.SkipWithError("cannot open the daemon's terminal");
        return;
    }
    for (auto _ : state)
        if (!PingPong(*device)) state.SkipWithError("exchange failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DaemonRawExchange)->UseRealTime();

// The tool's own road: discovery through the fake sysfs, the named lock, the command object.
void BM_DaemonCommandExchange(benchmark::State& state) {
    test::DaemonProcess* daemon = Daemon();
    if (!daemon) {
        state.SkipWithError("the daemon did not start");
        return;
    }
    test::EnvironmentScope env;
    env.Set("HALVEX_SYSFS_ROOT", daemon->sysfsRoot);
    env.Set("HALVEX_DEV_ROOT", daemon->devRoot);
    env.Set("HALVEX_LOCK_DIR", daemon->root + "/locks");
    CUsbLink link;
    if (link.OpenUsbByVendor(1) != kOk) {
        state.SkipWithError("the daemon's printer was not found");
        return;
    }
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    for (auto _ : state)
        if (cmd.DoCommand("Ddm") != kOk) state.SkipWithError("exchange failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DaemonCommandExchange)->UseRealTime();
#endif

// The same exchange with the printer in this process, for scale.
void BM_InProcessCommandExchange(benchmark::State& state) {
    SimEnvironment env(4);
    CUsbLink link;
    link.m_szSymbolicLink = env.Printer().DevicePath();
    if (link.CreatePipes() != kOk) {
        state.SkipWithError("cannot open the simulated printer");
        return;
    }
    env.Printer().KeepFrames(1000);
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    for (auto _ : state)
        if (cmd.DoCommand("Ddm") != kOk) state.SkipWithError("exchange failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InProcessCommandExchange);

}  // namespace
}  // namespace halvex

BENCHMARK_MAIN();
